#pragma once
// One line of the activity log: when, which app or program asked, what was done (never the secret
// itself), what it concerned and how it was allowed.
#include <QString>
#include <QStringList>
#include <optional>

struct VaultActivity {
    double when = 0; // seconds since 2001-01-01 UTC
    QString app;
    QString what; // in the language active when it was recorded
    std::optional<QString> title;
    QString how; // "Always allowed", "Allowed once", "Allowed for 10 minutes", … (English)

    bool operator==(const VaultActivity&) const = default;

    struct Described {
        QString what;
        std::optional<QString> title;
    };
    // The line's text for a bridge tool and its arguments.
    static Described describe(const QString& tool, const QStringList& args);

    // A stored "how" as the person reads it: the log keeps English words; the password check keeps
    // the word other desktops store for their fingerprint prompt ("Touch ID") and shows as
    // "Your password" (an approval's "Yes with Touch ID: …" as "Yes with your password: …"). In
    // Arabic the known words are translated; any other is shown as stored.
    static QString howShown(const QString& how);

    // The log's plain text: a compact JSON array of lines, and reading it back (none when the text
    // is not such an array).
    static QByteArray encode(const QList<VaultActivity>& lines);
    static std::optional<QList<VaultActivity>> decode(const QByteArray& json);
};
