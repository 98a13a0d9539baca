#pragma once
// One provider's OAuth client, the configuration of all three with the loopback redirect, and a
// cached access token. The client ids (and Google's client secret) are settings of the build,
// never in the repository; a provider without an id cannot be signed in to in that build.
#include "core/drives/DriveProvider.h"

#include <QString>
#include <QUrl>
#include <map>
#include <optional>

struct DriveApp {
    QString clientID; // empty: no sign-in to this provider in this build
    std::optional<QString> clientSecret; // sent with the token requests when present
    QUrl authorize; // opened in the browser
    QUrl token; // code exchange and renewal
    QUrl identify; // who signed in, read with the new access token
    bool operator==(const DriveApp&) const = default;
};

struct DriveConfig {
    std::map<DriveProvider, DriveApp> apps; // a provider without an entry cannot be signed in to
    quint16 port = 53682;

    // "http://localhost:<port>/callback": the redirect_uri of the authorize request and of the
    // code exchange, and what the loopback listener serves.
    QString redirect() const;
    const DriveApp* app(DriveProvider provider) const;

    // The client ids this copy was built with.
    struct ClientIds {
        QString google;
        QString microsoft;
        QString dropbox;
        static ClientIds built();
    };
    // The built-in configuration. Google gets its id and `googleSecret` as its client secret only
    // when the secret is set (not empty, not a "paste-" placeholder); Microsoft and Dropbox are
    // public clients.
    static DriveConfig quenor(const QString& googleSecret, const ClientIds& ids = ClientIds::built());

    bool operator==(const DriveConfig&) const = default;
};

// A cached access token; `expires` in seconds since 2001-01-01 UTC.
struct DriveToken {
    QString access;
    double expires = 0;
    bool operator==(const DriveToken&) const = default;
};
