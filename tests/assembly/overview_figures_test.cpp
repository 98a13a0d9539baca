// The figures the main view and its Overview show of one vault, built as the application
// assembles them: the list's score pill, the Overview's Security tile and gauge, and the set-up
// steps of the list's notice and of the guide card must say the same thing wherever they show.
#include "Assembled.h"
#include "app/launch/AppConfig.h"
#include "app/main/MainSeams.h"
#include "app/main/Shelf.h"
#include "app/session/SessionFixture.h"
#include "app/session/VaultSession.h"
#include "dashboard/DashboardView.h"
#include "dashboard/SecurityGauge.h"
#include "dashboard/SetupGuide.h"
#include "design/display/QNNotice.h"
#include "detail/OpenedVault.h"
#include "fill/engine/FillHelper.h"
#include "platform/Desktop.h"
#include "platform/WaitFor.h"
#include "support/English.h"
#include "support/RunTask.h"
#include "support/TestStore.h"
#include "support/Pictures.h"
#include "text/VaultL.h"
#include "window/MainView.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct OverviewFigures : test::English {
    void SetUp() override
    {
        test::English::SetUp();
        test::assembled();
    }
    void TearDown() override
    {
        SetupGuide::askAssistive() = Desktop::assistiveOn;
        AppConfig::defaults().remove(FillHelper::onKey);
        for (const char* key : {"setup.kit", "setup.notes", "setup.scan", "setup.hidden"})
            AppConfig::defaults().remove(QString::fromLatin1(key));
        // Opening a vault here remembers its e-mail: the application launched after these tests
        // meets a computer that has never opened one.
        VaultSession::setEmail(std::nullopt);
        test::English::TearDown();
    }
};

// The texts of the visible labels under `root`.
QStringList texts(QWidget* root)
{
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            out << label->text();
    return out;
}

// "<done> of <total>" as a text reads it, in either language's digits.
std::optional<std::pair<int, int>> progress(const QString& text)
{
    static const QRegularExpression en(QStringLiteral("^(\\d+) of (\\d+) done"));
    static const QRegularExpression ar(QStringLiteral("(\\d+) من (\\d+)"));
    QString western;
    for (const QChar c : text)
        western += c.isDigit() ? QChar(u'0' + c.digitValue()) : c;
    for (const QRegularExpression* rule : {&en, &ar}) {
        const QRegularExpressionMatch m = rule->match(western);
        if (m.hasMatch())
            return std::pair {m.captured(1).toInt(), m.captured(2).toInt()};
    }
    return std::nullopt;
}

// The guide card's "<done> of <total>" on the Overview.
std::optional<std::pair<int, int>> guideProgress(QWidget* dashboard)
{
    for (const QString& text : texts(dashboard))
        if (text.contains(QStringLiteral("once")) || text.contains(QStringLiteral("مرة واحدة")))
            return progress(text);
    return std::nullopt;
}

// The list's set-up notice's "<done> of <total>" and its title.
std::pair<std::optional<std::pair<int, int>>, QString> noticeProgress(MainView& view)
{
    // The newest notice: the ones before it leave with the next turn of the event loop.
    const QList<QNNotice*> notices = view.notices()->findChildren<QNNotice*>();
    QNNotice* notice = notices.isEmpty() ? nullptr : notices.last();
    if (!notice || !view.notices()->isVisible())
        return {std::nullopt, QString()};
    return {progress(notice->message()->text()), notice->titleLabel()->text()};
}

} // namespace

