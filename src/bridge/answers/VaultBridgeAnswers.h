#pragma once
// The answers of the gated read tools ("list", "fields", "file", "get", "otp", "logins", "grant",
// "env", "drive-token") over the open vault's entries. Pure: nothing waits, asks or records here.
// Three tools need work that takes time and come back as a deferral the route completes. Every
// text is English: the replies go to programs, not to the person.
#include "core/drives/VaultDrives.h"
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace VaultBridgeAnswers {

struct Answer {
    enum class Defer { none, file, driveToken, grant };
    std::optional<QString> out;
    std::optional<QString> error;
    Defer defer = Defer::none;
    std::optional<VaultEntry> entry; // file
    std::optional<DriveProvider> provider; // drive-token

    static Answer ok(QString text) { return {std::move(text), std::nullopt}; }
    static Answer fail(QString text) { return {std::nullopt, std::move(text)}; }
};

// The last "list" text and what it was made from. The entries are held as the vault's own shared
// list: while it is held here nobody can change it in place (a change gives the vault a list of
// its own), so the same list and the same words give the same text, and a program that asks again
// while nothing changed is answered without building and sorting every row again.
class Listing {
public:
    QString of(const QList<VaultEntry>& entries, const QStringList& words);
    // Lets go of the entries (the vault changed or locked): nothing of them stays held here.
    void forget();

private:
    QList<VaultEntry> m_entries;
    QStringList m_words;
    QString m_text;
    bool m_kept = false;
};

// The bridge's listing, kept on the main thread from one request to the next.
Listing& kept();

// `now` is seconds since 2001 for one-time codes; `listing`, when given, keeps "list" texts.
Answer answer(const QString& tool, const QStringList& args, const QList<VaultEntry>& entries, double now,
    Listing* listing = nullptr);

struct Found {
    enum class Case { one, none, several };
    Case kind = Case::none;
    std::optional<VaultEntry> entry;
};
// One entry by search-folded name: the exact title wins, else the one title that contains it.
Found find(const QString& name, const QList<VaultEntry>& entries, const std::function<bool(const VaultEntry&)>& where);

// The item a request names, as the vault holds it: for "get", "otp", "fields" and "file", the
// title of the one item the answer would serve (`held`), or none held; every other tool names no
// item of the vault (`other`).
struct Named {
    enum class Case { other, held, none };
    Case kind = Case::other;
    QString title;
};
Named named(const QString& tool, const QStringList& args, const QList<VaultEntry>& entries);

QString list(const QList<VaultEntry>& entries, const QStringList& words);
QString row(const VaultEntry& entry);
QString oneLine(const QString& text);
// "2025-03-01T09:30:00Z" for seconds since 2001.
QString isoDate(double seconds);
inline const QStringList idFieldLabels {
    QStringLiteral("Type"), QStringLiteral("Full name"), QStringLiteral("Issued by"), QStringLiteral("Expires")};
std::optional<QString> idFields(const VaultRecord& record);
bool getGivesSecret(const QStringList& args, const QList<VaultEntry>& entries);

// Whether "get" names the one-time-code field (any letter case). Such a "get" hands out the
// current code, as "otp" does, never the setup key the field holds; its panel and log line say so.
bool namesTheCode(const QStringList& args);

} // namespace VaultBridgeAnswers
