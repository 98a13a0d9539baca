#pragma once
// The fill engine: one process-wide object that watches the focused text field of whatever
// program is in front five times a second, asks the guard rules whether anything should be
// offered, and shows the fill card beside the field: the matching logins, or a locked card. It
// also finishes a sign-in whose password is asked on a second screen, keeps the person's
// dismissals, and owns the guarded typing that every fill goes through.
//
// Everything runs on the main thread. A tick is a coroutine; a tick still running when the timer
// fires again makes that firing skip, so a slow program never piles ticks up. While anything types
// (`signingIn`), every tick ends before it reads the desktop. Typing itself awaits its pauses.
//
// A desktop that tells of its changes (windows and focus moves) lets the watch rest: once the
// person has been away from the keyboard for `idleAfter` and a tick has seen everything settled
// (no card, no pending step, no focus still settling, nothing typing or unlocking), the timer stops
// instead of looking again at an unchanged desktop; the next change starts it again.
//
// The unlock in place, the floating button, the hot key, the tray item and saving from the card
// come from their own features through `Seams`; an empty slot behaves as a vault without it.
#include "core/records/VaultRecord.h"
#include "fill/desktop/PageFields.h"
#include "fill/engine/Keys.h"
#include "fill/engine/RunningApp.h"
#include "fill/rules/FillGuard.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class FillPill;
class IdleClock;
class SecretKeyStore;
class SettingsStore;
class FingerprintUnlock;
class VaultAPI;
class VaultSession;
struct VaultEntry;

class FillHelper : public QObject {
    Q_OBJECT
public:
    // What the engine reaches outside itself; tests hand in in-memory sides and their own clock.
    struct Services {
        std::shared_ptr<PageFields> fields;
        // Steady time for the engine, wall time for the records it saves.
        Clock clock;
        std::shared_ptr<IdleClock> idle; // the desktop's idle time
        std::function<QCoro::Task<void>(int ms)> sleep; // a timer when empty
        // The front page's address; FillBrowsers::currentPage when empty.
        std::function<QCoro::Task<std::optional<QUrl>>()> currentPage;
        SettingsStore* settings = nullptr; // AppConfig::defaults() when none
        // The open vault.
        std::function<bool()> unlocked;
        std::function<QList<VaultEntry>()> entries; // own logins and other items
        std::function<QList<VaultEntry>()> incoming; // shared with the person
        std::function<void()> touched;
        std::function<void(const QUuid& id)> used; // RecentUse::note
        // Telling the person: a notice with a symbol, a warning.
        std::function<void(const QString& text, const QString& symbol)> notice;
        std::function<void(const QString& text)> warn;
        std::function<void()> showMain; // brings the main window forward to unlock there
        // This program's own resolved path: a card over our own windows stays up.
        std::optional<QString> ownProgram;
        // Unlocking in place with a fingerprint; while `ready` is empty it is never possible and
        // the main window comes forward instead.
        struct Unlock {
            std::function<std::optional<QString>()> email; // the last account opened here
            // Fingerprint unlock on for the e-mail, no password due, and a Secret Key stored.
            std::function<QCoro::Task<bool>(QString email)> ready;
            // The vault password after the fingerprint check; throws when it did not pass.
            std::function<QCoro::Task<QString>(QString email)> password;
            // Signs in with the stored Secret Key and opens the session.
            std::function<QCoro::Task<void>(QString email, QString password)> open;
            std::function<QCoro::Task<void>()> refresh;
            std::function<void(bool loaded)> adopt; // the main window takes the vault opened here
            RARIV_SLOTS(email, ready, password, open, refresh, adopt)
        };
        Unlock unlock;
        // Saving from the card: the new item into the person's own space, then the vault loaded
        // again; a made password; a copy through the safe clipboard.
        struct Save {
            std::function<QCoro::Task<void>(VaultRecord record)> store;
            std::function<QString()> makePassword;
            std::function<void(QString value, QString what)> copy;
            RARIV_SLOTS(store, makePassword, copy)
        };
        Save save;
        // Opening a page in a browser to sign in there; the desktop's when empty.
        struct Open {
            // The real path of the program of a browser of the table, when it is installed.
            std::function<std::optional<QString>(const QString& name)> installed;
            // The real path of the program that opens https links by default.
            std::function<std::optional<QString>()> defaultProgram;
            // Starts a program with its arguments; whether it started.
            std::function<bool(const QString& program, const QStringList& arguments)> launch;
            RARIV_SLOTS(installed, defaultProgram, launch)
        };
        Open open;
        RARIV_SLOTS(fields, clock, idle, sleep, currentPage, settings, unlocked, entries, incoming, touched, used,
            notice, warn, showMain, ownProgram, unlock, save, open)
    };

