/*
 * Runs the Trash backup while the choice is on and the vault is open, and tells the views how it
 * goes. A choice turned on, an opened vault or a manual request leads to connectAndStart(), which
 * fetches the backup space, and on to start(), which builds gate, engine and watcher; runOnce()
 * begins the runs. m_engine is the engine in use, while m_busy is the one whose run has not
 * returned, possibly an older one that locking left behind, and new work waits for it. Phases and
 * progress come back through observers and end in changed().
 */
#include "trash/control/TrashBackupControl.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "core/VaultError.h"
#include "core/account/VaultSpace.h"
#include "design/windows/OffScreen.h"
#include "platform/SeamSlots.h"
#include "platform/SharedSettings.h"
#include "platform/trash/TrashFolder.h"
#include "text/VaultL.h"
#include "trash/control/VaultLockGate.h"
#include "trash/services/FlagStore.h"
#include "trash/services/LiveConditions.h"
#include "trash/services/TrashWatcher.h"
#include "trash/services/VaultTrashCloud.h"
#include "trash/views/FolderAccessSheet.h"
#include "trash/views/TrashAskSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double throttle = 0.5; // seconds between progress notices

} // namespace

TrashBackupControl::Hooks TrashBackupControl::liveHooks()
{
    Hooks hooks;
    hooks.session = &VaultSession::shared();
    hooks.defaults = []() -> SettingsStore& { return AppConfig::defaults(); };
    hooks.choiceFile = [] {
        // Only an ini store has a file to watch; for another kind the empty path makes
        // watchChoice() read the setting on a timer.
        auto* file = dynamic_cast<IniSettingsStore*>(&AppConfig::defaults());
        return file ? file->path() : QString();
    };
    hooks.config = [] { return TrashBackup::Config::live(); };
    hooks.conditions = []() -> std::shared_ptr<TrashConditions> { return LiveConditions::shared(); };
    hooks.cloud = [](const VaultSpace& space) -> std::shared_ptr<TrashCloud> {
        return std::make_shared<VaultTrashCloud>(space);
    };
    hooks.allowed = [] { return !AppConfig::isDemo() && !OffScreen::on(); };
    hooks.mainWindow = []() -> QWidget* {
        AppDelegate* delegate = AppDelegate::shared();
        QWidget* window = delegate ? delegate->mainWindow() : nullptr;
        return window && window->isVisible() ? window : nullptr;
    };
    hooks.ask = [](QWidget* window) { TrashAskSheet::presentOver(window); };
    hooks.explainAccess = [](QWidget* window) { FolderAccessSheet::presentOver(window); };
    return hooks;
}

TrashBackupControl::TrashBackupControl(Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    // A run cut short within the last week shows its progress from the start.
    if (allowed() && m_hooks.config)
        m_progress = TrashProgress::unfinished(m_hooks.config().support, m_hooks.clock.since2001());
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { backUpNow(); });
    connect(&m_choiceWatch, &QTimer::timeout, this, &TrashBackupControl::choiceChanged);
}

TrashBackupControl::~TrashBackupControl()
{
    // A run still going keeps its engine; its gate makes it stop before the next item.
    if (m_gate)
        m_gate->close();
}

TrashBackupControl& TrashBackupControl::shared()
{
    // Allocated and never deleted, so its destructor does not run at exit and late callers still
    // find it.
    static TrashBackupControl* controller = new TrashBackupControl;
    return *controller;
}

bool TrashBackupControl::allowed() const
{
    return m_hooks.allowed ? m_hooks.allowed() : true;
}

QString TrashBackupControl::trashFolder() const
{
    return TrashFolder::files(m_hooks.config ? m_hooks.config().trash : TrashFolder::home());
}

