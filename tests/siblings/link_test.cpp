// The side-column link: hiding and docking the floating button, the one-time sign-in states, the
// shared account and the status record.
#include "text/QNLanguage.h"
#include "platform/Notices.h"
#include "platform/SharedSettings.h"
#include "siblings/QuenorTavioLink.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Puts an in-memory settings store and an in-process notice centre in place of the shared ones.
// These, like the link's own state, belong to the whole process, so they are set up before each
// test and taken out after it.
struct LinkFixture : ::testing::Test {
    std::shared_ptr<MemorySettingsStore> suite = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<InProcessNoticeCenter> notices = std::make_shared<InProcessNoticeCenter>();
    // Read through the lambda below at each question, so a test can stop and start the other app
    // midway.
    bool running = true;

    LinkFixture()
    {
        QuenorTavioLink::reset();
        QNLanguage::setShared(suite);
        NoticeCenter::setShared(notices);
        QuenorTavioLink::tavioRunning() = [this] { return running; };
        // Two screens side by side: the first spans x from 0 to 1440, the second from 1440 to
        // 3360.
        QuenorTavioLink::screens() = [] { return QList<QRectF> {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}}; };
    }
    ~LinkFixture() override
    {
        QuenorTavioLink::reset();
        QNLanguage::setShared(nullptr);
        NoticeCenter::setShared(nullptr);
    }
};

} // namespace

TEST_F(LinkFixture, HidingTheFloatingButton)
{
    struct Case {
        bool running;
        // An invalid dock value means that the key is not written at all.
        QVariant on, hides, dock;
        bool hide;
    };
    // The button hides when the app runs, both settings are on and the dock flag is not a plain
    // false. A missing flag therefore counts as docked, just like true.
    const QList<Case> cases {
        {true, true, true, QVariant(), true},
        {true, true, true, true, true},
        {true, true, true, QStringLiteral("yes"), true}, // not a boolean: counts as docked
        {true, true, true, false, false},
        {true, true, false, QVariant(), false},
        {true, false, true, QVariant(), false},
        {false, true, true, QVariant(), false},
    };
    for (const Case& c : cases) {
        running = c.running;
        // Without this, a dock flag from the case before would still be there in a case that means
        // to have none.
        suite->clear();
        suite->setValue(QuenorTavioLink::onKey, c.on);
        suite->setValue(QuenorTavioLink::hidesButtonsKey, c.hides);
        if (c.dock.isValid())
            suite->setValue(QuenorTavioLink::dockKey, c.dock);
        EXPECT_EQ(QuenorTavioLink::shouldHideFloatingButton(), c.hide) << c.running << c.dock.toString().toStdString();
    }
    // Without the shared domain nothing is hidden.
    QNLanguage::setShared(nullptr);
    EXPECT_FALSE(QuenorTavioLink::shouldHideFloatingButton());
}

TEST_F(LinkFixture, DockingOnDrop)
{
    suite->setValue(QuenorTavioLink::onKey, true);
    struct Case {
        QPointF point;
        bool dock;
    };
    // A drop docks within 40 points of a screen's right edge, the limit included: 1440 - 1400 = 40
    // docks, 1440 - 1399.5 = 40.5 does not. On the second screen 3360 - 3300 = 60 is too far.
    const QList<Case> cases {
        {{1400, 300}, true}, // 40 points left of the first screen's right edge
        {{1399.5, 300}, false},
        {{3360 - 40, 500}, true}, // the second screen's own edge
        {{3300, 500}, false},
        {{5000, 500}, false}, // outside every screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuenorTavioLink::shouldDock(c.point), c.dock) << c.point.x();
    running = false;
    // 1430 is 10 points from the edge and would dock, so the answer here depends on the app not
    // running, and three lines down on the setting being off.
    EXPECT_FALSE(QuenorTavioLink::shouldDock({1430, 300}));
    running = true;
    suite->setValue(QuenorTavioLink::onKey, false);
    EXPECT_FALSE(QuenorTavioLink::shouldDock({1430, 300}));

    // Docking writes the flag and tells the side-column app, with the numbers.
    std::optional<NoticeCenter::Info> told;
    // Set up before dock() is called, so the notice can't be missed; told stays empty unless one
    // arrives for the object "vault".
    NoticeObservation watching = notices->observeInfo(QuenorTavioLink::dockChangedNote,
        [&](const std::optional<QString>& object, const NoticeCenter::Info& info) {
            if (object == QStringLiteral("vault"))
                told = info;
        });
    QuenorTavioLink::dock();
    EXPECT_EQ(suite->value(QuenorTavioLink::dockKey), QVariant(true));
    EXPECT_EQ(told, (NoticeCenter::Info {{QStringLiteral("docked"), 1}}));
}

TEST_F(LinkFixture, TheButtonHearsChanges)
{
    suite->setValue(QuenorTavioLink::onKey, true);
    suite->setValue(QuenorTavioLink::hidesButtonsKey, true);
    QList<std::pair<bool, std::optional<QPointF>>> heard;
    // Starting calls back once right away with the current state, so the button is correct before
    // any notice arrives. Here it is hidden, as the dock flag is missing.
    QuenorTavioLink::start([&](bool hide, std::optional<QPointF> centre) { heard.append({hide, centre}); });
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard.last().first);

    suite->setValue(QuenorTavioLink::dockKey, false);
    // The new flag is written first, because this notice carries no values and the link reads the
    // settings again on hearing it.
    notices->post(QuenorTavioLink::changedNote);
    EXPECT_EQ(heard.last(), std::make_pair(false, std::optional<QPointF>()));
    // The dock notice carries the point; another object, or a point without both numbers, moves nothing.
    notices->post(QuenorTavioLink::dockChangedNote, QStringLiteral("vault"), {{"x", 100}, {"y", 200}});
    EXPECT_EQ(heard.last().second, QPointF(100, 200));
    // A lone x still calls back, but without a point; the entry before it had one, so this must be
    // a new entry.
    notices->post(QuenorTavioLink::dockChangedNote, QStringLiteral("vault"), {{"x", 100}});
    EXPECT_EQ(heard.last().second, std::nullopt);
    const auto count = heard.size();
    notices->post(QuenorTavioLink::dockChangedNote, QStringLiteral("kadle"), {{"x", 1}, {"y", 2}});
    // A notice for another object doesn't call back at all, so the count stays the same.
    EXPECT_EQ(heard.size(), count);
}

