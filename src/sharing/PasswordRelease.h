#pragma once
// Releases the vault password on this computer after the person proves themselves again, for the
// phone link's handoff and for showing it in the settings. Nothing is stored here: the sealed
// copies belong to FingerprintUnlock and PinUnlock.
//
// Fingerprint unlock, where it is on, comes first; a check that does not release the password
// (cancelled, refused, the fingerprints changed) shows nothing here, as the door says why at the
// next lock. Otherwise the PIN, where it is on; otherwise there is nothing to release. Fingerprint
// unlock whose key went with an earlier run of the application counts as off until the password
// is typed again, and says so when nothing else can release.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class FingerprintUnlock;
class PinUnlock;
class QNAlertDialog;

namespace PasswordRelease {

// The unlock methods asked, and how the PIN is asked for; the live ones by default.
struct Unlocks {
    FingerprintUnlock* touch = nullptr;
    PinUnlock* pin = nullptr;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* window)> askPIN;
    static Unlocks live();
};

// nullopt: cancelled, or the check did not release it. Empty: no method is on for this e-mail.
// Anything else: the password.
QCoro::Task<std::optional<QString>> release(QString email, QWidget* window, Unlocks unlocks = Unlocks::live());

// The "Type your PIN" alert: the PIN as typed, or nullopt after Cancel.
QCoro::Task<std::optional<QString>> askPIN(QWidget* window);

// Releases the open vault's password and shows it for 30 seconds in an alert over the window.
QCoro::Task<void> show(QWidget* window, Unlocks unlocks = Unlocks::live(), int hideMs = 30'000);
// The alert that shows a password; it ends by itself after hideMs.
QNAlertDialog* passwordAlert(const QString& password, int hideMs = 30'000);

QString nothingOnText();

} // namespace PasswordRelease
