// The door's fingerprint unlock: the large button of the fingerprint form and its separator, the
// check asked for by itself when the door comes to the front, and, after an unlock by password,
// the one offer per account of the quicker ways this computer has (fingerprint, PIN).
//
// The check is the desktop's own (a fingerprint where one is enrolled, else the computer's
// password); while it asks the card says so, and a check that did not pass says why in one line
// and leaves the password field in front.
#include "window/WelcomeView.h"

#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/ServerAPI.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "app/unlock/PinUnlock.h"
#include "app/views/UI.h"
#include "core/VaultError.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "design/surfaces/Hairline.h"
#include "fill/engine/FillHelper.h"
#include "platform/SharedSettings.h"
#include "text/VaultL.h"

#include <QApplication>
#include <QHBoxLayout>

namespace {

using VaultL::lt;

// The settings key that remembers the offer was made for an account on this computer.
QString askedKey(const QString& email)
{
    return QStringLiteral("touchAsked.") + email.toLower();
}

std::optional<QString> lastEmail()
{
    std::optional<QString> email = VaultSession::email();
    if (email && email->isEmpty())
        email.reset();
    return email;
}

} // namespace

// `lead` picks the primary look, otherwise the secondary one. The button has no parent yet, so the
// caller has to place it. `m_touchButton` keeps it so that touchWork can disable it while the
// desktop asks.
QWidget* WelcomeView::touchButton(const QString& title, bool lead)
{
    auto* button = new QNButton(title, lead ? QNButton::Kind::primary : QNButton::Kind::secondary, QNButton::Size::large, QStringLiteral("touchid"));
    button->setObjectName(QStringLiteral("touchUnlock"));
    button->setToolTip(lt("Unlock with your fingerprint or your computer's password", "افتح القفل ببصمتك أو كلمة مرور حاسوبك"));
    connect(button, &QPushButton::clicked, this, [this] { act(DoorCard::Action::touchUnlock); });
    m_touchButton = button;
    return button;
}

QWidget* WelcomeView::separatorRow(const QString& text)
{
    auto* row = new QWidget;
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(10);
    across->addWidget(new Hairline, 1, Qt::AlignVCenter);
    across->addWidget(UI::label(text, QNType::Role::caption, QFont::Normal, QN::text3(), 1), 0, Qt::AlignVCenter);
    across->addWidget(new Hairline, 1, Qt::AlignVCenter);
    return row;
}

// Without an account a default Touch comes back. Whether the password is due and whether the key
// is gone are asked only when the unlock is on; otherwise those two fields keep their defaults.
QCoro::Task<WelcomeView::Touch> WelcomeView::readTouch()
{
    FingerprintUnlock& touch = FingerprintUnlock::shared();
    Touch now;
    if (const std::optional<QString> email = lastEmail()) {
        now.on = co_await touch.isOn(*email);
        now.available = touch.isAvailable();
        if (now.on) {
            now.due = co_await touch.needsPassword(*email);
            now.keyGone = co_await touch.keyGone(*email);
        }
    }
    co_return now;
}

// Shows the card again only when something differs from `m_touch`. While the view is busy or on
// another step, the new state is stored but not drawn. The view can be destroyed during the read,
// hence the guard before a member is used.
QCoro::Task<void> WelcomeView::refreshTouch()
{
    QPointer<WelcomeView> self(this);
    const Touch now = co_await readTouch();
    if (!self || now == m_touch)
        co_return;
    m_touch = now;
    if (m_step == Step::unlock && !m_busy)
        show(Step::unlock, false);
}

