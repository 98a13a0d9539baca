// The panel a command waits on comes in front of the program the person is using, on a real X11
// desktop with a window manager (tests/fill_x11/under-desktop.sh; ctest -R bridge_x11).
#include "bridge/gate/AskPanel.h"
#include "design/messages/QNAlert.h"
#include "platform/WaitFor.h"

#include <QApplication>
#include <QCoroTask>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The window manager's active window, as xprop reads it from the root window; 0 when none.
quint64 activeWindow()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    if (!xprop.waitForFinished(5000))
        return 0;
    const QByteArray out = xprop.readAllStandardOutput().trimmed();
    return out.mid(out.lastIndexOf(' ') + 1).toULongLong(nullptr, 16);
}

QNAlertDialog* shownPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<QNAlertDialog*>(widget); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

} // namespace

TEST(PanelForward, X11ThePanelACommandWaitsOnIsTheActiveWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X11 desktop: run through tests/fill_x11/under-desktop.sh (ctest -R bridge_x11)";
    QWidget main;
    main.resize(500, 400);
    main.show();
    // Another program's window, given the focus by the window manager as the person works in it.
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("900x700+0+0"),
                                                QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted(5000));
    const quint64 ours = main.winId();
    ASSERT_TRUE(test::waitFor([&] {
        const quint64 now = activeWindow();
        return now != 0 && now != ours;
    }, 10000)) << "the other program's window never became active";
    // Put away while the person works elsewhere.
    main.showMinimized();
    ASSERT_TRUE(test::waitFor([&] { return main.isMinimized(); }, 5000));

    AskPanel::Question question;
    question.command = QStringLiteral("otp");
    question.args = {QStringLiteral("Mail")};
    question.name = QStringLiteral("bash");
    question.tool = QStringLiteral("/usr/bin/bash");
    question.cancel = std::make_shared<AskPanel::Cancel>();
    bool done = false;
    auto asking = [&]() -> QCoro::Task<void> {
        co_await AskPanel::ask(question, &main);
        done = true;
    }();

    QNAlertDialog* panel = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (panel = shownPanel()) != nullptr; }, 5000));
    const quint64 panelWindow = panel->winId();
    EXPECT_TRUE(test::waitFor([&] { return activeWindow() == panelWindow; }, 5000))
        << "the panel stayed behind; the active window is " << activeWindow();
    EXPECT_TRUE(test::waitFor([&] { return panel->isActiveWindow(); }, 2000));

    (*question.cancel)();
    EXPECT_TRUE(test::waitFor([&] { return done; }, 5000));
    other.kill();
    other.waitForFinished(5000);
}
