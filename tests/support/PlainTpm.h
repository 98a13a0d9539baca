#pragma once
// The TPM as any other program of the user reaches it: the TPM2 software stack's ESAPI and
// OpenSSL, with nothing of the application's. The tests play an attacker with it (the record
// read from the keyring, the chip at hand), set the software TPM's lockout rules, and the PIN
// benchmark's bare side makes the application's agreement with it.
//
// It reads a PIN key's data by its published layout: "QVT", the version byte 2, the PBKDF2 count
// (4 bytes, big-endian), a 16-byte salt, the storage key's TPM2B_NAME, the key's TPM2B_PUBLIC and
// TPM2B_PRIVATE, each marshalled as the TPM specifies.
#include <QByteArray>
#include <QString>
#include <memory>

namespace test {

class PlainTpm {
public:
    enum class Answer { agreed, refusedPin, lockedOut, failed };

    // Throws std::runtime_error when the TPM cannot be reached.
    explicit PlainTpm(const QString& tcti);
    ~PlainTpm();
    PlainTpm(const PlainTpm&) = delete;
    PlainTpm& operator=(const PlainTpm&) = delete;

    // The dictionary-attack rules, through the lockout hierarchy (whose authorisation a new
    // software TPM leaves empty). Zero tries keeps every PIN key refused.
    void setLockoutRules(quint32 maxTries, quint32 recoverySeconds, quint32 lockoutRecoverySeconds);
    // TPM2_PT_LOCKOUT_COUNTER: failed authorisations the chip still holds against its lockout.
    quint32 failedTries();

    // One guess at a PIN key's PIN, the way an attacker asks the chip: the key loaded under the
    // storage key, its authorisation derived from `pin` as its data says, one key agreement with
    // `peer` (65-byte uncompressed point) over a plain password session. `shared` receives the
    // agreed x coordinate.
    Answer guess(const QByteArray& chipKey, const QString& pin, const QByteArray& peer, QByteArray* shared = nullptr);

    // The PIN key's authorisation for `pin`, as its data's salt and count derive it.
    static QByteArray authFor(const QByteArray& chipKey, const QString& pin);

    // A whole unlock's chip work on a connection of its own, as the application must do it: the
    // storage key, an HMAC session salted with it that encrypts parameters both ways
    // (AES-128-CFB), the key loaded, the derivation, the agreement. The agreed x coordinate.
    static QByteArray agreeOverSession(
        const QString& tcti, const QByteArray& chipKey, const QString& pin, const QByteArray& peer);

private:
    struct Stack;
    std::unique_ptr<Stack> m_stack;
};

} // namespace test
