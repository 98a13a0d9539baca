/*
 * Asks the person at the computer for proof before a secret is used, through the desktop's check
 * when it is on and a password prompt otherwise. confirm() answers yes or no, password() hands
 * back the typed text, and the prompts of both real checks run through
 * PasswordPresenceCheck::ask(), which tests each entry against the open account. One process-wide
 * slot holds the check in use, built on first need or replaced by setShared(). The scripted check
 * takes its answers from a queue and can hold them back.
 */
#include "app/unlock/PresenceCheck.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/session/VaultSession.h"
#include "app/unlock/FingerprintUnlock.h"
#include "core/account/VaultAccount.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNField.h"
#include "platform/TimerWait.h"
#include "platform/hardware/Biometrics.h"
#include "design/messages/QNToast.h"

#include <QPointer>
#include <QTimer>

namespace {

std::shared_ptr<PresenceCheck>& current()
{
    static std::shared_ptr<PresenceCheck> check;
    return check;
}

} // namespace

PresenceCheck& PresenceCheck::shared()
{
    // A reference into the slot, so the assignment below is what later calls find. Storing null
    // through setShared() makes the next call build the default again.
    std::shared_ptr<PresenceCheck>& check = current();
    if (!check) {
        auto typed = std::make_shared<PasswordPresenceCheck>([] { return VaultSession::shared().account(); },
            []() -> QWidget* {
                AppDelegate* delegate = AppDelegate::shared();
                if (!delegate)
                    return nullptr;
                delegate->showMain();
                return delegate->mainWindow();
            });
        check = std::make_shared<FingerprintPresenceCheck>(
            []() -> QCoro::Task<bool> {
                // The demonstration run pretends fingerprint unlock with no check behind it.
                if (AppConfig::isDemo())
                    co_return false;
                const std::optional<QString> email = VaultSession::email();
                co_return email && co_await FingerprintUnlock::shared().isOn(*email);
            },
            [](QString reason) { return FingerprintUnlock::shared().prove(std::move(reason)); }, std::move(typed));
    }
    return *check;
}

void PresenceCheck::setShared(std::shared_ptr<PresenceCheck> check)
{
    current() = std::move(check);
}

// `ask` is taken by reference and may be a coroutine lambda reading its own captures, so the
// caller keeps it alive until the task finishes.
QCoro::Task<bool> PresenceCheck::confirmUnless(bool skip, const Ask& ask, QString reason)
{
    if (skip)
        co_return true;
    if (!ask)
        co_return false;
    co_return co_await ask(std::move(reason));
}

QString PresenceCheck::title()
{
    return VaultL::t(QStringLiteral("Type your Rariv password to allow this"),
        QStringLiteral("اكتب كلمة مرور Rariv للسماح بهذا"));
}

QString PresenceCheck::placeholder()
{
    return VaultL::t(QStringLiteral("Rariv password"), QStringLiteral("كلمة مرور Rariv"));
}

QString PresenceCheck::allow()
{
    return VaultL::t(QStringLiteral("Allow"), QStringLiteral("اسمح"));
}

QString PresenceCheck::dontAllow()
{
    return VaultL::t(QStringLiteral("Don't allow"), QStringLiteral("لا تسمح"));
}

QString PresenceCheck::wrong()
{
    return VaultL::t(QStringLiteral("That isn't your Rariv password. Try again."),
        QStringLiteral("هذه ليست كلمة مرور Rariv. حاول مرة أخرى."));
}

PasswordPresenceCheck::PasswordPresenceCheck(Account account, Window window)
    : m_account(std::move(account))
    , m_window(std::move(window))
{ }

QNAlertDialog* PasswordPresenceCheck::make(
    const QString& reason, bool wrongBefore, QWidget* parent, const QString& said)
{
    // After a wrong try the line about it takes the place of `said`; with neither, the alert shows
    // the bare reason.
    const QString line = wrongBefore ? wrong() : said;
    const QString detail = line.isEmpty() ? reason : reason + QStringLiteral("\n\n") + line;
    QNAlertDialog* alert = QNAlert::make(title(), detail, allow(), dontAllow(), false, QNTone::info, parent);
    auto* field = new QNField(placeholder(), QString(), true);
    field->setFixedSize(300, 28);
    // ask() gets the entry back through accessory() cast to QNField, so another widget type here
    // would make each entry read as empty.
    alert->setAccessory(field);
    return alert;
}

QCoro::Task<bool> PasswordPresenceCheck::confirm(QString reason)
{
    std::optional<QString> typed = co_await ask(std::move(reason), nullptr);
    if (!typed)
        co_return false;
    typed->fill(QLatin1Char('\0'));
    co_return true;
}

QCoro::Task<std::optional<QString>> PasswordPresenceCheck::password(QString reason, QWidget* over)
{
    std::optional<QString> typed = co_await ask(std::move(reason), over);
    co_return typed;
}

bool PasswordPresenceCheck::canAsk() const
{
    const std::shared_ptr<VaultAccount> account = m_account ? m_account() : nullptr;
    return account && account->canCheckPassword();
}