// One login on a plain http:// site, its only finding: the score is 0 wherever it shows, and no
// arc of the gauge calls the login strong.
TEST_F(OverviewFigures, TheScoreReadsTheSameInThePillTheTileAndTheGauge)
{
    // A session that runs the health check, as the application's does.
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    VaultSession::Hooks hooks;
    hooks.health = VaultSession::liveHooks().health;
    VaultSession session(hooks);
    session.open(sessiontest::signUp(store, QStringLiteral("figures@example.org")));
    VaultRecord login(VaultRecord::Kind::login, QStringLiteral("Plain"));
    login.fields = {{QStringLiteral("Username"), QStringLiteral("me")},
        {QStringLiteral("Password"), QStringLiteral("Tq7#vR2!mZ9$wK4@pL8&"), true},
        {QStringLiteral("Website"), QStringLiteral("http://plain.example")}};
    test::runTask(test::runTask(session.space()).save(login));
    test::runTask(session.refresh());
    ASSERT_EQ(session.snapshot().findings.size(), 1);
    MainView view(session, mainSeams());
    view.resize(1200, 900);
    view.show();
    view.reload(false);
    test::settle(900); // the pill's count-up

    const QString zero = VaultL::n(0);
    QWidget* pill = view.healthCard();
    ASSERT_TRUE(pill && pill->isVisible());
    EXPECT_TRUE(texts(pill).contains(zero)) << texts(pill).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts(pill).contains(QStringLiteral("100")));
    bool named = false;
    for (QWidget* w : pill->findChildren<QWidget*>())
        named = named || w->accessibleName().startsWith(QStringLiteral("Security score 0 out of 100, Needs care"));
    EXPECT_TRUE(named);

    view.choose(Shelf::fixed(Shelf::Case::overview));
    test::settle(100);
    auto* gauge = view.dashboard()->findChild<SecurityGauge*>();
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->score(), 0);
    for (const SecurityGauge::Part& part : gauge->gaugeParts())
        EXPECT_NE(part.name, QStringLiteral("Strong")) << "a login the score counts against is not drawn strong";
    bool tile = false;
    for (QWidget* w : view.dashboard()->findChildren<QWidget*>())
        tile = tile || w->toolTip() == QStringLiteral("Security: Needs care, 1 to look at");
    EXPECT_TRUE(tile);
    AppConfig::setArgumentsForTesting(std::nullopt);
}

// The list's notice and the Overview's guide count the same steps done, in both languages, also
// after the desktop's late answer about its accessibility bus; filling is done once the person
// allowed it, not because the bus is on.
TEST_F(OverviewFigures, TheNoticeAndTheGuideCountTheSameStepsDone)
{
    detailtest::OpenedVault vault(QStringLiteral("steps@example.org"));
    vault.add(VaultRecord(VaultRecord::Kind::login, QStringLiteral("Mail")));
    AppConfig::defaults().setValue(QStringLiteral("setup.kit"), true);
    AppConfig::defaults().remove(FillHelper::onKey);
    // The desktop answers after the build that asked, with the bus on.
    SetupGuide::askAssistive() = [](std::function<void(bool)> answer) {
        QTimer::singleShot(20, qApp, [answer] { answer(true); });
    };
    MainSeams seams = mainSeams();
    seams.assistiveOn = [](std::function<void(bool)> answer) { answer(true); };
    MainView view(vault.session, seams);
    const std::function<void()> kept = SetupGuide::onLateAnswer();
    SetupGuide::onLateAnswer() = [&view] { view.reload(false); };
    view.resize(1200, 900);
    view.show();

    const auto both = [&] {
        view.choose(Shelf::fixed(Shelf::Case::everything));
        test::settle(80);
        const auto [listed, next] = noticeProgress(view);
        view.choose(Shelf::fixed(Shelf::Case::overview));
        test::settle(80);
        return std::tuple {listed, guideProgress(view.dashboard()), next};
    };
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const auto [listed, guided, next] = both();
        ASSERT_TRUE(listed && guided);
        EXPECT_EQ(*listed, *guided);
        // The kit and the passwords: filling waits for the person's Allow.
        EXPECT_EQ(listed->first, 2) << (arabic ? "ar" : "en");
        EXPECT_FALSE(next.contains(QStringLiteral("Fill on websites")));
    }
    VaultL::setArabicForTesting(std::nullopt);

    view.choose(Shelf::fixed(Shelf::Case::everything));
    view.runSetup(MainSeams::SetupCommand::allowFilling);
    test::settle(80);
    const auto [listed, guided, next] = both();
    ASSERT_TRUE(listed && guided);
    EXPECT_EQ(*listed, *guided);
    EXPECT_EQ(listed->first, 3) << "Allow makes filling done in both";
    SetupGuide::onLateAnswer() = kept;
}
