#pragma once
// Keys held in hardware: a P-256 key-agreement key made inside a security chip, of which the
// program only ever sees the public half and an opaque data blob that the same chip on the same
// computer can turn back into a usable key. PIN unlock seals the vault password to such a key so
// that a copied record is useless elsewhere.
//
// On Linux the chip is a TPM 2.0, reached through the TPM2 software stack: /dev/tpmrm0 in real use,
// or the TCTI that RARIV_TPM_TCTI names (a software TPM in tests). Without a usable TPM PIN unlock
// is not offered. The in-memory implementation stands in for tests and the demonstration run.
#include "platform/crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

class HardwareKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    // Whether a chip can make and use keys now.
    virtual bool isAvailable() const = 0;
    // A new key that needs no prompt to use. Throws HardwareKeyError.
    virtual Made make() = 0;
    // The key behind the data. Throws HardwareKeyError when this chip cannot rebuild it (another
    // computer's key, damaged data, a chip that was reset).
    virtual std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) = 0;
};

// The TPM 2.0 of this computer. A key is a P-256 ECDH key made under the owner hierarchy's storage
// key, which is made afresh from the standard template each time (the same template gives the same
// key on the same TPM, so nothing is kept inside the chip). Its data is the key's public and
// wrapped private areas as the TPM gave them; only the TPM that made it can load it again. Every
// call opens its own connection; a key holds one while it lives. Any failure of the stack or the
// TPM is a HardwareKeyError with the stack's own reading of the code.
class TpmHardwareKeys : public HardwareKeys {
public:
    // `tcti` as the TCTI loader reads it ("device:/dev/tpmrm0", "swtpm:host=…,port=…"); empty means
    // RARIV_TPM_TCTI, or the device when that is not set.
    explicit TpmHardwareKeys(QString tcti = {});

    // Whether the TPM answers, supports P-256 and lets this program make keys under its owner
    // hierarchy (no owner password set).
    bool isAvailable() const override;
    Made make() override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) override;

    const QString& tcti() const { return m_tcti; }

    // Whether /dev/tpmrm0 exists and can be opened for reading and writing by this user.
    static bool devicePresent();

private:
    QString m_tcti;
};

// A chip in this process's memory: keys are wrapped under a secret of the instance, so data made by
// one instance does not open in another, as a real chip's data does not travel between computers.
class MemoryHardwareKeys : public HardwareKeys {
public:
    MemoryHardwareKeys();

    bool isAvailable() const override { return m_available; }
    Made make() override;
    std::unique_ptr<HardwareKey> rebuild(const QByteArray& data) override;

    // Tests switch the chip off, and make every key agreement fail as a broken chip would.
    void setAvailable(bool available) { m_available = available; }
    void setRefuseAgreement(bool refuse) { m_refuse = refuse; }
    // Forgets every key made so far, as a cleared chip would.
    void reset();

    // How many agreements were asked for.
    int agreements() const { return m_agreements; }

private:
    friend class MemoryHardwareKey;
    Crypto::SecretBytes m_wrapKey;
    bool m_available = true;
    bool m_refuse = false;
    int m_agreements = 0;
};
