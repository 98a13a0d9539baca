#pragma once
// A one-time link this account sent, as the server lists it. The link's key lives only in the link
// itself (after "#"), so the server, and this record, hold nothing that opens the item.
#include "text/RawEnum.h"
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultRecord.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

struct SentLink {
    enum class State { ready, opened, expired, cancelled };

    QString id; // lower-case UUID; also the last path component of the link
    VaultRecord::Kind kind = VaultRecord::Kind::login; // a file is listed as a note
    std::optional<QString> label; // the sender's own note on whom it is for
    double created = 0; // seconds since 2001
    std::optional<double> opened;
    State state = State::ready;
    std::optional<double> asked; // when the recipient asked for it again
    std::optional<QString> askNote;

    // One element of a "links" list: none unless "id" is a text and "kind" a known kind's name.
    // The label is opened with the account key; one that does not open is left out, not an error.
    static std::optional<SentLink> read(const nlohmann::ordered_json& object, const VaultCrypto::SymmetricKey& accountKey);
    // The sealing label of a link's label: bound to the link, so it cannot be moved to another.
    static QString labelLabel(const QString& id) { return QStringLiteral("link label:") + id; }

    bool operator==(const SentLink&) const = default;
};

template <> struct RawCases<SentLink::State> {
    using S = SentLink::State;
    static constexpr std::array cases {RawCase<S> {S::ready, u"ready"}, RawCase<S> {S::opened, u"opened"},
        RawCase<S> {S::expired, u"expired"}, RawCase<S> {S::cancelled, u"cancelled"}};
};
