#include "app/session/VaultSession.h"

#include "app/launch/AppDelegate.h"

#include "app/launch/AppConfig.h"
#include "app/session/SafeClipboard.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "core/VaultError.h"
#include "design/messages/QNToast.h"
#include "health/HealthRunner.h"
#include "health/TwoStep.h"
#include "health/VaultHealth.h"
#include "platform/DeviceInfo.h"
#include "platform/Memory.h"
#include "platform/SeamSlots.h"
#include "platform/SharedSettings.h"
#include "platform_gui/locking/X11IdleClock.h"
#include "text/VaultL.h"

#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <limits>

using namespace SessionTypes;

namespace {

// After an await: the session still exists (a tick's task outlives a session destroyed while it
// waits on the server) and still holds the account the work began with.
bool stillOpen(const QPointer<VaultSession>& self, const VaultSession::Account& account)
{
    return self && self->account() == account;
}

// A refresh frees a whole listing's worth of memory: when it is over, that goes back to the system
// rather than staying resident until the next refresh reuses it, and off the main thread, so that
// no one waits for the system calls.
struct GiveBackWhenDone {
    GiveBackWhenDone() = default;
    GiveBackWhenDone(const GiveBackWhenDone&) = delete;
    GiveBackWhenDone& operator=(const GiveBackWhenDone&) = delete;
    ~GiveBackWhenDone() { Memory::giveBackFreedSoon(); }
};

const QString macTrashSpace = QStringLiteral("mac-trash");
const QString vaultSpaceName = QStringLiteral("vault");
const QString lastEmailKey = QStringLiteral("lastEmail");
const QString deviceIdKey = QStringLiteral("deviceID");
const QString leakCheckKey = QStringLiteral("leakCheck");

} // namespace

// The eight loads of one refresh, held until they are applied together.
struct VaultSession::Loaded {
    QList<VaultEntry> all;
    Shares shares;
    Requests requests;
    QList<SentLink> links;
    std::optional<Trusts> trusts; // none: the load failed and the old lists stay
    bool travelling = false;
    VaultUsage usage;
    QList<ConnectedApp> apps;
};

VaultSession::Hooks VaultSession::liveHooks()
{
    Hooks hooks;
    hooks.idle = std::make_shared<X11IdleClock>();
    hooks.server = std::make_shared<LiveSessionServer>();
    // The health check runs off the main thread; `health` is the same check, kept for a caller
    // that has no event loop to wait in.
    hooks.health = [](const QList<VaultEntry>& entries, const QSet<QString>& leaked, double now) {
        return VaultHealth::check(entries, leaked, TwoStep::shipped(), now);
    };
    hooks.healthLater = HealthRunner::live();
    hooks.report
        = [clock = hooks.clock](const TavioStatus::Report& report) { TavioStatus::report(report, clock.since2001()); };
    // A computer removed on another device keeps no quick unlock: neither the PIN nor the
    // fingerprint opens it again before the password has.
    hooks.quickUnlockOn = [](QString email) -> QCoro::Task<bool> {
        auto pin = PinUnlock::shared().isOn(email);
        const bool pinOn = co_await std::move(pin);
        auto touch = FingerprintUnlock::shared().isOn(email);
        const bool touchOn = co_await std::move(touch);
        co_return pinOn || touchOn;
    };
    hooks.quickUnlockOff = [](QString email) -> QCoro::Task<void> {
        auto pin = PinUnlock::shared().turnOff(email);
        co_await std::move(pin);
        auto touch = FingerprintUnlock::shared().turnOff(email);
        co_await std::move(touch);
    };
    // A warning goes over the main window, which the door shows once the vault locks.
    hooks.warn = [](const QString& text) {
        AppDelegate* delegate = AppDelegate::shared();
        Toast::warn(text, delegate ? delegate->mainWindow() : nullptr);
    };
    hooks.clearClipboard = [] { SafeClipboard::shared().clearNow(); };
    hooks.startFill = [] {
        if (const auto& start = AppDelegate::launchSteps().startFill)
            start();
    };
    return hooks;
}

