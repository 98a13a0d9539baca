#include "fill/engine/FillHelper.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/PasswordMaker.h"
#include "app/session/SafeClipboard.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/ServerAPI.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/crypto/SecretKey.h"
#include "core/records/VaultText.h"
#include "core/sites/VaultSites.h"
#include "design/messages/QNToast.h"
#include "fill/RecentUse.h"
#include "fill/card/FillPill.h"
#include "fill/desktop/FillBrowsers.h"
#include "fill/reach/QuickFindRules.h"
#include "platform/SeamSlots.h"
#include "platform/SharedSettings.h"
#include "platform_gui/locking/X11IdleClock.h"
#include "text/VaultL.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>

FillHelper::FillHelper(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_keys(
          m_services.fields->services().input, [this](int ms) { return pause(ms); }, m_services.clock)
{
    m_timer.setInterval(tickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FillHelper::timerFired);
    m_pill = std::make_unique<FillPill>(*this);
    m_seams.unlockAndFill = [this](const QUrl& page, std::optional<AxElement> field) { unlockAndFill(page, field); };
    m_seams.showSave = [this](const QUrl& page, std::optional<RunningApp> app, std::optional<AxElement> field,
                           std::optional<QString> window) { m_pill->showSave(page, app, field, window); };
    m_seams.showSaveApp = [this](const RunningApp& app, std::optional<AxElement> field, std::optional<QString> window) {
        m_pill->showSaveApp(app, field, window);
    };
    m_seams.openSaveForm = [this] { m_pill->savePressed(); };
}

FillHelper::~FillHelper()
{
    if (m_watching.value_or(false)) {
        const PageFields::Services& desktop = m_services.fields->services();
        desktop.windows->watchChanges({});
        desktop.access->watchFocus({});
    }
}

std::function<PageFields::Services()>& FillHelper::liveDesktop()
{
    static std::function<PageFields::Services()> desktop;
    return desktop;
}

FillHelper& FillHelper::shared()
{
    static auto* engine = [] {
        auto* made = new FillHelper(liveServices(), QCoreApplication::instance());
        QObject::connect(&VaultSession::shared(), &VaultSession::VaultSessionChanged, made, &FillHelper::vaultChanged);
        return made;
    }();
    return *engine;
}

FillHelper::Services FillHelper::liveServices()
{
    Services services;
    // Off X11 there is no desktop to read; the engine is made (for unlocking in place) but never started.
    PageFields::Services desktop = liveDesktop() ? liveDesktop()() : PageFields::Services {};
    desktop.askForTrust = [](const QString& text) { Toast::show(text, QStringLiteral("hand.raised")); };
    services.fields = std::make_shared<PageFields>(std::move(desktop));
    services.sleep = [](int ms) -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(ms);
        co_await timer;
    };
    services.currentPage = [fields = services.fields] { return FillBrowsers::currentPage(*fields); };
    services.settings = &AppConfig::defaults();
    services.idle = std::make_shared<X11IdleClock>();
    services.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    services.entries = [] { return VaultSession::shared().snapshot().entries; };
    services.incoming = [] { return VaultSession::shared().snapshot().incoming; };
    services.touched = [] { VaultSession::shared().touched(); };
    services.used = [](const QUuid& id) { RecentUse::note(id); };
    services.notice = [](const QString& text, const QString& symbol) { Toast::show(text, symbol); };
    services.warn = [](const QString& text) { Toast::warn(text); };
    services.showMain = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->showMain();
    };
    services.ownProgram = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    services.unlock = liveUnlock();
    services.save = saveInto(&VaultSession::shared());
    services.open = liveOpen();
    return services;
}

FillHelper::Services::Unlock FillHelper::liveUnlock()
{
    return unlockWith(&FingerprintUnlock::shared(), &SecretKeyStore::shared(), &VaultSession::shared(), ServerAPI::make);
}

