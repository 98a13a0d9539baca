/*
 * Gets the account password back through an unlock method that is already on, and shows it for a
 * limited time. show() takes the e-mail of the open session, calls release() and puts the result
 * into the alert from passwordAlert(). release() tries the fingerprint first and turns to the PIN,
 * asked for with askPIN(), when the fingerprint is off or its key is gone. Its result steers
 * show(): nullopt ends it silently, an empty text brings the hint from nothingOnText(), and other
 * text is shown. The steps are coroutines, so windows are held through QPointer while they wait.
 */
#include "sharing/PasswordRelease.h"

#include "app/session/SafeClipboard.h"
#include "app/session/VaultSession.h"
#include "app/unlock/PinUnlock.h"
#include "app/unlock/FingerprintUnlock.h"
#include "text/QNWords.h"
#include "text/VaultL.h"
#include "design/messages/QNAlert.h"
#include "design/controls/QNField.h"
#include "design/messages/QNToast.h"
#include "design/tokens/QNType.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace PasswordRelease {

namespace {

// Selectable for copying by hand, but a selection never reaches the X11 primary selection, and
// Ctrl+C goes through the clipboard that clears itself.
class PasswordLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // With nothing selected, Ctrl+C takes the whole password. The event is accepted and not passed
    // on, because QLabel's own handler would copy straight to the clipboard.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            const QString chosen = hasSelectedText() ? selectedText() : text();
            SafeClipboard::shared().copy(chosen, VaultL::t(QStringLiteral("Password"), QStringLiteral("كلمة المرور")), this);
            event->accept();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // QLabel copies a mouse selection to the primary selection on release; keep it from there.
        QLabel::mousePressEvent(event);
        event->accept();
    }
};

} // namespace

Unlocks Unlocks::live()
{
    return Unlocks {&FingerprintUnlock::shared(), &PinUnlock::shared(), PasswordRelease::askPIN};
}

QString nothingOnText()
{
    return VaultL::t(QStringLiteral("Turn on fingerprint unlock or a PIN for Rariv first. Then Rariv can show your "
                                    "password here."),
        QStringLiteral("شغّل أولًا فتح القفل بالبصمة أو الرقم السري في Rariv. بعدها يستطيع Rariv أن يعرض كلمة مرورك هنا."));
}

QCoro::Task<std::optional<QString>> release(QString email, QWidget* window, Unlocks unlocks)
{
    QPointer<QWidget> over = window;
    // No co_await inside a condition or a conditional expression: GCC 12 destroys the
    // temporaries of such expressions twice.
    bool touchOn = false;
    bool touchGone = false;
    if (unlocks.touch)
        touchOn = co_await unlocks.touch->isOn(email);
    // keyGone() is asked only when the fingerprint is on, so touchGone implies touchOn in the
    // branches below.
    if (touchOn)
        touchGone = co_await unlocks.touch->keyGone(email);
    if (touchOn && !touchGone) {
        try {
            co_return co_await unlocks.touch->password(email);
        } catch (...) {
            // A failed or cancelled fingerprint check ends here; the PIN is not offered as a
            // second try.
            co_return std::nullopt;
        }
    }
    bool pinOn = false;
    if (unlocks.pin)
        pinOn = co_await unlocks.pin->isOn(email);
    // Reached with the fingerprint off or its key gone. With the key gone and a PIN on, the PIN
    // alone decides and the key-gone message further down is not shown.
    if (pinOn) {
        std::optional<QString> pin;
        if (unlocks.askPIN)
            pin = co_await unlocks.askPIN(over.data());
        // Without an askPIN function, pin stays nullopt, which counts as Cancel.
        if (!pin)
            co_return std::nullopt;
        try {
            QString password = co_await unlocks.pin->password(email, *pin);
            co_return password;
        } catch (const VaultPinLock::Problem& problem) {
            Toast::warn(problem.description(), over.data());
        } catch (...) {
            Toast::warn(VaultL::t(QStringLiteral("That PIN didn't work."), QStringLiteral("لم ينجح هذا الرقم السري.")),
                over.data());
        }
        co_return std::nullopt;
    }
    if (touchGone) {
        // On, but nothing to open until the password was typed in this run: say so, release nothing.
        Toast::warn(FingerprintUnlock::keyGoneText(), over.data());
        co_return std::nullopt;
    }
    co_return QString();
}

QCoro::Task<std::optional<QString>> askPIN(QWidget* window)
{
    QNAlertDialog* alert = QNAlert::make(VaultL::t(QStringLiteral("Type your PIN"), QStringLiteral("اكتب رقمك السري")),
        std::nullopt, VaultL::t(QStringLiteral("Continue"), QStringLiteral("متابعة")), QNWords::cancel(), false,
        QNTone::info, window);
    alert->setObjectName(QStringLiteral("typePinAlert"));
    auto* field
        = new QNField(VaultL::t(QStringLiteral("6-digit PIN"), QStringLiteral("الرقم السري من 6 أرقام")), {}, true);
    field->setFixedSize(200, 26);
    alert->setAccessory(field);
    QPointer<QNField> kept = field;
    // The wait is set up before begin(), so an answer given while the alert opens is not missed.
    auto answered = qCoro(alert, &QNAlertDialog::answered);
    alert->begin(window, {});
    const int response = co_await std::move(answered);
    // The field can go with its alert, so kept is tested before its text is read.
    if (response != QNAlertDialog::firstButton || !kept)
        co_return std::nullopt;
    co_return kept->text();
}

QNAlertDialog* passwordAlert(const QString& password, int hideMs)
{
    // The 30 seconds in the text are fixed words, so they have to be changed together with hideMs.
    QNAlertDialog* alert = QNAlert::make(
        VaultL::t(QStringLiteral("Your Rariv password"), QStringLiteral("كلمة مرور Rariv")),
        VaultL::t(QStringLiteral("Only you can see this. Quenor doesn't keep it, so write it in your Emergency Kit if "
                                 "it isn't there yet. It hides in 30 seconds."),
            QStringLiteral("أنت وحدك ترى هذا. لا تحتفظ به Quenor، فاكتبه في مجموعة الطوارئ إن لم يكن فيها بعد. "
                           "يختفي بعد 30 ثانية.")),
        VaultL::t(QStringLiteral("Done"), QStringLiteral("تم")), std::nullopt, false, QNTone::info);
    alert->setObjectName(QStringLiteral("passwordAlert"));
    auto* label = new PasswordLabel(password);
    label->setFont(QNType::mono(17, QFont::DemiBold));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    label->setFixedSize(300, 26);
    alert->setAccessory(label);
    QPointer<QNAlertDialog> weak = alert;
    // The timer has the alert as its context and ends with it; isAnswered() keeps it from
    // answering a second time after Done.
    QTimer::singleShot(hideMs, alert, [weak] {
        if (weak && !weak->isAnswered())
            weak->answer(QNAlertDialog::firstButton);
    });
    // Returned unopened: the caller has to call begin() on it.
    return alert;
}

QCoro::Task<void> show(QWidget* window, Unlocks unlocks, int hideMs)
{
    QPointer<QWidget> over = window;
    const std::optional<QString> email = VaultSession::email();
    if (!email)
        co_return;
    std::optional<QString> password = co_await release(*email, window, unlocks);
    if (!password)
        co_return;
    if (password->isEmpty()) {
        Toast::warn(nothingOnText(), over.data());
        co_return;
    }
    QNAlertDialog* alert = passwordAlert(*password, hideMs);
    std::fill(password->begin(), password->end(), QChar(u'\0'));
    alert->begin(over.data(), [](int) { });
}

} // namespace PasswordRelease
