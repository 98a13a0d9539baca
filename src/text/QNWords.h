#pragma once
// The interface words all the maker's apps share (sign in, cancel, try again…), looked up in the
// "family" string table with the English text as the key, and a check for American spellings
// (our own texts use British ones: "Licence key", "Programme").
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace QNWords {

// Looked up once, on first use.
const QString& signIn();
const QString& useAnotherAccount();
const QString& notNow();
const QString& browserWait();
const QString& signOut();
const QString& signOutMenu(); // title case, for menu items
const QString& connectVault();
const QString& vaultWhy();
const QString& upToDate();
const QString& cancel();
const QString& tryAgain();
const QString& offline();

// "Signed in as <name>", "Continue as <name>"; looked up at every call.
QString signedIn(const QString& name);
QString continueAs(const QString& name);

// "Synced 3 documents", or "Up to date" for none.
QString synced(qint64 documents);
// An English count in every language: "1 file", "3 files" (or the plural given).
QString count(qint64 n, const QString& one, const std::optional<QString>& many = std::nullopt);

// American spellings (lower case) and their British forms.
const QHash<QString, QString>& british();

struct Americanism {
    QString found; // the word as it stands in the text
    QString british; // lower case
    bool operator==(const Americanism&) const = default;
};
// Every whole word of the text with an American spelling, in order, unless allowed (compared in
// lower case).
QList<Americanism> americanisms(const QString& text,
    const QSet<QString>& allow = {QStringLiteral("program"), QStringLiteral("dialog"), QStringLiteral("license")});

// Whether a text ends with "…" or "...".
bool isCutShort(const QString& text);

} // namespace QNWords
