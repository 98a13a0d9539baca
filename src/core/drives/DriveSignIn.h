#pragma once
// What Rariv keeps after a person signed in to a cloud drive: which drive, which account and the
// refresh token fresh access tokens are made from. The refresh token goes only to the provider's
// token endpoint, never to a sibling app.
#include "core/drives/DriveProvider.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct DriveSignIn {
    DriveProvider provider = DriveProvider::google;
    QString label; // shown to the person, as a rule the account's e-mail address
    QString account; // the account at the provider (a stable id where the provider gives one)
    QString refresh;
    double since = 0; // seconds since 2001-01-01 UTC

    // A missing account takes the label.
    static DriveSignIn make(DriveProvider provider, const QString& label, const std::optional<QString>& account,
        const QString& refresh, double since);

    // The provider's raw value, ".", the account: the identity of a sign-in everywhere (the
    // secret-store item, the cached token).
    QString key() const;

    // The stored form: {"provider","label","account","refresh","since"}; "account" may be missing
    // when reading. Anything else (a missing or mistyped key, an unknown provider) reads as none.
    QByteArray json() const;
    static std::optional<DriveSignIn> read(const QByteArray& bytes);

    bool operator==(const DriveSignIn&) const = default;
};
