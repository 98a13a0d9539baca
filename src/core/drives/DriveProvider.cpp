/*
 * Holds the per-provider OAuth facts as switches over the enum, and the check of a granted scope
 * against them. signInScope() and extraParameters() shape the request; isReadOnly() later splits
 * the scope text that came back and compares its pieces with allowedScopes(). A new provider needs
 * a case in each switch, or it falls through to an empty value.
 */
#include "core/drives/DriveProvider.h"

#include <QRegularExpression>

namespace DriveProviders {

namespace {

// Shared by the request, the allowed set and the final check in isReadOnly(), so the three cannot
// drift apart.
const QString googleDrive = QStringLiteral("https://www.googleapis.com/auth/drive.readonly");
const QString googleEmail = QStringLiteral("https://www.googleapis.com/auth/userinfo.email");
const QString googleProfile = QStringLiteral("https://www.googleapis.com/auth/userinfo.profile");
const QString graphPrefix = QStringLiteral("https://graph.microsoft.com/");

} // namespace

QString name(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return QStringLiteral("Google Drive");
    case DriveProvider::microsoft:
        return QStringLiteral("OneDrive");
    case DriveProvider::dropbox:
        return QStringLiteral("Dropbox");
    }
    return {};
}

QString brand(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return QStringLiteral("Google");
    case DriveProvider::microsoft:
        return QStringLiteral("Microsoft");
    case DriveProvider::dropbox:
        return QStringLiteral("Dropbox");
    }
    return {};
}

QString readScope(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return googleDrive;
    case DriveProvider::microsoft:
        return QStringLiteral("Files.Read.All");
    case DriveProvider::dropbox:
        return QStringLiteral("files.content.read");
    }
    return {};
}

QString signInScope(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return googleDrive;
    case DriveProvider::microsoft:
        // Microsoft issues a refresh token only when offline_access is among the scopes; Google
        // and Dropbox are asked for one through extraParameters() instead.
        return QStringLiteral("Files.Read.All User.Read offline_access");
    case DriveProvider::dropbox:
        return QStringLiteral("account_info.read files.metadata.read files.content.read sharing.read");
    }
    return {};
}

QSet<QString> allowedScopes(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        return {googleDrive, QStringLiteral("openid"), QStringLiteral("email"), QStringLiteral("profile"), googleEmail,
            googleProfile};
    case DriveProvider::microsoft:
        // Written in lower case because isReadOnly() lowers Microsoft's pieces before looking them
        // up; an entry with a capital would never match.
        return {QStringLiteral("files.read.all"), QStringLiteral("files.read"), QStringLiteral("user.read"),
            QStringLiteral("offline_access"), QStringLiteral("openid"), QStringLiteral("profile"),
            QStringLiteral("email")};
    case DriveProvider::dropbox:
        return {QStringLiteral("account_info.read"), QStringLiteral("files.metadata.read"),
            QStringLiteral("files.content.read"), QStringLiteral("sharing.read")};
    }
    return {};
}

QList<std::pair<QString, QString>> extraParameters(DriveProvider provider)
{
    switch (provider) {
    case DriveProvider::google:
        // Offline access asks Google for a refresh token, and forcing the consent screen makes it
        // issue one again for an account that has already agreed.
        return {{QStringLiteral("access_type"), QStringLiteral("offline")},
            {QStringLiteral("prompt"), QStringLiteral("consent")}};
    case DriveProvider::microsoft:
        return {{QStringLiteral("prompt"), QStringLiteral("select_account")}};
    case DriveProvider::dropbox:
        return {{QStringLiteral("token_access_type"), QStringLiteral("offline")}};
    }
    return {};
}

bool isReadOnly(DriveProvider provider, const std::optional<QString>& scope)
{
    if (!scope)
        return true;
    // Splits on spaces and commas alike, and empty pieces are skipped, so "a, b" gives two pieces,
    // not three.
    static const QRegularExpression separators(QStringLiteral("[ ,]"));
    QStringList pieces = scope->split(separators, Qt::SkipEmptyParts);
    if (provider == DriveProvider::microsoft) {
        for (QString& piece : pieces)
            piece = piece.remove(graphPrefix).toLower();
    }
    // Without this, a text such as " , " would pass the loop below untested.
    if (pieces.isEmpty())
        return false;
    // One piece outside the set fails the whole grant, however many others are allowed.
    const QSet<QString> allowed = allowedScopes(provider);
    for (const QString& piece : pieces) {
        if (!allowed.contains(piece))
            return false;
    }
    // Google must also have granted the drive scope itself: "openid email" passes the loop but
    // fails here.
    return provider != DriveProvider::google || pieces.contains(googleDrive);
}

} // namespace DriveProviders
