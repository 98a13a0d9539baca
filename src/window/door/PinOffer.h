#pragma once
// After an unlock by password, the door offers once per account to open Rariv with a PIN from then
// on, where this computer's TPM can hold one and the PIN is not on yet. The offer's flag is the
// setting "touchAsked." + the lower-cased e-mail, set before anything is shown.
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace DoorPin {

// Runs on by itself; the alert and its toasts go over `window` while it is there.
QCoro::Task<void> offer(QPointer<QWidget> window, QString email, QString password);

} // namespace DoorPin
