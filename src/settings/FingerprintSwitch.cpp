// The fingerprint card of the Security page and its switch. Turning it on asks for the vault
// password once, proves it by a full sign-in (the account it opens is dropped at once; the open
// session is not touched), and only then seals it behind the desktop's own check (polkit: a
// fingerprint where one is enrolled, else the computer's password). The switch goes on only when
// all of that succeeded. Turning it off needs nothing.
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "design/controls/QNSettingRow.h"
#include "design/messages/QNToast.h"
#include "settings/SettingsWindow.h"
#include "text/VaultL.h"

#include <QPointer>

namespace {

QString notTurnedOn()
{
    return VaultL::t(
        QStringLiteral("Fingerprint unlock couldn't be turned on."), QStringLiteral("تعذّر تشغيل فتح القفل بالبصمة."));
}

} // namespace

void SettingsWindow::touchCard(const QString& email)
{
    FingerprintUnlock* touch = services().touch;
    if (!touch)
        return;
    if (!touch->isAvailable()) {
        if (const QString why = touch->missingText(); !why.isEmpty())
            missingUnlock(why, QStringLiteral("touchMissing"));
        return;
    }
    m_touch = new QNSwitch(false);
    m_touch->setObjectName(QStringLiteral("touchSwitch"));
    m_touch->setAccessibleName(VaultL::t(QStringLiteral("Unlock with your fingerprint"), QStringLiteral("افتح القفل ببصمتك")));
    connect(m_touch, &QAbstractButton::clicked, this, [this] { touchChanged(m_touch); });
    add(settingCard(QStringLiteral("touchid"),
            VaultL::t(QStringLiteral("Unlock with your fingerprint"), QStringLiteral("افتح القفل ببصمتك")),
            VaultL::t(QStringLiteral("Your password stays locked on this computer, opened by your fingerprint or your "
                                     "computer's password. Rariv still asks for it every two weeks."),
                QStringLiteral("تبقى كلمة المرور مقفلة على هذا الحاسوب، تفتحها بصمتك أو كلمة مرور حاسوبك. وتطلبها الخزنة "
                               "مع ذلك كل أسبوعين.")),
            m_touch),
        QNSpace::m, true);
    touchStateTask(email);
}

QCoro::Task<void> SettingsWindow::touchStateTask(QString email)
{
    QPointer<SettingsWindow> self(this);
    FingerprintUnlock* touch = services().touch;
    const bool on = co_await touch->isOn(email);
    if (self && self->m_touch)
        self->m_touch->setChecked(on);
}

void SettingsWindow::touchChanged(QNSwitch* toggle)
{
    if (!toggle || !VaultSession::email())
        return;
    const bool on = toggle->isChecked();
    // It goes on only when the whole flow has succeeded.
    if (on)
        toggle->setChecked(false);
    touchTask(QPointer<QNSwitch>(toggle), on);
}

QCoro::Task<void> SettingsWindow::touchTask(QPointer<QNSwitch> toggle, bool on)
{
    QPointer<SettingsWindow> self(this);
    const QString email = *VaultSession::email();
    const Services live = services();
    const auto settle = [&self] {
        if (self)
            Q_EMIT self->settled();
    };
    const auto say = [&self](const QString& text, bool good) {
        if (self)
            Toast::show(text,
                good ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"), self);
    };
    if (!live.touch) {
        settle();
        co_return;
    }
    if (!on) {
        co_await live.touch->turnOff(email);
        say(VaultL::t(QStringLiteral("Fingerprint unlock is off. Rariv unlocks with your password."),
                QStringLiteral("أُوقف فتح القفل بالبصمة. تُفتح الخزنة بكلمة المرور.")),
            true);
        settle();
        co_return;
    }

    std::optional<QByteArray> stored;
    if (live.keys)
        stored = co_await live.keys->load(email);
    const std::optional<SecretKey> secretKey = stored ? SecretKey::fromBytes(*stored) : std::nullopt;
    std::optional<QString> typed;
    if (secretKey && self)
        typed = co_await askPassword(
            VaultL::t(QStringLiteral("Turn on fingerprint unlock?"), QStringLiteral("تشغيل فتح القفل بالبصمة؟")),
            VaultL::t(QStringLiteral("Type your Rariv password once. It's then locked on this computer, and only your "
                                     "fingerprint or your computer's password opens it."),
                QStringLiteral("اكتب كلمة مرور خزنتك مرة واحدة. تُقفل بعدها على هذا الحاسوب، ولا يفتحها إلا بصمتك أو كلمة "
                               "مرور حاسوبك.")),
            VaultL::t(QStringLiteral("Turn on"), QStringLiteral("شغّل")), QStringLiteral("touchPasswordAlert"));
    if (!typed) {
        settle();
        co_return;
    }
    QString password = std::move(*typed);

    // The proof: a sign-in of its own with the stored Secret Key; only a proven password is sealed.
    std::shared_ptr<VaultAPI> api;
    if (live.api)
        api = live.api();
    std::optional<QString> problem;
    try {
        const std::shared_ptr<VaultAccount> proven = co_await VaultAccount::signIn(email, password, *secretKey, api);
        Q_UNUSED(proven);
        co_await live.touch->turnOn(email, password);
    } catch (const VaultError& error) {
        problem = error.shown();
    } catch (const std::exception&) {
        problem = notTurnedOn();
    }
    password.fill(QLatin1Char('\0'));
    if (problem) {
        say(*problem, false);
    } else {
        if (toggle)
            toggle->setChecked(true);
        say(VaultL::t(QStringLiteral("Fingerprint unlock is on. Next time, use your fingerprint or your computer's "
                                     "password."),
                QStringLiteral("فتح القفل بالبصمة يعمل. في المرة القادمة، استخدم بصمتك أو كلمة مرور حاسوبك.")),
            true);
    }
    settle();
}