FillHelper::Services::Unlock FillHelper::unlockWith(FingerprintUnlock* touch, SecretKeyStore* keys, VaultSession* session,
    std::function<std::shared_ptr<VaultAPI>()> api)
{
    Services::Unlock unlock;
    unlock.email = [] { return VaultSession::email(); };
    unlock.ready = [touch, keys](QString email) -> QCoro::Task<bool> {
        if (!touch->isAvailable())
            co_return false;
        const bool on = co_await touch->isOn(email);
        if (!on)
            co_return false;
        const bool again = co_await touch->needsPassword(email);
        if (again)
            co_return false;
        const std::optional<QByteArray> key = co_await keys->load(email);
        co_return key && SecretKey::fromBytes(*key);
    };
    // While the desktop's check asks the person the toast says so; a check that did not pass is
    // said in words (refused, cancelled, not set up), as a vault error the engine shows.
    unlock.password = [touch](QString email) -> QCoro::Task<QString> {
        Toast::show(FingerprintUnlock::waitingText(), QStringLiteral("touchid"));
        try {
            QString password = co_await touch->password(std::move(email));
            co_return password;
        } catch (const BiometricError& error) {
            throw VaultError::server(0, FingerprintUnlock::failureText(error));
        }
    };
    unlock.open = [keys, session, api](QString email, QString password) -> QCoro::Task<void> {
        const std::optional<QByteArray> stored = co_await keys->load(email);
        const std::optional<SecretKey> key = stored ? SecretKey::fromBytes(*stored) : std::nullopt;
        if (!key)
            throw VaultError::locked();
        auto signingIn = VaultAccount::signIn(email, password, *key, api());
        std::shared_ptr<VaultAccount> account = co_await std::move(signingIn);
        session->open(std::move(account));
    };
    unlock.refresh = [session] { return session->refresh(); };
    unlock.adopt = [](bool loaded) {
        if (adoptUnlocked())
            adoptUnlocked()(loaded);
    };
    return unlock;
}

FillHelper::Services::Save FillHelper::saveInto(VaultSession* session)
{
    Services::Save save;
    save.store = [session](VaultRecord record) -> QCoro::Task<void> {
        auto opening = session->space(QStringLiteral("vault"));
        const VaultSpace space = co_await std::move(opening);
        auto saving = space.save(record);
        co_await std::move(saving);
        auto loading = session->refresh();
        co_await std::move(loading);
    };
    save.makePassword = [] { return PasswordMaker::make(); };
    save.copy = [](QString value, QString what) { SafeClipboard::shared().copy(value, what, nullptr); };
    return save;
}

std::function<void(bool loaded)>& FillHelper::adoptUnlocked()
{
    static std::function<void(bool)> adopt;
    return adopt;
}

double FillHelper::now() const
{
    return m_services.clock.steadySeconds();
}

