// The door's PIN: the unlock card's PIN form and the offer of a PIN after an unlock by password.
#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/ServerAPI.h"
#include "app/unlock/PinUnlock.h"
#include "core/VaultError.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "text/VaultL.h"
#include "window/WelcomeView.h"
#include "window/door/PinOffer.h"

using VaultL::lt;

QCoro::Task<void> WelcomeView::readPinState()
{
    QPointer<WelcomeView> self(this);
    const QString email = m_lastEmail.value_or(QString());
    PinUnlock& pin = PinUnlock::shared();
    const bool on = co_await pin.isOn(email);
    bool due = false;
    if (on)
        due = co_await pin.needsPassword(email);
    if (!self)
        co_return;
    m_pinOn = on;
    m_pinDue = due;
}

void WelcomeView::usePassword()
{
    if (!linksAllowed())
        return;
    m_passwordThisTime = true;
    show(Step::unlock, true);
}

void WelcomeView::pinUnlock()
{
    if (m_busy || m_step != Step::unlock || !m_passwordField)
        return;
    if (!m_lastEmail || !m_storedKey) {
        show(Step::signIn, true);
        return;
    }
    run(lt("Unlock", "فتح"), lt("Unlocking…", "جارٍ الفتح…"),
        [this, pin = m_passwordField->text()] { return pinUnlockWork(pin); });
}

QCoro::Task<void> WelcomeView::pinUnlockWork(QString pin)
{
    QPointer<WelcomeView> self(this);
    const QString email = *m_lastEmail;
    const SecretKey key = *m_storedKey;
    QString password;
    try {
        password = co_await PinUnlock::shared().password(email, pin);
    } catch (const VaultPinLock::Problem& problem) {
        if (self) {
            if (m_passwordField)
                m_passwordField->clear();
            if (problem.kind() == VaultPinLock::Problem::Case::gone) {
                m_pinOn = false;
                m_passwordThisTime = true;
                show(Step::unlock, true);
            }
        }
        throw;
    } catch (...) {
        // The chip or the keyring failed, not the PIN: the password card, with the failure's text.
        if (self) {
            m_passwordThisTime = true;
            show(Step::unlock, true);
        }
        throw;
    }
    pin.fill(QLatin1Char('\0'));
    auto api = ServerAPI::make();
    const Account account = co_await VaultAccount::signIn(email, password, key, api);
    password.fill(QLatin1Char('\0'));
    if (self && onOpen)
        onOpen(account);
}

namespace DoorPin {

QCoro::Task<void> offer(QPointer<QWidget> window, QString email, QString password)
{
    PinUnlock& pin = PinUnlock::shared();
    if (!pin.isAvailable())
        co_return;
    const bool on = co_await pin.isOn(email);
    if (on)
        co_return;
    const QString flag = QStringLiteral("touchAsked.") + email.toLower();
    if (AppConfig::defaults().value(flag, false).toBool())
        co_return;
    AppConfig::defaults().setValue(flag, true);
    if (!window || !window->isVisible())
        co_return;

    QNAlertDialog* alert = QNAlert::make(
        lt("How do you want to open Rariv on this computer?", "كيف تريد فتح Rariv على هذا الحاسوب؟"),
        lt("Your password stays locked in this computer's security chip, opened by a 6-digit PIN. Rariv still asks "
           "for the password every two weeks, and Quenor never sees any of it. You can change this in Settings.",
            "تبقى كلمة سرك مقفلة في شريحة الأمان في هذا الحاسوب، ويفتحها رقم سري من 6 أرقام. وتظل Rariv تطلب كلمة "
            "السر كل أسبوعين، ولا يرى Quenor شيئًا من ذلك. يمكنك تغيير هذا في الإعدادات."),
        lt("A 6-digit PIN", "رقم سري من 6 أرقام"), std::nullopt, false, QNTone::info, window);
    alert->setObjectName(QStringLiteral("pinOffer"));
    alert->addButton(lt("My password each time", "كلمة سري في كل مرة"));
    const int answer = co_await QNAlert::answerOf(alert, window);
    if (answer != QNAlertDialog::firstButton || !window) {
        password.fill(QLatin1Char('\0'));
        co_return;
    }
    const std::optional<QString> chosen = co_await PinUnlock::askNewPIN(window);
    if (!chosen) {
        password.fill(QLatin1Char('\0'));
        co_return;
    }
    try {
        co_await pin.turnOn(email, password, *chosen);
        Toast::show(lt("Your PIN is set. Next time, type it to open Rariv.",
                        "تم تعيين رقمك السري. في المرة القادمة، اكتبه لفتح Rariv."),
            QStringLiteral("checkmark.circle.fill"), window.data());
    } catch (const std::exception& error) {
        QString text = QString::fromUtf8(error.what());
        if (const auto* vault = dynamic_cast<const VaultError*>(&error))
            text = vault->shown();
        else if (const auto* problem = dynamic_cast<const VaultPinLock::Problem*>(&error))
            text = problem->description();
        Toast::warn(lt("The PIN couldn't be set: ", "تعذّر تعيين الرقم السري: ") + text, window.data());
    }
    password.fill(QLatin1Char('\0'));
}

} // namespace DoorPin
