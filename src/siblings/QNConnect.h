#pragma once
// What the maker's shared views show about a connection: the two apps, the account it is made
// under, and each thing the connecting app will be able to do. Also the kit's text lookup: the
// shared views' texts come from the "family" string table with the English wording as key.
#include <QIcon>
#include <QString>
#include <optional>

namespace QNKitWords {
// The entry for an English text in the family table ("%@" left for fill).
QString lookup(const QString& english);
// Every "%@" replaced by the value.
QString fill(const QString& pattern, const QString& value);
// Two values, in order.
QString fill(const QString& pattern, const QString& first, const QString& second);
} // namespace QNKitWords

struct QNConnectApp {
    QString name;
    QIcon icon;

    // The running app: its display name and window icon.
    static QNConnectApp current();
    // The app with that bundle (and desktop) id: the given name, else the kit's table, else the
    // id; its icon from its desktop file through the icon theme, else the generic application icon.
    static QNConnectApp installed(const QString& appID, const std::optional<QString>& name = std::nullopt);
    // The installed app's icon, or none when no desktop file names one that can be found.
    static std::optional<QIcon> iconOf(const QString& appID);
};

struct QNConnectAccount {
    std::optional<QString> name;
    QString email;

    QString shown() const { return name && !name->isEmpty() ? *name : email; }
    // At most two letters, upper-cased: the first letters of the first two words of the name (or
    // of the e-mail's local part), else the first two characters.
    QString initials() const;
    bool operator==(const QNConnectAccount&) const = default;
};

struct QNPermission {
    QString symbol;
    QString title;
    std::optional<QString> detail;
    bool operator==(const QNPermission&) const = default;
};
