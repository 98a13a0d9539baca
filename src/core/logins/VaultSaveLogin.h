#pragma once
// What to do with a login someone just typed into a page: is it new, a changed password of a
// login already kept, or one already known; and the records that saving makes. Pure over the
// values passed in; the caller writes the planned record through its space.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace VaultSaveLogin {

// `newLogin` is stored as "new".
enum class State { newLogin, update, same };

// The logins of a host's site (same site key, so never another tenant of a shared host), the
// exact host first, then the rest, each group newest first. Without includeShared only the
// person's own.
QList<VaultEntry> logins(const QList<VaultEntry>& entries, const QString& host, bool includeShared = false);
// Both trimmed and lower-cased are equal; a missing user name counts as empty.
bool sameUser(const std::optional<QString>& a, const QString& b);
// The person's own login of that site and user.
std::optional<VaultEntry> existing(const QList<VaultEntry>& entries, const QString& host, const QString& username);
// The verdict and the login it is about; the password arrives only as its SHA-256 digest (either case).
std::pair<State, std::optional<VaultEntry>> decide(
    const QList<VaultEntry>& entries, const QString& host, const QString& username, const QString& passwordHash);
// The SHA-256 digest of the text's UTF-8 bytes in lower-case hex.
QString sha256(const QString& text);
// A new login record for a host, titled by its brand or site. `at` is seconds since 2001-01-01 UTC.
VaultRecord record(
    const QString& host, const QString& username, const QString& password, const QString& from, double at);
// An existing login with a new password; an empty user name field is filled, a present one kept.
VaultRecord updated(const VaultEntry& entry, const QString& password, const std::optional<QString>& username,
    const QString& from, const QString& host, double at);

// What saving a typed login writes: nothing for `same`, a new record for `newLogin`, the updated
// record in place of `entry` for `update`.
struct Plan {
    State state = State::newLogin;
    std::optional<VaultEntry> entry;
    std::optional<VaultRecord> write;

    bool operator==(const Plan&) const = default;
};
Plan plan(const QList<VaultEntry>& entries, const QString& host, const QString& username, const QString& password,
    const QString& from, double at);

} // namespace VaultSaveLogin

template <> struct RawCases<VaultSaveLogin::State> {
    using S = VaultSaveLogin::State;
    static constexpr std::array cases {
        RawCase<S> {S::newLogin, u"new"}, RawCase<S> {S::update, u"update"}, RawCase<S> {S::same, u"same"}};
};

inline size_t qHash(VaultSaveLogin::State state, size_t seed = 0)
{
    return qHash(int(state), seed);
}

// The sites where saving is never offered, each a host that covers its subdomains.
struct VaultNeverSave {
    QStringList sites; // normalised, no repeats, ascending

    VaultNeverSave() = default;
    explicit VaultNeverSave(const QStringList& given);

    void add(const QString& site);
    bool contains(const QString& site) const;
    void remove(const QString& site);

    // The text's host (lower case, without a leading "www.") or a bare machine name; none when the
    // text names no site.
    static std::optional<QString> normalise(const QString& site);

    bool operator==(const VaultNeverSave&) const = default;
};