QCoro::Task<void> FillHelper::pause(int ms)
{
    if (m_services.sleep) {
        co_await m_services.sleep(ms);
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    // Typing paces its characters by these pauses: a coarse timer may fire a few ms late.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    co_await timer;
}

SettingsStore& FillHelper::settings() const
{
    return m_services.settings ? *m_services.settings : AppConfig::defaults();
}

QList<VaultEntry> FillHelper::loginsNaming(const QList<VaultEntry>& own, const QString& programName)
{
    const QString needle = VaultText::searchable(programName.toLower());
    QList<VaultEntry> found;
    for (const VaultEntry& entry : own) {
        if (entry.trashed || entry.record.kind != VaultRecord::Kind::login)
            continue;
        const QString hay = VaultText::searchable(
            entry.record.title + u' ' + entry.record.value(QStringLiteral("Website")).value_or(QString()));
        if (hay.contains(needle))
            found.append(entry);
    }
    return found;
}

bool FillHelper::flag(const QVariant& stored)
{
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

bool FillHelper::isOn() const
{
    return flag(settings().value(onKey));
}

void FillHelper::setOn(bool on)
{
    settings().setValue(onKey, on);
    if (on)
        start();
    else
        stop();
}

bool FillHelper::signsIn() const
{
    return flag(settings().value(signsInKey));
}

void FillHelper::setSignsIn(bool on)
{
    settings().setValue(signsInKey, on);
}

bool FillHelper::showsFloater() const
{
    return flag(settings().value(floaterKey));
}

void FillHelper::setShowsFloater(bool on)
{
    settings().setValue(floaterKey, on);
    if (m_seams.placeFloater)
        m_seams.placeFloater(std::nullopt);
}

bool FillHelper::unlocked() const
{
    return m_services.unlocked && m_services.unlocked();
}

QList<VaultEntry> FillHelper::allLogins() const
{
    QList<VaultEntry> all = m_services.entries ? m_services.entries() : QList<VaultEntry> {};
    if (m_services.incoming)
        all += m_services.incoming();
    return all;
}

void FillHelper::notice(const QString& text, const QString& symbol) const
{
    if (m_services.notice)
        m_services.notice(text, symbol);
}

void FillHelper::warn(const QString& text) const
{
    if (m_services.warn)
        m_services.warn(text);
}

void FillHelper::start()
{
    if (!isOn() || isRunning())
        return;
    watchDesktop();
    m_timer.start();
    if (m_seams.started)
        m_seams.started();
    if (m_seams.placeFloater)
        m_seams.placeFloater(std::nullopt);
}

void FillHelper::stop()
{
    m_timer.stop();
    m_resting = false;
    hideCard();
    if (m_seams.stopped)
        m_seams.stopped();
}

void FillHelper::vaultChanged()
{
    if (unlocked())
        return;
    m_pending.reset();
    m_offeredFor.reset();
    m_pill->forget();
}

void FillHelper::timerFired()
{
    ++m_ticks;
    const auto idle = m_services.idle ? m_services.idle->secondsSinceLastInput() : std::nullopt;
    const bool away = idle && *idle > idleAfter;
    if (away && m_ticks % 5 != 0)
        return;
    if (m_ticking)
        return;
    // Away, with the desktop unchanged since a tick that found everything settled: this tick
    // would see what the last one saw, so the watch rests until the desktop tells of a change.
    if (away && m_watching.value_or(false) && m_changesLooked == m_changes && settled()) {
        m_timer.stop();
        m_resting = true;
        return;
    }
    // The task runs on by itself; the flag keeps the next firings out until it ends.
    auto running = look();
}

bool FillHelper::settled() const
{
    if (m_signingIn || m_unlocking || m_pending || m_pill->isPresented() || m_pill->isEditing())
        return false;
    // A field whose focus is still settling is decided by a later tick.
    return m_focusClock.key == m_offeredFor;
}

bool FillHelper::watchDesktop()
{
    if (m_watching)
        return *m_watching;
    const PageFields::Services& desktop = m_services.fields->services();
    if (!desktop.windows || !desktop.access) {
        m_watching = false;
        return false;
    }
    // Focus moves are told on the accessibility side's own thread: the engine hears of them here.
    const bool windows = desktop.windows->watchChanges([this] { wake(); });
    const bool focus = desktop.access->watchFocus(
        [this] { QMetaObject::invokeMethod(this, [this] { wake(); }, Qt::QueuedConnection); });
    m_watching = windows && focus;
    if (!*m_watching) {
        desktop.windows->watchChanges({});
        desktop.access->watchFocus({});
    }
    return *m_watching;
}

void FillHelper::wake()
{
    ++m_changes;
    if (!m_resting)
        return;
    m_resting = false;
    m_timer.start();
}

QCoro::Task<void> FillHelper::look()
{
    if (m_ticking)
        co_return;
    m_ticking = true;
    m_changesLooked = m_changes;
    co_await tick();
    m_ticking = false;
}

QString FillHelper::focusKey(qint64 pid, const QRectF& frame)
{
    const auto whole = [](double v) { return QString::number(qint64(std::trunc(v))); };
    return QString::number(pid) + u':' + whole(frame.x()) + u',' + whole(frame.y()) + u',' + whole(frame.width());
}

std::optional<QString> FillHelper::siteOf(const std::optional<QUrl>& page)
{
    if (!page || page->host().isEmpty())
        return std::nullopt;
    return FillGuard::site(page->host().toLower());
}

namespace {

// A host that names one machine rather than a site: an address (v4 or v6) or a name of one label
// ("localhost", "router"). No site takes in another host of it.
bool namesOneMachine(const QString& host)
{
    if (host.isEmpty())
        return false;
    if (host.contains(u':') || !host.contains(u'.'))
        return true;
    // No top-level name is all digits: a last label of digits ends an address of four numbers.
    const QStringView last = QStringView(host).sliced(host.lastIndexOf(u'.') + 1);
    return !last.isEmpty() && std::all_of(last.begin(), last.end(), [](QChar c) { return c.isDigit(); });
}

// An address's port, its scheme's own when it names none: a login saved for http on the default
// port is not the one of the https page of that machine.
int portOf(const QUrl& address)
{
    return address.port(address.scheme() == u"http" ? 80 : 443);
}

// The host of a page (or login) that names one machine, lower case; none for a site's host.
std::optional<QString> machineOf(const QUrl& address)
{
    const QString host = address.host().toLower();
    return namesOneMachine(host) ? std::optional<QString>(host) : std::nullopt;
}

} // namespace

bool FillHelper::isSecure(const QUrl& page)
{
    // This machine itself (names under "localhost", the loopback addresses), as browsers treat it:
    // nothing on the way can read what is sent.
    const QString scheme = page.scheme();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = page.host().toLower();
    return host == u"localhost" || host.endsWith(u".localhost") || host == u"::1"
        || (host.startsWith(QLatin1String("127.")) && namesOneMachine(host) && !host.contains(u':'));
}

std::optional<QString> FillHelper::hostOf(const std::optional<QUrl>& page)
{
    if (!page || page->host().isEmpty())
        return std::nullopt;
    return VaultSites::host(page->toString()).value_or(page->host().toLower());
}

QList<VaultEntry> FillHelper::loginsFor(const QList<VaultEntry>& entries, const QUrl& page)
{
    const std::optional<QString> machine = machineOf(page);
    if (!machine)
        return VaultSites::matches(entries, page);
    // A machine's pages match only the logins of that very host and port: each port may be another
    // program, and no other host shares in it.
    const int port = portOf(page);
    QList<VaultEntry> out;
    for (const VaultEntry& entry : entries) {
        if (entry.trashed || entry.record.kind != VaultRecord::Kind::login)
            continue;
        // Read as a website is read: without a scheme it is taken for https.
        QString website = entry.record.value(QStringLiteral("Website")).value_or(QString()).trimmed();
        if (website.isEmpty() || website.contains(u' '))
            continue;
        if (!website.contains(QLatin1String("://")))
            website.prepend(QStringLiteral("https://"));
        const QUrl saved(website, QUrl::StrictMode);
        if (saved.isValid() && machineOf(saved) == machine && portOf(saved) == port)
            out.append(entry);
    }
    // Favourites first, then the newest; equal ones keep the vault's order.
    std::stable_sort(out.begin(), out.end(), [](const VaultEntry& a, const VaultEntry& b) {
        const bool aFavourite = a.record.favourite.value_or(false);
        if (aFavourite != b.record.favourite.value_or(false))
            return aFavourite;
        return a.updated > b.updated;
    });
    return out;
}

QCoro::Task<std::optional<QUrl>> FillHelper::currentPage()
{
    if (m_services.currentPage) {
        const auto page = co_await m_services.currentPage();
        co_return page;
    }
    const auto page = co_await FillBrowsers::currentPage(fields());
    co_return page;
}

QCoro::Task<std::optional<RunningApp>> FillHelper::frontmost()
{
    const auto front = co_await fields().services().windows->front();
    if (!front || front->pid <= 0)
        co_return std::nullopt;
    const FillGuard::App facts = co_await fields().owner(front->pid, front->windowClass);
    co_return RunningApp {front->pid, facts};
}

void FillHelper::hideCard()
{
    m_pill->orderOut();
}

void FillHelper::forget(bool keepClock)
{
    if (!keepClock)
        m_focusClock.steady(std::nullopt, now());
    m_offeredFor.reset();
    if (m_pill->holding())
        return;
    // The card keeps itself while the person works in it (its save form, a menu of it). Any other
    // window of ours in front, the main window above all, does not: the page the card was for is
    // left behind, so the card would stand over Rariv for nothing.
    if (m_frontProgram == m_services.ownProgram && m_pill->isActive())
        return;
    hideCard();
}

QCoro::Task<void> FillHelper::tick()
{
    // 1–3: a system prompt on screen hides everything.
    const QList<FillGuard::Window> windows = co_await fields().windowsOnScreen();
    const bool prompt = FillGuard::systemPromptShowing(windows);
    if (prompt != m_hiddenForPrompt) {
        m_hiddenForPrompt = prompt;
        if (m_seams.promptShowing)
            m_seams.promptShowing(prompt);
    }
    if (prompt) {
        m_pill->forget();
        forget(false);
        co_return;
    }
    // 4–5: the save form is open, or something types.
    if (m_pill->isEditing() || m_signingIn)
        co_return;

    // 6: the program in front, for the card over our own windows. (On the bus a browser's tree
    // needs no switch to be read, so nothing is prepared.)
    const auto front = co_await frontmost();
    m_frontProgram = front ? front->facts.appID : std::nullopt;
    // 7
    const bool trusted = co_await fields().trusted();
    if (!trusted) {
        forget(false);
        co_return;
    }
    // 8
    const auto focused = co_await fields().focused();
    std::optional<QRectF> frame;
    if (focused && focused->field)
        frame = co_await fields().frame(*focused->field);
    if (!focused || !focused->field || !frame) {
        forget(false);
        co_return;
    }
    // 9
    const std::optional<int> layer = co_await fields().layer(*frame, focused->pid);
    if (FillGuard::isSystemPrompt(focused->app, layer)) {
        forget(false);
        co_return;
    }
    // 10–12
    const QString key = focusKey(focused->pid, *frame);
    if (!m_focusClock.steady(key, now())) {
        if (m_offeredFor && *m_offeredFor != key)
            forget(true);
        co_return;
    }
    if (m_offeredFor == key)
        co_return;
    // 13
    m_offeredFor = key;
    const std::optional<QString> window = co_await fields().windowKey(*focused->field, focused->pid);
    if (m_dismissals.isDismissed(window))
        co_return;
    // 14–16
    const RunningApp app {focused->pid, focused->app};
    const std::optional<QUrl> page = co_await currentPage();
    if (!page && !FillBrowsers::isProgramField(*focused)) {
        // A web page whose address could not be read (yet): nothing is offered, and the field is
        // looked at again once its focus holds once more.
        forget(false);
        co_return;
    }
    if (!page) {
        co_await native(*focused, app, window);
        co_return;
    }
    co_await onPage(*focused, app, *page, window);
}

QCoro::Task<void> FillHelper::native(PageFields::Focused focused, RunningApp app, std::optional<QString> window)
{
    if (!unlocked() || !focused.isPassword || focused.page) {
        hideCard();
        co_return;
    }
    if (app.facts.appID == m_dismissedHost) {
        hideCard();
        co_return;
    }
    const QString name = app.name().toLower();
    if (name.isEmpty())
        co_return;
    QList<VaultEntry> found = loginsNaming(m_services.entries ? m_services.entries() : QList<VaultEntry> {}, name);
    QuickFindRules::rank(found);
    if (found.size() > mostAppLogins)
        found = found.mid(0, mostAppLogins);
    if (!found.isEmpty())
        m_pill->showApp(found, app, focused.field, window);
    else if (m_seams.showSaveApp)
        m_seams.showSaveApp(app, focused.field, window);
    else
        hideCard();
}

std::optional<QUrl> FillHelper::framedBy(const std::optional<QUrl>& page, const std::optional<QUrl>& top)
{
    if (!page || !top)
        return std::nullopt;
    // A page of another scheme or port is another program's as much as one of another site.
    const auto mark = [](const std::optional<QUrl>& url) {
        const std::optional<QString> site = siteOf(url) ? siteOf(url) : hostOf(url);
        return std::make_tuple(site, url->scheme(), portOf(*url));
    };
    if (mark(page) == mark(top))
        return std::nullopt;
    return top;
}

QCoro::Task<bool> FillHelper::finishPending(
    PageFields::Focused focused, RunningApp app, QUrl page, std::optional<QString> window)
{
    // The remembered step goes on only on a known, equal site: a page whose site cannot be read
    // is never taken for the one the user name went to.
    const auto site = siteOf(page);
    // A login inside a frame of another site is filled only on the person's press.
    if (framedBy(page, focused.topPage))
        co_return false;
    if (!site || !m_pending->continues(site, window, now()) || page.scheme() != u"https" || !unlocked())
        co_return false;
    const bool looksNew = co_await fields().looksLikeNewPassword(*focused.field);
    if (looksNew)
        co_return false;
    const QStringList texts = co_await fields().pageTexts(app.pid);
    if (!FillGuard::shows(m_pending->user, texts))
        co_return false;
    const QList<VaultEntry> all = allLogins();
    const QString id = m_pending->entry;
    const auto it = std::find_if(all.begin(), all.end(),
        [&](const VaultEntry& e) { return e.id.toString(QUuid::WithoutBraces).toUpper() == id; });
    if (it == all.end() || loginsFor({*it}, page).size() != 1)
        co_return false;
    m_pending.reset();
    const VaultEntry entry = *it;
    co_await finishStep(entry, *focused.field, app, *site);
    co_return true;
}

QCoro::Task<void> FillHelper::onPage(PageFields::Focused focused, RunningApp app, QUrl page, std::optional<QString> window)
{
    const AxElement field = *focused.field;
    // 1
    bool pageHasPassword = false;
    if (focused.webArea)
        pageHasPassword = co_await fields().hasPasswordBox(*focused.webArea);
    if (!FillBrowsers::isBrowser(app.facts.appID) && !focused.isPassword && !pageHasPassword)
        co_return;
    // 2
    if (focused.isPassword && m_pending) {
        const bool finished = co_await finishPending(focused, app, page, window);
        if (finished)
            co_return;
    }
    // 3–4
    const QString words = co_await fields().words(field);
    bool isNew = false;
    if (focused.isPassword)
        isNew = co_await fields().looksLikeNewPassword(field);
    if (!FillGuard::offersLogin(words, focused.isPassword, isNew, pageHasPassword)) {
        forget(false);
        co_return;
    }
    // 5
    if (unlocked()) {
        co_await offer(page, false, field, window, focused.isPassword, app);
        co_return;
    }
    // 6
    const bool signIn = co_await fields().looksLikeSignIn(field, focused.isPassword);
    if (!signIn || hostOf(page) == m_dismissedHost)
        co_return;
    const bool touch = co_await unlocksWithFingerprint();
    if (!unlocked() && m_pill)
        m_pill->showLocked(page, field, window, touch);
}

QCoro::Task<void> FillHelper::offer(QUrl page, bool force, std::optional<AxElement> field,
    std::optional<QString> window, bool isPassword, std::optional<RunningApp> app)
{
    if (!force && hostOf(page) == m_dismissedHost)
        co_return;
    const QList<FillGuard::Window> windows = co_await fields().windowsOnScreen();
    if (FillGuard::systemPromptShowing(windows)) {
        hideCard();
        co_return;
    }
    if (!unlocked()) {
        if (force) {
            const bool touch = co_await unlocksWithFingerprint();
            if (!unlocked() && m_pill)
                m_pill->showLocked(page, field, window, touch);
        }
        co_return;
    }
    if (!isSecure(page)) {
        hideCard();
        co_return;
    }
    QList<VaultEntry> logins = FillPill::oneEach(loginsFor(allLogins(), page));
    if (logins.size() > 1) {
        std::optional<RunningApp> over = app;
        if (!over)
            over = co_await frontmost();
        if (over) {
            const QStringList texts = co_await fields().pageTexts(over->pid);
            QStringList users;
            for (const VaultEntry& e : logins)
                users.append(e.record.value(QStringLiteral("Username")).value_or(QString()));
            const QList<int> order = FillGuard::order(users, texts);
            QList<VaultEntry> ordered;
            for (const int i : order)
                ordered.append(logins.at(i));
            logins = ordered;
        }
    }
    if (m_seams.floaterReady)
        m_seams.floaterReady(!logins.isEmpty());
    if (!logins.isEmpty()) {
        // The page in front may only frame the login's page: the card names both.
        std::optional<QUrl> framing;
        const std::optional<PageFields::Focused> focused = co_await fields().focused();
        if (focused && focused->page && siteOf(focused->page) == siteOf(page) && hostOf(focused->page) == hostOf(page))
            framing = framedBy(focused->page, focused->topPage);
        m_pill->show(logins, page, field, window, app, framing);
        co_return;
    }
    if (isPassword && page.scheme() == u"https" && !(app && FillBrowsers::isExtensionBrowser(app->facts.appID))
        && m_seams.showSave) {
        m_seams.showSave(page, app, field, window);
        co_return;
    }
    hideCard();
}

QCoro::Task<void> FillHelper::finishStep(VaultEntry entry, AxElement field, RunningApp app, QString site)
{
    if (m_signingIn)
        co_return;
    hideCard();
    m_signingIn = true;
    // What the person pressed to come here (a Tab into the box) is not an interruption.
    fields().services().input->watchFromNow();
    if (m_services.touched)
        m_services.touched();
    const bool focused = co_await fields().focusReliably(field, app.pid, false);
    const QString password = entry.record.value(QStringLiteral("Password")).value_or(QString());
    if (focused && password.isEmpty()) {
        warn(noPasswordText());
    } else if (focused) {
        // The password goes only to the page of the remembered site: the page is read again now,
        // after the focus moved.
        const std::optional<QUrl> page = co_await currentPage();
        const bool samePage = page && siteOf(page) == site && isSecure(*page);
        bool typed = false;
        if (samePage)
            typed = co_await typeSafely(password, field, app);
        else
            warn(pageChangedText());
        if (typed) {
            const QString user = entry.record.value(QStringLiteral("Username")).value_or(QString());
            const QString shown = user.isEmpty() ? entry.record.title : user;
            const QString site = siteOf(page).value_or(QString());
            const bool sent = co_await sendSignIn(field, app);
            m_pill->showDone(shown, site, sent, 2, field);
        }
    }
    m_signingIn = false;
}

QCoro::Task<bool> FillHelper::sendSignIn(AxElement box, RunningApp app)
{
    if (!signsIn())
        co_return false;
    const FillGuard::Typing may = co_await typing(box, app);
    if (may != FillGuard::Typing::ok())
        co_return false;
    co_await m_keys.press(QStringLiteral("Return"));
    co_return true;
}

void FillHelper::cancelSignIn()
{
    if (!m_signingIn)
        return;
    m_cancelled = true;
    m_pending.reset();
    notice(VaultL::t(QStringLiteral("Stopped. Nothing more was typed."), QStringLiteral("توقّف. لم يُكتب شيء آخر.")),
        QStringLiteral("xmark.circle"));
}

void FillHelper::dismiss(const QUrl& page, const std::optional<QString>& window)
{
    m_dismissedHost = hostOf(page);
    if (window)
        m_dismissals.dismiss(*window);
    hideCard();
}

void FillHelper::dismissApp(const RunningApp& app, const std::optional<QString>& window)
{
    if (window)
        m_dismissals.dismiss(*window);
    else
        m_dismissedHost = app.facts.appID;
    hideCard();
}

RARIV_INSTALLED(FillHelper::shared().services())
RARIV_INSTALLED(FillHelper::shared().fields().services())
RARIV_LONE_SLOT(FillHelper::liveDesktop)
RARIV_LONE_SLOT(FillHelper::adoptUnlocked)
