// Website icons and Travel Mode on the Security page. Travel Mode is the server's: while it is on,
// this computer is given only the items marked safe for travel. Turning it on takes a click;
// turning it off takes the vault password, from which the sign-in proof is derived (off the main
// thread) for the server to check. The switch shows what the server has: it goes back when a
// turn-on fails and stays on until a turn-off has been accepted.
#include "app/session/SecretKeyStore.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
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

QString travelText(qsizetype safe)
{
    const QString n = QString::number(safe);
    return VaultL::t(QStringLiteral("Crossing a border? Only what's marked safe for travel stays (") + n
            + QStringLiteral(" now). Turning it off needs your Rariv password."),
        QStringLiteral("تعبر حدوداً؟ يبقى فقط ما وُسم بأنه آمن للسفر (") + n
            + QStringLiteral(" الآن). إيقافه يحتاج إلى كلمة مرور خزنتك."));
}

void sayIn(SettingsWindow* sheet, const std::exception& error)
{
    if (sheet)
        UI::say(error, sheet->message());
}

} // namespace

void SettingsWindow::travelSection()
{
    m_icons = new QNSwitch(siteIconsOn());
    m_icons->setObjectName(QStringLiteral("iconsSwitch"));
    m_icons->setAccessibleName(lt("Website icons", "أيقونات المواقع"));
    connect(m_icons, &QAbstractButton::clicked, this, [this] { iconsChanged(m_icons); });
    add(settingCard(QStringLiteral("globe"), lt("Website icons", "أيقونات المواقع"),
            lt("Each site's icon, fetched once from the site itself. Nothing else is sent anywhere.",
                "أيقونة كل موقع، تُجلب مرة واحدة من الموقع نفسه. لا يُرسل أي شيء آخر إلى أي مكان."),
            m_icons),
        QNSpace::m, true);

    const VaultSession* session = services().session;
    qsizetype safe = 0;
    if (session)
        for (const VaultEntry& entry : session->snapshot().entries)
            if (entry.record.travelSafe.value_or(false) && !entry.trashed)
                ++safe;
    m_travel = new QNSwitch(session && session->snapshot().travelling);
    m_travel->setObjectName(QStringLiteral("travelSwitch"));
    m_travel->setAccessibleName(lt("Travel Mode", "وضع السفر"));
    connect(m_travel, &QAbstractButton::clicked, this, [this] { travelChanged(m_travel); });
    QWidget* card
        = settingCard(QStringLiteral("suitcase.fill"), lt("Travel Mode", "وضع السفر"), travelText(safe), m_travel);
    card->setObjectName(QStringLiteral("travelCard"));
    add(card, QNSpace::m, true);
}

void SettingsWindow::iconsChanged(QNSwitch* toggle)
{
    if (!toggle)
        return;
    setSiteIconsOn(toggle->isChecked());
    // The main window reloads its list with or without the icons.
    if (VaultSession* session = services().session)
        Q_EMIT session->VaultSessionChanged();
}

void SettingsWindow::travelChanged(QNSwitch* toggle)
{
    const VaultSession* session = services().session;
    if (!toggle || !session || !session->isUnlocked())
        return;
    if (toggle->isChecked())
        travelOn(QPointer<QNSwitch>(toggle));
    else
        travelOff(QPointer<QNSwitch>(toggle));
}

QCoro::Task<void> SettingsWindow::travelOn(QPointer<QNSwitch> toggle)
{
    QPointer<SettingsWindow> self(this);
    VaultSession* session = services().session;
    const VaultSession::Account account = session->account();
    try {
        co_await account->startTravelling();
        co_await session->refresh();
        if (self)
            Toast::show(lt("Travel Mode is on. Only what's safe for travel is on your computers.",
                            "وضع السفر يعمل. على حواسيبك فقط ما هو آمن للسفر."),
                QStringLiteral("suitcase.fill"), self);
    } catch (const std::exception& error) {
        if (toggle)
            toggle->setChecked(false);
        sayIn(self, error);
    }
    if (self)
        Q_EMIT self->settled();
}

QCoro::Task<void> SettingsWindow::travelOff(QPointer<QNSwitch> toggle)
{
    QPointer<SettingsWindow> self(this);
    // It stays on until the server has taken the password.
    toggle->setChecked(true);
    VaultSession* session = services().session;
    const VaultSession::Account account = session->account();
    const std::optional<QString> email = VaultSession::email();
    SecretKeyStore* keys = services().keys;
    // No co_await inside a conditional expression: GCC 12 destroys its temporaries twice.
    std::optional<QByteArray> stored;
    if (email && keys)
        stored = co_await keys->load(*email);
    const std::optional<SecretKey> secretKey = stored ? SecretKey::fromBytes(*stored) : std::nullopt;
    if (!secretKey || !self) {
        if (self)
            Q_EMIT self->settled();
        co_return;
    }

    std::optional<QString> typed = co_await askPassword(lt("Turn off Travel Mode?", "إيقاف وضع السفر؟"),
        lt("Type your Rariv password, and everything comes back to your computers.",
            "اكتب كلمة مرور خزنتك، فيعود كل شيء إلى حواسيبك."),
        lt("Turn off", "أوقف"), QStringLiteral("travelOffAlert"));
    if (!typed || !self) {
        if (self)
            Q_EMIT self->settled();
        co_return;
    }
    try {
        co_await account->stopTravelling(*typed, *secretKey);
        typed->fill(QLatin1Char('\0'));
        co_await session->refresh();
        if (toggle)
            toggle->setChecked(false);
        if (self)
            Toast::show(
                lt("Welcome back. Everything is on your computers again.", "أهلاً بعودتك. كل شيء على حواسيبك مجدداً."),
                QStringLiteral("checkmark.circle.fill"), self);
    } catch (const std::exception& error) {
        typed->fill(QLatin1Char('\0'));
        sayIn(self, error);
    }
    if (self)
        Q_EMIT self->settled();
}

QCoro::Task<std::optional<QString>> SettingsWindow::askPassword(QString title, QString detail, QString action, QString name)
{
    QNAlertDialog* alert = QNAlert::make(title, detail, action, QNWords::cancel(), false, QNTone::info, this);
    alert->setObjectName(name);
    co_return co_await askInField(alert, lt("Rariv password", "كلمة مرور الخزنة"), true);
}

QCoro::Task<std::optional<QString>> SettingsWindow::askInField(QNAlertDialog* alert, QString placeholder, bool secure)
{
    QPointer<SettingsWindow> self(this);
    auto* field = new QNField(placeholder, {}, secure);
    field->setFixedSize(260, 24);
    alert->setAccessory(field);
    // The field goes with the alert once it has answered, so its text is taken as it answers.
    QString typed;
    QObject::connect(alert, &QNAlertDialog::answered, [&typed, field] { typed = field->text(); });
    const int response = co_await QNAlert::answerOf(alert, this);
    if (response != QNAlertDialog::firstButton || !self) {
        typed.fill(QLatin1Char('\0'));
        co_return std::nullopt;
    }
    co_return typed;
}
