/*
 * Builds a dialog body once and wraps it in a new scrolling panel for each present(). Both buttons
 * and the panel's Escape end in answer(), which frees the sheet from the panel, disposes of the
 * panel and then calls the stored callback. The sheet is left without a parent, so it can be
 * presented again, and its holder is responsible for deleting it. presented() puts the same path
 * behind a coroutine.
 */
#include "design/messages/QNSheet.h"

#include "design/windows/OffScreen.h"
#include "design/tokens/QNTone.h"
#include "design/display/QNNotice.h"
#include "design/windows/QNWindowStyle.h"
#include "design/tokens/QNType.h"
#include "design/surfaces/QNViews.h"
#include "design/surfaces/ScrollArea.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QNLabel* wrappingLabel(const QString& text, const QFont& font, const QNColor& color)
{
    auto* label = new QNLabel(text, font, color);
    label->setWordWrap(true);
    return label;
}

// The panel a sheet is shown in: Escape reaches the sheet's Cancel (when it has one), and the
// window's own closing is not offered.
class SheetPanel : public QDialog {
public:
    SheetPanel(QNSheet* sheet, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
        , m_sheet(sheet)
    { }

protected:
    void reject() override
    {
        // The base reject() is not called, so the panel does not hide itself here: answer() does
        // that, and without a Cancel button Escape does nothing.
        if (m_sheet && m_sheet->cancelButton())
            m_sheet->cancelled();
    }

private:
    QPointer<QNSheet> m_sheet;
};

} // namespace

qreal QNSheet::clampWidth(qreal width)
{
    // A request for 300 gives 480, and one for 900 gives 720.
    return std::clamp<qreal>(width, 480, 720);
}

qreal QNSheet::heightLimit(std::optional<qreal> visibleHeight)
{
    return visibleHeight ? 0.7 * *visibleHeight : 630;
}

QNSheet::QNSheet(const QString& title, const std::optional<QString>& help, QWidget* content,
    const std::optional<QString>& action, const std::optional<QString>& cancel, bool destructive,
    const QList<QNButton*>& extra, qreal width)
    : m_width(clampWidth(width))
{
    resize(int(m_width), 200);
    auto* body = new QVBoxLayout;
    body->setSpacing(0);
    m_title = wrappingLabel(title, QNType::page(), QN::text());
    body->addWidget(m_title);
    if (help) {
        body->addSpacing(8);
        body->addWidget(wrappingLabel(*help, QNType::body(), QN::text2()));
    }
    if (content) {
        body->addSpacing(16);
        body->addWidget(content);
    }

    m_footer = new QHBoxLayout;
    m_footer->setSpacing(8);
    for (QNButton* button : extra) {
        // Push buttons in a dialog are auto-default, so Return could press whichever has the
        // focus. Turning that off on the footer's buttons leaves Return to the action's shortcut.
        button->setAutoDefault(false);
        m_footer->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The stretch keeps the extra buttons at the leading end and pushes Cancel and the action to
    // the trailing end.
    m_footer->addStretch(1);
    if (cancel) {
        m_cancel = new QNButton(*cancel, QNButton::Kind::secondary, QNButton::Size::regular);
        m_cancel->setAutoDefault(false);
        m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(m_cancel, &QAbstractButton::clicked, this, &QNSheet::cancelled);
        m_footer->addWidget(m_cancel, 0, Qt::AlignVCenter);
    }
    if (action) {
        m_primary = new QNButton(
            *action, destructive ? QNButton::Kind::danger : QNButton::Kind::primary, QNButton::Size::regular);
        m_primary->setAutoDefault(false);
        // Return never presses a destructive action.
        if (!destructive)
            m_primary->setShortcut(QKeySequence(Qt::Key_Return));
        connect(m_primary, &QAbstractButton::clicked, this, &QNSheet::accepted);
        m_footer->addWidget(m_primary, 0, Qt::AlignVCenter);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 28, 24, 20);
    outer->setSpacing(24);
    outer->addLayout(body);
    outer->addLayout(m_footer);
    setFixedWidth(int(m_width));
    setAccessibleName(title);
}

QStringList QNSheet::buttonTitles() const
{
    QStringList titles;
    // The stretch is an item without a widget; the cast gives null for it and it is skipped.
    for (int i = 0; i < m_footer->count(); ++i)
        if (auto* button = qobject_cast<QNButton*>(m_footer->itemAt(i)->widget()))
            titles << button->title();
    return titles;
}

namespace {

struct SheetAnswer {
    QNSheet* sheet;
    QWidget* window;
    bool accepted = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // Capturing this is sound because the awaiter lives in the suspended coroutine's frame
        // until the resume.
        sheet->present(window, [this, waiting](bool answer) {
            accepted = answer;
            // Resumed from the event loop, once the sheet has finished answering.
            QTimer::singleShot(0, [waiting] { waiting.resume(); });
        });
    }
    bool await_resume() const noexcept { return accepted; }
};

} // namespace

QCoro::Task<bool> QNSheet::presented(QWidget* window)
{
    co_return co_await SheetAnswer {this, window};
}

void QNSheet::present(QWidget* window, std::function<void(bool)> done)
{
    // Brings the layout up to date first, so the height measured next fits the wrapped texts at
    // the fixed width.
    layout()->activate();
    const int fitHeight = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const qreal limit = heightLimit(screen ? std::optional<qreal>(screen->availableGeometry().height()) : std::nullopt);

    auto* panel = new SheetPanel(this, window ? window->window() : nullptr);
    QNWindow::style(panel);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QN::raised().resolve(QN::effectiveLook(panel)));
    panel->setPalette(pal);
    auto* scroll = new QScrollArea(panel);
    ScrollArea::setUp(scroll);
    // Moves the sheet into the new panel, and so out of any earlier one. This must come before the
    // earlier panel is deleted below, or the sheet would go with it.
    scroll->setWidget(this);
    auto* fill = new QVBoxLayout(panel);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    // Content taller than the limit scrolls: on a screen with 1000 available, the panel stops at
    // 700 even if the sheet needs 900.
    panel->resize(width(), int(std::min<qreal>(fitHeight, limit)));

    if (m_panel)
        m_panel->deleteLater();
    m_panel = panel;
    // An earlier callback still waiting is dropped here without being called.
    m_answer = std::move(done);
    // The panel and callback are already stored at this point, so an answer works the same as for
    // a shown sheet.
    if (OffScreen::on()) {
        OffScreen::setLastSheet(panel);
        return;
    }
    panel->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
    if (!window && screen) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        if (!field->isReadOnly() && field->isEnabled()) {
            field->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void QNSheet::accepted()
{
    answer(true);
}

void QNSheet::cancelled()
{
    answer(false);
}

void QNSheet::answerForTests(bool value)
{
    answer(value);
}

void QNSheet::answer(bool value)
{
    if (QDialog* panel = m_panel) {
        // The sheet leaves the panel: its owner keeps it, the panel goes.
        auto* scroll = panel->findChild<QScrollArea*>();
        if (scroll && scroll->widget() == this)
            scroll->takeWidget();
        setParent(nullptr);
        panel->hide();
        panel->deleteLater();
        m_panel = nullptr;
    }
    // The callback is taken out before it runs, so a second answer finds none, and the callback
    // may present the sheet again or delete it, as no member is touched afterwards.
    auto done = std::move(m_answer);
    m_answer = nullptr;
    if (done)
        done(value);
}