    // The neighbours that fill in later: each empty slot behaves as a vault without that feature.
    struct Seams {
        std::function<void(std::optional<QPointF> at)> placeFloater;
        std::function<void(bool ready)> floaterReady;
        std::function<void(bool hidden)> promptShowing; // the floating button hides under prompts
        std::function<void()> started; // tray item, fill hot key, side-column link
        std::function<void()> stopped;
        // Unlocks without leaving the page, then fills; empty: the main window comes forward.
        std::function<void(const QUrl& page, std::optional<AxElement> field)> unlockAndFill;
        // The save offers; empty: the card hides where it would offer to save.
        std::function<void(const QUrl& page, std::optional<RunningApp> app, std::optional<AxElement> field,
            std::optional<QString> window)>
            showSave;
        std::function<void(const RunningApp& app, std::optional<AxElement> field, std::optional<QString> window)>
            showSaveApp;
        // The card's "plus": opens its save form; empty: the button stays hidden.
        std::function<void()> openSaveForm;
        RARIV_SLOTS(placeFloater, floaterReady, promptShowing, started, stopped, unlockAndFill, showSave, showSaveApp,
            openSaveForm)
    };

    static constexpr int tickMs = 200;
    static constexpr double idleAfter = 4.0; // seconds without input: one tick a second
    static constexpr int mostAppLogins = 30;
    static constexpr int fillDelayMs = 250;

    static inline const QString onKey = QStringLiteral("fillHelper");
    static inline const QString signsInKey = QStringLiteral("fillSignsIn");
    static inline const QString floaterKey = QStringLiteral("floater");

    // The desktop's real sides (accessibility bus, window manager, synthetic input), supplied by the
    // platform layer where it has them; while empty the engine is never started.
    static std::function<PageFields::Services()>& liveDesktop();
    // The one engine over the live desktop; only once liveDesktop() is set.
    static FillHelper& shared();
    static Services liveServices();
    static Services::Unlock liveUnlock();
    // Opening pages in the installed browsers, through the desktop's handler for https.
    static Services::Open liveOpen();
    // Unlocking in place over these: fingerprints, the stored Secret Keys, the session to open and
    // the maker of server clients.
    static Services::Unlock unlockWith(FingerprintUnlock* touch, SecretKeyStore* keys, VaultSession* session,
        std::function<std::shared_ptr<VaultAPI>()> api);
    // Saving from the card into a session's own space.
    static Services::Save saveInto(VaultSession* session);
    // The main window's answer to a vault opened by an unlock in place; the application fills it.
    static std::function<void(bool loaded)>& adoptUnlocked();

    explicit FillHelper(Services services, QObject* parent = nullptr);
    ~FillHelper() override;

    Seams& seams() { return m_seams; }
    FillPill& pill() { return *m_pill; }
    PageFields& fields() { return *m_services.fields; }
    const Services& services() const { return m_services; }
    double now() const;

    // The logins in `own` (not in the Trash) that name a program: its name, lowercased and in search
    // form, stands in the login's title and website.
    static QList<VaultEntry> loginsNaming(const QList<VaultEntry>& own, const QString& programName);

