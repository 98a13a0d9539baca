#pragma once
// The smart lists of the sidebar: logins that sign in through a provider, logins not used in a
// year, and logins that could use one-time codes.
#include "core/logins/VaultHealthProblem.h"
#include "core/logins/VaultSignInWith.h"
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct VaultSmartList {
    enum class Case { signsInWith, notUsed, canUseCodes };

    Case which = Case::notUsed;
    std::optional<VaultSignInWith::Provider> provider; // set exactly for signsInWith

    static VaultSmartList signsInWith(VaultSignInWith::Provider provider) { return {Case::signsInWith, provider}; }
    static VaultSmartList notUsed() { return {Case::notUsed, std::nullopt}; }
    static VaultSmartList canUseCodes() { return {Case::canUseCodes, std::nullopt}; }

    // Seconds after which a login counts as not used: 365 days.
    static constexpr double yearOfDays = 31536000.0;

    // "with:Google", "notUsed", "codes".
    QString key() const;
    static std::optional<VaultSmartList> fromKey(const QString& key);
    QString title() const;
    QString symbol() const;

    // When an entry (by id) was last used to sign in, or none. Times are seconds since 2001-01-01 UTC.
    using LastUsed = std::function<std::optional<double>(const QUuid&)>;

    QList<VaultEntry> members(const QList<VaultEntry>& entries, const LastUsed& lastUsed,
        const QList<VaultHealth::Finding>& findings, double now) const;
    // The lists that have members, each with its number of members, in sidebar order.
    static QList<std::pair<VaultSmartList, int>> lists(const QList<VaultEntry>& entries, const LastUsed& lastUsed,
        const QList<VaultHealth::Finding>& findings, double now);

    bool operator==(const VaultSmartList&) const = default;

private:
    std::vector<const VaultEntry*> chosen(const QList<VaultEntry>& entries, const LastUsed& lastUsed,
        const QList<VaultHealth::Finding>& findings, double now) const;
};

inline size_t qHash(const VaultSmartList& list, size_t seed = 0)
{
    return qHash(list.key(), seed);
}
