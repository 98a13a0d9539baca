#pragma once
// A software passkey (WebAuthn credential) kept inside a login: its P-256 key, its stored form in
// the login's secret "Passkey" field, and the bytes relying parties read: authenticator data, the
// "none" attestation object, the COSE and SPKI forms of the public key, and assertion signatures.
// Everything here is pure over its arguments except the random key and id that `make` draws.
//
// The signature counter is always 0: a passkey that syncs with the vault cannot keep a counter
// that only grows, and WebAuthn lets such authenticators send 0.
#include "core/records/VaultEntry.h"
#include "core/records/VaultRecord.h"
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

struct VaultPasskey {
    QString relyingParty; // lower case
    QString userName;
    QByteArray userHandle;
    QByteArray credentialID;
    Crypto::SecretBytes privateKey; // the raw 32-byte P-256 scalar
    double created = 0; // seconds since 2001-01-01 UTC

    bool operator==(const VaultPasskey&) const = default;

    static inline const QString label = QStringLiteral("Passkey");
    // The authenticator's AAGUID: the 16 ASCII bytes of "quenor-vault-pk1".
    static const QByteArray& aaguid();

    static constexpr int credentialIdSize = 16;
    static constexpr char flagsAttested = 0x5D; // UP, UV, BE, BS and AT
    static constexpr char flagsAsserted = 0x1D; // UP, UV, BE and BS

    struct Made;
    // A new credential for the relying party (lower-cased) whose public point has the compact
    // form, and its attestation object ("none" format). The client-data hash is not signed: "none"
    // attestation has no statement. Nothing is saved.
    static Made make(const QString& relyingParty, const QString& userName, const QByteArray& userHandle,
        const QByteArray& clientDataHash, double now);

    // rpIdHash, flags, a zero counter and, when attested, the AAGUID, the id's length, the id and
    // the COSE key. Empty when attested and the id is longer than its two-byte length can say.
    QByteArray authenticatorData(bool attested) const;
    // The 77-byte COSE_Key (EC2, ES256, P-256, x, y); x and y empty when the key does not read.
    QByteArray publicKeyCOSE() const;
    // DER SubjectPublicKeyInfo of the public point; empty when the key does not read.
    QByteArray publicKeySPKI() const;

    struct Assertion {
        QByteArray authenticatorData;
        QByteArray signature; // DER ECDSA-Sig-Value
    };
    // Signs authenticator data followed by the client-data hash; none when the key does not read.
    std::optional<Assertion> assertion(const QByteArray& clientDataHash) const;

    // The stored JSON (Base64 values, "created" in seconds since 2001); empty when it can't be written.
    QString stored() const;
    static std::optional<VaultPasskey> fromStored(const QString& text);

    using Found = std::pair<VaultEntry, VaultPasskey>;
    // Passkeys of the relying party (exactly, lower-cased) in entry order, outside the Trash.
    static QList<Found> find(const QList<VaultEntry>& entries, const QString& relyingParty);
    static std::optional<Found> find(const QList<VaultEntry>& entries, const QByteArray& credentialID);

    struct Save {
        std::optional<VaultEntry> replacing; // the person's own login of that site and user
        VaultRecord record;
    };
    // Where a new passkey goes: into the person's own login of the same site and user (its first
    // "Passkey" field replaced in place, or one appended), or a new login without a password.
    // `now` stamps where a new login was saved from.
    static Save record(const VaultPasskey& passkey, const QList<VaultEntry>& entries, const QString& from, double now);

    // Whether a page on `host` may use the relying-party identifier: the host is the identifier or
    // below it, and the identifier is a registrable domain or below one (never a public suffix).
    static bool allowed(const QString& relyingParty, const QString& host);
};

struct VaultPasskey::Made {
    VaultPasskey passkey;
    QByteArray attestationObject;
};
