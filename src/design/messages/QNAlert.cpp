/*
 * Builds and runs message dialogs whose outcome is a number: 0 for going away unanswered, or
 * firstButton plus the position of the chosen button. Buttons, keys and an accessory are set up
 * first, then begin stores the callback and opens the dialog. Clicks, keys, closing and
 * destruction all end in finish, which reports once. The QNAlert functions assemble the usual
 * questions on top of this, and an awaitable turns the callback into a coroutine's result.
 */
#include "design/messages/QNAlert.h"

#include "design/tokens/QNQtLook.h"
#include "text/QNLanguage.h"
#include "text/ShownText.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNField.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <coroutine>

QNAlertDialog::QNAlertDialog(const QString& title, const std::optional<QString>& detail, QWidget* parent)
    : QNKitView<QDialog>(parent)
    , m_titleText(title)
    , m_detailText(detail.value_or(QString()))
{
    // Alerts name items and files: what they lay out of such a name is bounded, and an unbroken
    // one wraps.
    setWindowTitle(ShownText::bounded(title));
    setSizeGripEnabled(false);
    m_icon = new QLabel;
    m_icon->setFixedSize(40, 40);
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(ShownText::wrapping(title));
    m_title->setFont(QNType::font(QNType::Role::headline, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_detail = new QLabel;
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setText(ShownText::wrapping(m_detailText));
    m_detail->setFont(QNType::body());
    m_detail->setWordWrap(true);
    m_detail->setVisible(!m_detail->text().isEmpty());

    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    m_body->addWidget(m_title);
    m_body->addWidget(m_detail);
    m_buttonRow = new QWidget;
    auto* buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 10, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addLayout(m_body, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    column->addLayout(top);
    column->addWidget(m_buttonRow);
    setMinimumWidth(420);
    ready();
}

bool QNAlertDialog::event(QEvent* e)
{
    const bool result = QNKitView<QDialog>::event(e);
    // A window's layout keeps it no shorter than its plain minimum, which knows nothing of
    // wrapped lines: grow to the height the wrapped texts need at the width the alert has.
    if (e->type() == QEvent::LayoutRequest && layout() && layout()->hasHeightForWidth()) {
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
    return result;
}

// After an ordinary answer this finds m_answered set and reports nothing more; otherwise the
// signal and the callback get 0.
QNAlertDialog::~QNAlertDialog()
{
    // Whoever waits hears an answer even when the alert goes away unanswered.
    finish(0);
}

// The title exactly as given; the window title and the label hold prepared forms of it, so callers
// should compare against this one.
QString QNAlertDialog::title() const
{
    return m_titleText;
}

QString QNAlertDialog::detail() const
{
    return m_detailText;
}

void QNAlertDialog::setStyle(Style style)
{
    m_style = style;
    repaintLook();
}

QNButton* QNAlertDialog::addButton(const QString& title)
{
    auto* button = new QNButton(title, m_buttons.isEmpty() ? QNButton::Kind::primary : QNButton::Kind::secondary);
    // Qt's own default-button handling is switched off, so Return reaches a button only through
    // the key table, where it can be moved to another one.
    button->setAutoDefault(false);
    button->setDefault(false);
    // Responses follow the order of adding: the third button answers firstButton + 2, wherever it
    // stands in the row.
    const int response = firstButton + int(m_buttons.size());
    connect(button, &QAbstractButton::clicked, this, [this, response] { answer(response); });
    m_buttons << button;
    // The first button stands at the trailing end, each later one before it.
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    // Index 0 is the stretch. Inserting at 1 puts a new button right after it and pushes the
    // earlier ones on: after adding A, B and C the row reads C, B, A.
    row->insertWidget(1, button);
    if (m_buttons.size() == 1)
        setKey(button, QKeySequence(Qt::Key_Return));
    return button;
}

// A key belongs to one button at a time: giving it to another takes it from the former owner. A
// button may hold several keys.
void QNAlertDialog::setKey(QNButton* button, const QKeySequence& key)
{
    m_keys.removeIf([&](const auto& k) { return k.first == key; });
    m_keys.append({key, button});
}

QList<QKeySequence> QNAlertDialog::keysOf(QNButton* button) const
{
    QList<QKeySequence> out;
    for (const auto& [key, owner] : m_keys)
        if (owner == button)
            out << key;
    return out;
}

QNButton* QNAlertDialog::buttonForKey(const QKeySequence& key) const
{
    for (const auto& [k, owner] : m_keys)
        if (k == key)
            return owner;
    return nullptr;
}

void QNAlertDialog::setDestructive(QNButton* button, bool destructive)
{
    if (destructive)
        m_destructive.insert(button);
    else
        m_destructive.remove(button);
    // Only the first button changes its look; for a later one the mark is just recorded. With no
    // buttons yet, value(0) is null rather than out of range.
    if (button == m_buttons.value(0))
        button->setKind(destructive ? QNButton::Kind::danger : QNButton::Kind::primary);
}

bool QNAlertDialog::isDestructive(QNButton* button) const
{
    return m_destructive.contains(button);
}

// Replaces the extra view under the detail text; null just removes the old one. As the focus
// proxy, the new view receives focus meant for the dialog.
void QNAlertDialog::setAccessory(QWidget* view)
{
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = view;
    if (view) {
        m_body->addSpacing(6);
        m_body->addWidget(view);
        setFocusProxy(view);
    }
}

void QNAlertDialog::begin(QWidget* window, std::function<void(int)> done)
{
    // Stored before anything is shown, so an answer at any later moment, even off screen, finds
    // its callback.
    m_done = std::move(done);
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget inside the window.
    if (window && window != parentWidget())
        setParent(window->window(), windowFlags());
    // With a window only that window is blocked; without one, the whole application is.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Off screen the dialog is registered but not opened, and it still waits for its answer.
    if (OffScreen::on()) {
        OffScreen::setLastSheet(this);
        return;
    }
    open();
    if (m_accessory)
        m_accessory->setFocus(Qt::OtherFocusReason);
}

// The way out for a living dialog: report, hide, then delete from the event loop, since this often
// runs inside a click of one of its own buttons. The callback runs before the dialog is hidden.
void QNAlertDialog::answer(int response)
{
    if (m_answered)
        return;
    finish(response);
    hide();
    deleteLater();
}

void QNAlertDialog::finish(int response)
{
    if (m_answered)
        return;
    // Set before anyone is told, so a listener that closes or deletes the alert can't cause a
    // second report.
    m_answered = true;
    setResult(response);
    // Moved to a local, so the callback stays alive for its call whatever happens to the member.
    // The signal goes first: textFrom relies on it to read its field before the waiting coroutine
    // is scheduled.
    auto done = std::move(m_done);
    m_done = nullptr;
    emit answered(response);
    if (done)
        done(response);
}

void QNAlertDialog::paintStep()
{
    QN::paintRaisedPanel(this, m_detail);
    const QNTone tone = m_style == Style::critical ? QNTone::danger
        : m_style == Style::warning                ? QNTone::warn
                                                   : QNTone::info;
    const auto image = QNSymbol::image(QNTone(tone).symbol(), 32);
    m_icon->setPixmap(image ? image->pixmap(QNTone(tone).color().resolved(), devicePixelRatioF()) : QPixmap());
}

void QNAlertDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

// The base class is not called, so QDialog's own Return and Escape handling doesn't run; what a
// key does is decided by the key table alone.
void QNAlertDialog::keyPressEvent(QKeyEvent* e)
{
    const QKeySequence pressed(e->keyCombination());
    QKeySequence key = pressed;
    if (e->key() == Qt::Key_Enter) // the keypad's Enter answers like Return
        key = QKeySequence(QKeyCombination(e->modifiers() & ~Qt::KeypadModifier, Qt::Key_Return));
    if (QNButton* button = buttonForKey(key)) {
        button->click();
        return;
    }
    // Escape with no button for it does nothing: a lone OK is answered only by choosing it.
    e->accept();
}

void QNAlertDialog::closeEvent(QCloseEvent* e)
{
    answer(0);
    e->accept();
}

void QNAlertDialog::reject()
{
    // Reached by the window manager or the platform, never by a key: keys go to their buttons.
    answer(0);
}

namespace QNAlert {

namespace {

QString ok()
{
    return QNLanguage::lookup(QStringLiteral("OK"), QStringLiteral("Localizable"));
}

// The common builder. The action is added first and so starts with Return; cancel gets Escape. For
// a destructive question Return moves to cancel, which then holds both keys, and the action needs
// destructiveKey. Without a cancel button the action keeps Return even when destructive.
QNAlertDialog* question(const QString& title, const std::optional<QString>& detail, const QString& action,
    const std::optional<QString>& cancel, bool destructive, QNAlertDialog::Style style, QWidget* parent)
{
    auto* alert = new QNAlertDialog(title, detail, parent);
    alert->setStyle(style);
    QNButton* first = alert->addButton(action);
    if (cancel) {
        QNButton* second = alert->addButton(*cancel);
        alert->setKey(second, QKeySequence(Qt::Key_Escape));
        if (destructive) {
            alert->setKey(first, destructiveKey());
            alert->setKey(second, QKeySequence(Qt::Key_Return));
        }
    }
    alert->setDestructive(first, destructive);
    return alert;
}

QNAlertDialog* confirmation(const QString& title, const std::optional<QString>& detail, const QString& action,
    const QString& cancel, bool destructive, QWidget* window)
{
    return question(title, detail, action, cancel, destructive,
        destructive ? QNAlertDialog::Style::critical : QNAlertDialog::Style::warning, window);
}

QNAlertDialog* prompt(const QString& title, const std::optional<QString>& detail, const QString& placeholder,
    const QString& text, const QString& action, QWidget* window)
{
    QNAlertDialog* alert
        = question(title, detail, action, QNWords::cancel(), false, QNAlertDialog::Style::informational, window);
    auto* field = new QNField(placeholder, text, false);
    field->setFixedSize(300, 28);
    alert->setAccessory(field);
    return alert;
}

// Shows an alert and suspends the awaiting coroutine until it is answered. The coroutine resumes
// from the event loop, never inside the alert's own answering (which may be its destruction).
struct Answer {
    QNAlertDialog* alert;
    QWidget* window;
    int response = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        alert->begin(window, [this, waiting](int r) {
            response = r;
            // Resuming through a zero timer lets finish and its caller complete first; the
            // response is already stored by then.
            QTimer::singleShot(0, [waiting] { waiting.resume(); });
        });
    }
    int await_resume() const noexcept { return response; }
};

// An alert whose accessory is missing or is not a QNField gives an empty text.
QString typed(QNAlertDialog* alert)
{
    auto* field = qobject_cast<QNField*>(alert->accessory());
    return field ? field->text() : QString();
}

} // namespace

QKeySequence destructiveKey()
{
    return QKeySequence(Qt::ControlModifier | Qt::Key_Backspace);
}

QNAlertDialog* make(const QString& title, const std::optional<QString>& detail, const QString& action,
    const std::optional<QString>& cancel, bool destructive, QNTone tone, QWidget* parent)
{
    // A danger tone gives the critical style even when the action isn't destructive, but the
    // button's look and keys follow the destructive flag alone.
    const auto style = destructive || tone == QNTone::danger ? QNAlertDialog::Style::critical
        : tone == QNTone::warn                               ? QNAlertDialog::Style::warning
                                                             : QNAlertDialog::Style::informational;
    return question(title, detail, action, cancel, destructive, style, parent);
}

QCoro::Task<bool> confirmed(const QString& title, const std::optional<QString>& detail, const QString& action,
    const QString& cancel, bool destructive, QWidget* window)
{
    const int response = co_await Answer {confirmation(title, detail, action, cancel, destructive, window), window};
    // Cancel, closing and destruction of the alert all count as false.
    co_return response == QNAlertDialog::firstButton;
}

QCoro::Task<int> answerOf(QNAlertDialog* alert, QWidget* window)
{
    co_return co_await Answer {alert, window};
}

void problem(const QString& title, const std::optional<QString>& detail, QWidget* window, std::function<void()> retry)
{
    // Without a retry there is a single OK and no key for Escape. With one, only the first button
    // runs it; cancelling or closing does nothing further.
    QNAlertDialog* alert = retry
        ? question(title, detail, QNWords::tryAgain(), QNWords::cancel(), false, QNAlertDialog::Style::critical, window)
        : question(title, detail, ok(), std::nullopt, false, QNAlertDialog::Style::critical, window);
    alert->begin(window, [retry](int response) {
        if (retry && response == QNAlertDialog::firstButton)
            retry();
    });
}

// Null unless the first button was chosen and something other than white space was typed: "  a "
// gives "a", and "   " gives nothing.
std::optional<QString> trimmedAnswer(int response, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (response != QNAlertDialog::firstButton || trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QCoro::Task<std::optional<QString>> textFrom(const QString& title, const std::optional<QString>& detail,
    const QString& placeholder, const QString& text, const QString& action, QWidget* window)
{
    QNAlertDialog* alert = prompt(title, detail, placeholder, text, action, window);
    QString entered;
    // The field is read while the alert is answering, because by the time the coroutine resumes
    // the alert may already be deleted. The captured text lives in the coroutine's frame, which is
    // suspended at that moment.
    QObject::connect(alert, &QNAlertDialog::answered, [&entered, alert] { entered = typed(alert); });
    const int response = co_await Answer {alert, window};
    co_return trimmedAnswer(response, entered);
}

} // namespace QNAlert
