// Unlocking in place and the button's and hot key's one action, over an in-memory desktop with an
// in-memory fingerprint sensor, a real account on the real test store and a real session.
#include "FillDesk.h"

#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "core/account/VaultAPI.h"
#include "platform/locking/IdleClock.h"
#include "platform/secrets/SecretStore.h"
#include "OpenVault.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

using namespace test;

namespace {

// Two saved logins fit this page, so an unlock here ends in a choice between them.
const QString shopPage = QStringLiteral("https://shop.example.org/login");

// The unlock's sides: fingerprint unlock turned on for the account, its Secret Key stored, and a
// locked session whose opening the desk follows.
struct Unlocker {
    Account& account = Account::shared();
    // Declared ahead of touch and keys, which are built from it: members are initialised in the
    // order written, and both must work on the one store.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<MemoryBiometrics> sensor = std::make_shared<MemoryBiometrics>();
    FingerprintUnlock touch {secrets, sensor, false};
    SecretKeyStore keys {secrets};
    VaultSession session {[] {
        VaultSession::Hooks hooks;
        hooks.idle = std::make_shared<MemoryIdleClock>();
        return hooks;
    }()};
    QList<bool> adopted;
    std::function<void()> onAdopt;
    // Looked at when refresh runs, so a test can still set it after the desk is built.
    bool loadFails = false;

    // With touchOn false the fingerprint unlock stays off, yet the Secret Key is saved either way;
    // the two cases differ in that one point.
    explicit Unlocker(bool touchOn = true)
    {
        if (touchOn)
            runTask(touch.turnOn(account.signup.email, account.signup.password));
        runTask(keys.save(account.signup.secretKey.bytes().toByteArray(), account.signup.email));
    }
    // Puts this unlocker behind the desk's services. The lambdas keep a pointer to it, so it has
    // to outlive the desk that calls them.
    void into(FillHelper::Services& s)
    {
        const QUrl server = account.store.url();
        s.unlock = FillHelper::unlockWith(&touch, &keys, &session,
            [server] { return std::make_shared<VaultAPI>(server, QStringLiteral("vault")); });
        const QString email = account.signup.email;
        // The init capture takes the refresh made by unlockWith before the assignment replaces it.
        // Reading s.unlock.refresh inside the body instead would find this very wrapper.
        s.unlock.refresh = [this, load = s.unlock.refresh]() -> QCoro::Task<void> {
            if (loadFails)
                throw VaultError::server(503, QStringLiteral("The server is busy."));
            auto loading = load();
            co_await std::move(loading);
        };
        s.unlock.email = [email] { return std::optional<QString>(email); };
        s.unlock.adopt = [this](bool loaded) {
            adopted.append(loaded);
            if (onAdopt)
                onAdopt();
        };
        // Both ask the session at each call, so the desk goes from locked to unlocked, and sees
        // the entries, as soon as the session opens.
        s.unlocked = [this] { return session.isUnlocked(); };
        s.entries = [this] { return session.snapshot().entries; };
    }
};

// The order of the members matters: the desk's constructor runs the lambda that uses unlocker, so
// unlocker comes first and is destroyed last.
struct LockedDesk {
    Unlocker unlocker;
    int shownMain = 0;
    SignInDesk desk {[this](FillHelper::Services& s) {
        unlocker.into(s);
        s.showMain = [this] { ++shownMain; };
    }};

    explicit LockedDesk(bool touchOn = true)
        : unlocker(touchOn)
    {
        desk.access->setFocused(desk.user);
    }
    // A destructor's body runs before its members go, so the session is locked while the desk and
    // the services it uses still exist.
    ~LockedDesk() { unlocker.session.lock(); }

