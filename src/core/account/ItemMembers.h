#pragma once
// The members of one item of an "items" answer, found in one pass over the item: reading a
// listing of thousands of items looks each member up once instead of searching the item for each.
#include "core/crypto/VaultCrypto.h"

#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct VaultEntry;

struct ItemMembers {
    using Json = nlohmann::ordered_json;

    // Each is null when the item has no such member (or is no object); the first of a name counts.
    const Json* id = nullptr;
    const Json* space = nullptr;
    const Json* data = nullptr;
    const Json* key = nullptr;
    const Json* size = nullptr;
    const Json* from = nullptr;
    const Json* created = nullptr;
    const Json* updated = nullptr;
    const Json* trashed = nullptr;
    const Json* version = nullptr;

    ItemMembers() = default;
    explicit ItemMembers(const Json& item);

    // As VaultSpace::itemId, readBookkeeping and unlock (with a space key) read them.
    std::optional<QUuid> itemId() const;
    // False when a time was missing or unreadable and stands as "now" instead.
    bool readBookkeeping(VaultEntry& entry) const;
    VaultEntry unlock(const VaultCrypto::SymmetricKey& spaceKey, bool* timesRead = nullptr) const;
};
