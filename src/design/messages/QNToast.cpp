/*
 * Shows short messages in two ways, and lays out the column for an empty view. A message without
 * an action goes on a card inside a visible window's content view; one with an action, or without
 * such a window, gets a floating panel of its own. Toast keeps a single current panel, its button,
 * its hide timer and its pending action in one shared state, which a new toast, the timer and a
 * press all update. Cards and panels fade out first and are deleted from a later turn of the event
 * loop.
 */
#include "design/messages/QNToast.h"

#include "text/QNLanguage.h"
#include "text/ShownText.h"
#include "design/windows/OffScreen.h"
#include "design/messages/QNAnnounce.h"
#include "design/controls/QNButton.h"
#include "design/display/QNImageView.h"
#include "design/motion/QNMotion.h"
#include "design/windows/WindowPlacement.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QPointer>
#include <QLabel>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A toast card keeps itself centred over the bottom of its content view as that view resizes.
class ToastCard : public QNGlassView {
public:
    explicit ToastCard(QWidget* content)
        : QNGlassView(10, false, content)
    {
        setObjectName(QNToast::cardID());
        content->installEventFilter(this);
    }

    // Measures the text on one line first and wraps it only if that is too wide. In a view 400
    // wide the room is 360: a card wanting 500 is wrapped to 360 and starts at x 20, while one
    // wanting 200 keeps its width and starts at x 100.
    void place()
    {
        QWidget* content = parentWidget();
        if (!content)
            return;
        // A text wider than the view wraps inside it rather than running past both its edges.
        const int room = std::max(160, content->width() - 2 * 20);
        auto* text = findChild<QLabel*>();
        // Wrapping left on by an earlier, narrower placement would distort the natural width
        // measured next.
        if (text)
            text->setWordWrap(false);
        QSize s = sizeHint();
        if (s.width() > room && text && layout()) {
            text->setWordWrap(true);
            s = QSize(room, layout()->heightForWidth(room));
        }
        setGeometry((content->width() - s.width()) / 2, content->height() - 20 - s.height(), s.width(), s.height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            place();
        return QNGlassView::eventFilter(watched, e);
    }
};

// The pointers turn null when a panel is deleted; panels() sweeps those out before listing.
QList<QPointer<QNFloatingPanel>>& kitPanels()
{
    static QList<QPointer<QNFloatingPanel>> list;
    return list;
}

// Takes a view out of the tree at once and deletes it when control returns to the event loop.
void removeNow(QWidget* view)
{
    view->hide();
    // Leaving the parent now, not at the deferred deletion, means showing() stops counting the
    // card at once.
    view->setParent(nullptr);
    view->deleteLater();
}

QNImageView* symbolView(const QString& symbol, const QNColor& tint)
{
    auto* image = new QNImageView;
    image->setSymbol(QNSymbol::image(symbol, 14, QFont::DemiBold));
    image->setFixedSize(16, 16);
    image->setTint(tint);
    return image;
}

// Counts characters as a reader sees them, so a letter with a combining accent is one. Empty text
// gives 0, because the finder reports no further boundary.
int graphemes(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

} // namespace

namespace QNToast {

QString cardID()
{
    return QStringLiteral("qn.toast");
}

// A main window without a central widget gives null, which callers take as no place for a card.
QWidget* contentView(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window))
        return main->centralWidget();
    return window;
}

int showing(QWidget* window)
{
    QWidget* content = contentView(window);
    if (!content)
        return 0;
    int n = 0;
    for (QObject* child : content->children())
        if (child->isWidgetType() && child->objectName() == cardID())
            ++n;
    return n;
}

void show(const QString& text, const QString& symbol, const QNColor& tone, QWidget* in, double seconds)
{
    QWidget* content = contentView(in);
    if (!content)
        return;
    for (QObject* child : content->children())
        if (child->isWidgetType() && child->objectName() == cardID())
            removeNow(static_cast<QWidget*>(child));

    auto* card = new ToastCard(content);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 9, 14, 9);
    row->setSpacing(8);
    row->addWidget(symbolView(symbol, tone), 0, Qt::AlignVCenter);
    row->addWidget(new QNLabel(QNLanguage::digits(ShownText::bounded(text)), QNType::label(), QN::text()), 0, Qt::AlignVCenter);
    card->place();
    card->show();
    card->raise();
    QNMotion::stagger({card}, 14, 0);

    QPointer<QWidget> guard(card);
    // The card is the timer's context, so the call is dropped if a newer toast has deleted the
    // card by then.
    QTimer::singleShot(int(std::lround(seconds * 1000)), card, [guard] {
        if (!guard)
            return;
        QNMotion::fade(guard, 0, QNMotion::fadeOut, [guard] {
            // Waits one more turn of the event loop, so the card is not taken apart inside the
            // fade's own callback.
            QTimer::singleShot(0, [guard] {
                if (guard)
                    removeNow(guard);
            });
        });
    });
    QNAnnounce::post(card, ShownText::bounded(text), QNAnnounce::Priority::medium);
}