QCoro::Task<std::optional<QString>> PasswordPresenceCheck::ask(QString reason, QWidget* over, QString said)
{
    const std::shared_ptr<VaultAccount> account = m_account ? m_account() : nullptr;
    if (!account || !account->canCheckPassword())
        co_return std::nullopt;
    QPointer<QWidget> given = over;
    // Three rounds, attempt 0 to 2: the first shows `said`, the next two the wrong-password line,
    // and a third wrong entry leaves the loop with no password.
    for (int attempt = 0; attempt < maxTries; ++attempt) {
        QWidget* window = given ? given.data() : nullptr;
        // `over` is only compared, never followed: if the given window has been destroyed since,
        // `given` is null while `over` is not, and the prompt stands on its own instead of moving
        // to the default window.
        if (!window && !over && m_window)
            window = m_window();
        QPointer<QNAlertDialog> alert = make(reason, attempt > 0, window, said);
        // The alert deletes itself once answered: its text is taken as the answer arrives.
        auto typed = std::make_shared<QString>();
        // Connected before the answer is awaited; `typed` is shared because this slot fills it and
        // the coroutine reads it once the alert may be gone.
        QObject::connect(alert, &QNAlertDialog::answered, [typed, alert] {
            if (auto* field = alert ? qobject_cast<QNField*>(alert->accessory()) : nullptr) {
                *typed = field->text();
                field->clear();
            }
        });
        const int response = co_await QNAlert::answerOf(alert, window);
        if (response != QNAlertDialog::firstButton) {
            typed->fill(QLatin1Char('\0'));
            co_return std::nullopt;
        }
        // The local shared_ptr keeps the account alive while the check runs, even if the session
        // drops it.
        const bool right = co_await account->checkPassword(*typed);
        // A lock or another account meanwhile: whatever was typed proves nothing now.
        if (!right || !m_account || m_account() != account) {
            typed->fill(QLatin1Char('\0'));
            if (!m_account || m_account() != account)
                co_return std::nullopt;
            continue;
        }
        // Filling detaches `typed` from this copy first, so `proven` keeps its characters.
        QString proven = *typed;
        typed->fill(QLatin1Char('\0'));
        co_return proven;
    }
    co_return std::nullopt;
}

FingerprintPresenceCheck::FingerprintPresenceCheck(On on, Check check, std::shared_ptr<PasswordPresenceCheck> password)
    : m_on(std::move(on))
    , m_check(std::move(check))
    , m_password(std::move(password))
{ }

QCoro::Task<bool> FingerprintPresenceCheck::confirm(QString reason)
{
    if (!m_on || !m_check || !co_await m_on())
        co_return co_await m_password->confirm(std::move(reason));
    // Set in the handler but used after it, since co_await is not allowed inside a catch block.
    QString said;
    try {
        co_await m_check(reason);
        co_return true;
    } catch (const BiometricError& error) {
        said = FingerprintUnlock::failureText(error);
    }
    // ask() would return without showing anything in this case, so a toast tells the person.
    if (!m_password->canAsk()) {
        Toast::warn(said, m_password->window());
        co_return false;
    }
    std::optional<QString> typed = co_await m_password->ask(std::move(reason), nullptr, said);
    if (!typed)
        co_return false;
    typed->fill(QLatin1Char('\0'));
    co_return true;
}

QCoro::Task<std::optional<QString>> FingerprintPresenceCheck::password(QString reason, QWidget* over)
{
    // Goes straight to the prompt: the desktop's check yields no text, and the caller needs the
    // password itself.
    co_return co_await m_password->password(std::move(reason), over);
}

ScriptedPresenceCheck::ScriptedPresenceCheck(std::deque<bool> answers)
    : answers(std::move(answers))
{ }

QCoro::Task<bool> ScriptedPresenceCheck::confirm(QString reason)
{
    reasons.append(reason);
    if (hold) {
        // The coroutine owns the timer and the queue holds a weak pointer, so releasing a wait
        // whose coroutine is gone does nothing.
        auto released = std::make_shared<QTimer>();
        released->setSingleShot(true);
        m_waiting.push_back([weak = std::weak_ptr<QTimer>(released)] {
            if (auto timer = weak.lock())
                timer->start(0);
        });
        co_await nextTimeout(released.get());
    }
    // Picked after the wait, so answers changed while held count. With {true, false} the calls
    // give true, false, false: the last entry is never popped.
    const bool answer = answers.empty() ? false : answers.front();
    if (answers.size() > 1)
        answers.pop_front();
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedPresenceCheck::password(QString reason, QWidget*)
{
    const bool yes = co_await confirm(std::move(reason));
    co_return yes ? std::optional<QString>(typed) : std::nullopt;
}

void ScriptedPresenceCheck::release()
{
    // Emptied before the callbacks run, so waiting() is 0 at once; the timers fire from the event
    // loop, after release() has returned.
    std::deque<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (auto& resume : waiting)
        resume();
}