void WelcomeView::touchIfLookedAt()
{
    if (m_step != Step::unlock || m_askedThisLock || m_touchBusy || m_busy || !m_touch.on || m_touch.due)
        return;
    // Only the fingerprint form asks by itself; the PIN form shows the check as a button to press.
    if (m_pinOn && !m_pinDue && !m_pinChipGone && !m_passwordThisTime)
        return;
    if (FillHelper::shared().unlocking() || VaultSession::shared().isUnlocked() || !lastEmail())
        return;
    // The desktop's dialog must not come up over another application, so the window has to be
    // visible and active, and the application too. A door in the background returns here with
    // `m_askedThisLock` still false, so a later call can ask.
    QWidget* door = window();
    if (!door || !door->isVisible() || !door->isActiveWindow()
        || QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    // Set before the check starts, so that a refusal or a cancel does not bring the question back
    // by itself. The button still works, since touchUnlock does not look at this flag.
    m_askedThisLock = true;
    ++m_autoAsks;
    touchUnlock();
}

void WelcomeView::touchUnlock()
{
    // A pretended fingerprint (the demonstration run) never asks.
    if (AppConfig::isDemo() || m_touchBusy || m_busy || m_step != Step::unlock || !m_touch.on)
        return;
    const std::optional<QString> email = lastEmail();
    if (!email)
        return;
    // Raised before the coroutine starts, so a second press is turned away by the test above while
    // the first waits. touchWork lowers it when it finds no key or when the check has ended.
    m_touchBusy = true;
    touchWork(*email);
}

QCoro::Task<void> WelcomeView::touchWork(QString email)
{
    QPointer<WelcomeView> self(this);
    // Signing in needs the Secret Key as well as the password, so it is loaded first. With no
    // stored bytes, or bytes that give no key, the desktop is not asked at all.
    std::optional<SecretKey> key;
    if (const std::optional<QByteArray> bytes = co_await SecretKeyStore::shared().load(email))
        key = SecretKey::fromBytes(*bytes);
    if (!self)
        co_return;
    if (!key) {
        m_touchBusy = false;
        co_return;
    }
    clearMessage();
    // While the desktop's agent asks, the door says what it waits for.
    showWaiting(FingerprintUnlock::waitingText());
    if (m_touchButton)
        m_touchButton->setEnabled(false);
    // There are three outcomes: a password is a success, a problem is a failure to show, and
    // neither means no message, just the field in front. The catches go from the particular types
    // to std::exception because the first match wins, and the general one would hide the error's
    // own text.
    std::optional<QString> password;
    std::optional<QString> problem;
    try {
        password = co_await FingerprintUnlock::shared().password(email);
    } catch (const VaultError& error) {
        problem = error.shown();
    } catch (const BiometricError& error) {
        // Refused, cancelled or not set up: said in one line, and the password field is there.
        problem = FingerprintUnlock::failureText(error);
    } catch (const std::exception&) {
        problem = FingerprintUnlock::failureText(BiometricError(BiometricError::Reason::failed, {}));
    }
    if (!self)
        co_return;
    m_touchBusy = false;
    if (m_touchButton)
        m_touchButton->setEnabled(true);
    clearMessage();
    if (!password) {
        if (problem) {
            showMessage(*problem);
            // The record may be gone now (the fingerprints changed): the card follows.
            refreshTouch();
        }
        // For a view that is its own top-level window, window() returns the view itself, and the
        // focus is then left alone.
        if (m_passwordField && window() && window() != this)
            m_passwordField->setFocus();
        co_return;
    }
    // The inner lambda captures nothing and takes its values as parameters: parameters are copied
    // into the coroutine's frame, while captures live in the lambda object, which may be gone
    // after the first wait. If the view is destroyed during the sign-in, the account is simply not
    // handed on.
    run(lt("Unlock", "فتح"), lt("Unlocking…", "جارٍ الفتح…"), [this, email, password = *password, key = *key] {
        return [](QPointer<WelcomeView> self, QString email, QString password, SecretKey key) -> QCoro::Task<void> {
            auto api = ServerAPI::make();
            const Account account = co_await VaultAccount::signIn(email, password, key, api);
            if (self && self->onOpen)
                self->onOpen(account);
        }(QPointer<WelcomeView>(this), email, password, key);
    });
}

QCoro::Task<void> WelcomeView::offerQuickUnlock(QString email, QString password, QPointer<QWidget> over)
{
    FingerprintUnlock& touch = FingerprintUnlock::shared();
    PinUnlock& pin = PinUnlock::shared();
    const bool touchHere = touch.isAvailable();
    const bool pinHere = pin.isAvailable();
    bool touchOn = false;
    bool pinOn = false;
    if (touchHere)
        touchOn = co_await touch.isOn(email);
    if (pinHere)
        pinOn = co_await pin.isOn(email);
    // A way is offered where the computer has it and the account has not turned it on. With
    // nothing to offer, the function ends before the flag is written, so the one offer is still
    // there for a later time.
    const bool offerTouch = touchHere && !touchOn;
    const bool offerPin = pinHere && !pinOn;
    if (!offerTouch && !offerPin)
        co_return;
    SettingsStore& settings = AppConfig::defaults();
    if (settings.value(askedKey(email)).toBool())
        co_return;
    // Asked once, whatever the answer, even with no window to ask in.
    settings.setValue(askedKey(email), true);
    QWidget* window = over ? over.data() : nullptr;
    if (!window || !window->isVisible()) {
        window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->isWindow()) {
                window = top;
                break;
            }
    }
    if (!window)
        co_return;
    // The window may close before the answer comes, so `on` is tested again before each toast.
    QPointer<QWidget> on(window);

    QNAlertDialog* alert = QNAlert::make(lt("How do you want to open Rariv on this computer?", "كيف تريد فتح Rariv على هذا الحاسوب؟"),
        lt("Your password stays locked on this computer, opened by your fingerprint (or your computer's password) or a "
           "6-digit PIN. Rariv still asks for the password every two weeks, and Quenor never sees any of it. You can "
           "change this in Settings.",
            "تبقى كلمة سرك مقفلة على هذا الحاسوب، تفتحها بصمتك (أو كلمة مرور حاسوبك) أو رقم سري من 6 أرقام. وتطلب Rariv "
            "كلمة السر مع ذلك كل أسبوعين، ولا يرى Quenor شيئاً منها. يمكنك تغيير ذلك في الإعدادات."),
        offerTouch ? lt("My fingerprint", "بصمتي") : lt("A 6-digit PIN", "رقم سري من 6 أرقام"), std::nullopt, false,
        QNTone::info);
    alert->setObjectName(QStringLiteral("quickUnlockOffer"));
    if (offerTouch && offerPin)
        alert->addButton(lt("A 6-digit PIN", "رقم سري من 6 أرقام"));
    alert->addButton(lt("My password each time", "كلمة سري في كل مرة"));
    const int answer = co_await QNAlert::answerOf(alert, window);
    // Turns the answer into the button's place, counted from 0. With both ways offered, 0 is the
    // fingerprint, 1 the PIN and 2 the password. With the PIN alone, 0 is the PIN and 1 the
    // password, which is why the PIN's place depends on `offerTouch`.
    const int chosen = answer - QNAlertDialog::firstButton;
    const bool chooseTouch = offerTouch && chosen == 0;
    const bool choosePin = offerPin && ((offerTouch && chosen == 1) || (!offerTouch && chosen == 0));
    if (chooseTouch) {
        // Turning the fingerprint on needs no window of ours, so it goes ahead even if `on` is
        // gone and only the toast is dropped. The PIN has to be typed into a dialog first, so that
        // branch asks for the window.
        bool done = true;
        try {
            co_await touch.turnOn(email, password);
        } catch (const std::exception&) {
            done = false;
        }
        if (on)
            Toast::show(done ? lt("Fingerprint unlock is on. Next time, use your fingerprint or your computer's password.",
                                   "فتح القفل بالبصمة يعمل. في المرة القادمة، استخدم بصمتك أو كلمة مرور حاسوبك.")
                             : lt("Fingerprint unlock couldn't be turned on. Try again in Settings.",
                                 "تعذّر تشغيل فتح القفل بالبصمة. حاول مرة أخرى من الإعدادات."),
                done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), on);
    } else if (choosePin && on) {
        const std::optional<QString> chosenPin = co_await PinUnlock::askNewPIN(on);
        if (!chosenPin)
            co_return;
        try {
            co_await pin.turnOn(email, password, *chosenPin);
            if (on)
                Toast::show(lt("Your PIN is set. Next time, type it to open Rariv.",
                                "تم تعيين رقمك السري. في المرة القادمة، اكتبه لفتح Rariv."),
                    QStringLiteral("checkmark.circle.fill"), on);
        } catch (const std::exception& error) {
            QString text = QString::fromUtf8(error.what());
            if (const auto* vault = dynamic_cast<const VaultError*>(&error))
                text = vault->shown();
            else if (const auto* chip = dynamic_cast<const HardwareKeyError*>(&error))
                text = PinUnlock::chipText(*chip, false);
            if (on)
                Toast::warn(lt("The PIN couldn't be set: ", "تعذّر تعيين الرقم السري: ") + text, on);
        }
    }
    password.fill(QLatin1Char('\0'));
}
