// The panel a command waits on comes in front of the program the person is using, on a real X11
// desktop (tests/fill_x11/under-desktop.sh with no window manager of its own; ctest -R bridge_x11).
// Each test starts tests/standin/standin_wm.cpp, a window manager that keeps programs from taking
// the focus: it grants activation only to requests sent as a tool acting for the person, or, told
// to refuse, to none. The desktop notification service is stood in by python-dbusmock's template
// on the desktop's private session bus.
#include "bridge/gate/AskPanel.h"
#include "support/Folders.h"
#include "design/messages/QNAlert.h"
#include "platform/WaitFor.h"
#include "text/VaultL.h"

#include <QApplication>
#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A root window property as xprop reads it: the window id it holds, 0 when none.
quint64 rootWindowProperty(const QString& name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), name});
    if (!xprop.waitForFinished(5000))
        return 0;
    const QByteArray out = xprop.readAllStandardOutput().trimmed();
    if (!out.contains("window id"))
        return 0;
    return out.mid(out.lastIndexOf(' ') + 1).toULongLong(nullptr, 16);
}

quint64 activeWindow()
{
    return rootWindowProperty(QStringLiteral("_NET_ACTIVE_WINDOW"));
}

QNAlertDialog* shownPanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<QNAlertDialog*>(widget); alert && alert->isVisible())
            return alert;
    }
    return nullptr;
}

const QString notices = QStringLiteral("org.freedesktop.Notifications");
const QString noticesPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusMessage mock(const QString& method, const QVariantList& args = {})
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(notices, noticesPath, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// The notices sent so far, each as its (summary, body).
QList<std::pair<QString, QString>> noticesSent()
{
    QList<std::pair<QString, QString>> out;
    const QDBusMessage reply = mock(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return out;
    const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        calls.beginStructure();
        quint64 at = 0;
        calls >> at;
        QVariantList args;
        calls.beginArray();
        while (!calls.atEnd()) {
            QDBusVariant arg;
            calls >> arg;
            args.append(arg.variant());
        }
        calls.endArray();
        calls.endStructure();
        out.append({args.value(3).toString(), args.value(4).toString()});
    }
    calls.endArray();
    return out;
}

// A person at work in another program, and the Rariv's window behind it.
class PanelForward : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        noticeService = new QProcess;
        noticeService->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        noticeService->start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), QStringLiteral("--template"),
                QStringLiteral("notification_daemon")});
        test::waitFor([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(notices).value(); },
            10000);
    }

    static void TearDownTestSuite()
    {
        if (!noticeService)
            return;
        noticeService->kill();
        noticeService->waitForFinished(5000);
        delete noticeService;
        noticeService = nullptr;
    }

    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 desktop: run through tests/fill_x11/under-desktop.sh (ctest -R bridge_x11)";
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(notices).value())
            << "the notification service stand-in (python3-dbusmock) did not come up";
        mock(QStringLiteral("ClearCalls"));
    }

    void TearDown() override
    {
        VaultL::setArabicForTesting(std::nullopt);
        for (QProcess* process : {&other, &wm}) {
            process->kill();
            process->waitForFinished(5000);
        }
        // What the window manager left on the root window goes with it, so the next test waits
        // for its own.
        for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"})
            QProcess::execute(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                                          QString::fromLatin1(name)});
    }

    // The window manager, then another program that has the focus, then our window, which the
    // window manager keeps behind it.
    void workElsewhere(bool refuse)
    {
        wm.setProcessChannelMode(QProcess::ForwardedChannels);
        wm.start(test::built(QStringLiteral("tests/standin-wm")),
            refuse ? QStringList {QStringLiteral("--refuse")} : QStringList {});
        ASSERT_TRUE(test::waitFor(
            [] { return rootWindowProperty(QStringLiteral("_NET_SUPPORTING_WM_CHECK")) != 0; }, 10000))
            << "the stand-in window manager did not start";
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("900x700+0+0"),
                                                    QStringLiteral("another program")});
        ASSERT_TRUE(other.waitForStarted(5000));
        ASSERT_TRUE(test::waitFor([&] { return (elsewhere = activeWindow()) != 0; }, 10000))
            << "the other program's window never became active";
        main = std::make_unique<QWidget>();
        main->resize(500, 400);
        main->show();
        ASSERT_TRUE(test::waitFor([&] { return main->isVisible() && main->windowHandle()->isExposed(); }, 5000));
        ASSERT_EQ(activeWindow(), elsewhere) << "the window manager let our window take the focus";
    }

    // Asks as `question` would from a command, and waits for the panel.
    QNAlertDialog* ask(AskPanel::Question question)
    {
        question.command = QStringLiteral("otp");
        question.args = {QStringLiteral("Mail")};
        question.tool = QStringLiteral("/usr/bin/bash");
        cancel = std::make_shared<AskPanel::Cancel>();
        question.cancel = cancel;
        done = false;
        asking = [](AskPanel::Question q, QWidget* window, bool* finished) -> QCoro::Task<void> {
            co_await AskPanel::ask(std::move(q), window);
            *finished = true;
        }(std::move(question), main.get(), &done);
        QNAlertDialog* panel = nullptr;
        EXPECT_TRUE(test::waitFor([&] { return (panel = shownPanel()) != nullptr; }, 5000));
        return panel;
    }

    void answer()
    {
        (*cancel)();
        EXPECT_TRUE(test::waitFor([&] { return done; }, 5000));
    }

    static inline QProcess* noticeService = nullptr;
    QProcess wm;
    QProcess other;
    quint64 elsewhere = 0;
    std::unique_ptr<QWidget> main;
    std::shared_ptr<AskPanel::Cancel> cancel;
    bool done = false;
    QCoro::Task<void> asking;
};

} // namespace

