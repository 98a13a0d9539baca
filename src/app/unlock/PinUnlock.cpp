#include "app/unlock/PinUnlock.h"

#include "app/launch/AppConfig.h"
#include "core/VaultError.h"
#include "design/controls/QNField.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "text/QNWords.h"
#include "text/VaultL.h"

#include <QPointer>

using VaultPinLock::Problem;
using VaultPinLock::Sealed;

PinUnlock::PinUnlock(std::shared_ptr<SecretStore> store, std::shared_ptr<HardwareKeys> chip, bool demo, Clock clock)
    : m_items(service, itemLabel, std::move(store), demo,
        [] {
            return VaultL::t(QStringLiteral("The PIN couldn't be saved in your keyring. Try again."),
                QStringLiteral("تعذّر حفظ رمز PIN في سلسلة مفاتيحك. حاول مرة أخرى."));
        })
    , m_chip(std::move(chip))
    , m_demo(demo)
    , m_clock(std::move(clock))
{ }

PinUnlock& PinUnlock::shared()
{
    static PinUnlock pin = [] {
        if (AppConfig::isDemo())
            return PinUnlock(std::make_shared<MemorySecretStore>(), nullptr, true);
        return PinUnlock(std::make_shared<LibsecretStore>(), std::make_shared<TpmHardwareKeys>(), false);
    }();
    return pin;
}

QString PinUnlock::notNotedText()
{
    return VaultL::t(QStringLiteral("Rariv couldn't note this try in your keyring, so the PIN wasn't checked. Unlock "
                                    "with your password."),
        QStringLiteral("تعذّر على Rariv تسجيل هذه المحاولة في سلسلة مفاتيحك، لذا لم يُفحص رمز PIN. افتح القفل بكلمة "
                       "مرورك."));
}

bool PinUnlock::isAvailable() const
{
    return !m_demo && m_chip && m_chip->isAvailable();
}

QCoro::Task<bool> PinUnlock::isOn(QString email)
{
    co_return co_await m_items.has<Sealed>(std::move(email));
}

QCoro::Task<bool> PinUnlock::needsPassword(QString email)
{
    co_return co_await m_items.needsPassword<Sealed>(std::move(email), m_clock.since2001());
}

QCoro::Task<void> PinUnlock::turnOn(QString email, QString password, QString pin)
{
    if (!isAvailable())
        throw VaultError::locked();
    // The PIN is judged before a hardware key is made for nothing.
    if (const auto problem = VaultPinLock::check(pin))
        throw *problem;
    const HardwareKeys::Made made = m_chip->make();
    const Sealed record = VaultPinLock::seal(password, pin, email, made.data, made.publicKey, m_clock.since2001());
    co_await m_items.write(record, email);
}

QCoro::Task<void> PinUnlock::turnOff(QString email)
{
    co_await m_items.remove(email);
}

QCoro::Task<void> PinUnlock::passwordTyped(QString email)
{
    co_await m_items.passwordTyped<Sealed>(std::move(email), m_clock.since2001());
}

QCoro::Task<QString> PinUnlock::password(QString email, QString pin)
{
    const auto record = co_await m_items.read<Sealed>(email);
    if (!record || !m_chip)
        throw Problem::gone();
    if (record->wrongTries >= VaultPinLock::maxTries) {
        co_await m_items.remove(email);
        throw Problem::gone();
    }
    if (const auto problem = VaultPinLock::check(pin); problem && problem->kind() == Problem::Case::notSixDigits)
        throw *problem;
    // A key that can no longer be rebuilt costs no try: the failure is thrown as it is.
    const std::shared_ptr<HardwareKey> key = m_chip->rebuild(record->chipKey);

    // The try is counted in the store before the PIN is checked, so that no answer is ever given
    // for a try the store did not take: a store that refuses writes must not mean endless guesses.
    Sealed counted = *record;
    counted.wrongTries += 1;
    try {
        co_await m_items.write(counted, email);
    } catch (const VaultError&) {
        throw VaultError::server(0, notNotedText());
    }

    // A chip that fails part-way counts as a wrong try, as the lock model has it, but the person is
    // told that the chip failed rather than that the PIN was wrong.
    std::optional<HardwareKeyError> chipFailed;
    const VaultPinLock::Opened opened = VaultPinLock::open(*record, pin, email, [key, &chipFailed](const QByteArray& peer) {
        try {
            return key->agree(peer);
        } catch (const HardwareKeyError& error) {
            chipFailed = error;
            throw;
        }
    });
    if (opened.password) {
        try {
            co_await m_items.write(*opened.record, email);
        } catch (const VaultError&) {
            // Logged by the store. The raised count stays; the next right PIN clears it.
        }
        co_return *opened.password;
    }
    if (!opened.record) {
        // The stored count already marks the record used up, should this removal fail.
        co_await m_items.remove(email);
        throw opened.problem.value_or(Problem::gone());
    }
    // The raised count is what was stored above.
    if (chipFailed)
        throw *chipFailed;
    throw opened.problem.value_or(Problem::gone());
}

PinUnlock::NewPin PinUnlock::newPinAnswer(bool chosen, const QString& first, const QString& second)
{
    if (!chosen)
        return {};
    if (const auto problem = VaultPinLock::check(first))
        return {std::nullopt, problem->description()};
    if (second == first)
        return {first, std::nullopt};
    return {
        std::nullopt, VaultL::t(QStringLiteral("The two PINs are different."), QStringLiteral("رمزا PIN مختلفان."))};
}

QCoro::Task<std::optional<QString>> PinUnlock::askNewPIN(QWidget* window)
{
    QNAlertDialog* alert = QNAlert::make(
        VaultL::t(QStringLiteral("Choose a 6-digit PIN"), QStringLiteral("اختر رمز PIN من 6 أرقام")),
        VaultL::t(QStringLiteral("It opens Rariv on this computer only, and only with this computer's security chip. "
                                 "Five wrong tries and Rariv asks for your password. Quenor never sees it."),
            QStringLiteral("يفتح Rariv على هذا الحاسوب فقط، وبشريحة الأمان في هذا الحاسوب فقط. خمس محاولات خاطئة "
                           "وتطلب Rariv كلمة مرورك. لا تراه Quenor أبدًا.")),
        VaultL::t(QStringLiteral("Use this PIN"), QStringLiteral("استخدم هذا الرمز")), QNWords::cancel(), false,
        QNTone::info, window);

    auto* fields = new QWidget;
    fields->setFixedSize(240, 60);
    auto* first
        = new QNField(VaultL::t(QStringLiteral("6-digit PIN"), QStringLiteral("رمز PIN من 6 أرقام")), {}, true, fields);
    auto* second = new QNField(
        VaultL::t(QStringLiteral("The same PIN again"), QStringLiteral("الرمز نفسه مرة أخرى")), {}, true, fields);
    first->setGeometry(0, 0, 240, 26);
    second->setGeometry(0, 34, 240, 26);
    fields->setFocusProxy(first);
    alert->setAccessory(fields);

    // The fields go with the alert once it has answered, so their texts are taken as it answers.
    QString firstText;
    QString secondText;
    QObject::connect(alert, &QNAlertDialog::answered, [&firstText, &secondText, first, second] {
        firstText = first->text();
        secondText = second->text();
    });
    QPointer<QWidget> over = window;
    const int response = co_await QNAlert::answerOf(alert, window);
    const NewPin answer = newPinAnswer(response == QNAlertDialog::firstButton, firstText, secondText);
    if (answer.warning)
        Toast::warn(*answer.warning, over.data());
    co_return answer.pin;
}
