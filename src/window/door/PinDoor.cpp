// The door's PIN: the unlock card's PIN form (the offer after an unlock by password is shared with
// the fingerprint, in FingerprintDoor.cpp).
#include "app/launch/AppConfig.h"
#include "app/session/SecretKeyStore.h"
#include "app/session/ServerAPI.h"
#include "app/unlock/PinUnlock.h"
#include "core/VaultError.h"
#include "design/messages/QNAlert.h"
#include "design/messages/QNToast.h"
#include "text/VaultL.h"
#include "window/WelcomeView.h"

#include <QCoroSignal>
#include <QFutureWatcher>
#include <QPromise>
#include <chrono>

using VaultL::lt;

namespace {

// Whether the chip answers now, asked on the chip's own thread (a TPM's answer waits on the device
// or a software TPM's socket, which the main thread and the shared pool must not). A chip that does
// not answer in 20 s counts as gone; its question ends on its own.
QCoro::Task<bool> chipAnswers()
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    auto ask = [](std::shared_ptr<QPromise<bool>> answer) -> QCoro::Task<void> {
        bool answers = false;
        try {
            answers = co_await PinUnlock::shared().chipAnswers();
        } catch (...) {
        }
        answer->addResult(answers);
        answer->finish();
    };
    ask(promise);
    QFutureWatcher<bool> watcher;
    watcher.setFuture(future);
    if (!future.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<bool>::finished, std::chrono::seconds(20));
    co_return future.isFinished() && future.result();
}

} // namespace

QCoro::Task<void> WelcomeView::readPinState()
{
    QPointer<WelcomeView> self(this);
    const QString email = m_lastEmail.value_or(QString());
    PinUnlock& pin = PinUnlock::shared();
    const bool on = co_await pin.isOn(email);
    bool due = false;
    if (on)
        due = co_await pin.needsPassword(email);
    // The PIN form is shown only when the chip answers: with the TPM gone the PIN could only fail
    // after it was typed. Asked once per showing of the door.
    bool chip = true;
    if (on && !due)
        chip = co_await chipAnswers();
    if (!self)
        co_return;
    m_pinOn = on;
    m_pinDue = due;
    m_pinChipGone = !chip;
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