void showOver(const QString& text, const QString& symbol, const QNColor& tone, QWidget* over, double seconds)
{
    if (over && over->isVisible()) {
        show(text, symbol, tone, over, seconds);
        return;
    }
    const QRectF area = WindowPlacement::free(nullptr, std::nullopt, nullptr, {});
    // The width is estimated from the text's length: 40 characters give 380, 10 give 155 and are
    // raised to 260, and 60 give 530 and are cut to 520.
    const qreal width = std::clamp(graphemes(text) * 7.5 + 80, 260.0, 520.0);
    auto* panel = new QNFloatingPanel(QSize(int(width), 64), false);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFrame(QRectF(area.center().x() - width / 2, area.y() + 40, width, 64));
    kitPanels().append(panel);
    // Only its cards where windows are not blended.
    QNWindow::clipToShape(panel, [panel] {
        QRegion cards;
        for (QObject* child : panel->children()) {
            if (child->isWidgetType() && child->objectName() == cardID() && static_cast<QWidget*>(child)->isVisible())
                cards += QNWindow::roundedRegion(static_cast<QWidget*>(child)->geometry(), 10);
        }
        return cards;
    });
    panel->orderFront();
    show(text, symbol, tone, panel, seconds);
    QPointer<QNFloatingPanel> guard(panel);
    // The panel outlasts its card's time by the fade and a further tenth of a second, so the card
    // can finish fading before its panel goes.
    QTimer::singleShot(int(std::lround((seconds + QNMotion::fadeOut + 0.1) * 1000)), panel, [guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    });
}

void show(const QString& text, QNTone tone, QWidget* in, double seconds)
{
    showOver(text, tone.symbol(), tone.color(), in, seconds);
}

QList<QNFloatingPanel*> panels()
{
    QList<QNFloatingPanel*> out;
    kitPanels().removeAll(nullptr);
    for (const auto& p : kitPanels())
        out.append(p);
    return out;
}

} // namespace QNToast