    // Settings. A key that is unset or holds something other than a Boolean reads as on.
    static bool flag(const QVariant& stored);
    bool isOn() const;
    void setOn(bool on);
    bool signsIn() const;
    void setSignsIn(bool on);
    bool showsFloater() const;
    void setShowsFloater(bool on);

    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive() || m_resting; }
    // Running with the timer stopped until the desktop tells of a change (see above).
    bool resting() const { return m_resting; }
    // One firing of the watch timer: a tick unless one still runs, once a second when idle.
    void timerFired();
    // One tick of the watch.
    QCoro::Task<void> look();

    // Offers the logins of a page (see the .cpp for the order of the tests).
    QCoro::Task<void> offer(QUrl page, bool force, std::optional<AxElement> field, std::optional<QString> window,
        bool isPassword, std::optional<RunningApp> app);
    void cancelSignIn();

    // Unlocking in place. `unlockHere` runs `then` after the vault opened and loaded here, or
    // brings the main window forward when a fingerprint cannot unlock; a second request while one
    // runs is dropped. The task may be dropped by its caller: it runs on.
    QCoro::Task<void> unlockHere(std::function<void()> then);
    QCoro::Task<bool> unlocksWithFingerprint();
    // Hides the card, unlocks in place, then fills or offers on the page.
    QCoro::Task<void> unlockAndFill(QUrl page, std::optional<AxElement> field);
    // The floating button's click and the fill hot key: fill, offer or explain for the front page.
    QCoro::Task<void> floaterPressed();
    QCoro::Task<void> hotKeyPressed() { return floaterPressed(); }
    static QString lockedPressText();
    static QString awayPressText();
    void dismiss(const QUrl& page, const std::optional<QString>& window);
    void dismissApp(const RunningApp& app, const std::optional<QString>& window);
    // The vault changed; when it locked, the pending step and the card's contents go.
    void vaultChanged();

    // Typing. `typing` is the guard asked before typing and before every character.
    QCoro::Task<FillGuard::Typing> typing(AxElement box, RunningApp app);
    // `afterBox`: this typing follows another box's typing in the same fill, and a click the person
    // made in between (into another box) stops it.
    QCoro::Task<bool> typeSafely(QString text, AxElement box, RunningApp app, bool afterBox = false);
    // The guard asked before each typed character (see typeSafely); `passed` counts its yeses.
    QCoro::Task<bool> mayGoOnTyping(AxElement box, RunningApp app, std::shared_ptr<int> passed);
    // After typing stopped part-way with `sent` already sent: when the focus now stands in another
    // text box, what of `sent` may have gone there is selected in it and the person is told.
    // False when no other box has the focus (the usual stop message stands).
    QCoro::Task<bool> tellOfStrays(AxElement box, QString sent);
    // Waits, up to landMs, until the box holds exactly the text typed into it: a busy browser takes
    // keys in late, and whatever moves the focus before then (the click into the password box)
    // sends the last of them elsewhere.
    static constexpr int landMs = 3000;
    QCoro::Task<bool> holdsWhole(AxElement box, QString text);
    // Fills a login into the page in front and signs in. Callers may drop the task: it runs on.
    QCoro::Task<void> fill(VaultEntry entry, QUrl page);
    // Types a login's password into a program's focused password box. Callers may drop the task.
    QCoro::Task<void> fillApp(VaultEntry entry, RunningApp app, AxElement field);
    // Types a one-time code into the focused box of a page of `site`; none when typed, else an
    // English sentence for the caller.
    QCoro::Task<std::optional<QString>> typeCode(QString code, QString site);
    // Signs in with a login on the page in front; none when the password was typed, else why not
    // (English).
    QCoro::Task<std::optional<QString>> signIn(VaultEntry entry, std::optional<RunningApp> app,
        std::optional<QString> site);

    // Opens a login's page in a supported browser (the preferred one by name, else the default),
    // waits until that browser is in front on a page of the login's site with a sign-in box, and
    // signs in there. None when the login was typed, else an English sentence for the caller.
    QCoro::Task<std::optional<QString>> openAndSignIn(VaultEntry entry, QUrl page, std::optional<QString> browser);
    static constexpr int openChecks = 80;
    static constexpr int openCheckMs = 250;

    QCoro::Task<std::optional<QUrl>> currentPage();
    // Asks the window manager to bring the program forward; the task may be dropped.
    QCoro::Task<void> bringForward(RunningApp app);
    QCoro::Task<std::optional<RunningApp>> frontmost();
    // The site filling compares: the registrable domain of the address's host.
    static std::optional<QString> siteOf(const std::optional<QUrl>& page);
    // The host a page is known by: its lower-case host without one leading "www.", and a name
    // without a dot ("localhost") as it stands; none without a host.
    static std::optional<QString> hostOf(const std::optional<QUrl>& page);
    // The page that frames a field's page when it is of another site (its site, else its host,
    // tells them apart: "localhost" and "127.0.0.1" have no site yet are not the same), or of
    // another scheme or port; none for a page of its own or one framed by its own site.
    static std::optional<QUrl> framedBy(const std::optional<QUrl>& page, const std::optional<QUrl>& top);
    // https, or http on this machine itself ("localhost", a name under it, a loopback address), as
    // browsers treat it.
    static bool isSecure(const QUrl& page);
    // The logins of a page, nearest first. A page of a host that names one machine rather than a
    // site (an address such as 192.168.1.1 or [::1], or a single label such as "localhost" or
    // "router") takes only the logins saved for that very host with the same port: each port there
    // may be another program, so the login of one is never offered to another.
    static QList<VaultEntry> loginsFor(const QList<VaultEntry>& entries, const QUrl& page);

    bool unlocked() const;

    // State, read by the card, the neighbours and tests.
    bool signingIn() const { return m_signingIn; }
    bool cancelled() const { return m_cancelled; }
    bool unlocking() const { return m_unlocking; }
    // Whether the unlock running (or the last one) is the one in place by the fingerprint check,
    // rather than the main window brought forward.
    bool unlocksInPlace() const { return m_inPlace; }
    void setUnlocking(bool on) { m_unlocking = on; }
    const std::optional<FillGuard::PendingStep>& pending() const { return m_pending; }
    void setPending(std::optional<FillGuard::PendingStep> step) { m_pending = std::move(step); }
    const std::optional<QString>& dismissedHost() const { return m_dismissedHost; }
    void clearDismissedHost() { m_dismissedHost.reset(); }
    const FillGuard::Dismissals& dismissals() const { return m_dismissals; }
    const std::optional<QString>& offeredFor() const { return m_offeredFor; }
    bool hiddenForPrompt() const { return m_hiddenForPrompt; }
    int ticks() const { return m_ticks; }
    bool ticking() const { return m_ticking; }
    // Texts more than one action tells.
    static QString noPasswordText();
    static QString pageChangedText();
    static QString lockedNothingFilledText();
    static QString alreadySigningInText();

    // The focus key of a field: "<pid>:<x>,<y>,<width>", integer parts, window space.
    static QString focusKey(qint64 pid, const QRectF& frame);

