#pragma once
// Unlocking with a 6-digit PIN instead of the password. The vault password is sealed under a key
// held in this computer's hardware and the PIN (VaultPinLock); the sealed record lives in the
// desktop's secret store, one item per account. A wrong PIN is counted in the stored record before
// any answer is given, and five wrong PINs delete the record.
//
// The PIN is also the hardware key's own: the chip checks it and locks itself after too many wrong
// ones, whatever any program writes back into the store.
//
// Without a hardware key store (no usable TPM, and always under --demo) PIN unlock is unavailable:
// isAvailable() is false and the door never offers it. Every call to the chip runs on a thread of
// the chip's own, one at a time, never on the main thread.
#include "app/unlock/PinLock.h"
#include "app/unlock/QuickUnlockStore.h"
#include "platform/Clock.h"
#include "platform/hardware/HardwareKeys.h"
#include "platform/secrets/SecretStore.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QNAlertDialog;
class QWidget;

class PinUnlock {
public:
    static inline const QString service = QStringLiteral("com.quenor.vault.pin");
    static inline const QString itemLabel = QStringLiteral("Quenor Rariv PIN");

    PinUnlock(std::shared_ptr<SecretStore> store, std::shared_ptr<HardwareKeys> chip, bool demo, Clock clock = {});

    // In memory and never available under --demo; otherwise the desktop's secret store and the TPM.
    static PinUnlock& shared();

    // Whether the chip can hold a PIN: its last answer, asked the first time (three round trips to
    // the chip then, so call it off the main thread); cheap after that, from any thread.
    bool isAvailable() const;
    // Asks the chip now, on the chip's thread (the door, before it offers the PIN); what
    // isAvailable() answers from then on.
    QCoro::Task<bool> chipAnswers();
    QCoro::Task<bool> isOn(QString email);
    // Whether the password must be typed instead: no record, or the password was last typed more
    // than QuickUnlockStore::passwordEvery seconds ago.
    QCoro::Task<bool> needsPassword(QString email);
    // Seals the password just proven under a new hardware key and the PIN. Throws
    // VaultError::locked when there is no hardware key store, the PIN's VaultPinLock::Problem, or
    // VaultError when the record could not be stored; an earlier record stays then.
    QCoro::Task<void> turnOn(QString email, QString password, QString pin);
    QCoro::Task<void> turnOff(QString email);
    // Notes that the password was typed now; the count of wrong PINs stays.
    QCoro::Task<void> passwordTyped(QString email);
    // The vault password for a PIN. Throws VaultPinLock::Problem (gone when there is no record; a
    // PIN the chip refuses counts as wrong), HardwareKeyError when the key cannot be rebuilt (no try
    // counted; a record of the earlier form is removed then, as `outdated`) or the chip fails or is
    // locked out during the key agreement (the try counts, as any failed opening does), or
    // VaultError when the try could not be noted in the store (the PIN is then not checked at all).
    QCoro::Task<QString> password(QString email, QString pin);

    // What the new-PIN alert answers for the button pressed and the two entries: the PIN, or
    // nullopt with the warning to show (none after Cancel).
    struct NewPin {
        std::optional<QString> pin;
        std::optional<QString> warning;
        bool operator==(const NewPin&) const = default;
    };
    static NewPin newPinAnswer(bool chosen, const QString& first, const QString& second);

    // Asks for a new PIN twice in one alert, over the window (window-modal) or on its own: the
    // PIN, or nullopt after Cancel (or once the window is gone). A refused entry (too easy, not
    // six digits, the two different) is said in the alert, which asks again.
    static QCoro::Task<std::optional<QString>> askNewPIN(QWidget* window);
    // The new-PIN alert, built and not shown, with the line saying why the last entry was refused.
    static QNAlertDialog* newPinAlert(const QString& refused = {}, QWidget* parent = nullptr);

    // The text shown when a try could not be noted in the secret store.
    static QString notNotedText();
    // What the person is told of a chip's failure, in the interface's language; `unlocking` adds
    // that the password opens Rariv meanwhile.
    static QString chipText(const HardwareKeyError& error, bool unlocking = true);

private:
    QuickUnlockStore m_items;
    std::shared_ptr<HardwareKeys> m_chip;
    bool m_demo;
    Clock m_clock;
};
