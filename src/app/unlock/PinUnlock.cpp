#include "app/unlock/PinUnlock.h"

#include "app/launch/AppConfig.h"
#include "core/VaultError.h"
#include "design/controls/QNField.h"
#include "design/messages/QNAlert.h"
#include "text/QNWords.h"
#include "text/VaultL.h"

#include <QCoroFuture>
#include <QPointer>
#include <QVBoxLayout>
#include <QThreadPool>
#include <QtConcurrent>
#include <exception>
#include <type_traits>

using VaultPinLock::Problem;
using VaultPinLock::Sealed;

namespace {

// The chip's calls wait on the device. They never run on the main thread, nor on Qt's global pool,
// which painting waits on; one at a time, as the chip answers one command at a time anyway.
// Kept to the very end: a key let go while the application's statics go still finds its thread.
QThreadPool& chipThread()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

template <class Result> struct ChipOutcome {
    std::optional<Result> value;
    std::exception_ptr error;
};

// The work on the chip's thread, its exception carried back. A plain function: the work is moved
// into the job here, not captured from a coroutine's frame.
thread_local bool onChipThread = false;

template <class Work> QFuture<ChipOutcome<std::invoke_result_t<Work>>> chipJob(Work work)
{
    return QtConcurrent::run(&chipThread(), [work = std::move(work)]() mutable {
        ChipOutcome<std::invoke_result_t<Work>> done;
        onChipThread = true;
        try {
            done.value.emplace(work());
        } catch (...) {
            done.error = std::current_exception();
        }
        onChipThread = false;
        return done;
    });
}

// Callers name their work before awaiting it: GCC 12 loses the captures of a lambda made inside
// the co_await expression itself.
template <class Work> QCoro::Task<std::invoke_result_t<Work>> onChip(Work work)
{
    ChipOutcome<std::invoke_result_t<Work>> outcome = co_await chipJob(std::move(work));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// A key holds the chip's connection; it is let go on the chip's thread too (at once when dropped
// there), wherever the last holder drops it.
std::shared_ptr<HardwareKey> heldOnChip(std::unique_ptr<HardwareKey> key)
{
    return std::shared_ptr<HardwareKey>(key.release(), [](HardwareKey* held) {
        if (onChipThread)
            delete held;
        else
            chipThread().start([held] { delete held; });
    });
}

} // namespace

PinUnlock::PinUnlock(std::shared_ptr<SecretStore> store, std::shared_ptr<HardwareKeys> chip, bool demo, Clock clock)
    : m_items(service, itemLabel, std::move(store), demo,
        [] {
            return VaultL::t(QStringLiteral("The PIN couldn't be saved in your keyring. Try again."),
                QStringLiteral("تعذّر حفظ الرقم السري في سلسلة مفاتيحك. حاول مرة أخرى."));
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
        QStringLiteral("تعذّر على Rariv تسجيل هذه المحاولة في سلسلة مفاتيحك، لذا لم يُفحص الرقم السري. افتح القفل "
                       "بكلمة مرورك."));
}

QString PinUnlock::chipText(const HardwareKeyError& error, bool unlocking)
{
    using Kind = HardwareKeyError::Kind;
    QString text;
    switch (error.kind()) {
    case Kind::wrongPin:
        text = VaultL::t(QStringLiteral("That PIN isn't right."), QStringLiteral("هذا الرقم السري غير صحيح."));
        break;
    case Kind::lockedOut:
        text = VaultL::t(QStringLiteral("This computer's security chip has had too many wrong PINs, so it refuses "
                                        "PINs for a while."),
            QStringLiteral("تلقّت شريحة الأمان في هذا الحاسوب أرقامًا سرية خاطئة كثيرة، لذا ترفض الأرقام السرية لبعض "
                           "الوقت."));
        break;
    case Kind::unreachable:
        text = VaultL::t(QStringLiteral("This computer's security chip didn't answer."),
            QStringLiteral("لم تستجب شريحة الأمان في هذا الحاسوب."));
        break;
    case Kind::outdated:
        // The earlier form left the PIN's check to this program alone, so that record is removed.
        return VaultL::t(QStringLiteral("PIN unlock is now checked by this computer's security chip, so your old PIN "
                                        "was removed. Unlock with your password, then set a new PIN."),
            QStringLiteral("صار فحص الرقم السري من شأن شريحة الأمان في هذا الحاسوب، لذا أُزيل رقمك السري القديم. افتح "
                           "القفل بكلمة سرك، ثم عيّن رقمًا سريًا جديدًا."));
    case Kind::other:
        text = VaultL::t(QStringLiteral("This computer's security chip couldn't use the PIN's key."),
            QStringLiteral("تعذّر على شريحة الأمان في هذا الحاسوب استخدام مفتاح الرقم السري."));
        break;
    }
    if (unlocking)
        text += QLatin1Char(' ')
            + VaultL::t(QStringLiteral("Unlock with your password."), QStringLiteral("افتح القفل بكلمة سرك."));
    return text;
}

bool PinUnlock::isAvailable() const
{
    return !m_demo && m_chip && m_chip->knownAvailable();
}

QCoro::Task<bool> PinUnlock::chipAnswers()
{
    if (m_demo || !m_chip)
        co_return false;
    auto ask = [chip = m_chip] { return chip->isAvailable(); };
    const bool available = co_await onChip(std::move(ask));
    co_return available;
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
    if (m_demo || !m_chip)
        throw VaultError::locked();
    auto ask = [chip = m_chip] { return chip->knownAvailable(); };
    const bool available = co_await onChip(std::move(ask));
    if (!available)
        throw VaultError::locked();
    // The PIN is judged before a hardware key is made for nothing.
    if (const auto problem = VaultPinLock::check(pin))
        throw *problem;
    auto make = [chip = m_chip, pin] { return chip->makeForPin(pin); };
    const HardwareKeys::Made made = co_await onChip(std::move(make));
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
    // A key that can no longer be rebuilt costs no try: the failure is thrown as it is. The key
    // of a record of the earlier form, whose PIN the chip did not check, is not used again.
    std::shared_ptr<HardwareKey> key;
    auto rebuild = [chip = m_chip, data = record->chipKey, pin] { return heldOnChip(chip->rebuildForPin(data, pin)); };
    try {
        key = co_await onChip(std::move(rebuild));
    } catch (const HardwareKeyError& error) {
        if (error.kind() != HardwareKeyError::Kind::outdated)
            throw;
    }
    if (!key) {
        co_await m_items.remove(email);
        throw HardwareKeyError("the record is of the earlier form", HardwareKeyError::Kind::outdated);
    }

    // The try is counted in the store before the PIN is checked, so that no answer is ever given
    // for a try the store did not take: a store that refuses writes must not mean endless guesses.
    Sealed counted = *record;
    counted.wrongTries += 1;
    try {
        co_await m_items.write(counted, email);
    } catch (const VaultError&) {
        throw VaultError::server(0, notNotedText());
    }

    // A chip that fails part-way, or is locked out, counts as a wrong try, as the lock model has
    // it, but the person is told what the chip said rather than that the PIN was wrong. A PIN the
    // chip refuses is the wrong PIN.
    struct Tried {
        VaultPinLock::Opened opened;
        std::optional<HardwareKeyError> chipFailed;
    };
    auto agreeOnce = [key = std::move(key), record = *record, pin, email]() mutable {
        Tried done;
        done.opened = VaultPinLock::open(record, pin, email, [&key, &done](const QByteArray& peer) {
            try {
                return key->agree(peer);
            } catch (const HardwareKeyError& error) {
                if (error.kind() != HardwareKeyError::Kind::wrongPin)
                    done.chipFailed = error;
                throw;
            }
        });
        key.reset();
        return done;
    };
    const Tried tried = co_await onChip(std::move(agreeOnce));
    const VaultPinLock::Opened& opened = tried.opened;
    const std::optional<HardwareKeyError>& chipFailed = tried.chipFailed;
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
    return {std::nullopt,
        VaultL::t(QStringLiteral("The two PINs are different."), QStringLiteral("الرقمان السريان مختلفان."))};
}

QNAlertDialog* PinUnlock::newPinAlert(const QString& refused, QWidget* parent)
{
    QString detail = VaultL::t(
        QStringLiteral("It opens Rariv on this computer only, and only with this computer's security chip. "
                       "Five wrong tries and Rariv asks for your password. Quenor never sees it."),
        QStringLiteral("يفتح Rariv على هذا الحاسوب فقط، وبشريحة الأمان في هذا الحاسوب فقط. خمس محاولات خاطئة "
                       "وتطلب Rariv كلمة مرورك. لا تراه Quenor أبدًا."));
    if (!refused.isEmpty())
        detail += QStringLiteral("\n\n") + refused;
    QNAlertDialog* alert = QNAlert::make(
        VaultL::t(QStringLiteral("Choose a 6-digit PIN"), QStringLiteral("اختر رقمًا سريًا من 6 أرقام")), detail,
        VaultL::t(QStringLiteral("Use this PIN"), QStringLiteral("استخدم هذا الرقم السري")), QNWords::cancel(), false,
        QNTone::info, parent);
    alert->setObjectName(QStringLiteral("newPinAlert"));

    // The boxes keep their own height and the alert's width; a fixed frame cut the second one off.
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* first = new QNField(VaultL::t(QStringLiteral("6-digit PIN"), QStringLiteral("رقم سري من 6 أرقام")), {}, true);
    auto* second = new QNField(
        VaultL::t(QStringLiteral("The same PIN again"), QStringLiteral("الرقم السري نفسه مرة أخرى")), {}, true);
    for (QNField* field : {first, second}) {
        field->setMinimumWidth(260);
        field->setAccessibleName(field->placeholderText());
        column->addWidget(field);
    }
    QWidget::setTabOrder(first, second);
    fields->setFocusProxy(first);
    alert->setAccessory(fields);
    return alert;
}

QCoro::Task<std::optional<QString>> PinUnlock::askNewPIN(QWidget* window)
{
    QPointer<QWidget> over = window;
    QString refused;
    for (;;) {
        // The flow ends with the window it asks over.
        if (window && !over)
            co_return std::nullopt;
        QNAlertDialog* alert = newPinAlert(refused, over.data());
        const QList<QNField*> fields = alert->findChildren<QNField*>();
        // The fields go with the alert once it has answered, so their texts are taken as it answers.
        QString firstText;
        QString secondText;
        QObject::connect(alert, &QNAlertDialog::answered, [&firstText, &secondText, fields] {
            if (fields.size() == 2) {
                firstText = fields[0]->text();
                secondText = fields[1]->text();
                fields[0]->clear();
                fields[1]->clear();
            }
        });
        const int response = co_await QNAlert::answerOf(alert, over.data());
        if (response != QNAlertDialog::firstButton)
            co_return std::nullopt;
        NewPin answer = newPinAnswer(true, firstText, secondText);
        if (answer.pin)
            co_return answer.pin;
        refused = answer.warning.value_or(QString());
    }
}
