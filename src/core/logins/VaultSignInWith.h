#pragma once
// Logins that sign in through another provider's account ("Sign in with Google"): the field that
// records it, reading a provider from a button's caption, and what a report from the browser
// changes in the vault.
#include "text/RawEnum.h"
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"

#include <QList>
#include <QString>
#include <optional>

namespace VaultSignInWith {

inline const QString label = QStringLiteral("Signs in with");

enum class Provider { google, apple, microsoft, facebook, github, x, linkedin };

// The provider whose name the record's "Signs in with" field holds exactly.
std::optional<Provider> provider(const VaultRecord& record);
// A provider named in free text such as a sign-in button's caption.
std::optional<Provider> named(const QString& text);

// What a report that the person signed in to a host through a provider changes.
struct Change {
    enum class Kind { add, update, none };
    Kind kind = Kind::none;
    std::optional<VaultEntry> entry; // update: the entry to replace
    std::optional<VaultRecord> record; // add, update: the record to save

    static Change none() { return {}; }
    static Change add(VaultRecord record) { return {Kind::add, std::nullopt, std::move(record)}; }
    static Change update(VaultEntry entry, VaultRecord record)
    {
        return {Kind::update, std::move(entry), std::move(record)};
    }

    // Same case and payload; an updated entry is compared by identity.
    bool operator==(const Change& other) const;
};

// Decides the change; `at` is seconds since 2001-01-01 UTC. Pure.
Change change(const QList<VaultEntry>& entries, const QString& host, Provider provider, const QString& account,
    const QString& from, double at);

// The logins (not in the Trash, shared ones included) that sign in with the provider, by title.
QList<VaultEntry> depending(Provider provider, const QList<VaultEntry>& entries);

// Writes one field: the first with that label gets the value and keeps its secret flag; a
// missing label is appended as a field that is not secret.
void set(VaultRecord& record, const QString& label, const QString& value);

// Titles in the platform's localized, case-insensitive order; a stable sort, so equal titles
// keep the order they came in.
QList<VaultEntry> sortedByTitle(QList<VaultEntry> entries);

} // namespace VaultSignInWith

template <> struct RawCases<VaultSignInWith::Provider> {
    using P = VaultSignInWith::Provider;
    static constexpr std::array cases {
        RawCase<P> {P::google, u"Google"},
        RawCase<P> {P::apple, u"Apple"},
        RawCase<P> {P::microsoft, u"Microsoft"},
        RawCase<P> {P::facebook, u"Facebook"},
        RawCase<P> {P::github, u"GitHub"},
        RawCase<P> {P::x, u"X"},
        RawCase<P> {P::linkedin, u"LinkedIn"},
    };
};

inline size_t qHash(VaultSignInWith::Provider provider, size_t seed = 0)
{
    return qHash(int(provider), seed);
}
