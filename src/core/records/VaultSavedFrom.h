#pragma once
// Where and when a saved login came from: the app it was typed into, its site and the time.
#include "core/records/VaultJsonFwd.h"
#include "text/VaultTime.h"

#include <QString>

struct VaultSavedFrom {
    QString app; // the app's display name as the desktop names it ("Google Chrome")
    QString site;
    double at = 0; // seconds since 2001-01-01 UTC

    VaultSavedFrom() = default;
    VaultSavedFrom(QString app, QString site, double at);

    // The short name of the app for display: "Chrome" for "Google Chrome", else the name as it is.
    QString appName() const;
    // "Saved from Edge · example.com · 1 Jan 2024", the date in the default locale, no time.
    QString line(VaultTime::DateStyle dateStyle = VaultTime::DateStyle::mediumStyle) const;

    bool operator==(const VaultSavedFrom& other) const;

    VaultJson::Json json() const;
    static VaultSavedFrom read(const VaultJson::Object& object);
};
