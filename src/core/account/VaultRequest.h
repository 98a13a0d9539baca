#pragma once
// A request for an item between this account and another holder of a vault: asked of this
// account ("incoming") or by it ("outgoing"). Only the asked person can read the note.
#include "core/records/VaultEntry.h"

#include <QList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct VaultRequest {
    QString id; // sent back exactly as the server gave it
    VaultRecord::Kind kind = VaultRecord::Kind::card; // the kind asked for
    std::optional<QString> note; // the asker's note, opened; only on requests made of this account
    std::optional<QString> again; // the one-time share this asks for again
    VaultPerson person; // the asker (incoming) or the asked person (outgoing)
    double asked = 0; // seconds since 2001
    std::optional<double> answered;
    std::optional<double> declined;

    bool isOpen() const { return !answered && !declined; }

    // One element of "incoming" or "outgoing": none unless "id" is a text, "kind" a known kind's
    // name and "person" reads as a person. `agreeKey` opens the note of an incoming request (info
    // "ask:" + `ownId` as the server gave it); pass none for outgoing ones, whose note was sealed
    // to the other person. A note that does not open is none; the request is kept.
    static std::optional<VaultRequest> read(const nlohmann::ordered_json& object, const QString& ownId,
        const VaultCrypto::SymmetricKey* agreeKey);
    static QString noteInfo(const QString& askedId) { return QStringLiteral("ask:") + askedId; }

    bool operator==(const VaultRequest&) const = default;
};

struct VaultRequests {
    QList<VaultRequest> incoming; // made of this account
    QList<VaultRequest> outgoing; // made by it

    bool operator==(const VaultRequests&) const = default;
};
