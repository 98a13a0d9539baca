#include "bridge/BridgeLaunch.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "bridge/answers/VaultBridgeAnswers.h"
#include "bridge/commands/BridgeShares.h"
#include "bridge/commands/BrowserFamilies.h"
#include "bridge/commands/BrowserManifests.h"
#include "bridge/commands/CardFill.h"
#include "bridge/commands/PasskeyBridge.h"
#include "bridge/commands/agent/AgentBridge.h"
#include "bridge/commands/inline/InlineBridge.h"
#include "bridge/log/BridgeAccess.h"
#include "bridge/route/DriveOffer.h"
#include "bridge/server/BridgeCaller.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/account/VaultSpace.h"
#include "fill/RecentUse.h"
#include "fill/engine/FillHelper.h"
#include "healthviews/CloseAccountsSheet.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/SeamSlots.h"
#include "platform/TimerWait.h"

#include <QCoreApplication>
#include <QTimer>

namespace BridgeLaunch {

namespace {
constexpr int keyWaitMs = 3000;

// A login's last use in seconds since 2001: the later of the browser's uses the bridge records
// and the fills and copies of the recent-use list (both keep seconds since 1970).
std::optional<double> lastUsedSince2001(const QUuid& id)
{
    const std::optional<double> browser = PasswordSaving::lastUsed(AppConfig::defaults(), id);
    const std::optional<double> recent = RecentUse::lastAt(id);
    if (!browser && !recent)
        return std::nullopt;
    return std::max(browser.value_or(recent.value_or(0)), recent.value_or(browser.value_or(0))) - Clock::unixOffset;
}

// The same for every login at once: each source read once.
QHash<QUuid, double> lastUsesSince2001()
{
    QHash<QUuid, double> uses = PasswordSaving::lastUses(AppConfig::defaults());
    const QHash<QUuid, double> recent = RecentUse::lastUses();
    for (auto it = recent.constBegin(); it != recent.constEnd(); ++it) {
        auto found = uses.find(it.key());
        if (found == uses.end())
            uses.insert(it.key(), it.value());
        else
            *found = std::max(*found, it.value());
    }
    for (double& at : uses)
        at -= Clock::unixOffset;
    return uses;
}

// A login's uses are recorded where the browser's uses are, so every list that ranks by use agrees.
void plugUses()
{
    mainSeams().lastUses = lastUsesSince2001;
    CloseAccountsSheet::seams().lastUsed = [](const VaultEntry& entry) { return lastUsedSince2001(entry.id); };
    CloseAccountsSheet::seams().noteUsed
        = [](const VaultEntry& entry) { PasswordSaving(browserHooks()).noteUsed(entry); };
}
} // namespace

LocalBridge::Hooks appHooks()
{
    LocalBridge::Hooks hooks;
    hooks.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    hooks.entries = [] { return VaultSession::shared().snapshot().entries; };
    hooks.account = [] { return VaultSession::shared().account(); };
    // Who is calling: the program behind the socket's peer, checked against the install rules.
    hooks.identify = [](const PeerCredentials& peer) {
        // Our uid, the helper beside our program, the build's extension ids and the browsers'
        // rules stay as they are while the application runs, so they are found once; the caller
        // check can be replaced, and is asked for each time. Everything about the peer is read
        // anew for every request.
        static BridgeCallers::Context context = BridgeCallers::live();
        context.check = &BridgeAccess::checker();
        return BridgeCallers::identify(peer, context);
    };
    hooks.touched = [] { VaultSession::shared().touched(); };
    hooks.refresh = [] { return VaultSession::shared().refresh(); };
    // The git tools' own space; the payload carries no nonce, as no link asked for it.
    hooks.grantPayload = [](QString space) -> QCoro::Task<QByteArray> {
        const std::shared_ptr<VaultAccount> account = VaultSession::shared().account();
        if (!account)
            throw VaultError::locked();
        const QString noNonce;
        const QByteArray payload = co_await account->grantPayload(space, noNonce);
        co_return payload;
    };
    hooks.drives = drives() ? drives()() : std::make_shared<NoDrives>();
    hooks.offerSignIn = [](DriveProvider provider, QString name) {
        auto task = DriveOffer::offer(provider, std::move(name));
        Q_UNUSED(task);
    };
    // A login or card request of the browser while locked waits for the same unlock as "unlock".
    hooks.unlock = []() -> QCoro::Task<bool> {
        auto ended = std::make_shared<QTimer>();
        ended->setSingleShot(true);
        auto opened = std::make_shared<bool>(false);
        BrowserUnlock::unlock(browserHooks(), [ended, opened](bool open) {
            *opened = open;
            ended->start(0);
        });
        co_await nextTimeout(ended.get());
        co_return *opened;
    };
    hooks.ask = [](AskPanel::Question question) -> QCoro::Task<BridgeGate::Choice> {
        AppDelegate* delegate = AppDelegate::shared();
        if (delegate)
            delegate->showMain();
        // No conditional expression inside the awaited call (GCC 12 destroys its temporaries twice).
        QWidget* window = nullptr;
        if (delegate)
            window = delegate->mainWindow();
        co_return co_await AskPanel::ask(std::move(question), window);
    };
    return hooks;
}

QCoro::Task<void> start()
{
    // Made now, with the application's hooks (see install).
    LocalBridge& bridge = LocalBridge::shared();
    // The maker's apps hear of every change and lock; a lock closes every secret panel.
    InlineBridge::startNotices(VaultSession::shared());
    // The kept listing lets go of the entries it was made from once they change or lock.
    // Handed-out plain files last no longer than the open vault, nor than the process.
    QObject::connect(&VaultSession::shared(), &VaultSession::VaultSessionChanged, &bridge, [] {
        VaultBridgeAnswers::kept().forget();
        if (!VaultSession::shared().isUnlocked())
            LocalBridge::shared().handout().clear();
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &bridge, [] { LocalBridge::shared().handout().clear(); });
    // Browsers find qv through these; a demonstration run leaves the person's browsers alone.
    if (!AppConfig::isDemo())
        BrowserManifests::writeAtLaunch();
    // The log's key is asked of the desktop's secret store first. A store that does not answer
    // (no session bus, a keyring waiting for its password) must not keep the bridge shut: after a
    // few seconds it listens with a log in memory, and takes the sealed log when the key arrives.
    auto listening = std::make_shared<bool>(false);
    QTimer::singleShot(keyWaitMs, &bridge, [listening] {
        if (!std::exchange(*listening, true))
            LocalBridge::shared().start();
    });
    auto secrets = std::make_shared<LibsecretStore>();
    std::shared_ptr<VaultActivityLog> log = co_await BridgeAccess::openLog(*secrets, Paths::dataFolder());
    BridgeAccess::takeOver(std::move(log));
    if (!std::exchange(*listening, true))
        bridge.start();
}

BrowserHooks browserHooks()
{
    BrowserHooks hooks;
    hooks.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    hooks.entries = [] { return VaultSession::shared().snapshot().entries; };
    // The fill engine unlocks in place where the fingerprint check is on; otherwise it brings the
    // main window forward and the person unlocks there.
    hooks.unlocking = [] { return FillHelper::shared().unlocking(); };
    hooks.unlocksWithFingerprint = [] { return FillHelper::shared().unlocksInPlace(); };
    hooks.unlockHere = [] {
        auto unlocking = FillHelper::shared().unlockHere({});
        Q_UNUSED(unlocking);
    };
    hooks.vaultSpace = [] { return VaultSession::shared().space(QStringLiteral("vault")); };
    hooks.refresh = [] { return VaultSession::shared().refresh(); };
    hooks.settings = []() -> SettingsStore& { return AppConfig::defaults(); };
    return hooks;
}

std::function<std::shared_ptr<VaultDrives>()>& drives()
{
    static std::function<std::shared_ptr<VaultDrives>()> source;
    return source;
}

void install()
{
    // The shared bridge is made at launch, when the drives' source below is in place.
    LocalBridge::applicationHooks() = appHooks;
    BrowserFamilies::install(browserHooks());
    InlineBridge::install();
    AgentBridge::install();
    PasskeyBridge::install(PasskeyBridge::liveHooks());
    CardUseNote::install();
    BridgeShares::install();
    plugUses();
    AppDelegate::launchSteps().startBridge = [] {
        auto task = start();
        Q_UNUSED(task);
    };
}

} // namespace BridgeLaunch

RARIV_LONE_SLOT(BridgeLaunch::drives)
