#pragma once
// The application's drive sign-ins: the one shared VaultDrives, and the browser round trip that
// signs in (begin, the loopback listener, the default browser, finish). The settings' drives
// section and the bridge's sign-in offer start it; the bridge hands out tokens through `shared`.
// Main thread only.
#include "core/drives/VaultDrives.h"

#include <QPointer>
#include <QUrl>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DriveCodeListener;
class QWidget;

namespace DriveSignIns {

// Made at first use: the build's configuration; the sign-ins in memory under --demo and off-screen,
// else in the desktop's secret store; reading them starts at once.
std::shared_ptr<VaultDrives> shared();
// Tests put their own in (none: the next use makes the application's).
void setShared(std::shared_ptr<VaultDrives> drives);

// How an address is opened in the default browser (tests play the browser).
std::function<void(const QUrl&)>& openUrl();

// The listener of the sign-in under way, if any.
DriveCodeListener* listening();

struct Result {
    std::optional<DriveSignIn> signIn;
    std::exception_ptr error;
};
// `done` runs once, on the main thread, with the stored sign-in or the error.
void signIn(DriveProvider provider, std::function<void(Result)> done);
// The same, telling the person in toasts over the window; `then` runs after the last toast.
void signInAndSay(DriveProvider provider, QWidget* over, std::function<void()> then = {});

// The text for the person of a failed sign-in.
QString shown(std::exception_ptr error);

// Fills the bridge's drives and sign-in offer and the settings' drives section.
void install();

} // namespace DriveSignIns