// Three answers: true, false, or empty when nothing usable is stored. To learn whether the backup
// is on, compare with true: testing the optional itself only tells whether there is an answer.
std::optional<bool> TrashBackupControl::isOn() const
{
    if (!m_hooks.defaults)
        return std::nullopt;
    const QVariant stored = m_hooks.defaults().value(settingKey);
    // Settings files give a stored flag back as its text.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

QString TrashBackupControl::offLine()
{
    return VaultL::t(QStringLiteral("Backing up this computer's Trash is off."),
        QStringLiteral("النسخ الاحتياطي لسلة مهملات هذا الحاسوب متوقف."));
}

QString TrashBackupControl::line() const
{
    if (isOn() != true)
        return offLine();
    return TrashBackup::line(m_phase);
}

// --- Starting and stopping ---

void TrashBackupControl::startAtLaunch()
{
    // m_following makes a second call do nothing; the signals below would otherwise be connected
    // twice.
    if (!allowed() || m_following)
        return;
    m_following = true;
    // Taken before watchChoice(), which can end in comparing the setting with it: a choice already
    // stored would otherwise be followed as a new one.
    m_followed = isOn();
    watchChoice();
    if (m_hooks.session)
        connect(m_hooks.session, &VaultSession::VaultSessionChanged, this, &TrashBackupControl::sessionChanged);
    // Access to the Trash may have been given while the person was away from the application.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_phase.kind == TrashBackup::Phase::Kind::needsAccess)
                backUpNow();
        });
}

void TrashBackupControl::watchChoice()
{
    const QString file = m_hooks.choiceFile ? m_hooks.choiceFile() : QString();
    if (file.isEmpty()) {
        // No file to watch, so the setting is read on a timer, at least 10 ms apart. The name is
        // cleared so that a file that turns up later is taken as new.
        delete std::exchange(m_choiceFile, nullptr);
        m_watchedFile.clear();
        if (!m_choiceWatch.isActive())
            m_choiceWatch.start(std::max(10, m_hooks.choiceMs));
        return;
    }
    if (file == m_watchedFile)
        return;
    m_choiceWatch.stop();
    delete std::exchange(m_choiceFile, nullptr);
    m_watchedFile = file;
    // The folder as well as the file: a settings file is written anew and moved into place, and a
    // file not yet written has nothing to watch.
    m_choiceFile = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(file).absolutePath();
    // QFileSystemWatcher accepts only paths that exist.
    QDir().mkpath(folder);
    m_choiceFile->addPath(folder);
    if (QFileInfo::exists(file))
        m_choiceFile->addPath(file);
    const auto changed = [this, file] {
        // A file replaced by a move drops out of the watch, so it is added again once it exists.
        // One write may fire both signals; the second finds the setting equal to m_followed and
        // does nothing.
        if (!m_choiceFile->files().contains(file) && QFileInfo::exists(file))
            m_choiceFile->addPath(file);
        choiceChanged();
    };
    connect(m_choiceFile, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_choiceFile, &QFileSystemWatcher::directoryChanged, this, changed);
    // What the file says now counts as a change of its own when it differs from what was followed.
    choiceChanged();
}

void TrashBackupControl::sessionChanged()
{
    // The settings may have moved to another file since (another account's folder, a test's):
    // the watch follows.
    watchChoice();
    if (!m_hooks.session || m_hooks.session->isUnlocked() || !m_engine)
        return;
    // Locked: the run under way stops before its next item; nothing more starts until the vault
    // opens again.
    m_gate->close();
    if (m_watcher)
        delete m_watcher.data();
    // Only the controller's own hold ends here: a run under way keeps its engine alive and stays
    // in m_busy, which puts off the next start until it returns.
    m_engine.reset();
    m_gate.reset();
    postNow();
}

QCoro::Task<void> TrashBackupControl::vaultOpened(QPointer<QWidget> window)
{
    if (!allowed() || !m_hooks.session)
        co_return;
    const std::optional<VaultUsage>& usage = m_hooks.session->snapshot().usage;
    if (!usage)
        co_return;
    // Tests for a missing answer, not for off: a stored false passes by and the person is not
    // asked again.
    if (!isOn()) {
        if (usage->macTrashUnlimited) {
            m_hooks.defaults().setValue(settingKey, true);
            // Matches what was just stored, so that the settings watch does not take this write
            // for a change made elsewhere.
            m_followed = true;
            postNow();
        } else if (!m_asked) {
            // Asked at most once per process, even when no answer is stored.
            m_asked = true;
            if (m_hooks.ask)
                m_hooks.ask(window.data());
            co_return;
        }
    }
    if (isOn() == true)
        co_await connectAndStart();
}

