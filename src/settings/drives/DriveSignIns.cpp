/*
 * Runs a drive sign-in from start to stored result and connects it to the settings and the bridge.
 * `signIn` begins with the shared drives, starts a listener, then opens the browser; the
 * listener's callback either reports a cancellation or hands the code to `finishWith`, which
 * settles the browser's page and then calls `done`. The static State holds the shared drives, the
 * listeners that may still own the port and the sign-ins that can be put back. Its listener
 * pointers are QPointers because the listeners delete themselves.
 */
#include "settings/drives/DriveSignIns.h"

#include "app/launch/AppConfig.h"
#include "bridge/BridgeLaunch.h"
#include "bridge/route/DriveOffer.h"
#include "platform/Detach.h"
#include "platform/SeamSlots.h"
#include "text/Isolate.h"
#include "core/drives/SecretDriveStore.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNToast.h"
#include "platform/secrets/SecretStore.h"
#include "settings/SettingsPages.h"
#include "settings/drives/DriveCodeListener.h"

#include <QDesktopServices>
#include <QHash>

#ifndef RARIV_DRIVE_GOOGLE_SECRET
#define RARIV_DRIVE_GOOGLE_SECRET ""
#endif

namespace DriveSignIns {

namespace {

struct State {
    std::shared_ptr<VaultDrives> drives;
    QPointer<DriveCodeListener> listening;
    // Every listener that may still hold the port: an attempt a redirect ended keeps it a moment
    // for the browser, which must not keep the next attempt from listening.
    QList<QPointer<DriveCodeListener>> open;
    // Signed out from the settings and still open to undo, by key: the undo has only the key.
    QHash<QString, DriveSignIn> signedOut;
};

State& state()
{
    static State made;
    return made;
}

DriveError cancelled(DriveProvider provider)
{
    return DriveError::refusedWith(provider, QStringLiteral("sign-in was cancelled or took too long"),
        QStringLiteral("أُلغي تسجيل الدخول أو استغرق وقتاً طويلاً"));
}

DriveError portTaken(DriveProvider provider)
{
    return DriveError::refusedWith(provider, QStringLiteral("another app is using the sign-in port. Close it and try again"),
        QStringLiteral("تطبيق آخر يستخدم منفذ تسجيل الدخول. أغلقه وحاول مرة أخرى"));
}

// Arguments are taken by value because the coroutine can outlive the callback that starts it. An
// exception from the exchange becomes `error`, so `done` gets exactly one of the two fields set,
// and it runs after the page has its answer.
QCoro::Task<void> finishWith(std::shared_ptr<VaultDrives> drives, VaultDrives::Pending pending, QString code,
    QPointer<DriveCodeListener> listener, std::function<void(Result)> done)
{
    Result result;
    try {
        QCoro::Task<DriveSignIn> finishing = drives->finish(pending, code, VaultTime::now());
        result.signIn = co_await finishing;
    } catch (...) {
        result.error = std::current_exception();
    }
    // The browser's page says what really happened, only now.
    if (listener)
        listener->conclude(result.signIn.has_value());
    done(std::move(result));
}

SettingsPages::DriveSignIn forSettings(const DriveSignIn& signIn)
{
    return {signIn.key(), signIn.label, VaultTime::toDateTime(signIn.since)};
}

} // namespace

std::shared_ptr<VaultDrives> shared()
{
    State& s = state();
    if (!s.drives) {
        // The Google client secret is a setting of the build, like the client ids.
        const QString googleSecret = QStringLiteral(RARIV_DRIVE_GOOGLE_SECRET).trimmed();
        std::shared_ptr<DriveSignInStore> store;
        if (AppConfig::isDemo() || OffScreen::on())
            store = std::make_shared<MemoryDriveStore>();
        else
            store = std::make_shared<SecretDriveStore>(std::make_shared<LibsecretStore>());
        s.drives = std::make_shared<VaultDrives>(DriveConfig::quenor(googleSecret), std::move(store));
        // Starts reading the stored sign-ins without waiting, so a caller can hold the drives
        // before that reading is done.
        detach(s.drives->ready());
    }
    return s.drives;
}

void setShared(std::shared_ptr<VaultDrives> drives)
{
    // An attempt under way keeps the drives it began with, as `signIn` and its callback hold their
    // own shared pointer.
    state().drives = std::move(drives);
}

// Returned by reference so the whole function can be replaced; `signIn` looks it up at the moment
// it opens the address.
std::function<void(const QUrl&)>& openUrl()
{
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

DriveCodeListener* listening()
{
    // Null again as soon as a code or a cancellation arrives, even while the code is still being
    // exchanged.
    return state().listening;
}

void signIn(DriveProvider provider, std::function<void(Result)> done)
{
    const std::shared_ptr<VaultDrives> drives = shared();
    VaultDrives::Pending pending;
    try {
        // Begun before the earlier attempt is touched: if this throws, that one goes on. `done`
        // then runs before `signIn` returns.
        pending = drives->begin(provider);
    } catch (...) {
        done({std::nullopt, std::current_exception()});
        return;
    }
    // The earlier attempt hears it was cancelled; every earlier listener frees the port at once
    // (a browser already waiting for its page still gets it).
    if (DriveCodeListener* earlier = state().listening)
        earlier->stop();
    // Stopping twice is harmless. For an attempt whose code has already come, this only frees the
    // port; its exchange goes on and reports its own result.
    for (const QPointer<DriveCodeListener>& earlier : std::as_const(state().open)) {
        if (earlier)
            earlier->stop();
    }
    // Listeners that have deleted themselves left null pointers here.
    state().open.removeAll(nullptr);

    // The finish step names its own listener, which exists only once the step is given to it.
    auto own = std::make_shared<QPointer<DriveCodeListener>>();
    auto finish = [drives, pending, own, done](std::optional<QString> code) {
        // Only this attempt's own listener leaves the slot; a newer one stays.
        if (state().listening == *own)
            state().listening = nullptr;
        if (!code) {
            done({std::nullopt, std::make_exception_ptr(cancelled(pending.provider))});
            return;
        }
        detach(finishWith(drives, pending, *code, *own, done));
    };
    auto* listener = new DriveCodeListener(drives->config().port, pending.state, provider, std::move(finish));
    *own = listener;
    listener->setAutoDelete(true);
    // A failed start never runs the callback, and neither does the destructor, so `done` is called
    // here once. The listener isn't in State yet, so it can be deleted directly.
    if (!listener->start()) {
        delete listener;
        done({std::nullopt, std::make_exception_ptr(portTaken(provider))});
        return;
    }
    // The listener is running and recorded before the browser opens, so even an immediate redirect
    // finds it.
    state().listening = listener;
    state().open.append(listener);
    openUrl()(pending.url);
}

QString shown(std::exception_ptr error)
{
    try {
        // `error` must hold an exception. The first matching handler wins, so the general
        // std::exception one has to stay below those with wording of their own.
        std::rethrow_exception(error);
    } catch (const DriveError& e) {
        return e.shown();
    } catch (const VaultError& e) {
        return e.shown();
    } catch (const SecretStoreError&) {
        return VaultL::t(QStringLiteral("Rariv couldn't keep the sign-in in this computer's keyring, so it kept "
                                        "nothing. Unlock the keyring and try again."),
            QStringLiteral("تعذّر على الخزنة حفظ تسجيل الدخول في حلقة مفاتيح هذا الحاسوب، فلم تحتفظ بشيء. افتح "
                           "حلقة المفاتيح وحاول مرة أخرى."));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

void signInAndSay(DriveProvider provider, QWidget* over, std::function<void()> then)
{
    const QString name = DriveProviders::name(provider);
    // The sign-in can take minutes and the window may close meanwhile, so the callback keeps a
    // guarded pointer rather than `over`.
    QPointer<QWidget> window(over);
    Toast::show(VaultL::t(QStringLiteral("Sign in to ") + name
                              + QStringLiteral(" in your browser. Rariv asks for read-only access."),
                    QStringLiteral("سجّل الدخول إلى ") + VaultL::isolated(name)
                        + QStringLiteral(" في متصفحك. تطلب الخزنة صلاحية القراءة فقط.")),
        QStringLiteral("safari"), over);
    signIn(provider, [name, window, then](Result result) {
        if (result.signIn) {
            const QString label = result.signIn->label;
            Toast::show(VaultL::t(QStringLiteral("Signed in to ") + name + QStringLiteral(" as ") + label
                                      + QStringLiteral(". Read-only."),
                            QStringLiteral("تم تسجيل الدخول إلى ") + VaultL::isolated(name) + QStringLiteral(" باسم ")
                                + VaultL::isolated(label) + QStringLiteral(". للقراءة فقط.")),
                QStringLiteral("checkmark.circle.fill"), window);
        } else {
            Toast::warn(shown(result.error), window);
        }
        if (then)
            then();
    });
}

void install()
{
    // The hooks call `shared` when used, not now, so drives put in later by `setShared` are the
    // ones they reach.
    BridgeLaunch::drives() = [] { return shared(); };
    DriveOffer::hooks().signInAndSay = [](DriveProvider provider, QWidget* over) { signInAndSay(provider, over); };

    SettingsPages::Seams& seams = SettingsPages::seams();
    seams.signIns = [](const QString& raw) {
        QList<SettingsPages::DriveSignIn> out;
        // A raw value that names no provider gives an empty list.
        if (const std::optional<DriveProvider> provider = fromRaw<DriveProvider>(raw)) {
            for (const DriveSignIn& signIn : shared()->signIns(*provider))
                out.append(forSettings(signIn));
        }
        return out;
    };
    seams.canSignIn = [](const QString& raw) {
        const std::optional<DriveProvider> provider = fromRaw<DriveProvider>(raw);
        return provider && shared()->canSignIn(*provider);
    };
    seams.signIn = [](const QString& raw, QWidget* over) {
        if (const std::optional<DriveProvider> provider = fromRaw<DriveProvider>(raw))
            signInAndSay(*provider, over);
    };
    seams.signOut = [](const QString& key) -> std::optional<SettingsPages::DriveSignIn> {
        const std::shared_ptr<VaultDrives> drives = shared();
        for (const DriveSignIn& signIn : drives->allSignIns()) {
            if (signIn.key() != key)
                continue;
            // Both ways out leave the loop right after signing out, so it doesn't walk on through
            // a list that may have changed. A sign-out that returns nothing leaves nothing to
            // undo.
            const std::optional<DriveSignIn> removed = drives->signOut(signIn);
            if (!removed)
                return std::nullopt;
            state().signedOut.insert(key, *removed);
            return forSettings(*removed);
        }
        return std::nullopt;
    };
    seams.putBack = [](const SettingsPages::DriveSignIn& back) {
        // `take` on a missing key would give a default sign-in, so the key is checked first.
        // Taking it out means one sign-out can be put back only once.
        const std::optional<DriveSignIn> held = state().signedOut.contains(back.key)
            ? std::optional<DriveSignIn>(state().signedOut.take(back.key))
            : std::nullopt;
        if (held)
            shared()->putBack(*held);
    };
}

} // namespace DriveSignIns

RARIV_LONE_SLOT(DriveSignIns::openUrl)
