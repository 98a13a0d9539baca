#pragma once
// The shapes of what the session loads from folders that do not supply it yet: shares, requests,
// sent links, emergency-access trusts, connected apps and device records. Each holds the fields
// the session and its readers use; when the owning folder lands, its own type takes the alias's
// place in VaultSession and these go.
#include "core/VaultEntry.h"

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

// An item another person shared with the account to be seen once.
struct OnceShare {
    QString id;
    VaultPerson from;
    double shared = 0;
    std::optional<double> opened; // absent until the item was seen

    bool operator==(const OnceShare&) const = default;
};

struct Shares {
    QList<VaultEntry> incoming;
    QList<OnceShare> once;
    QList<Outgoing> outgoing;

    bool operator==(const Shares&) const = default;
};

// A request for an item, made of the account or by it.
struct Request {
    QString id;
    VaultRecord::Kind kind = VaultRecord::Kind::card; // the kind asked for
    VaultPerson person; // the other person
    std::optional<double> answered; // seconds since 2001
    std::optional<double> declined;

    bool isOpen() const { return !answered && !declined; }
    bool operator==(const Request&) const = default;
};

struct Requests {
    QList<Request> incoming;
    QList<Request> outgoing;

    bool operator==(const Requests&) const = default;
};

// A one-time link the account sent.
struct SentLink {
    enum class State { ready, opened, expired, cancelled };
    QString id;
    VaultRecord::Kind kind = VaultRecord::Kind::login;
    std::optional<QString> label; // what the person called the link
    double created = 0; // seconds since 2001
    std::optional<double> opened;
    State state = State::ready;
    std::optional<double> asked; // when the recipient asked to see it again

    bool operator==(const SentLink&) const = default;
};

// Emergency access between the account and another person. `asked`: the trusted person asked to
// open the vault.
struct Trust {
    enum class State { trusted, asked, refused, ready };
    VaultPerson person;
    State state = State::trusted;

    bool operator==(const Trust&) const = default;
};

struct Trusts {
    QList<Trust> mine; // the people the account trusts
    QList<Trust> theirs; // the people who trust the account

    bool operator==(const Trusts&) const = default;
};

// An app connected to one of the account's spaces.
struct ConnectedApp {
    QString grant;
    QString app; // the app's tag or space name
    double since = 0;

    bool operator==(const ConnectedApp&) const = default;
};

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
