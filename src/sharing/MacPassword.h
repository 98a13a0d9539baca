#pragma once
// Releases the vault password on this computer after the person proves themselves again with the
// fingerprint check or the PIN, for the phone link's handoff and for showing it in the settings.
// Nothing is stored here: the sealed copies belong to TouchUnlock and PinUnlock.
//
// On Linux the fingerprint check is never on, and the PIN only where a hardware key store exists,
// so on most machines release() answers the empty text at once.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class TouchUnlock;
class PinUnlock;
class QNAlertDialog;

namespace MacPassword {

// The unlock methods asked, and how the PIN is asked for; the live ones by default.
struct Unlocks {
    TouchUnlock* touch = nullptr;
    PinUnlock* pin = nullptr;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* window)> askPIN;
    static Unlocks live();
};

// nullopt: cancelled, or the check did not release it. Empty: neither method is on for this
// e-mail. Anything else: the password.
QCoro::Task<std::optional<QString>> release(QString email, QWidget* window, Unlocks unlocks = Unlocks::live());

// The "Type your PIN" alert: the PIN as typed, or nullopt after Cancel.
QCoro::Task<std::optional<QString>> askPIN(QWidget* window);

// Releases the open vault's password and shows it for 30 seconds in an alert over the window.
QCoro::Task<void> show(QWidget* window, Unlocks unlocks = Unlocks::live(), int hideMs = 30'000);
// The alert that shows a password; it ends by itself after hideMs.
QNAlertDialog* passwordAlert(const QString& password, int hideMs = 30'000);

QString nothingOnText();

} // namespace MacPassword