    // Until the unlock task ended, the account server answering for real.
    void settle()
    {
        // Handles events in slices of at most 20 ms, looking at the engine and the 30 second
        // deadline between them. After a timeout the ASSERT leaves this helper alone; the calling
        // test goes on to its own checks.
        QDeadlineTimer deadline(30000);
        while (desk.engine->unlocking() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(desk.engine->unlocking());
    }
};

} // namespace

// Nothing runs the event loop between the two presses, so the second must join or be dropped by
// the unlock the first one began: one prompt, one adoption, one fill.
TEST(UnlockHere, TwoQuickPressesPromptOnceThenTheOneLoginIsTyped)
{
    LockedDesk locked;
    locked.desk.page = QUrl(mailPage);
    locked.desk.engine->hotKeyPressed();
    locked.desk.engine->hotKeyPressed();
    locked.settle();
    EXPECT_EQ(locked.unlocker.sensor->prompts(), 1);
    EXPECT_TRUE(locked.unlocker.session.isUnlocked());
    EXPECT_EQ(locked.unlocker.adopted, QList<bool> {true});
    // The remembered browser comes back, and typing waits a quarter second for it.
    EXPECT_EQ(locked.desk.windows->activated.value(0), 42);
    // The text of both boxes in one run, which also shows that the second press did not type it
    // again.
    EXPECT_EQ(locked.desk.typed(), QStringLiteral("annpw!"));
    EXPECT_TRUE(locked.desk.warnings.isEmpty()) << locked.desk.warnings.join(u'\n').toStdString();
}

TEST(UnlockHere, AFingerprintCheckThatDidNotPassSaysWhy)
{
    using Answer = MemoryBiometrics::Answer;
    using Reason = BiometricError::Reason;
    const struct {
        Answer answer;
        Reason reason;
    } cases[] = {{Answer::cancel, Reason::cancelled}, {Answer::refuse, Reason::refused}, {Answer::noAgent, Reason::noAgent}};
    for (const auto& c : cases) {
        // A fresh desk for each answer, as the warnings are compared as a whole list and must not
        // carry over.
        LockedDesk locked;
        locked.desk.page = QUrl(mailPage);
        locked.unlocker.sensor->setAnswer(c.answer);
        locked.desk.engine->floaterPressed();
        locked.settle();
        EXPECT_FALSE(locked.unlocker.session.isUnlocked());
        EXPECT_EQ(locked.desk.warnings, QStringList {FingerprintUnlock::failureText(BiometricError(c.reason, {}))});
        EXPECT_TRUE(locked.desk.typed().isEmpty());
        // A check that was tried and failed does not bring up the main window; that is kept for
        // accounts without fingerprint unlock.
        EXPECT_EQ(locked.shownMain, 0);
    }
}

TEST(UnlockHere, SeveralLoginsAreOfferedEvenWhereDismissed)
{
    LockedDesk locked;
    locked.desk.page = QUrl(shopPage);
    locked.desk.engine->dismiss(QUrl(shopPage), std::nullopt);
    locked.desk.engine->floaterPressed();
    // Looked at before settle: the press itself lifts the dismissal, without waiting for the
    // unlock to end.
    EXPECT_EQ(locked.desk.engine->dismissedHost(), std::nullopt);
    locked.settle();
    EXPECT_EQ(locked.desk.card().state(), FillPill::State::choices);
    EXPECT_EQ(locked.desk.card().logins().size(), 2);
    EXPECT_TRUE(locked.desk.typed().isEmpty());
}

TEST(UnlockHere, NoLoginForThePageSaysSo)
{
    LockedDesk locked;
    locked.desk.page = QUrl(QStringLiteral("https://news.example.net/"));
    locked.desk.engine->floaterPressed();
    locked.settle();
    EXPECT_TRUE(locked.unlocker.session.isUnlocked());
    // The notice gives the host, not the full address, and the session stays open although there
    // was nothing to fill.
    EXPECT_EQ(locked.desk.notices, QStringList {QStringLiteral("Unlocked. No login saved for news.example.net yet.")});
}

TEST(UnlockHere, WithoutFingerprintUnlockTheMainWindowComesForward)
{
    LockedDesk locked(false);
    locked.desk.page = QUrl(mailPage);
    locked.desk.engine->floaterPressed();
    locked.settle();
    EXPECT_EQ(locked.shownMain, 1);
    EXPECT_EQ(locked.unlocker.sensor->prompts(), 0);
    EXPECT_FALSE(locked.unlocker.session.isUnlocked());
    EXPECT_TRUE(locked.desk.typed().isEmpty());
}

// Opening the session and loading its entries are separate steps. Here the first works and the
// refresh throws a 503, so adopt is told false and the session's entries are not used for a fill.
TEST(UnlockHere, AVaultThatOpensButCannotLoadKeepsTheFillBack)
{
    LockedDesk locked;
    locked.desk.page = QUrl(mailPage);
    locked.unlocker.loadFails = true;
    locked.desk.engine->floaterPressed();
    locked.settle();
    EXPECT_EQ(locked.unlocker.adopted, QList<bool> {false});
    ASSERT_EQ(locked.desk.warnings.size(), 1);
    // Just the start is compared, since the error's own words follow it.
    EXPECT_TRUE(locked.desk.warnings.first().startsWith(QStringLiteral("Unlocked, but your Rariv couldn't load: ")));
    EXPECT_TRUE(locked.desk.typed().isEmpty());
}

TEST(FloaterPressed, AwayFromAPageOrOnAPlainPage)
{
    FillDesk desk;
    desk.engine->floaterPressed();
    desk.open = false;
    desk.engine->floaterPressed();
    // One notice per press, in order: the first with the desk open but no page in front, the
    // second after open was set to false.
    EXPECT_EQ(desk.notices, (QStringList {FillHelper::awayPressText(), FillHelper::lockedPressText()}));

    SignInDesk plain;
    plain.access->setFocused(plain.user);
    plain.page = QUrl(QStringLiteral("http://mail.example.com/login"));
    // The entry fits the host, so it is the http address that holds the fill back: the press ends
    // in a notice pointing to the hot key.
    plain.entries = {login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"))};
    plain.engine->floaterPressed();
    EXPECT_EQ(plain.notices,
        QStringList {QStringLiteral("Click into the sign-in box on mail.example.com, then press Ctrl+Alt+V.")});
    plain.notices.clear();
    plain.entries.clear();
    plain.engine->floaterPressed();
    EXPECT_EQ(plain.notices, QStringList {QStringLiteral("No login saved for mail.example.com yet.")});
}
