#pragma once
// One stored item as opened: its identity and place, its record, sizes and dates, its version,
// who shared it and the item's own key.
#include "core/VaultRecord.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <optional>

// Another account holder as the server describes them.
struct VaultPerson {
    QString id; // the account identifier as the server gives it, kept as text
    QString email;
    QByteArray agree; // Curve25519 key-agreement public key, 32 bytes
    QByteArray sign; // Ed25519 signing public key, 32 bytes

    // The same person: same id and same agreement key. A changed e-mail address or signing key
    // does not make another person.
    bool operator==(const VaultPerson& other) const { return id == other.id && agree == other.agree; }
};

struct VaultEntry {
    QUuid id;
    QString space; // "vault" for the person's own vault space
    VaultRecord record;
    qint64 size = 0; // bytes, as the server counts them
    QString from; // the app that wrote the item ("vault" when the server names none)
    double created = 0; // seconds since 2001-01-01 UTC
    double updated = 0;
    std::optional<double> trashed; // when it went to the vault's trash
    qint64 version = 0;
    std::optional<VaultPerson> sharedBy; // none for the account's own items
    QByteArray key; // the item's own 256-bit key

    bool isFile() const { return record.kind == VaultRecord::Kind::file; }

    bool operator==(const VaultEntry&) const = default;
};
