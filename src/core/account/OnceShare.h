#pragma once
// An item another account holder shared with this account to be seen once. The share itself
// stays on the server until it is revealed; this is what the "shares" answer says about it.
#include "core/records/VaultEntry.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct OnceShare {
    QString id; // the share's id, sent back exactly as the server gave it
    VaultPerson from; // the sender, with the public keys the server lists for them
    double shared = 0; // seconds since 2001-01-01 UTC
    std::optional<double> opened; // when it was revealed; none while still to be seen

    // One element of the "once" list: none unless "share" is a text and "from" reads as a person.
    // A missing or unreadable "shared" is the current time; "opened" is read only when it is a text.
    static std::optional<OnceShare> read(const nlohmann::ordered_json& object);

    bool operator==(const OnceShare&) const = default;
};
