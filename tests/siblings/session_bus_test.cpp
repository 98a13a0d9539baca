// The side-column app's notices as they travel on a real session bus (run under
// tests/platform/with-session-bus.sh): its sign-out forgets only a token it handed out, and after
// the person signed out here nothing but "continue" asks it for one.
#include "platform/SessionBus.h"
#include "platform/WaitFor.h"
#include "support/RunTask.h"

#include "platform/Notices.h"
#include "platform/SharedSettings.h"
#include "text/QNLanguage.h"
#include "siblings/QuenorTavioLink.h"
#include "siblings/QuenorTavioSSO.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace QuenorTavioSSO;

TEST(SessionBus, TavioNoticesForgetAndRenewWithinTheOptOut)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    auto bus = std::make_shared<DBusNoticeCenter>(QDBusConnection::sessionBus());
    if (!bus->isConnected())
        GTEST_SKIP() << "no session bus";
    NoticeCenter::setShared(bus);
    reset();
    MemorySettingsStore defaults;
    setDefaults(&defaults);

    std::optional<QString> token = QStringLiteral("browser");
    bool fromTavio = false;
    int forgot = 0;
    int asks = 0;
    Hooks hooks;
    hooks.token = [&] { return token; };
    hooks.fromTavio = [&] { return fromTavio; };
    hooks.expires = [] { return std::optional<double>(0); };
    hooks.keep = [](const Grant&, const std::optional<QJsonObject>&) {};
    hooks.forget = [&] {
        ++forgot;
        token.reset();
    };
    ask() = [&](const QJsonObject&) -> QCoro::Task<std::optional<QJsonObject>> {
        ++asks;
        co_return QJsonObject {{"ok", false}, {"error", "busy"}};
    };
    QuenorTavioSSO::clock() = TestClock {800000000};
    start(QStringLiteral("vault"), hooks, true);
    EXPECT_EQ(asks, 0) << "a browser token is not renewed at launch";

    // A sign-out notice leaves the browser's token alone...
    int heard = 0;
    NoticeObservation counting = bus->observe(signedOutNote, [&](const std::optional<QString>&) { ++heard; });
    bus->post(signedOutNote);
    test::waitFor([&] { return heard == 1; }, 3000);
    EXPECT_EQ(forgot, 0);
    // ...and forgets the side-column app's.
    fromTavio = true;
    bus->post(signedOutNote, QStringLiteral("anyone"));
    test::waitFor([&] { return heard == 2; }, 3000);
    EXPECT_EQ(forgot, 1);

    // Signed out here: the app's sign-in notice asks nothing; continuing does.
    signedOutOfThisApp();
    int signedInHeard = 0;
    NoticeObservation countingIn = bus->observe(tavioSignedInNote, [&](const std::optional<QString>&) { ++signedInHeard; });
    bus->post(tavioSignedInNote);
    test::waitFor([&] { return signedInHeard == 1; }, 3000);
    EXPECT_EQ(asks, 0);
    test::runTask(continueWithTavio());
    EXPECT_EQ(asks, 1);
    // No longer opted out, the next sign-in notice renews the missing token.
    bus->post(tavioSignedInNote);
    test::waitFor([&] { return asks == 2; }, 3000);
    EXPECT_EQ(asks, 2);

    reset();
    NoticeCenter::setShared(nullptr);
}

TEST(SessionBus, NoticeNumbersTravel)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    DBusNoticeCenter bus(QDBusConnection::sessionBus());
    ASSERT_TRUE(bus.isConnected());
    std::optional<NoticeCenter::Info> heard;
    std::optional<QString> from;
    NoticeObservation watching = bus.observeInfo(
        QStringLiteral("com.quenor.tavio.dockChanged"), [&](const std::optional<QString>& object, const NoticeCenter::Info& info) {
            from = object;
            heard = info;
        });
    bus.post(QStringLiteral("com.quenor.tavio.dockChanged"), QStringLiteral("vault"), {{"x", 10.5}, {"y", -3}});
    test::waitFor([&] { return heard.has_value(); }, 3000);
    EXPECT_EQ(from, QStringLiteral("vault"));
    EXPECT_EQ(heard, (NoticeCenter::Info {{"x", 10.5}, {"y", -3}}));
}

TEST(SessionBus, TheLinkSeesTheSideColumnAppComeAndGo)
{
    RARIV_REQUIRE_PRIVATE_SESSION();
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    auto suite = std::make_shared<MemorySettingsStore>();
    suite->setValue(QuenorTavioLink::onKey, true);
    suite->setValue(QuenorTavioLink::hidesButtonsKey, true);
    QNLanguage::setShared(suite);
    QuenorTavioLink::reset();

    QList<bool> heard;
    QuenorTavioLink::start([&](bool hide, std::optional<QPointF>) { heard << hide; });
    EXPECT_EQ(heard, QList<bool> {false});
    // The side-column app takes its name on the bus: the button hides; it quits: the button shows.
    ASSERT_TRUE(bus.registerService(QStringLiteral("com.quenor.tavio")));
    test::waitFor([&] { return heard.size() == 2; }, 3000);
    EXPECT_EQ(heard, (QList<bool> {false, true}));
    bus.unregisterService(QStringLiteral("com.quenor.tavio"));
    test::waitFor([&] { return heard.size() == 3; }, 3000);
    EXPECT_EQ(heard, (QList<bool> {false, true, false}));

    QuenorTavioLink::reset();
    QNLanguage::setShared(nullptr);
}