QCoro::Task<void> TrashBackupControl::connectAndStart()
{
    if (!allowed() || !m_hooks.session || !m_hooks.session->isUnlocked() || m_engine)
        co_return;
    QPointer<TrashBackupControl> self(this);
    VaultSession* session = m_hooks.session;
    std::optional<VaultSpace> opened;
    try {
        opened = co_await session->space(TrashBackupControl::space);
    } catch (const std::exception& error) {
        // Nothing to show it to: the next opening or "Back up now" tries again.
        std::printf("Trash backup: %s\n", error.what());
        std::fflush(stdout);
    }
    // The conditions checked above may have changed during the wait: the controller may be gone,
    // the vault locked or the choice turned off. `self` is tested first, as isOn() needs a living
    // controller.
    if (!self || !opened || !session->isUnlocked() || self->isOn() != true)
        co_return;
    self->start(*opened);
}

void TrashBackupControl::start(const VaultSpace& backups)
{
    // m_engine is tested again because two callers can pass connectAndStart()'s check and wait at
    // the same time; the second to come back finds the engine and leaves.
    if (!allowed() || m_engine)
        return;
    if (m_busy) {
        // An engine left behind by locking still finishes its item: the new one starts after it,
        // so two runs never work on the Trash (or its working folder) at once.
        m_startWhenFree = [this, backups] { start(backups); };
        return;
    }
    const TrashBackup::Config config = m_hooks.config();
    // A new gate for each engine: locking closes the old engine's gate, and the next engine must
    // not inherit it closed.
    m_gate = std::make_shared<VaultLockGate>(m_hooks.conditions ? m_hooks.conditions() : nullptr);
    auto engine = std::make_shared<TrashBackup>(config, m_hooks.cloud(backups), m_gate);
    // A run that is still finishing can keep the engine alive longer than the controller, so the
    // observers hold a guarded pointer.
    QPointer<TrashBackupControl> self(this);
    engine->observe([self](const TrashBackup::Phase& phase) {
        if (self)
            self->phaseChanged(phase);
    });
    engine->observeProgress([self](const TrashProgress& progress) {
        if (self)
            self->progressChanged(progress);
    });
    // Carries over a pause made before this engine existed, ahead of its first run.
    engine->hold(m_held);
    m_engine = engine;
    runOnce(false);
    auto* watcher = new TrashWatcher(
        TrashFolder::files(config.trash), m_hooks.quiet,
        [self] {
            if (self)
                self->runOnce(false);
        },
        this);
    watcher->start();
    m_watcher = watcher;
}

void TrashBackupControl::stop()
{
    if (m_watcher)
        delete m_watcher.data();
    // Also a run that locking left behind: whichever engine works on the Trash stops.
    if (m_engine)
        m_engine->cancel();
    // m_busy is not cleared here: runTask() does that when the run returns, and until then start()
    // puts a new engine off.
    if (m_busy)
        m_busy->cancel();
    m_engine.reset();
    m_gate.reset();
    // Whatever waits to start is dropped too, or a run could begin after the backup was turned
    // off.
    m_startWhenFree = nullptr;
    m_runAfter.reset();
    m_retry.stop();
    m_phase = TrashBackup::Phase::idle();
    postNow();
}

// The choice is stored before it is followed, because connectAndStart() reads it back through
// isOn() and would give up on the old value.
void TrashBackupControl::set(bool on)
{
    m_hooks.defaults().setValue(settingKey, on);
    follow(on);
}

void TrashBackupControl::choiceChanged()
{
    const std::optional<bool> on = isOn();
    if (on != m_followed)
        follow(on);
}

// The value is recorded first, so the settings watch does not follow the same choice a second
// time. An empty value stops the backup just as false does.
void TrashBackupControl::follow(std::optional<bool> on)
{
    m_followed = on;
    if (on == true)
        connectAndStart();
    else
        stop();
    postNow();
}

// --- Runs ---

void TrashBackupControl::runOnce(bool manual)
{
    if (!m_engine)
        return;
    if (m_busy && m_busy != m_engine) {
        // Requests made while an older engine finishes merge into one, and manual wins: a manual
        // request followed by an automatic one still runs as manual.
        m_runAfter = manual || m_runAfter.value_or(false);
        return;
    }
    runTask(this, m_engine, manual);
}

