/*
 * Reads which provider a login signs in through, and turns a browser's report of such a sign-in
 * into at most one record to add or update. change() takes the site's logins from VaultSaveLogin,
 * looks for one that already has the provider, then for one with the same user name, and otherwise
 * builds a new record. It edits copies, so the caller must save the result. named() works apart
 * from the vault, on caption text alone.
 */
#include "core/logins/VaultSignInWith.h"

#include "core/logins/VaultSaveLogin.h"
#include "core/records/VaultText.h"

#include <QCollator>
#include <QRegularExpression>
#include <algorithm>

namespace VaultSignInWith {

namespace {

const QString kUsername = QStringLiteral("Username");

} // namespace

QList<VaultEntry> sortedByTitle(QList<VaultEntry> entries)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(), [&collator](const VaultEntry& a, const VaultEntry& b) {
        return collator.compare(a.record.title, b.record.title) < 0;
    });
    return entries;
}

bool Change::operator==(const Change& other) const
{
    if (kind != other.kind || record != other.record)
        return false;
    // Once both sides are known to have an entry or both to lack one, the other's can be read
    // below without a further check.
    if (entry.has_value() != other.entry.has_value())
        return false;
    return !entry || entry->id == other.entry->id;
}

std::optional<Provider> provider(const VaultRecord& record)
{
    const std::optional<QString> value = record.value(label);
    return value ? fromRaw<Provider>(*value) : std::nullopt;
}

std::optional<Provider> named(const QString& text)
{
    const QString lower = text.toLower();
    // Longer text is treated as prose, not as a caption.
    if (lower.size() > 60)
        return std::nullopt;
    // Open at the end, so "login", "signing" and "continued" match too.
    static const QRegularExpression verb(
        QStringLiteral("\\b(sign|log|continue|connect|join|register)"), QRegularExpression::UseUnicodePropertiesOption);
    // Whole words: "Login with Google" passes through "with", but "Login Google" fails, as the
    // "in" inside "login" doesn't count.
    static const QRegularExpression linker(
        QStringLiteral("\\b(with|via|using|in|up)\\b"), QRegularExpression::UseUnicodePropertiesOption);
    // The single letter has to stand alone, or the "x" in "next" would match.
    static const QRegularExpression xName(
        QStringLiteral("\\b(x|twitter)\\b"), QRegularExpression::UseUnicodePropertiesOption);
    if (!verb.match(lower).hasMatch() || !linker.match(lower).hasMatch())
        return std::nullopt;
    // The first name found in this order wins, so "Sign in with Apple or Google" gives Google.
    if (lower.contains(QLatin1String("google")))
        return Provider::google;
    if (lower.contains(QLatin1String("apple")))
        return Provider::apple;
    if (lower.contains(QLatin1String("microsoft")) || lower.contains(QLatin1String("outlook")))
        return Provider::microsoft;
    if (lower.contains(QLatin1String("facebook")) || lower.contains(QLatin1String("meta")))
        return Provider::facebook;
    if (lower.contains(QLatin1String("github")))
        return Provider::github;
    if (lower.contains(QLatin1String("linkedin")))
        return Provider::linkedin;
    if (xName.match(lower).hasMatch())
        return Provider::x;
    return std::nullopt;
}

void set(VaultRecord& record, const QString& fieldLabel, const QString& value)
{
    for (VaultRecord::Field& field : record.fields)
        if (VaultText::same(field.label, fieldLabel)) {
            // Stops at the first match; later fields with the same label keep their values.
            field.value = value;
            return;
        }
    record.fields.append(VaultRecord::Field(fieldLabel, value, false));
}

Change change(const QList<VaultEntry>& entries, const QString& host, Provider provider, const QString& rawAccount,
    const QString& from, double at)
{
    const QString account = rawAccount.trimmed();
    const QString name = rawValue(provider);
    const QList<VaultEntry> logins = VaultSaveLogin::logins(entries, host, false);

    for (const VaultEntry& login : logins) {
        if (login.record.value(label) != name)
            continue;
        // With no account reported, one login marked with this provider is enough to call the
        // sign-in known.
        if (account.isEmpty())
            return Change::none();
        const std::optional<QString> user = login.record.value(kUsername);
        // The same provider with another account is a separate login, so the search goes on.
        if (user && !user->isEmpty() && !VaultSaveLogin::sameUser(user, account))
            continue;
        if (user && !user->isEmpty())
            return Change::none();
        VaultRecord filled = login.record;
        set(filled, kUsername, account);
        return Change::update(login, std::move(filled));
    }

    // An empty account would equal a missing user name in sameUser() and mark an unrelated login,
    // so this pass is skipped without one.
    if (!account.isEmpty()) {
        for (const VaultEntry& login : logins) {
            const std::optional<QString> current = login.record.value(label);
            // Text in the field that names no known provider doesn't protect it; set() below
            // replaces it.
            if (current && fromRaw<Provider>(*current))
                continue; // already signs in with another provider
            if (!VaultSaveLogin::sameUser(login.record.value(kUsername), account))
                continue;
            // Marking keeps the login's other fields, its password included.
            VaultRecord marked = login.record;
            set(marked, label, name);
            return Change::update(login, std::move(marked));
        }
    }

    VaultRecord fresh = VaultSaveLogin::record(host, account, QString(), from, at);
    // record() was given an empty password. The field is dropped because the provider's account
    // does the signing in.
    fresh.fields.removeIf([](const VaultRecord::Field& f) { return f.label == QLatin1String("Password"); });
    fresh.fields.append(VaultRecord::Field(label, name, false));
    return Change::add(std::move(fresh));
}

QList<VaultEntry> depending(Provider provider, const QList<VaultEntry>& entries)
{
    // Compares the stored text with the provider's exact name, so a field in another spelling
    // isn't counted.
    const QString name = rawValue(provider);
    QList<VaultEntry> out;
    for (const VaultEntry& entry : entries)
        if (!entry.trashed && entry.record.kind == VaultRecord::Kind::login && entry.record.value(label) == name)
            out.append(entry);
    return sortedByTitle(std::move(out));
}

} // namespace VaultSignInWith
