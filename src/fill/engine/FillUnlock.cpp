// Unlocking in place and the one action behind the floating button and the fill hot key.
#include "fill/engine/FillHelper.h"

#include "app/views/UI.h"
#include "core/VaultError.h"
#include "text/VaultL.h"
#include "fill/card/FillPill.h"

#include <QPointer>

namespace {

// The fallback goes in when hostOf finds no host, so a sentence built around the result never has
// a gap in it.
QString hostOr(const QUrl& page, const QString& none)
{
    return FillHelper::hostOf(page).value_or(none);
}

QString thisSite()
{
    return VaultL::t(QStringLiteral("this site"), QStringLiteral("هذا الموقع"));
}

QString noLoginText(const QUrl& page, bool unlockedNow)
{
    const QString host = hostOr(page, thisSite());
    if (unlockedNow)
        return VaultL::t(QStringLiteral("Unlocked. No login saved for "), QStringLiteral("فُتح القفل. لا دخول محفوظًا لـ "))
            + host + VaultL::t(QStringLiteral(" yet."), QStringLiteral(" بعد."));
    return VaultL::t(QStringLiteral("No login saved for "), QStringLiteral("لا دخول محفوظًا لـ ")) + host
        + VaultL::t(QStringLiteral(" yet."), QStringLiteral(" بعد."));
}

} // namespace

QString FillHelper::lockedPressText()
{
    return VaultL::t(QStringLiteral("Your Rariv is locked. Click Quenor Rariv in the tray to unlock."),
        QStringLiteral("Rariv مقفلة. انقر Quenor Rariv في شريط النظام لفتح قفلها."));
}

QString FillHelper::awayPressText()
{
    return VaultL::t(QStringLiteral("Click into the sign-in box on the page (in any browser, or a browser inside "
                                    "another app), then try again."),
        QStringLiteral("انقر في خانة الدخول في الصفحة (في أي متصفح، أو متصفح داخل تطبيق آخر)، ثم أعد المحاولة."));
}

// An unset callback or an empty email counts as no, so the ready check is never asked about a
// missing account.
QCoro::Task<bool> FillHelper::unlocksWithFingerprint()
{
    const auto& unlock = m_services.unlock;
    if (!unlock.ready || !unlock.email)
        co_return false;
    const std::optional<QString> email = unlock.email();
    if (!email || email->isEmpty())
        co_return false;
    const bool ready = co_await unlock.ready(*email);
    co_return ready;
}

// The stages run strictly in order: readiness check, password, open, refresh, adopt, then the
// caller's action. A failure at any stage returns before that action, so nothing is filled after a
// partial unlock. While the engine exists, each way out past the first test has to clear
// m_unlocking, or later presses would be dropped for good.
QCoro::Task<void> FillHelper::unlockHere(std::function<void()> then)
{
    if (m_unlocking)
        co_return;
    // Set before the first wait: a second press while the check runs is dropped as well.
    m_unlocking = true;
    m_inPlace = false;
    // The engine can be destroyed during any wait below. This pointer then turns null, so it is
    // tested after each wait before a member is touched.
    QPointer<FillHelper> self(this);
    const bool ready = co_await unlocksWithFingerprint();
    if (!self)
        co_return;
    const auto& unlock = m_services.unlock;
    // The check above answers only yes or no, so the email is asked for again here.
    const std::optional<QString> email = unlock.email ? unlock.email() : std::nullopt;
    // Unlocking in place needs the check, an email and all three callbacks. Lacking one, the main
    // window is shown instead and the caller's action is dropped. The adopt callback is optional
    // and tested where it is used.
    m_inPlace = ready && email && unlock.password && unlock.open && unlock.refresh;
    if (!m_inPlace) {
        m_unlocking = false;
        if (m_services.showMain)
            m_services.showMain();
        co_return;
    }
    QString password;
    try {
        auto asked = unlock.password(*email);
        password = co_await std::move(asked);
    } catch (const VaultError& e) {
        if (self) {
            warn(e.shown());
            m_unlocking = false;
        }
        co_return;
    } catch (...) {
        // Anything but the check's own failures, which come as vault errors with their words.
        if (self)
            m_unlocking = false;
        co_return;
    }
    if (!self)
        co_return;
    // Kept as text and not shown in the handlers, because warn may only be called once self is
    // known to be alive.
    std::optional<QString> failure;
    try {
        auto opened = unlock.open(*email, password);
        co_await std::move(opened);
    } catch (const VaultError& e) {
        failure = e.shown();
    } catch (...) {
        failure = VaultL::t(QStringLiteral("Couldn't unlock. Open Quenor Rariv and try again."),
            QStringLiteral("تعذّر فتح القفل. افتح Quenor Rariv وأعد المحاولة."));
    }
    if (!self)
        co_return;
    if (failure) {
        warn(*failure);
        m_unlocking = false;
        co_return;
    }
    // The unlock has already succeeded by now, so a load failure is reported as its own case and
    // doesn't undo it.
    std::optional<QString> loadFailure;
    try {
        auto loaded = unlock.refresh();
        co_await std::move(loaded);
    } catch (const std::exception& e) {
        loadFailure = UI::failure(e);
    }
    if (!self)
        co_return;
    // Called on both outcomes, with true only when the refresh didn't throw, and before the
    // caller's action runs.
    if (unlock.adopt)
        unlock.adopt(!loadFailure);
    if (loadFailure) {
        warn(VaultL::t(QStringLiteral("Unlocked, but your Rariv couldn't load: "),
                 QStringLiteral("فُتح القفل، لكن تعذّر تحميل Rariv: "))
            + *loadFailure);
        m_unlocking = false;
        co_return;
    }
    // Runs with m_unlocking still set. The action from unlockAndFill only starts its coroutines,
    // so the flag clears without waiting for the fill to end.
    if (then)
        then();
    m_unlocking = false;
}

