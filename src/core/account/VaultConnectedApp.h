#pragma once
// One grant of a space to one of the maker's apps, as the server lists it (VaultAccount::connectedApps).
#include <QString>

struct VaultConnectedApp {
    QString grant; // the server's id of the grant, what disconnect takes
    QString app; // the app id the grant was made for, which is also its space
    double since = 0; // seconds since 2001

    bool operator==(const VaultConnectedApp&) const = default;
};
