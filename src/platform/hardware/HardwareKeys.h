#pragma once
// Keys held in hardware: a P-256 key-agreement key made inside a security chip, of which the
// program only ever sees the public half and an opaque data blob that the same chip on the same
// computer can turn back into a usable key. PIN unlock seals the vault password to such a key so
// that a copied record is useless elsewhere.
//
// On Linux the chip is a TPM 2.0, reached through the TPM2 software stack: /dev/tpmrm0 in real use,
// or the TCTI that RARIV_TPM_TCTI names (a software TPM in tests). Without a usable TPM PIN unlock
// is not offered. The in-memory implementation stands in for tests and the demonstration run.
//
// Every program of the user may talk to the TPM, so a PIN key is guarded by the chip itself: its
// authorisation is derived from the PIN, the chip counts wrong PINs against its own lockout (which
// no record written back undoes), and neither the PIN's proof nor the agreed secret crosses the
// connection to the chip in the clear. Calls to a chip block on the device: run them off the main
// thread, and off Qt's global pool.
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

// what() is the English detail, for logs; the person is told the kind in their own words.
class HardwareKeyError : public std::runtime_error {
public:
    enum class Kind {
        other,
        // The chip checked the PIN, and it is not the key's.
        wrongPin,
        // The chip refuses PIN keys for a while after too many wrong PINs, from any program.
        lockedOut,
        // No chip, or it stopped answering.
        unreachable,
        // Key data of an earlier form, which this program no longer opens.
        outdated,
    };

    explicit HardwareKeyError(const std::string& detail, Kind kind = Kind::other)
        : std::runtime_error(detail)
        , m_kind(kind)
    { }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// One usable hardware key.
class HardwareKey {
public:
    virtual ~HardwareKey() = default;
    // ECDH with a P-256 public key (65-byte uncompressed point): the shared x coordinate. Throws
    // HardwareKeyError when the hardware refuses or the point is not on the curve.
    virtual Crypto::SecretBytes agree(const QByteArray& peerPublicKey) = 0;
};

class HardwareKeys {
public:
    struct Made {
        QByteArray data; // opaque; only this computer's chip can rebuild the key from it
        QByteArray publicKey; // 65-byte uncompressed P-256 point
    };

    virtual ~HardwareKeys() = default;

    // Whether a chip can make and use keys now: asks the chip.
    virtual bool isAvailable() const = 0;
    // The last answer of isAvailable(), asked for the first time when there is none yet; cheap
    // after that. Safe from any thread.
    virtual bool knownAvailable() const { return isAvailable(); }
    // A new key that needs no prompt to use. Throws HardwareKeyError.
    virtual Made make() = 0;
    // The key behind the data. Throws HardwareKeyError when this chip cannot rebuild it (another
    // computer's key, damaged data, a chip that was reset).
    virtual std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) = 0;

    // A new key that the chip lets agree only with this PIN. Throws HardwareKeyError; a store
    // without such keys throws always.
    virtual Made makeForPin(const QString& pin);
    // The key behind the data, for the PIN typed now. Whether the PIN is right shows when the key
    // agrees (wrongPin, or lockedOut once the chip stops trying). Throws HardwareKeyError as
    // rebuild() does, and `outdated` for data of a key made without a PIN.
    virtual std::unique_ptr<HardwareKey> rebuildForPin(const QByteArray& data, const QString& pin);
};

// The TPM 2.0 of this computer. A key is a P-256 ECDH key made under the owner hierarchy's storage
// key, which is made afresh from the standard template each time (the same template gives the same
// key on the same TPM, so nothing is kept inside the chip). Its data is the key's public and
// wrapped private areas as the TPM gave them; only the TPM that made it can load it again. Every
// call opens its own connection; a key holds one while it lives. Any failure of the stack or the
// TPM is a HardwareKeyError with the stack's own reading of the code as its detail.
//
// A PIN key's authorisation is PBKDF2-HMAC-SHA256 of the PIN under a salt of its own, and it is
// under the TPM's dictionary-attack protection. Its data starts with the derivation's count and
// salt and the storage key's name; it is made, loaded and used over an HMAC session salted with
// the storage key that encrypts the first parameter each way (AES-128-CFB): the key's
// authorisation as it is made, and the point given and the secret agreed.
class TpmHardwareKeys : public HardwareKeys {
public:
    // `tcti` as the TCTI loader reads it ("device:/dev/tpmrm0", "swtpm:host=…,port=…"); empty means
    // RARIV_TPM_TCTI, or the device when that is not set.
    explicit TpmHardwareKeys(QString tcti = {});

    // Whether the TPM answers, supports P-256 and lets this program make keys under its owner
    // hierarchy (no owner password set). Three round trips to the chip; the answer is remembered.
    bool isAvailable() const override;
    // The remembered answer: a call that finds the TPM gone forgets it, isAvailable() renews it.
    bool knownAvailable() const override;
    Made make() override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) override;
    Made makeForPin(const QString& pin) override;
    std::unique_ptr<HardwareKey> rebuildForPin(const QByteArray& data, const QString& pin) override;

    // The PBKDF2 count new PIN keys get: some 40 ms of one core, most of an unlock's time.
    static constexpr quint32 pinIterations = 100'000;

    const QString& tcti() const { return m_tcti; }

    // Whether /dev/tpmrm0 exists and can be opened for reading and writing by this user.
    static bool devicePresent();

private:
    void remember(std::optional<bool> available) const;
    // Forgets what isAvailable() answered when the TPM went away, and throws the error on.
    [[noreturn]] void failed(const HardwareKeyError& error) const;

    QString m_tcti;
    mutable std::mutex m_known;
    mutable std::optional<bool> m_available;
};

// A chip in this process's memory: keys are wrapped under a secret of the instance, so data made by
// one instance does not open in another, as a real chip's data does not travel between computers.
class MemoryHardwareKeys : public HardwareKeys {
public:
    MemoryHardwareKeys();

    bool isAvailable() const override { return m_available; }
    Made make() override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) override;

    Made makeForPin(const QString& pin) override;
    std::unique_ptr<HardwareKey> rebuildForPin(const QByteArray& data, const QString& pin) override;

    // Tests switch the chip off, make every key agreement fail as a broken chip would, and make
    // PIN keys refuse as a chip in its lockout does.
    void setAvailable(bool available) { m_available = available; }
    void setRefuseAgreement(bool refuse) { m_refuse = refuse; }
    void setLockedOut(bool lockedOut) { m_lockedOut = lockedOut; }
    // Forgets every key made so far, as a cleared chip would.
    void reset();

    // How many agreements were asked for.
    int agreements() const { return m_agreements; }

private:
    friend class MemoryHardwareKey;
    Crypto::SecretBytes m_wrapKey;
    bool m_available = true;
    bool m_refuse = false;
    bool m_lockedOut = false;
    int m_agreements = 0;
};