TEST_F(LinkFixture, SignInStatesAreAcceptedOnceWithinTenMinutes)
{
    const double t = 700000000;
    const QString state = QuenorTavioLink::newSignInState(t);
    // 32 characters from the URL-safe alphabet, which can stand in a query without escaping.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{32}$")).match(state).hasMatch()) << state.toStdString();
    EXPECT_EQ(QuenorTavioLink::rememberedStates(), 1);
    const auto link = [](const QString& query) { return QUrl(QStringLiteral("quenor-vault://signed-in?") + query); };

    // The limit is 600 seconds and is itself too late: t + 599 is accepted, t + 600 is not.
    // Accepting uses the state up, so the second try fails within the same second.
    EXPECT_TRUE(QuenorTavioLink::accepts(link("token=x&state=" + state), t + 599));
    EXPECT_FALSE(QuenorTavioLink::accepts(link("state=" + state), t + 599));

    const QString old = QuenorTavioLink::newSignInState(t);
    EXPECT_FALSE(QuenorTavioLink::accepts(link("state=" + old), t + 600));
    EXPECT_EQ(QuenorTavioLink::rememberedStates(), 0) << "expired states are dropped";

    // The first "state" item decides.
    const QString a = QuenorTavioLink::newSignInState(t);
    const QString b = QuenorTavioLink::newSignInState(t);
    // A valid state in second place doesn't help a link whose first one is unknown.
    EXPECT_FALSE(QuenorTavioLink::accepts(link("state=forged&state=" + a), t));
    EXPECT_TRUE(QuenorTavioLink::accepts(link("state=" + b + "&state=forged"), t));
    EXPECT_FALSE(QuenorTavioLink::accepts(link("state"), t));
    EXPECT_FALSE(QuenorTavioLink::accepts(QUrl("quenor-vault://signed-in"), t));
}

TEST_F(LinkFixture, AccountQuietLinksAndStatus)
{
    // The address is stored in lower case; signing out removes the key instead of leaving an empty
    // value.
    QuenorTavioLink::signedIn(QStringLiteral("Ana@Example.ORG"));
    EXPECT_EQ(suite->value(QuenorTavioLink::accountKey), QVariant(QStringLiteral("ana@example.org")));
    QuenorTavioLink::signedOut();
    EXPECT_FALSE(suite->contains(QuenorTavioLink::accountKey));

    EXPECT_FALSE(QuenorTavioLink::isQuiet(QUrl("quenor-vault://signed-in?quiet=0")));
    // quiet=1 counts even with a quiet=0 before it, unlike the state item, where the first
    // decides.
    EXPECT_TRUE(QuenorTavioLink::isQuiet(QUrl("quenor-vault://signed-in?a=1&quiet=0&quiet=1")));
    EXPECT_FALSE(QuenorTavioLink::isQuiet(QUrl("quenor-vault://signed-in")));

    int changed = 0;
    NoticeObservation watching = notices->observe(QuenorTavioLink::statusChangedNote, [&](const std::optional<QString>& object) {
        if (object == QStringLiteral("vault"))
            ++changed;
    });
    const auto stored = [&] {
        return QJsonDocument::fromJson(suite->value(QuenorTavioLink::statusKey).toString().toUtf8()).object();
    };
    struct Case {
        std::optional<double> progress;
        std::optional<double> stored;
    };
    // Progress is held between 0 and 1 before it is stored: 1.7 becomes 1, -0.2 becomes 0, and a
    // value that is not a number becomes 0.
    for (const Case& c : QList<Case> {{1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}, {0.25, 0.25}}) {
        QuenorTavioLink::report(QuenorTavioLink::State::syncing, QStringLiteral("Uploading"), c.progress, 0);
        // The fallback of -1 keeps a missing progress apart from a stored 0.
        EXPECT_EQ(stored().value("progress").toDouble(-1), *c.stored);
    }
    QuenorTavioLink::report(QuenorTavioLink::State::idle, std::nullopt, std::nullopt, 10);
    const QJsonObject record = stored();
    // Text and progress were not given, so their keys are left out altogether, not stored as null.
    // QJsonObject lists its keys in alphabetical order.
    EXPECT_EQ(record.keys(), (QStringList {"at", "pid", "state"}));
    EXPECT_EQ(record.value("state").toString(), QStringLiteral("idle"));
    // The time passed in was 10; the record holds it with the offset added, 978307210.
    EXPECT_EQ(record.value("at").toDouble(), 10 + 978307200.0);
    // One notice per report: four from the loop and one for idle.
    EXPECT_EQ(changed, 5);

    // Without the shared domain the notice still goes out.
    QNLanguage::setShared(nullptr);
    QuenorTavioLink::report(QuenorTavioLink::State::attention, QStringLiteral("x"), std::nullopt, 0);
    EXPECT_EQ(changed, 6);
}
