/*
 * Builds the table of OAuth clients and endpoints and answers lookups in it. Client ids enter as
 * macros, empty unless the build defines them, pass through ClientIds::built() and end up in the
 * apps map that app() searches.
 */
#include "core/drives/DriveConfig.h"

#ifndef RARIV_DRIVE_GOOGLE_CLIENT_ID
#define RARIV_DRIVE_GOOGLE_CLIENT_ID ""
#endif
#ifndef RARIV_DRIVE_MICROSOFT_CLIENT_ID
#define RARIV_DRIVE_MICROSOFT_CLIENT_ID ""
#endif
#ifndef RARIV_DRIVE_DROPBOX_CLIENT_ID
#define RARIV_DRIVE_DROPBOX_CLIENT_ID ""
#endif

QString DriveConfig::redirect() const
{
    return QStringLiteral("http://localhost:") + QString::number(port) + QStringLiteral("/callback");
}

const DriveApp* DriveConfig::app(DriveProvider provider) const
{
    const auto found = apps.find(provider);
    // The pointer leads into the map, so it lasts only as long as this config and its entry. Null
    // means no entry, which differs from an entry with an empty clientID.
    return found == apps.end() ? nullptr : &found->second;
}

DriveConfig::ClientIds DriveConfig::ClientIds::built()
{
    // QStringLiteral works at compile time, so each macro must expand to a quoted string.
    return {QStringLiteral(RARIV_DRIVE_GOOGLE_CLIENT_ID), QStringLiteral(RARIV_DRIVE_MICROSOFT_CLIENT_ID),
        QStringLiteral(RARIV_DRIVE_DROPBOX_CLIENT_ID)};
}

DriveConfig DriveConfig::quenor(const QString& googleSecret, const ClientIds& ids)
{
    // Without a usable secret Google's id is blanked too, so an empty clientID is the one sign of
    // "no sign-in": "paste-x" gives an empty id and no secret.
    const bool googleReady = !googleSecret.isEmpty() && !googleSecret.startsWith(QLatin1String("paste-"));
    DriveConfig config;
    config.apps[DriveProvider::google] = {googleReady ? ids.google : QString(),
        googleReady ? std::optional<QString>(googleSecret) : std::nullopt,
        QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
        QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
        QUrl(QStringLiteral("https://www.googleapis.com/drive/v3/about?fields=user(emailAddress,permissionId)"))};
    config.apps[DriveProvider::microsoft] = {ids.microsoft, std::nullopt,
        QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize")),
        QUrl(QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token")),
        QUrl(QStringLiteral("https://graph.microsoft.com/v1.0/me?$select=id,userPrincipalName,mail"))};
    config.apps[DriveProvider::dropbox] = {ids.dropbox, std::nullopt,
        QUrl(QStringLiteral("https://www.dropbox.com/oauth2/authorize")),
        QUrl(QStringLiteral("https://api.dropboxapi.com/oauth2/token")),
        QUrl(QStringLiteral("https://api.dropboxapi.com/2/users/get_current_account"))};
    config.port = 53682;
    return config;
}
