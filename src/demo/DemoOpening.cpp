// The opening of the tour: the window put in place, the person's shared sign-in noted, and the
// first test account made at the door as a person would make it (e-mail and password, the mailed
// code, the Emergency Kit), then the first look at the empty vault.
#include "app/main/Shelf.h"
#include "app/session/VaultSession.h"
#include "demo/DemoData.h"
#include "demo/DemoRun.h"
#include "window/EmergencyKit.h"
#include "window/MainView.h"
#include "window/VaultWindowController.h"
#include "window/WelcomeView.h"

#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace VaultDemo {

namespace {

using Step = WelcomeView::Step;

// The door's registration, code check and opening are its own work; the run waits for the card
// they lead to. The door's slow steps (key derivation, server calls) fit well inside the bound.
QCoro::Task<void> waitForStep(const Run& run, Step step, QString what)
{
    co_await waitUntil([&run, step] { return run.welcome() && run.welcome()->step() == step; }, what);
}

} // namespace

QCoro::Task<void> opening(Run& run)
{
    QWidget* window = run.window();
    if (!window)
        co_return;
    // Above ordinary windows, at a fixed place, so every capture has the same frame. The flag goes
    // on the shown window itself: the widget's own setter would make a new native window, and the
    // number printed below must stay the window's for the whole run.
    // The frame (with whatever the window manager draws around the window) is what is placed.
    const QRect frame(120, 120, 1240, 780);
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, true);
        window->setGeometry(frame.marginsRemoved(handle->frameMargins()));
    } else {
        window->setGeometry(frame);
    }
    window->raise();
    // The pointer rests outside the window, so no capture shows a hover nobody made (the X server
    // of a scripted run puts it in the middle of the screen, over the window).
    if (QScreen* screen = window->screen())
        QCursor::setPos(screen, screen->geometry().bottomRight());
    say(QStringLiteral("window: %1").arg(window->winId()));
    run.sharedSignIn = realSharedSignIn();
    co_await pause(1);

    // The door picks its first card once it has looked for a kept Secret Key; the make card is
    // shown after that, so the door's own choice does not replace it.
    co_await waitUntil([&run] { return !run.welcome() || run.welcome()->isReady(); }, QStringLiteral("The door"), 30);
    if (WelcomeView* door = run.welcome()) {
        door->show(Step::make, true);
        door->demoFill(DemoData::email, DemoData::password);
    }
    co_await shot(QStringLiteral("1-make-vault"), run.controller);

    if (WelcomeView* door = run.welcome())
        door->demoPress();
    co_await waitForStep(run, Step::code, QStringLiteral("The e-mailed code card"));
    const QString mailed = co_await code(DemoData::email);
    if (WelcomeView* door = run.welcome())
        door->demoFillCode(mailed);
    co_await shot(QStringLiteral("2-email-code"), run.controller);

    if (WelcomeView* door = run.welcome())
        door->demoPress();
    co_await waitForStep(run, Step::kit, QStringLiteral("The Emergency Kit card"));
    co_await shot(QStringLiteral("3-emergency-kit"), run.controller);

    if (WelcomeView* door = run.welcome()) {
        // The page holds the Secret Key, so it is written owner-only and whole; a folder that
        // cannot be written leaves it out, as the captures do not depend on it.
        if (const auto& pending = door->demoPending())
            EmergencyKit::write(
                shots() + QStringLiteral("/3-emergency-kit.pdf"), pending->email, pending->secretKey);
        QMetaObject::invokeMethod(door, "finishKit");
    }
    co_await waitUntil([&run] { return run.main() && run.session && run.session->isUnlocked(); },
        QStringLiteral("The open vault"));

    run.account = run.session->account();
    run.main()->choose(Shelf::fixed(Shelf::Case::overview));
    co_await pause(1.2);
    co_await shot(QStringLiteral("3b-empty-overview"), run.controller);
    run.space = co_await run.account->space(QStringLiteral("vault"));
}

} // namespace VaultDemo
