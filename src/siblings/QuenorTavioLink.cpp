/*
 * Keeps this app in step with the side-column app through a shared settings store and notices.
 * start registers the observers; each change they report runs tell, which works out afresh whether
 * the floating button should hide and passes that to the host's callback. dock, signedIn,
 * signedOut and report write this app's side to the store. Separately, newSignInState and accepts
 * hand out and redeem the one-time codes of a browser sign-in.
 */
#include "siblings/QuenorTavioLink.h"

#include "app/launch/AppLinks.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"
#include "text/QNLanguage.h"
#include "platform/Codec.h"
#include "platform/Notices.h"
#include "platform/SharedSettings.h"
#include "platform/apps/AppWatch.h"
#include "platform/apps/RunningApps.h"
#include "platform/crypto/Random.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QUrlQuery>
#include <memory>

namespace QuenorTavioLink {

namespace {

struct Link {
    OnChange onChange;
    QHash<QString, double> codes;
    std::function<bool()> running;
    std::function<QList<QRectF>()> screens;
    bool observing = false;
    NoticeObservation changed;
    NoticeObservation dockChanged;
    QPointer<AppWatch> watch; // owned by the application object
};

Link& link()
{
    static Link l;
    return l;
}

std::shared_ptr<SettingsStore> suite()
{
    return QNLanguage::shared();
}

// Looks up the callback at the time of the call, so observers registered once reach the callback
// from the latest start.
void tell(std::optional<QPointF> centre = std::nullopt)
{
    if (const OnChange& call = link().onChange)
        call(shouldHideFloatingButton(), centre);
}

bool isTrue(const std::shared_ptr<SettingsStore>& store, const QString& key)
{
    // A store may give back a boolean as the text "true", so both forms count. A missing key is
    // false.
    const QVariant value = store->value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool()
                                             : value.toString() == QLatin1String("true");
}

// "dock.vault" reads as true unless it is a boolean false.
bool docked(const std::shared_ptr<SettingsStore>& store)
{
    // A missing key has an empty text, which is not "false", so it counts as docked.
    const QVariant value = store->value(dockKey);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.toString() != QLatin1String("false");
}

} // namespace

std::function<bool()>& tavioRunning()
{
    Link& l = link();
    // Filled on first use and returned by reference, so it can be replaced; after reset the
    // default returns.
    if (!l.running)
        l.running = [] { return RunningApps::isRunning(QStringLiteral("tavio")); };
    return l.running;
}

std::function<QList<QRectF>()>& screens()
{
    Link& l = link();
    if (!l.screens) {
        l.screens = [] {
            QList<QRectF> frames;
            for (const QScreen* screen : QGuiApplication::screens())
                frames.append(QRectF(screen->geometry()));
            return frames;
        };
    }
    return l.screens;
}

void reset()
{
    Link& l = link();
    l.onChange = {};
    l.codes.clear();
    l.running = {};
    l.screens = {};
    l.changed.cancel();
    l.dockChanged.cancel();
    // Deleting the watch also clears the QPointer. With observing false, the next start registers
    // everything anew.
    delete l.watch.data();
    l.observing = false;
}

void start(OnChange onChange)
{
    Link& l = link();
    l.onChange = std::move(onChange);
    // Every start reports the current state at once; the observers below are registered on the
    // first call alone.
    tell();
    if (l.observing)
        return;
    l.observing = true;
    l.changed = NoticeCenter::shared().observe(changedNote, [](const std::optional<QString>&) { tell(); });
    // The point is a stranger's numbers at worst: it only moves the button within the screens.
    l.dockChanged = NoticeCenter::shared().observeInfo(
        dockChangedNote, [](const std::optional<QString>& object, const NoticeCenter::Info& info) {
            if (object != QStringLiteral("vault"))
                return;
            const auto x = info.constFind(QStringLiteral("x"));
            const auto y = info.constFind(QStringLiteral("y"));
            // Both numbers must be present and finite; otherwise the host is told of the change
            // without a point.
            const bool usable = x != info.cend() && y != info.cend() && qIsFinite(*x) && qIsFinite(*y);
            tell(usable ? std::optional<QPointF>(QPointF(*x, *y)) : std::nullopt);
        });
    l.watch = new AppWatch(QStringLiteral("tavio"), [](bool) { tell(); }, QCoreApplication::instance());
}

bool shouldHideFloatingButton()
{
    const auto store = suite();
    if (!store || !tavioRunning()())
        return false;
    return isTrue(store, onKey) && isTrue(store, hidesButtonsKey) && docked(store);
}

bool shouldDock(QPointF droppedAt)
{
    // Finds the first screen that contains the drop. With x 1920 and width 1920 its right edge is
    // 3840, so a drop at 3840 - dockReach or further right docks, at any height.
    std::optional<QRectF> screen;
    for (const QRectF& frame : screens()()) {
        if (frame.contains(droppedAt)) {
            screen = frame;
            break;
        }
    }
    if (!screen || !tavioRunning()())
        return false;
    const auto store = suite();
    if (!store || !isTrue(store, onKey))
        return false;
    // The frame's right edge as the system gives it: left + width, not QRect's last pixel.
    return droppedAt.x() >= screen->x() + screen->width() - dockReach;
}

void dock()
{
    // Written before the notice goes out, so whoever acts on it reads the new value.
    if (const auto store = suite())
        store->setValue(dockKey, true);
    NoticeCenter::shared().post(dockChangedNote, QStringLiteral("vault"), {{QStringLiteral("docked"), 1}});
}

QString newSignInState(double now)
{
    // 24 random bytes make 32 characters without padding. The code is kept in memory with its
    // time, so it does not outlive the process.
    const QString state = Codec::base64url(Crypto::randomBytes(24));
    link().codes.insert(state, now);
    return state;
}

bool accepts(const QUrl& url, double now)
{
    QHash<QString, double>& codes = link().codes;
    for (auto it = codes.begin(); it != codes.end();) {
        // A code is dropped once its age reaches stateLifetime, so `now` must come from the same
        // clock as in newSignInState.
        if (now - it.value() >= stateLifetime)
            it = codes.erase(it);
        else
            ++it;
    }
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name != QLatin1String("state"))
            continue;
        if (value.isEmpty())
            return false;
        // Removing the code is the test itself, so a second visit with the same address is
        // refused. The first "state" item decides; later ones are not looked at.
        return codes.remove(value) > 0;
    }
    return false;
}

int rememberedStates()
{
    // Expired codes still count until the next accepts clears them.
    return int(link().codes.size());
}

void signedIn(const QString& email)
{
    // Lower case gives one stored form, however the address was typed.
    if (const auto store = suite())
        store->setValue(accountKey, email.toLower());
}

void signedOut()
{
    if (const auto store = suite())
        store->remove(accountKey);
}

bool isQuiet(const QUrl& url)
{
    return AppLinks::isQuiet(url);
}

void report(State state, const std::optional<QString>& text, const std::optional<double>& progress, double now)
{
    // The time is stored as `now` plus Clock::unixOffset, so callers pass `now` without that
    // offset. The notice follows the write and goes out even when there is no store.
    if (const auto store = suite())
        store->setValue(statusKey,
            TavioStatus::encode({state, text, progress}, QCoreApplication::applicationPid(), now + Clock::unixOffset));
    NoticeCenter::shared().post(statusChangedNote, QStringLiteral("vault"));
}

} // namespace QuenorTavioLink

RARIV_LONE_SLOT(QuenorTavioLink::tavioRunning)
RARIV_LONE_SLOT(QuenorTavioLink::screens)