namespace Toast {

namespace {

// There is one current floating toast. The guarded pointers turn null when their objects are
// deleted elsewhere, so reading them later gives null instead of a dangling address.
struct State {
    QPointer<QNFloatingPanel> panel;
    QPointer<QNButton> button;
    QPointer<QTimer> hideWork;
    std::function<void()> pressed;
};

State& state()
{
    static State s;
    return s;
}

// The timer has no parent, so it must be deleted here as well as stopped; otherwise an earlier
// toast's timer would linger.
void cancelHide()
{
    if (state().hideWork) {
        state().hideWork->stop();
        state().hideWork->deleteLater();
    }
    state().hideWork = nullptr;
}

void hide(QNFloatingPanel* panel)
{
    QPointer<QNFloatingPanel> guard(panel);
    QNMotion::fade(panel, 0, QNMotion::fadeOut, [guard] {
        QTimer::singleShot(0, [guard] {
            if (!guard)
                return;
            guard->hide();
            // A later toast's panel is never cleared by an earlier one's hide.
            if (state().panel == guard) {
                state().panel = nullptr;
                state().pressed = {};
            }
            guard->deleteLater();
        });
    });
}

} // namespace

// Allows a second for every 18 characters, but not less than the minimum. A text of 90 characters
// gets 5 seconds if the minimum is no higher, and 8 as a warning; a short warning still gets 4.
double seconds(const QString& text, bool warning)
{
    double s = std::max(graphemes(ShownText::bounded(text)) / 18.0, minimum);
    if (warning)
        s = std::max(s * 1.6, 4.0);
    return s;
}

void show(const QString& text, const QString& symbol, QWidget* over, const std::optional<QString>& action,
    std::function<void()> perform)
{
    // The symbol's name alone decides whether this is a warning, and with it both the tint and the
    // longer time.
    const bool warning = symbol.contains(QLatin1String("exclamation"));
    const QNColor& tint = warning ? QN::warn() : QN::ok();
    // Both a title and a callback are needed; with only one of them the toast has no button.
    const bool hasAction = action && perform;
    // Three more seconds leave time to reach the button.
    const double s = seconds(text, warning) + (hasAction ? 3 : 0);
    const bool windowShown = over && over->isVisible();
    if (!hasAction && windowShown && QNToast::contentView(over)) {
        QNToast::show(text, symbol, tint, over, s);
        return;
    }
    // Off screen, a toast that would need a panel stops here: the shared state stays as it was and
    // nothing is announced.
    if (OffScreen::on())
        return;

    // The old timer and panel go before the new ones are stored. A fade of the old panel that is
    // still running then finds another panel in the state and leaves it alone.
    cancelHide();
    if (state().panel) {
        QNFloatingPanel* old = state().panel;
        old->hide();
        old->deleteLater();
    }

    auto* surface = new QNGlassView(QNRadius::small, false);
    auto* row = new QHBoxLayout(surface);
    row->setSpacing(int(QNSpace::s));
    row->setContentsMargins(int(QNSpace::m), 8, hasAction ? 8 : int(QNSpace::m), 8);
    row->addWidget(symbolView(symbol, tint), 0, Qt::AlignVCenter);
    row->addWidget(new QNWrapLabel(text, QNType::label(), QN::text(), 0, 360), 0, Qt::AlignVCenter);
    QNButton* button = nullptr;
    if (hasAction) {
        // The action is kept in the shared state, not in the button's connection, so press() can
        // take it and run it at most once.
        state().pressed = std::move(perform);
        button = new QNButton(*action, QNButton::Kind::quiet, QNButton::Size::small);
        button->setToolTip(*action);
        QObject::connect(button, &QPushButton::clicked, &Target::shared(), &Target::press);
        row->addWidget(button, 0, Qt::AlignVCenter);
    } else {
        state().pressed = {};
    }
    const QSize size = surface->sizeHint();
    const qreal w = size.width(), h = size.height();
    QRectF frame;
    // Over a visible window the toast is centred near the window's top: with a window from x 100
    // and 800 wide, a toast 300 wide starts at x 350. Otherwise it sits 90 below the top of the
    // main screen's free area.
    if (windowShown) {
        const QRectF wf = WindowPlacement::windowFrame(over->window());
        frame = QRectF(wf.center().x() - w / 2, wf.y() + QNSpace::xl, w, h);
    } else {
        const QRectF area = QuenorSpace::free(WindowPlacement::mainScreen());
        frame = QRectF(area.center().x() - w / 2, area.y() + 90, w, h);
    }
    auto* panel = new QNFloatingPanel(size, hasAction);
    auto* fill = new QVBoxLayout(panel);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(surface);
    panel->setFrame(frame);
    panel->orderFront();
    QNAnnounce::post(surface, ShownText::bounded(text), QNAnnounce::Priority::high);
    state().panel = panel;
    state().button = button;
    QNMotion::stagger({surface}, 14, 0);

    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QPointer<QNFloatingPanel> guard(panel);
    QObject::connect(timer, &QTimer::timeout, [guard, timer] {
        timer->deleteLater();
        // Clears the state only if it still names this timer, so a newer toast's timer is not
        // forgotten.
        if (state().hideWork == timer)
            state().hideWork = nullptr;
        if (guard)
            hide(guard);
    });
    state().hideWork = timer;
    timer->start(int(std::lround(s * 1000)));
}

void warn(const QString& text, QWidget* over)
{
    show(text, QStringLiteral("exclamationmark.triangle.fill"), over);
}

QNFloatingPanel* current()
{
    return state().panel;
}

// Null when no toast is up and when the current one has no action.
QNButton* currentButton()
{
    return state().panel ? state().button.data() : nullptr;
}

Target& Target::shared()
{
    // Created on first use and not deleted, so it outlives the buttons connected to it.
    static Target* target = new Target;
    return *target;
}

void Target::press()
{
    // Taking the action out first makes a second press during the fade do nothing. It runs last
    // because it may show a toast of its own, which the hide above it would otherwise fade out.
    auto action = std::exchange(state().pressed, {});
    cancelHide();
    if (state().panel)
        hide(state().panel);
    if (action)
        action();
}

} // namespace Toast

QNEmptyState::QNEmptyState(
    const QString& symbol, const QString& title, const QString& message, QNButton* action, QWidget* parent)
    : QWidget(parent)
    , m_badge(new QNTintedView(QN::hover(), 12))
    , m_heading(new QNWrapLabel(title, QNType::heading(), QN::text(), 0, maxWidth))
    , m_body(new QNWrapLabel(message, QNType::body(), QN::text2(), 0, maxWidth))
{
    m_badge->setFixedSize(44, 44);
    auto* image = new QNImageView(m_badge);
    image->setSymbol(QNSymbol::image(symbol, 20));
    image->setTint(QN::text2());
    image->setGeometry(0, 0, 44, 44);
    for (QNWrapLabel* label : {m_heading, m_body}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setMaximumWidth(int(maxWidth));
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    // Adds to the column's own spacing of 10, for a gap of 14 under the badge; the gap above the
    // action becomes 16 in the same way.
    column->addSpacing(14 - 10);
    column->addWidget(m_heading, 0, Qt::AlignHCenter);
    column->addWidget(m_body, 0, Qt::AlignHCenter);
    if (action) {
        column->addSpacing(16 - 10);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
}

// Passes the available width, up to maxWidth, on to both labels so that their texts wrap to fit.
// Differences of half a pixel or less are ignored, which spares a layout pass when nothing really
// changed.
void QNEmptyState::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const qreal w = std::min<qreal>(width(), maxWidth);
    bool changed = false;
    for (QNWrapLabel* label : {m_heading, m_body}) {
        if (w > 0 && std::abs(label->preferredWidth().value_or(0) - w) > 0.5) {
            label->setPreferredWidth(w);
            changed = true;
        }
    }
    // The labels' heights depend on the new width, so the column is laid out again at once.
    if (changed && layout())
        layout()->activate();
}
