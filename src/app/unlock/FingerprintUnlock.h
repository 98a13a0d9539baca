#pragma once
// Unlocking with a fingerprint. Turning it on makes a key usable only after a fingerprint check
// with the fingers enrolled at that moment, seals the vault password with a key agreed with it,
// and keeps the sealed record in the desktop's secret store, one item per account. When the
// enrolled fingers change the key stops working; the record is then deleted and the person is
// told to use the password.
//
// The check is the desktop's own authentication through polkit (a fingerprint where one is
// enrolled, else the login password); without polkit's action it is not available. The key lives
// only in this application's memory, so the record alone opens nothing: after the application
// ends, the password is asked once (needsPassword() is true, keyGone() says why), and the next
// unlock by password seals it again while the switch stays on. Under --demo it follows
// `demoPretend` and stores nothing; tests give it an in-memory sensor.
#include "app/unlock/QuickUnlockStore.h"
#include "platform/Clock.h"
#include "platform/hardware/Biometrics.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class FingerprintUnlock {
public:
    static inline const QString service = QStringLiteral("com.quenor.vault.touch-id");
    static inline const QString itemLabel = QStringLiteral("Quenor Rariv Touch ID");
    static constexpr double passwordEvery = QuickUnlockStore::passwordEvery;
    // Under --demo: stands for fingerprint unlock being available and on. Main thread only.
    static inline bool demoPretend = false;

    // The record kept in the secret store.
    struct Stored {
        QByteArray enclave; // the key's opaque data
        QByteArray once; // one-time P-256 public key, raw X then Y
        QByteArray sealed; // AES-256-GCM: nonce, ciphertext, tag
        double passwordAt = 0; // seconds since 2001-01-01 UTC
        bool operator==(const Stored&) const = default;

        QByteArray toJson() const;
        static std::optional<Stored> fromJson(const QByteArray& json);
    };

    FingerprintUnlock(
        std::shared_ptr<SecretStore> store, std::shared_ptr<Biometrics> sensor, bool demo, Clock clock = {});

    static FingerprintUnlock& shared();

    static bool passwordDue(double passwordAt, double now) { return QuickUnlockStore::passwordDue(passwordAt, now); }
    // The box's associated data: "QV1 touch id:" and the lower-cased e-mail.
    static QByteArray label(const QString& email);

    bool isAvailable() const;
    // Waits for the sensor's first answer about whether it is there, so a check at start-up is
    // not taken for its absence.
    QCoro::Task<bool> isOn(QString email);
    QCoro::Task<bool> needsPassword(QString email);
    // Throws VaultError::locked when fingerprints cannot be used, HardwareKeyError or CryptoError;
    // nothing is stored then.
    QCoro::Task<void> turnOn(QString email, QString password);
    QCoro::Task<void> turnOff(QString email);
    // The password was typed: the two weeks start again, and where the key went with an earlier
    // run of the application, the password is sealed again to a new one.
    QCoro::Task<void> passwordTyped(QString email, QString password);
    // Whether the account's record is there but its key went with an earlier run of the
    // application: the password is asked once, and keyGoneText() says why.
    QCoro::Task<bool> keyGone(QString email);
    // The vault password after a fingerprint check. Throws VaultError::locked without a record (no
    // prompt), VaultError with keyGoneText() when the key went with an earlier run (no prompt, the
    // record stays), BiometricError when the check did not pass (the record stays), and VaultError
    // with changedText() after deleting the record when the key or the record is unusable.
    QCoro::Task<QString> password(QString email);
    // One pass of the desktop's check alone, to prove the person sits here: no record is read.
    // Throws BiometricError when it did not pass (unavailable under --demo or without the check).
    QCoro::Task<void> prove(QString reason);

    static QString changedText();
    static QString keyGoneText();
    // What the person is told when the check did not pass, by its reason.
    static QString failureText(const BiometricError& error);
    // Shown while the desktop's check asks the person.
    static QString waitingText();
    // Why the switch is not offered on this computer (empty: it is offered).
    QString missingText() const;

private:
    QuickUnlockStore m_items;
    std::shared_ptr<Biometrics> m_sensor;
    bool m_demo;
    Clock m_clock;
};