TEST_F(PanelForward, X11ThePanelACommandWaitsOnIsTheActiveWindow)
{
    ASSERT_NO_FATAL_FAILURE(workElsewhere(false));
    AskPanel::Question question;
    question.name = QStringLiteral("bash");
    QNAlertDialog* panel = ask(question);
    ASSERT_NE(panel, nullptr);
    const quint64 panelWindow = panel->winId();
    EXPECT_TRUE(test::waitFor([&] { return activeWindow() == panelWindow; }, 5000))
        << "the panel stayed behind; the active window is " << activeWindow();
    EXPECT_TRUE(test::waitFor([&] { return panel->isActiveWindow(); }, 2000));
    // In front of the person, it needs no notice.
    test::waitFor([] { return false; }, 300);
    EXPECT_TRUE(noticesSent().isEmpty());
    answer();
}

// Where the window manager keeps the panel back, a notice says who waits, in the person's language.
TEST_F(PanelForward, X11APanelKeptBehindIsToldByADesktopNotice)
{
    ASSERT_NO_FATAL_FAILURE(workElsewhere(true));
    struct Case {
        bool arabic;
        std::optional<QString> browser;
        QString summary;
        QString body;
    };
    const QList<Case> cases {
        {false, std::nullopt, QStringLiteral("Quenor Rariv is asking you something"),
            QStringLiteral("\u2068bash\u2069 is waiting for your answer. Open Quenor Rariv to answer it.")},
        {true, QStringLiteral("Chromium"), QStringLiteral("يسألك \u2068Quenor Rariv\u2069 عن أمر"),
            QStringLiteral("\u2068Chromium\u2069 ينتظر جوابك. افتح \u2068Quenor Rariv\u2069 لتجيب.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arabic ? "Arabic" : "English");
        mock(QStringLiteral("ClearCalls"));
        VaultL::setArabicForTesting(c.arabic);
        AskPanel::Question question;
        question.name = QStringLiteral("bash");
        question.browser = c.browser;
        QNAlertDialog* panel = ask(question);
        ASSERT_NE(panel, nullptr);
        QList<std::pair<QString, QString>> sent;
        EXPECT_TRUE(test::waitFor([&] { return !(sent = noticesSent()).isEmpty(); }, 5000))
            << "no notice while the panel stayed behind";
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().first, c.summary);
        EXPECT_EQ(sent.first().second, c.body);
        // Qt may count the panel its own active window even so; what the person sees is the window
        // manager's active window.
        EXPECT_EQ(activeWindow(), elsewhere);
        answer();
    }
}
