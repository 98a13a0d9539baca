// The PIN switch of the Security page. Turning it on asks for the vault password once, proves it by
// a full sign-in (the account it opens is dropped at once; the open session is not touched), asks
// for the PIN twice and only then seals the password with this computer's hardware key and the
// PIN. The switch goes on only when all of that succeeded. Turning it off needs nothing.
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PinUnlock.h"
#include "core/account/VaultAccount.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNField.h"
#include "design/controls/QNSettingRow.h"
#include "design/messages/QNToast.h"
#include "settings/SettingsWindow.h"

#include <QPointer>

namespace {

using VaultL::lt;

} // namespace

void SettingsWindow::pinChanged(QNSwitch* toggle)
{
    if (!toggle || !VaultSession::email())
        return;
    const bool on = toggle->isChecked();
    // It goes on only when the whole flow has succeeded.
    if (on)
        toggle->setChecked(false);
    pinTask(QPointer<QNSwitch>(toggle), on);
}

QCoro::Task<void> SettingsWindow::pinTask(QPointer<QNSwitch> toggle, bool on)
{
    QPointer<SettingsWindow> self(this);
    const QString email = *VaultSession::email();
    const Services live = services();
    const auto finish = [&self] {
        if (self)
            Q_EMIT self->settled();
    };
    if (!live.pin) {
        finish();
        co_return;
    }
    if (!on) {
        co_await live.pin->turnOff(email);
        if (self)
            Toast::show(
                lt("The PIN is off. Rariv unlocks with your password.", "أُوقف الرقم السري. تُفتح الخزنة بكلمة المرور."),
                QStringLiteral("checkmark.circle.fill"), self);
        finish();
        co_return;
    }

    // No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.
    std::optional<QByteArray> stored;
    if (live.keys)
        stored = co_await live.keys->load(email);
    const std::optional<SecretKey> secretKey = stored ? SecretKey::fromBytes(*stored) : std::nullopt;
    if (!secretKey || !self) {
        finish();
        co_return;
    }

    std::optional<QString> typed = co_await askPassword(lt("Turn on a PIN", "فعّل الرقم السري"),
        lt("Type your Rariv password once. It's then sealed with this computer's security chip and your PIN.",
            "اكتب كلمة مرور الخزنة مرة واحدة. تُختم بعدها بشريحة الأمان في هذا الحاسوب وبرقمك السري."),
        lt("Next", "التالي"), QStringLiteral("pinPasswordAlert"));
    if (!typed || !self) {
        finish();
        co_return;
    }
    QString password = *typed;
    typed->fill(QLatin1Char('\0'));

    // The proof: a sign-in of its own, against the server, with the stored Secret Key.
    // The server's client is picked before the co_await: GCC 12 destroys the temporaries of a
    // conditional expression inside an awaited call twice, which corrupted the heap here.
    std::shared_ptr<VaultAPI> api;
    if (live.api)
        api = live.api();
    try {
        const std::shared_ptr<VaultAccount> proven = co_await VaultAccount::signIn(email, password, *secretKey, api);
        Q_UNUSED(proven);
    } catch (const VaultError& error) {
        password.fill(QLatin1Char('\0'));
        if (self)
            Toast::show(error.shown(), QStringLiteral("exclamationmark.triangle.fill"), self);
        finish();
        co_return;
    } catch (const std::exception&) {
        password.fill(QLatin1Char('\0'));
        if (self)
            Toast::show(lt("That password isn't right.", "كلمة المرور غير صحيحة."),
                QStringLiteral("exclamationmark.triangle.fill"), self);
        finish();
        co_return;
    }

    if (!self) {
        password.fill(QLatin1Char('\0'));
        finish();
        co_return;
    }
    const std::optional<QString> chosen = co_await PinUnlock::askNewPIN(self);
    if (!chosen || !self) {
        password.fill(QLatin1Char('\0'));
        finish();
        co_return;
    }
    try {
        co_await live.pin->turnOn(email, password, *chosen);
        password.fill(QLatin1Char('\0'));
        if (toggle)
            toggle->setChecked(true);
        if (self)
            Toast::show(lt("Your PIN is set.", "تم تعيين رقمك السري."), QStringLiteral("checkmark.circle.fill"), self);
    } catch (const std::exception& error) {
        password.fill(QLatin1Char('\0'));
        QString text = QString::fromUtf8(error.what());
        if (const auto* vault = dynamic_cast<const VaultError*>(&error))
            text = vault->shown();
        else if (const auto* problem = dynamic_cast<const VaultPinLock::Problem*>(&error))
            text = problem->description();
        else if (const auto* chip = dynamic_cast<const HardwareKeyError*>(&error))
            text = PinUnlock::chipText(*chip, false);
        Toast::warn(lt("The PIN couldn't be set: ", "تعذّر تعيين الرقم السري: ") + text, self.data());
    }
    finish();
}