VaultSession::VaultSession(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    if (!m_hooks.server)
        m_hooks.server = std::make_shared<LiveSessionServer>();
    // A session holds the whole vault and lists it again on every refresh.
    Memory::mapLargeBlocksApart();
    m_lastUse = now();
    // Qt's timers keep firing while menus are open and windows are dragged.
    m_idleTimer.setInterval(idleCheckMs);
    m_idleTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &VaultSession::idleCheck);
    m_syncTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] {
        // The tick guards itself against overlap; its task finishes on its own.
        syncTick();
    });
}

VaultSession::~VaultSession() = default;

VaultSession& VaultSession::shared()
{
    static auto* session = new VaultSession(liveHooks(), QCoreApplication::instance());
    return *session;
}

double VaultSession::now() const
{
    return m_hooks.clock.since2001();
}

bool VaultSession::shouldLock(double vaultIdle, double desktopIdle)
{
    return std::min(vaultIdle, desktopIdle) > AppConfig::lockAfter;
}

SessionTypes::Device VaultSession::thisComputer(double now)
{
    SettingsStore& settings = AppConfig::defaults();
    QString id = settings.value(deviceIdKey).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        settings.setValue(deviceIdKey, id);
    }
    Device device;
    device.id = id;
    device.name = DeviceInfo::hostName();
    if (device.name.isEmpty())
        device.name = QStringLiteral("Computer");
    device.model = DeviceInfo::hardwareModel();
    device.kind = Device::Kind::mac;
    device.added = now;
    device.seen = now;
    return device;
}