// Runs the engine once, then lets go on what waited for it. The engine is taken by value, so it
// lives until its run returns even when m_engine has been dropped.
QCoro::Task<void> TrashBackupControl::runTask(QPointer<TrashBackupControl> self, std::shared_ptr<TrashBackup> engine, bool manual)
{
    // A call that finds a run going still passes its request to the engine, but leaves m_busy to
    // the call that set it.
    const bool mine = !self->m_busy;
    if (mine)
        self->m_busy = engine;
    co_await engine->run(manual);
    if (!self || !mine || self->m_busy != engine)
        co_return;
    // Cleared before the waiting start is called, as start() would otherwise see a busy engine and
    // put itself off again.
    self->m_busy.reset();
    if (auto startNow = std::exchange(self->m_startWhenFree, nullptr))
        startNow();
    if (const auto again = std::exchange(self->m_runAfter, std::nullopt); again && self->m_engine)
        self->runOnce(*again);
}

void TrashBackupControl::backUpNow()
{
    if (!allowed() || isOn() != true)
        return;
    if (m_engine) {
        runOnce(true);
        return;
    }
    QPointer<TrashBackupControl> self(this);
    // The guard is a parameter, not a capture: a coroutine copies its parameters into its frame,
    // while captures die with the lambda at the end of this statement.
    [](QPointer<TrashBackupControl> self) -> QCoro::Task<void> {
        co_await self->connectAndStart();
        if (self && self->m_engine)
            self->runOnce(true);
    }(self);
}

// Both engines are held, since the one still working may be left over from before a lock. m_held
// carries the pause to engines made later.
void TrashBackupControl::pause()
{
    m_held = true;
    if (m_engine)
        m_engine->hold(true);
    if (m_busy)
        m_busy->hold(true);
    // A working engine says so itself when it stops.
    if (!isWorking())
        m_phase = TrashBackup::Phase::paused(TrashBackup::heldReason());
    postNow();
}

void TrashBackupControl::resume()
{
    m_held = false;
    // Samples from before the pause would count the idle time into the rate.
    m_rate.reset();
    if (m_busy)
        m_busy->hold(false);
    if (m_engine) {
        m_engine->hold(false);
        runOnce(false);
    } else if (m_phase == TrashBackup::Phase::paused(TrashBackup::heldReason())) {
        // Only the phase that pause() sets is cleared; another one, such as missing access, stays.
        m_phase = TrashBackup::Phase::idle();
    }
    postNow();
}

// --- What the engine reports ---

void TrashBackupControl::phaseChanged(const TrashBackup::Phase& phase)
{
    using Kind = TrashBackup::Phase::Kind;
    m_phase = phase;
    // Every new phase ends a waiting retry; only the unreachable one sets it again.
    m_retry.stop();
    if (phase == TrashBackup::Phase::paused(TrashBackup::unreachableReason()))
        m_retry.start(m_hooks.retryMs);
    if (phase.kind == Kind::needsAccess && m_hooks.mainWindow && m_hooks.defaults) {
        // The window is looked up before the flag, so without a visible window the flag is not
        // asked and the explanation is left for a later time.
        if (QWidget* window = m_hooks.mainWindow()) {
            DefaultsFlags flags(m_hooks.defaults());
            if (ExplainOnce {flags}.shouldShow() && m_hooks.explainAccess)
                m_hooks.explainAccess(window);
        }
    }
    if (phase.kind == Kind::finished) {
        // The server no longer takes the account's token: the backup waits for the next sign-in.
        const auto& failed = phase.report.failed;
        // Recognised by the wording of the reason, so this text and the message it looks for have
        // to change together. stop() leaves the setting on, so the next opened vault can start the
        // backup again.
        if (std::any_of(failed.begin(), failed.end(),
                [](const QString& reason) { return reason.contains(QLatin1String("sign in to your Rariv again")); }))
            stop();
        refreshQuietly();
    }
    postNow();
}