QCoro::Task<void> FillHelper::unlockAndFill(QUrl page, std::optional<AxElement> field)
{
    hideCard();
    // Remembered before any prompt or window can take the front.
    const std::optional<RunningApp> remembered = co_await frontmost();
    QPointer<FillHelper> self(this);
    // Everything is captured by value because this runs after the prompts, long after the press.
    auto then = [self, page, field, remembered] {
        if (!self)
            return;
        FillHelper& engine = *self;
        if (remembered)
            engine.bringForward(*remembered);
        // Read only now that the unlock has succeeded. One login is filled straight away, several
        // are offered on the card, and none gives a notice.
        const QList<VaultEntry> logins = FillPill::oneEach(engine.loginsFor(engine.allLogins(), page));
        if (logins.size() == 1) {
            // Typing waits a moment so the remembered program is in front again first.
            const VaultEntry only = logins.first();
            // The values come in as parameters, which are copied into the coroutine's frame.
            // Captures would live in the lambda object, which is gone when this block ends while
            // the coroutine still waits. The same holds for offerNow below.
            auto later = [](QPointer<FillHelper> self, VaultEntry only, QUrl page) -> QCoro::Task<void> {
                co_await self->pause(fillDelayMs);
                if (self)
                    co_await self->fill(only, page);
            };
            later(self, only, page);
        } else if (logins.size() > 1) {
            auto offerNow = [](QPointer<FillHelper> self, QUrl page, std::optional<AxElement> field,
                                std::optional<RunningApp> app) -> QCoro::Task<void> {
                // The press may have found no focused box, so the focus is read once more. If
                // there is still none, the offer goes ahead without a field.
                if (!field) {
                    const auto focused = co_await self->fields().focused();
                    if (!self)
                        co_return;
                    if (focused)
                        field = focused->field;
                }
                co_await self->offer(page, true, field, std::nullopt, false, app);
            };
            offerNow(self, page, field, remembered);
        } else {
            engine.notice(noLoginText(page, true), QStringLiteral("lock.open.fill"));
        }
    };
    if (self)
        co_await unlockHere(then);
}

// Each test settles the press before the next: no page, card already up for this page, locked, no
// login, and only then the offer.
QCoro::Task<void> FillHelper::floaterPressed()
{
    QPointer<FillHelper> self(this);
    const std::optional<QUrl> page = co_await currentPage();
    if (!self)
        co_return;
    if (!page) {
        notice(unlocked() ? awayPressText() : lockedPressText(), QStringLiteral("key.fill"));
        co_return;
    }
    if (m_pill->isPresented() && m_pill->isShowing(*page))
        co_return;
    m_dismissedHost.reset();
    const std::optional<PageFields::Focused> focused = co_await fields().focused();
    if (!self)
        co_return;
    const std::optional<AxElement> field = focused ? focused->field : std::nullopt;
    // The lock is tested before the logins are looked up; unlockAndFill does its own lookup once
    // it has opened.
    if (!unlocked()) {
        co_await unlockAndFill(*page, field);
        co_return;
    }
    if (loginsFor(allLogins(), *page).isEmpty()) {
        notice(noLoginText(*page, false), QStringLiteral("key.fill"));
        co_return;
    }
    co_await offer(*page, true, field, std::nullopt, false, std::nullopt);
    if (!self)
        co_return;
    // The card places itself a moment later (it reads where the box is); a card on its way counts.
    if (!m_pill->isPresented() && m_pill->state() == FillPill::State::hidden)
        notice(VaultL::t(QStringLiteral("Click into the sign-in box on "), QStringLiteral("انقر في خانة الدخول في "))
                + hostOr(*page, VaultL::t(QStringLiteral("the page"), QStringLiteral("الصفحة")))
                + VaultL::t(QStringLiteral(", then press Ctrl+Alt+V."), QStringLiteral("، ثم اضغط Ctrl+Alt+V.")),
            QStringLiteral("key.fill"));
}

// Taken by value, so the coroutine keeps its own copy when unlockAndFill's action starts it
// without awaiting it.
QCoro::Task<void> FillHelper::bringForward(RunningApp app)
{
    auto asked = fields().services().windows->activate(app.pid);
    co_await std::move(asked);
}
