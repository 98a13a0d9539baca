#pragma once
// The Rariv's side of its loose link with the side-column app Quenor Tavio. The two share only the
// settings domain "com.quenor.shared" and a few notices: this app says which account it is signed
// in to ("account.vault") and what it is busy with ("status.vault"), lets the floating fill button
// dock into the side column ("dock.vault") and hides that button while it is docked. It also issues
// the one-time states that guard the return link of the browser sign-in.
//
// For the floating fill button (the whole docking interface):
//   start(onChange)            once the button exists; onChange(hide, centre) runs at once and on
//                              every change: hide the button while docked, else show it, centred on
//                              the point when one is given (global screen coordinates, Qt's).
//   shouldDock(centre)         when the person drops the button: true → call dock() and hide it.
//   dock()                     tells the side-column app the button now lives there.
// Main thread only.
#include "app/session/TavioStatus.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace QuenorTavioLink {

using State = TavioStatus::State;

inline const QString changedNote = QStringLiteral("com.quenor.tavio.changed");
inline const QString dockChangedNote = QStringLiteral("com.quenor.tavio.dockChanged");
inline const QString statusChangedNote = QStringLiteral("com.quenor.status.changed");
inline const QString onKey = QStringLiteral("tavio.on");
inline const QString hidesButtonsKey = QStringLiteral("tavio.hidesButtons");
inline const QString dockKey = QStringLiteral("dock.vault");
inline const QString accountKey = QStringLiteral("account.vault");
inline const QString statusKey = QStringLiteral("status.vault");
inline constexpr double dockReach = 40; // points from the screen's right edge
inline constexpr double stateLifetime = 600; // seconds a sign-in state is good for

using OnChange = std::function<void(bool hide, std::optional<QPointF> centre)>;

void start(OnChange onChange);
bool shouldHideFloatingButton();
bool shouldDock(QPointF droppedAt);
void dock();

// `now` in seconds since 2001.
QString newSignInState(double now);
bool accepts(const QUrl& link, double now);
// How many states are remembered (tests).
int rememberedStates();

void signedIn(const QString& email);
void signedOut();
bool isQuiet(const QUrl& link);

// Writes the status record and tells the side-column app; `now` in seconds since 2001. The one
// writer of "status.vault".
void report(State state, const std::optional<QString>& text, const std::optional<double>& progress, double now);

// Seams: whether the side-column app runs (it owns com.quenor.tavio on the session bus), and the
// screens' frames in the system's order (global, Qt's coordinates).
std::function<bool()>& tavioRunning();
std::function<QList<QRectF>()>& screens();
// Forgets the remembered states and the callback, and puts the seams back (tests).
void reset();

} // namespace QuenorTavioLink