std::optional<QString> VaultSession::email()
{
    const QVariant value = AppConfig::defaults().value(lastEmailKey);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void VaultSession::setEmail(const std::optional<QString>& email)
{
    SettingsStore& settings = AppConfig::defaults();
    if (email)
        settings.setValue(lastEmailKey, *email);
    else
        settings.remove(lastEmailKey);
}

bool VaultSession::leakCheckOn()
{
    return AppConfig::defaults().value(leakCheckKey, false).toBool();
}

void VaultSession::setLeakCheckOn(bool on)
{
    AppConfig::defaults().setValue(leakCheckKey, on);
}

void VaultSession::open(Account account)
{
    if (!account)
        return;
    m_account = std::move(account);
    setEmail(m_account->email());
    m_lastUse = now();
    const bool demo = AppConfig::isDemo();
    if (!demo && m_hooks.startFill)
        m_hooks.startFill();
    m_idleTimer.start();
    m_syncTimer.stop();
    if (demo)
        return;
    m_syncTimer.start(int(AppConfig::syncEvery * 1000));
}

void VaultSession::lock()
{
    if (!m_account)
        return;
    m_account.reset();
    const bool travelling = m_snapshot.travelling;
    const std::optional<double> lastSynced = m_snapshot.lastSynced;
    m_snapshot = Snapshot {};
    m_snapshot.travelling = travelling;
    m_snapshot.lastSynced = lastSynced;
    m_problemsByItem.clear();
    // A run over nothing drops a run still going and empties what the check kept of the websites.
    if (m_hooks.healthLater)
        m_hooks.healthLater({}, {}, now(), {});
    m_idleTimer.stop();
    m_syncTimer.stop();
    m_syncedUpTo.reset();
    if (m_hooks.clearClipboard)
        m_hooks.clearClipboard();
    if (m_hooks.report)
        m_hooks.report(TavioStatus::Report {});
    Q_EMIT VaultSessionChanged();
}

void VaultSession::touched()
{
    m_lastUse = now();
}

void VaultSession::idleCheck()
{
    if (!m_account)
        return;
    const double vaultIdle = now() - m_lastUse;
    // An unknown desktop idle time (no X11, Wayland) never keeps the vault open: the vault's own
    // last use decides alone.
    const std::optional<double> desktop = m_hooks.idle ? m_hooks.idle->secondsSinceLastInput() : std::nullopt;
    const double desktopIdle = desktop.value_or(std::numeric_limits<double>::infinity());
    if (shouldLock(vaultIdle, desktopIdle))
        lock();
}

QCoro::Task<VaultSpace> VaultSession::space(QString name)
{
    const Account account = m_account;
    if (!account)
        throw VaultError::locked();
    co_return co_await account->space(name);
}

QCoro::Task<void> VaultSession::syncTick()
{
    if (!m_account || m_syncing)
        co_return;
    m_syncing = true;
    const QPointer<VaultSession> self(this);
    const Account account = m_account;
    const std::shared_ptr<SessionServer> server = m_hooks.server;
    const std::optional<QString> cursor = m_syncedUpTo;
    bool refreshNow = !cursor;
    if (cursor) {
        std::optional<Changes> changes;
        try {
            changes = co_await server->changes(account, cursor);
        } catch (...) {
            // Dropped: the next tick asks again with the same cursor.
        }
        if (!self)
            co_return;
        if (!changes || m_account != account) {
            m_syncing = false;
            co_return;
        }
        if (changes->count > 0) {
            refreshNow = true;
        } else {
            if (changes->now)
                m_syncedUpTo = changes->now;
            m_snapshot.lastSynced = now();
        }
    }
    if (refreshNow) {
        try {
            co_await refresh();
        } catch (...) {
            // A failed refresh keeps the old cursor, so the next tick tries again.
        }
        if (!self)
            co_return;
    }
    m_syncing = false;
}

QCoro::Task<void> VaultSession::refresh()
{
    const Account account = m_account;
    if (!account)
        throw VaultError::locked();
    const quint64 ticket = ++m_refreshesStarted;
    const QPointer<VaultSession> self(this);
    const std::shared_ptr<SessionServer> server = m_hooks.server;
    // Made first, so it goes last: the answer, its parse and the snapshot replaced were freed by
    // then, mostly on the thread pool's arenas.
    const GiveBackWhenDone giveBack;

    // The account's own vault space must exist before anything is saved into it.
    co_await server->vaultSpace(account);

    // The cursor is taken before the loads start, so a change made while they run is seen by the
    // next sync tick. Without one the refresh goes on and the old cursor stays.
    std::optional<QString> cursor;
    try {
        const Changes answer = co_await server->changes(account, future);
        cursor = answer.now;
    } catch (...) { }

    // All eight at once: the tasks run as soon as they are made.
    auto everythingLoad = server->everything(account);
    auto sharesLoad = server->shares(account);
    auto usageLoad = server->usage(account);
    auto appsLoad = server->connectedApps(account);
    auto requestsLoad = server->requests(account);
    auto linksLoad = server->sentLinks(account);
    auto trustsLoad = server->trusts(account);
    auto travelLoad = server->travelMode(account);

    // Awaited in a fixed order, which decides whose error is thrown when several fail. Every load
    // is awaited even after a failure, so none outlives the refresh. A required load keeps its
    // failure when it is the first; the others (trusts, Travel Mode) leave their field as it was:
    // no trusts, so the last known ones stay, and not travelling.
    Loaded loaded;
    std::exception_ptr failure;
    auto take = []<class T, class Into>(QCoro::Task<T>& load, Into& into, std::exception_ptr* required)
        -> QCoro::Task<void> {
        try {
            into = co_await load;
        } catch (...) {
            if (required && !*required)
                *required = std::current_exception();
        }
    };
    co_await take(everythingLoad, loaded.all, &failure);
    co_await take(sharesLoad, loaded.shares, &failure);
    co_await take(requestsLoad, loaded.requests, &failure);
    co_await take(linksLoad, loaded.links, &failure);
    co_await take(trustsLoad, loaded.trusts, nullptr);
    co_await take(travelLoad, loaded.travelling, nullptr);
    co_await take(usageLoad, loaded.usage, &failure);
    co_await take(appsLoad, loaded.apps, &failure);
    if (failure)
        std::rethrow_exception(failure);

    if (!stillOpen(self, account))
        throw VaultError::locked();
    // A refresh that started later has applied already: its snapshot is at least as new as ours.
    if (ticket < m_refreshApplied)
        co_return;
    m_refreshApplied = ticket;

    QList<VaultEntry> vaultItems = apply(std::move(loaded), cursor);
    loaded = Loaded(); // what apply moved out of still holds the listing's array
    reportToTavio();
    Q_EMIT VaultSessionChanged();

    co_await checkIn(std::move(vaultItems));
}

QList<VaultEntry> VaultSession::apply(Loaded&& loaded, const std::optional<QString>& cursor)
{
    // One uninterrupted stretch on the main thread: readers never see half a snapshot.
    Snapshot& s = m_snapshot;
    QList<VaultEntry> entries;
    QList<VaultEntry> macTrash;
    // Device records are appData items of the vault space; nothing else of that space can be one,
    // so the device list and the check-in get only those and no copy of the whole vault.
    QList<VaultEntry> vaultItems;
    // The listing is shared with the account's cache of what it opened: read, never changed, so
    // it is not copied whole. When every entry stays, the snapshot shares it as it is.
    const QList<VaultEntry>& all = loaded.all;
    const auto staysAsIs = [](const VaultEntry& entry) {
        return entry.space != macTrashSpace && entry.record.kind != VaultRecord::Kind::appData;
    };
    if (std::all_of(all.begin(), all.end(), staysAsIs)) {
        entries = all;
    } else {
        entries.reserve(all.size());
        for (const VaultEntry& entry : all) {
            if (entry.space == vaultSpaceName && entry.record.kind == VaultRecord::Kind::appData)
                vaultItems.append(entry);
            if (entry.space == macTrashSpace) {
                if (!entry.trashed && entry.record.trash)
                    macTrash.append(entry);
            } else if (entry.record.kind != VaultRecord::Kind::appData) {
                entries.append(entry);
            }
        }
    }
    s.entries = std::move(entries);
    s.devices = m_hooks.server->devices(vaultItems);
    if (cursor)
        m_syncedUpTo = cursor;
    s.lastSynced = now();
    s.macTrash = std::move(macTrash);
    s.incoming = std::move(loaded.shares.incoming);
    s.outgoing = std::move(loaded.shares.outgoing);
    s.once = std::move(loaded.shares.once);
    s.asked = std::move(loaded.requests.incoming);
    s.asking = std::move(loaded.requests.outgoing);
    s.links = std::move(loaded.links);
    if (loaded.trusts) {
        s.trustsMine = std::move(loaded.trusts->mine);
        s.trustsTheirs = std::move(loaded.trusts->theirs);
    }
    s.travelling = loaded.travelling;
    rerunHealth();
    s.usage = std::move(loaded.usage);
    QList<ConnectedApp> apps;
    for (ConnectedApp& app : loaded.apps) {
        if (app.app != macTrashSpace)
            apps.append(std::move(app));
    }
    s.apps = std::move(apps);
    return vaultItems;
}

QList<VaultHealth::Finding> VaultSession::healthOver(const QList<VaultEntry>& entries) const
{
    if (!m_hooks.health)
        return {};
    return m_hooks.health(entries, m_snapshot.leaked, now());
}

void VaultSession::setFindings(QList<VaultHealth::Finding> findings)
{
    m_snapshot.findings = std::move(findings);
    m_problemsByItem.clear();
    for (const VaultHealth::Finding& finding : std::as_const(m_snapshot.findings)) {
        for (const VaultEntry& entry : finding.entries)
            m_problemsByItem[entry.id].append(finding.problem);
    }
}

void VaultSession::setLeaked(QSet<QString> leaked)
{
    m_snapshot.leaked = std::move(leaked);
    rerunHealth();
}

void VaultSession::rerunHealth()
{
    if (!m_hooks.healthLater)
        return setFindings(healthOver(m_snapshot.entries));
    QPointer<VaultSession> self(this);
    const Account account = m_account;
    m_hooks.healthLater(
        m_snapshot.entries, m_snapshot.leaked, now(), [self, account](QList<VaultHealth::Finding> found) {
            if (!self || self->m_account != account)
                return;
            self->setFindings(std::move(found));
            Q_EMIT self->VaultSessionChanged();
        });
}

void VaultSession::reportToTavio()
{
    if (m_hooks.report)
        m_hooks.report(TavioStatus::decide(m_snapshot.trustsMine, m_snapshot.asked, m_snapshot.once));
}

QCoro::Task<void> VaultSession::checkIn(QList<VaultEntry> vaultItems)
{
    if (!m_account || AppConfig::isDemo())
        co_return;
    const QPointer<VaultSession> self(this);
    const Account account = m_account;
    const std::shared_ptr<SessionServer> server = m_hooks.server;
    std::optional<VaultSpace> space;
    try {
        space = co_await server->vaultSpace(account);
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    const Device me = thisComputer(now());
    const QString email = account->email();
    std::optional<CheckIn> result;
    try {
        result = co_await server->checkIn(me, vaultItems, *space, now());
    } catch (...) {
        co_return;
    }
    if (!stillOpen(self, account) || *result == CheckIn::fine)
        co_return;

    // Removed on another device. A computer that opens without the password loses its quick
    // unlocks and locks; one just opened with the password records itself afresh.
    bool quick = false;
    if (m_hooks.quickUnlockOn) {
        auto asked = m_hooks.quickUnlockOn(email);
        quick = co_await std::move(asked);
        if (!stillOpen(self, account))
            co_return;
    }
    if (quick) {
        if (m_hooks.quickUnlockOff) {
            try {
                auto off = m_hooks.quickUnlockOff(email);
                co_await std::move(off);
            } catch (...) {
                // A quick unlock that could not be removed still ends with the vault locked.
            }
            if (!self)
                co_return;
        }
        lock();
        if (m_hooks.warn)
            m_hooks.warn(VaultL::t(QString::fromUtf8("This computer was removed from your Rariv on another device. Type "
                                                     "your Rariv password to open it again."),
                QString::fromUtf8("أُزيل هذا الحاسوب من خزنتك على جهاز آخر. اكتب كلمة سر خزنتك لفتحها من جديد.")));
        co_return;
    }
    // Only once the old record is gone is a new one made and the snapshot loaded again: otherwise
    // every later check-in would meet the removed record first and make yet another new one.
    bool forgotten = true;
    try {
        co_await server->forgetRemoved(me.id, vaultItems, *space);
    } catch (...) {
        forgotten = false;
    }
    if (!forgotten || !stillOpen(self, account))
        co_return;
    try {
        co_await server->checkIn(me, QList<VaultEntry>(), *space, now());
    } catch (...) { }
    if (!stillOpen(self, account))
        co_return;
    try {
        co_await refresh();
    } catch (...) { }
}

QCoro::Task<void> VaultSession::removeDevice(VaultEntry entry)
{
    const Account account = m_account;
    if (!account)
        throw VaultError::locked();
    const QPointer<VaultSession> self(this);
    const std::shared_ptr<SessionServer> server = m_hooks.server;
    const VaultSpace space = co_await server->vaultSpace(account);
    if (!self)
        throw VaultError::locked();
    co_await server->removeDevice(entry, space, now());
    if (!self)
        throw VaultError::locked();
    co_await refresh();
}

QCoro::Task<void> VaultSession::checkLeaks()
{
    if (!leakCheckOn())
        co_return;
    const QPointer<VaultSession> self(this);
    const Account account = m_account;
    QSet<QString> passwords;
    for (const VaultEntry& entry : std::as_const(m_snapshot.entries)) {
        if (entry.record.kind != VaultRecord::Kind::login || entry.trashed)
            continue;
        const std::optional<QString> password = entry.record.value(QString::fromLatin1("Password"));
        if (password && !password->isEmpty())
            passwords.insert(*password);
    }
    const std::shared_ptr<SessionServer> server = m_hooks.server;
    QSet<QString> found = co_await server->leaks(passwords);
    if (!account || !stillOpen(self, account))
        co_return;
    setLeaked(std::move(found));
    Q_EMIT VaultSessionChanged();
}

QList<VaultHealth::Problem> VaultSession::problems(const VaultEntry& entry) const
{
    return m_problemsByItem.value(entry.id);
}

QList<VaultPerson> VaultSession::people(const VaultEntry& entry) const
{
    QList<VaultPerson> people;
    for (const Outgoing& share : m_snapshot.outgoing) {
        if (share.item == entry.id && !share.once)
            people.append(share.person);
    }
    return people;
}

RARIV_INSTALLED(VaultSession::shared().hooks())
