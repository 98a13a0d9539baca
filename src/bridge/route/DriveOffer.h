#pragma once
// After a program was refused a drive token because Rariv is not signed in to that drive, Rariv
// offers, in a panel of its own, to sign in now. The reply has already gone; the program simply
// asks again later. Nothing remembers an earlier "Not now". Never under allowAll (the route does
// not call it there). Main thread only.
#include "core/drives/VaultDrives.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QNAlertDialog;
class QWidget;

namespace DriveOffer {

struct Hooks {
    // Brings the main window forward and gives it (none: the panel stands on its own).
    std::function<QWidget*()> window;
    // Starts the browser sign-in with its notices. Empty: this copy cannot sign in from a browser,
    // so nothing is offered.
    std::function<void(DriveProvider provider, QWidget* over)> signInAndSay;
    RARIV_SLOTS(window, signInAndSay)
};
// The application's: the main window; the browser sign-in once drive sign-ins are built.
Hooks& hooks();

// The panel, built and not shown: the action first, "Not now" second (Escape).
QNAlertDialog* make(DriveProvider provider, const QString& app, QWidget* parent = nullptr);

QCoro::Task<void> offer(DriveProvider provider, QString app, Hooks with = hooks());

} // namespace DriveOffer