void TrashBackupControl::progressChanged(const TrashProgress& progress)
{
    // Another run, or a byte count that fell back, starts the rate afresh: 900 followed by 100
    // would otherwise count as -800 bytes.
    if (!m_progress || progress.doneBytes < m_progress->doneBytes || progress.started != m_progress->started)
        m_rate.reset();
    m_progress = progress;
    m_rate.add(progress.doneBytes, m_hooks.clock.since2001());
    postSoon();
}

// Nothing after the wait touches the controller, so it may be destroyed meanwhile.
QCoro::Task<void> TrashBackupControl::refreshQuietly()
{
    if (!m_hooks.session || !m_hooks.session->isUnlocked())
        co_return;
    try {
        co_await m_hooks.session->refresh();
    } catch (const std::exception&) {
        // The list shows the last snapshot; the next sync brings the rest.
    }
}

void TrashBackupControl::postNow()
{
    m_lastPost = m_hooks.clock.steadySeconds();
    Q_EMIT changed();
}

// Holds progress notices to the throttle: the first one that comes too early sets a timer, and
// those after it are covered by that timer. changed() carries no data, so one notice stands for
// all the progress up to it.
void TrashBackupControl::postSoon()
{
    const double elapsed = m_hooks.clock.steadySeconds() - m_lastPost;
    if (elapsed >= throttle) {
        postNow();
        return;
    }
    if (m_postWaiting)
        return;
    m_postWaiting = true;
    // The rest of the span, rounded up to whole milliseconds: 0.2 s after the last notice this
    // waits about 300 ms.
    QTimer::singleShot(int(std::ceil((throttle - elapsed) * 1000)), this, [this] {
        m_postWaiting = false;
        postNow();
    });
}

void TrashBackupControl::showState(TrashBackup::Phase phase, std::optional<TrashProgress> progress, TrashRate rate)
{
    m_phase = std::move(phase);
    m_progress = std::move(progress);
    m_rate = std::move(rate);
    postNow();
}

// --- Single backups ---

QCoro::Task<QString> TrashBackupControl::giveBack(VaultEntry entry, bool toOriginal)
{
    // In a coroutine the error reaches the caller where it awaits the task, not at the call.
    if (!m_hooks.session)
        throw VaultError::locked();
    const VaultSpace backups = co_await m_hooks.session->space(TrashBackupControl::space);
    const std::shared_ptr<TrashCloud> cloud = m_hooks.cloud(backups);
    co_return co_await TrashBackup::putBack(std::move(entry), cloud, m_hooks.downloads, toOriginal);
}

// The item is placed before its backup is deleted, so a failure to place it leaves the backup
// untouched. `entry` is copied into giveBack(), as the deletion needs it again.
QCoro::Task<QString> TrashBackupControl::putBack(VaultEntry entry)
{
    QPointer<TrashBackupControl> self(this);
    const QString placed = co_await giveBack(entry, true);
    if (!self)
        co_return placed;
    // Back on this computer: the backup is no longer kept. Should that fail, the item is back and
    // its backup stays, which the caller hears.
    const VaultSpace backups = co_await m_hooks.session->space(TrashBackupControl::space);
    co_await m_hooks.cloud(backups)->deleteEntry(entry);
    if (self)
        co_await self->refreshQuietly();
    co_return placed;
}

// Unlike putBack(), deletes no backup afterwards, so the same entry can be downloaded again.
QCoro::Task<QString> TrashBackupControl::download(VaultEntry entry)
{
    co_return co_await giveBack(std::move(entry), false);
}

QCoro::Task<void> TrashBackupControl::deleteNow(VaultEntry entry)
{
    if (!m_hooks.session)
        throw VaultError::locked();
    QPointer<TrashBackupControl> self(this);
    const VaultSpace backups = co_await m_hooks.session->space(TrashBackupControl::space);
    co_await m_hooks.cloud(backups)->deleteEntry(entry);
    if (self)
        co_await self->refreshQuietly();
}

// Null while no engine follows the Trash: locking and stop() delete the watcher, and the guarded
// pointer then clears itself.
TrashWatcher* TrashBackupControl::watcher() const
{
    return m_watcher.data();
}

RARIV_INSTALLED(TrashBackupControl::shared().hooks())
