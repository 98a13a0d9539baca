#pragma once
// What the account server says about the vault once it is opened: one stored item (VaultEntry),
// another account holder (VaultPerson) and the storage usage (VaultUsage).
#include "core/crypto/VaultCrypto.h"
#include "core/records/VaultRecord.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// Another account holder as the server describes them.
struct VaultPerson {
    QString id; // the account identifier as the server gives it, kept as text
    QString email;
    QByteArray agree; // X25519 key-agreement public key, 32 bytes
    QByteArray sign; // Ed25519 signing public key, 32 bytes

    // A person from one object of a server answer: none when anything is missing or malformed.
    static std::optional<VaultPerson> from(const nlohmann::ordered_json* object);

    // The four words two people read to each other to compare these keys.
    QStringList safetyWords() const;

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
    VaultCrypto::SymmetricKey key; // the item's own 256-bit key

    bool isFile() const { return record.kind == VaultRecord::Kind::file; }

    bool operator==(const VaultEntry&) const = default;

    // Newest first by `updated`; equal times keep their incoming order. Returns where each entry
    // went (the new index of each old one), or nothing when none moved.
    static std::vector<qsizetype> sortNewestFirst(QList<VaultEntry>& entries);
    // Puts the entry that stood at order[k] in place k, for every k; `order` names every index
    // once. Each entry moves once, within the list.
    static void arrange(QList<VaultEntry>& entries, std::vector<qsizetype> order);
};

// How much of the account's storage is used, read leniently from the "usage" object.
struct VaultUsage {
    qint64 used = 0;
    int records = 0;
    int files = 0;
    int trashed = 0;
    QMap<QString, qint64> byApp; // bytes per app or space name
    qint64 macTrash = 0;
    bool macTrashUnlimited = false;
    int macTrashDays = 90;
    qint64 allowance = 0; // the account's storage allowance in bytes; 0 when not reported

    static VaultUsage from(const nlohmann::ordered_json& usage);

    qint64 free() const;
    double fraction() const;

    bool operator==(const VaultUsage&) const = default;
};
