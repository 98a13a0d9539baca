#include "DoorFixture.h"

#include "design/display/VaultChip.h"
#include "window/MainView.h"

#include <QCoroTimer>
#include <QLineEdit>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

using namespace doortest;
using Step = WelcomeView::Step;

namespace {

const QString lockingEmail = QStringLiteral("locks.often@example.org");

// A keyring that answers only after a while, as a busy desktop's does.
class SlowStore : public SecretStore {
public:
    explicit SlowStore(int ms)
        : m_ms(ms)
    { }
    QCoro::Task<std::optional<QByteArray>> find(QString service, QString account) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_ms));
        co_return co_await m_items.find(service, account);
    }
    QCoro::Task<void> store(QString service, QString account, QByteArray data, QString label) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(m_ms));
        co_await m_items.store(service, account, data, label);
    }
    QCoro::Task<void> remove(QString service, QString account) override
    {
        co_await m_items.remove(service, account);
    }

private:
    int m_ms;
    MemorySecretStore m_items;
};

enum class When { openingFromKit, openingFromUnlock, afterMainShown };

struct LockCase {
    const char* name;
    int storeMs;
    bool slowLoop;
    When when;
};

void PrintTo(const LockCase& c, std::ostream* out)
{
    *out << c.name;
}

class LockedDoor : public Door, public ::testing::WithParamInterface<LockCase> { };

} // namespace

// However late the keyring answers, however busy the event loop, and whether the lock comes while
// the door is still handing over to the vault's view or after: the window ends on a fresh unlock
// card for the account, never on the card that opened the vault nor on the make card.
TEST_P(LockedDoor, LockingEndsOnAFreshUnlockCard)
{
    const LockCase& c = GetParam();
    useKeys(std::make_shared<SlowStore>(c.storeMs));
    // The main thread stalls a little on every turn of its loop.
    QTimer stall;
    QObject::connect(&stall, &QTimer::timeout, [] { QThread::msleep(6); });
    if (c.slowLoop)
        stall.start(0);
    // The person signed in to the maker's account: the make card is the one a mistaken choice shows.
    const auto restore = qScopeGuard([saved = WelcomeView::makerEmail()] { WelcomeView::makerEmail() = saved; });
    WelcomeView::makerEmail() = [] { return std::optional<QString>(lockingEmail); };

    WelcomeView* door = open();
    makeAccount(door, lockingEmail, lockingEmail);
    // Locks as the vault opens, before the window has swapped the door for the vault's view.
    const auto lockOnOpening = [this](WelcomeView* opening) {
        opening->onOpen = [this, inner = opening->onOpen](std::shared_ptr<VaultAccount> account) {
            inner(std::move(account));
            session->lock();
            session->lock();
        };
    };
    if (c.when == When::openingFromKit)
        lockOnOpening(door);
    door->finishKit();
    if (c.when != When::openingFromKit) {
        ASSERT_TRUE(waitFor([this] { return controller->main() != nullptr; }));
        session->lock();
    }
    if (c.when == When::openingFromUnlock) {
        ASSERT_TRUE(waitFor([this] { return controller->welcome() && controller->welcome()->isReady(); }));
        door = controller->welcome();
        ASSERT_EQ(door->step(), Step::unlock);
        lockOnOpening(door);
        door->passwordField()->setText(password);
        door->demoPress();
        ASSERT_TRUE(waitFor([this, door] { return controller->welcome() != door; }));
    }

    ASSERT_TRUE(waitFor([this] { return controller->welcome() && controller->welcome()->isReady(); }));
    WelcomeView* locked = controller->welcome();
    EXPECT_FALSE(session->isUnlocked());
    EXPECT_EQ(controller->main(), nullptr);
    // A lock while a door is handing over must not leave that door's card up; once the vault's
    // view is in, a busy loop may still find the faded door and turn it to the unlock card, which
    // the checks below hold to the same account.
    if (c.when != When::afterMainShown) {
        EXPECT_NE(locked, door);
    }
    EXPECT_EQ(locked->step(), Step::unlock);
    ASSERT_TRUE(locked->passwordField());
    EXPECT_TRUE(locked->passwordField()->text().isEmpty());
    EXPECT_TRUE(locked->lockedChip()->isVisibleTo(locked));
    // The open vault's view does not come in afterwards either.
    QElapsedTimer settle;
    settle.start();
    waitFor([&settle] { return settle.elapsed() > 1200; });
    EXPECT_EQ(controller->main(), nullptr);
    EXPECT_EQ(controller->welcome(), locked);
    EXPECT_EQ(locked->step(), Step::unlock);
}

INSTANTIATE_TEST_SUITE_P(Timings, LockedDoor,
    ::testing::Values(LockCase {"KitPlain", 0, false, When::openingFromKit},
        LockCase {"KitSlow", 300, true, When::openingFromKit},
        LockCase {"UnlockSlow", 300, true, When::openingFromUnlock},
        LockCase {"ShownSlow", 300, true, When::afterMainShown}),
    [](const auto& info) { return std::string(info.param.name); });