private:
    QCoro::Task<void> tick();
    // Whether nothing that is shown or under way needs the watch while the desktop stays as it is.
    bool settled() const;
    // Watches the desktop's changes once (false when it cannot tell of them); wake() is each one.
    bool watchDesktop();
    void wake();
    QCoro::Task<void> native(PageFields::Focused focused, RunningApp app, std::optional<QString> window);
    QCoro::Task<void> onPage(PageFields::Focused focused, RunningApp app, QUrl page, std::optional<QString> window);
    QCoro::Task<bool> finishPending(PageFields::Focused focused, RunningApp app, QUrl page,
        std::optional<QString> window);
    QCoro::Task<void> finishStep(VaultEntry entry, AxElement field, RunningApp app, QString site);
    // The user and password boxes of the sign-in's page now: in the focused window of a browser of
    // the table, else in the web area of the field focused now, else in `start`.
    QCoro::Task<PageFields::Found> boxes(RunningApp app, bool inTable, std::optional<AxElement> start);
    // Presses Return after a typed password when "fillSignsIn" is on and the box still has the
    // focus; whether it did.
    QCoro::Task<bool> sendSignIn(AxElement box, RunningApp app);
    void forget(bool keepClock);
    void hideCard();
    QList<VaultEntry> allLogins() const;
    void notice(const QString& text, const QString& symbol) const;
    void warn(const QString& text) const;
    QCoro::Task<void> pause(int ms);
    SettingsStore& settings() const;
    // Ends a sign-in: clears the flags and gives its answer.
    std::optional<QString> ended(std::optional<QString> answer);

    Services m_services;
    Seams m_seams;
    Keys m_keys;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_ticking = false;
    bool m_resting = false;
    std::optional<bool> m_watching; // the desktop tells of its changes; asked at the first start
    quint64 m_changes = 0; // the desktop's changes told so far
    std::optional<quint64> m_changesLooked; // m_changes when the last tick began
    std::optional<QString> m_dismissedHost;
    FillGuard::Dismissals m_dismissals;
    FillGuard::FocusClock m_focusClock;
    std::optional<QString> m_offeredFor;
    bool m_hiddenForPrompt = false;
    std::optional<QString> m_frontProgram; // the program in front at the last tick
    bool m_signingIn = false;
    bool m_cancelled = false;
    std::optional<FillGuard::PendingStep> m_pending;
    QMetaObject::Connection m_lockWatch;
    bool m_unlocking = false;
    bool m_inPlace = false;
    std::unique_ptr<FillPill> m_pill;
};
