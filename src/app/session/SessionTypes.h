#pragma once
// The shapes of what the session loads from folders that do not supply it yet: shares and device
// records (connected apps are the core's own). Each holds the fields
// the session and its readers use; when the owning folder lands, its own type takes the alias's
// place in VaultSession and these go.
#include "core/account/OnceShare.h"
#include "core/account/SentLink.h"
#include "core/account/VaultConnectedApp.h"
#include "core/account/VaultRequest.h"
#include "core/account/VaultTrust.h"
#include "core/records/VaultEntry.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace SessionTypes {

// One item the account shares with another person.
struct Outgoing {
    QUuid item;
    VaultPerson person;
    bool once = false; // a one-time share
    std::optional<double> opened;

    bool operator==(const Outgoing&) const = default;
};

struct Shares {
    QList<VaultEntry> incoming;
    QList<OnceShare> once;
    QList<Outgoing> outgoing;

    bool operator==(const Shares&) const = default;
};

// Requests, sent links and trusts are the core's own records.
using Requests = VaultRequests;
using Trusts = VaultTrusts;

// An app connected to one of the account's spaces: the core's own record.
using ConnectedApp = VaultConnectedApp;

// A device that uses the account, as its record in the vault space describes it.
struct Device {
    enum class Kind { mac, iphone, ipad };
    QString id;
    QString name;
    QString model;
    Kind kind = Kind::mac;
    double added = 0;
    double seen = 0;
    std::optional<double> removed;

    bool operator==(const Device&) const = default;
};

struct DeviceEntry {
    Device device;
    VaultEntry entry;

    bool operator==(const DeviceEntry&) const = default;
};

enum class CheckIn { fine, removed };

// The server's answer to "what changed since this cursor".
struct Changes {
    int count = 0;
    std::optional<QString> now; // the next cursor
};

} // namespace SessionTypes
