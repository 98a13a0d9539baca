/*
 * Draws the rows, toolbar, chips and hairlines of a list window, and counts a number up over time.
 * A row keeps two flags, selected and hovered; enter and leave events and ScrollHover all feed the
 * hovered one, and selection wins when the fill is chosen. Row and chip resolve their colours in
 * paintStep and keep them in members for paintEvent to read. ScrollHover listens to the scroll
 * bars of the nearest enclosing scroll area, so the row attaches it again whenever its place among
 * the widgets may have changed.
 */
#include "design/VaultList.h"

#include "design/AppLogo.h"
#include "design/QNBlend.h"
#include "design/QNMotion.h"
#include "design/QNTone.h"
#include "design/QNNotice.h"
#include "design/QNWindowStyle.h"
#include "design/QNSymbol.h"
#include "design/QNViews.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>
#include <cmath>

// ScrollHover

namespace {
// One function-local static shared by every ScrollHover; while it is empty, the real cursor is
// read.
std::optional<std::function<QPoint()>>& testPointer()
{
    static std::optional<std::function<QPoint()>> p;
    return p;
}

QPoint pointer()
{
    return testPointer() ? (*testPointer())() : QCursor::pos();
}

bool pointerOver(QWidget* view)
{
    if (!view || !view->window() || !view->isVisible())
        return false;
    // The region is in the view's own coordinates, hence the mapping. It leaves out what an
    // ancestor clips, so a row half scrolled out of its viewport counts as hovered only on the
    // half that shows.
    return view->visibleRegion().contains(view->mapFromGlobal(pointer()));
}
} // namespace

ScrollHover::ScrollHover(QWidget* view, std::function<void(bool)> changed)
    : m_view(view)
    , m_changed(std::move(changed))
{ }

// The connections capture this and have no context object, so Qt would go on calling a destroyed
// ScrollHover if they were not cut here.
ScrollHover::~ScrollHover()
{
    for (const auto& c : m_watching)
        QObject::disconnect(c);
}

void ScrollHover::setPointerForTesting(std::optional<std::function<QPoint()>> p)
{
    testPointer() = std::move(p);
}

// Drops the old connections first, so repeated calls neither stack up callbacks nor keep listening
// to a former scroll area. Without an enclosing scroll area nothing is watched.
void ScrollHover::attach()
{
    for (const auto& c : m_watching)
        QObject::disconnect(c);
    m_watching.clear();
    if (!m_view)
        return;
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = m_view->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(w);
    if (!area)
        return;
    // The scroll bars' values are the scrolled content's bounds: they move on every scroll.
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        m_watching << QObject::connect(bar, &QScrollBar::valueChanged, [this] { check(); });
}

// Reports on every call, changed or not; the receiver filters repeats, as setHovered does.
void ScrollHover::check()
{
    if (m_changed)
        m_changed(pointerOver(m_view));
}

// VaultRowView

VaultRowView::VaultRowView(QWidget* parent)
    : QNKitView<QWidget>(parent)
{
    setAttribute(Qt::WA_Hover);
    ready();
}

// Made on first use and owned by the row, so its callback cannot outlive the row it captures.
ScrollHover& VaultRowView::hover()
{
    if (!m_hover)
        m_hover = std::make_unique<ScrollHover>(this, [this](bool over) { setHovered(over); });
    return *m_hover;
}

// Tiles are lit on every call, even when the flag stays the same; only the repaint depends on a
// change.
void VaultRowView::setSelected(bool selected)
{
    const bool changed = selected != m_selected;
    m_selected = selected;
    lightTiles();
    if (changed)
        update();
}

void VaultRowView::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

VaultRowView::Painted VaultRowView::painted() const
{
    if (m_selected)
        return Painted::selection;
    return m_hovered ? Painted::hover : Painted::nothing;
}

QRectF VaultRowView::paintedRect() const
{
    // A row of 200 by 40 gets a fill of 188 by 38 starting at (6, 1).
    return QRectF(rect()).adjusted(6, 1, -6, -1);
}

QColor VaultRowView::paintedColor() const
{
    switch (painted()) {
    case Painted::selection:
        return m_selection;
    case Painted::hover:
        return m_hoverFill;
    case Painted::nothing:
        break;
    }
    return Qt::transparent;
}

// Walks the descendants with an explicit list: a widget's children go to the front, so for A
// (holding a1 and a2) and B the order is A, a1, a2, B. A tile takes the row's selected state and
// is not searched further, so anything nested in it is the tile's own concern.
void VaultRowView::lightTiles()
{
    QList<QObject*> walk(children().begin(), children().end());
    while (!walk.isEmpty()) {
        QObject* o = walk.takeFirst();
        if (auto* tile = dynamic_cast<VaultLitTile*>(o)) {
            tile->setLit(m_selected);
            continue;
        }
        if (o->isWidgetType()) {
            const auto below = o->children();
            walk = QList<QObject*>(below.begin(), below.end()) + walk; // depth first
        }
    }
}

void VaultRowView::paintStep()
{
    m_selection = QN::accentSoft().resolved();
    m_hoverFill = QN::hover().resolved();
}

void VaultRowView::paintEvent(QPaintEvent*)
{
    if (painted() == Painted::nothing)
        return;
    QPainter p(this);
    QNLayerStyle s;
    s.background = paintedColor();
    s.cornerRadius = QNRadius::control;
    QNKit::drawLayer(p, paintedRect(), s);
}

void VaultRowView::enterEvent(QEnterEvent* e)
{
    QNKitView<QWidget>::enterEvent(e);
    setHovered(true);
}

void VaultRowView::leaveEvent(QEvent* e)
{
    QNKitView<QWidget>::leaveEvent(e);
    setHovered(false);
}

bool VaultRowView::event(QEvent* e)
{
    // The base class handles the event first, so the reactions below see the state it leaves
    // behind.
    const bool result = QNKitView<QWidget>::event(e);
    switch (e->type()) {
    case QEvent::ChildAdded:
        // A child added by its constructor is not yet what it will be: look again once it is.
        lightTiles();
        // With the row as context object, the delayed call is dropped if the row is destroyed
        // first.
        QTimer::singleShot(0, this, &VaultRowView::lightTiles);
        break;
    case QEvent::ParentChange:
    case QEvent::Show:
        // Show matters as well as ParentChange: when an ancestor further up is moved, the row
        // itself gets no ParentChange, yet its scroll area may be a different one.
        hover().attach();
        if (!parentWidget())
            setHovered(false);
        break;
    case QEvent::Hide:
        // Clears the flag so that the row does not come back highlighted when it is shown again.
        setHovered(false);
        break;
    default:
        break;
    }
    return result;
}

// VaultToolbar

VaultToolbar::VaultToolbar(const QString& appName, QWidget* parent)
    : QWidget(parent)
{
    const QString name = appName.isEmpty() ? QApplication::applicationDisplayName() : appName;
    setFixedHeight(int(QNWindow::toolbarHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the content off the line that m_rule draws there.
    row->setContentsMargins(82, 0, int(QNSpace::m), 1);
    row->setSpacing(0);
    m_leading = new QHBoxLayout;
    m_leading->setSpacing(int(QNSpace::s));
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(int(QNSpace::s));
    row->addLayout(m_leading);
    row->addSpacing(int(QNSpace::m));
    // Takes up the spare width, which pushes the leading and trailing groups to opposite ends.
    row->addStretch(1);
    row->addLayout(m_trailing);

    m_header = new QNAppHeader(name, QPixmap::fromImage(AppLogo::image(QStringLiteral("vault")).value_or(QImage())));
    m_header->setToolTip(name);
    m_leading->addWidget(m_header, 0, Qt::AlignVCenter);
    m_leading->addSpacing(int(QNSpace::m - QNSpace::s));

    m_rule = new Hairline(false, this);
}

void VaultToolbar::paintEvent(QPaintEvent*)
{
    // Fixed colours of the deep palette: the same in either appearance.
    QPainter p(this);
    p.fillRect(rect(), QNBlend::toolbar().resolved());
}

void VaultToolbar::resizeEvent(QResizeEvent*)
{
    // The rule belongs to no layout, so it is placed by hand: a height of 40 puts it at y 39.
    m_rule->setGeometry(0, height() - 1, width(), 1);
}

void VaultToolbar::mousePressEvent(QMouseEvent* e)
{
    // The window handle is null until the native window exists. Once the move starts, the window
    // system carries the drag.
    if (e->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
    QWidget::mousePressEvent(e);
}

// VaultChip

VaultChip::VaultChip(const QString& text, const QString& symbol, Tone tone, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_tone(tone)
    , m_symbol(symbol)
{
    m_label = new QLabel(this);
    // Keeps markup in the text from being read as rich text; it is shown letter for letter.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setFont(QNType::label());
    m_label->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(5);
    row->setContentsMargins(int(QNSpace::s), 0, int(QNSpace::m), 0);
    if (!symbol.isEmpty()) {
        m_icon = new QLabel(this);
        m_icon->setFixedSize(12, 12);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    setMinimumHeight(24);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    setToolTip(text);
    setAccessibleName(text);
    m_label->setAccessibleName(text);
    ready();
}

// The label paints its own text, so the ink reaches it through its palette, while paintEvent draws
// only the background. m_icon is null for a chip without a symbol.
void VaultChip::paintStep()
{
    switch (m_tone) {
    case Tone::neutral:
        m_background = QN::hover().resolved();
        m_ink = QN::text2().resolved();
        break;
    case Tone::ok:
        m_background = QNTone(QNTone::ok).wash().resolved();
        m_ink = QN::okText().resolved();
        break;
    case Tone::warn:
        m_background = QNTone(QNTone::warn).wash().resolved();
        m_ink = QN::warnText().resolved();
        break;
    case Tone::accent:
        m_background = QN::accentSoft().resolved();
        m_ink = QN::accentText().resolved();
        break;
    }
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, m_ink);
    m_label->setPalette(pal);
    if (m_icon) {
        const auto image = QNSymbol::image(m_symbol, 12);
        m_icon->setPixmap(image ? image->pixmap(m_ink, devicePixelRatioF()) : QPixmap());
    }
}

void VaultChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QNLayerStyle s;
    s.background = m_background;
    // The radius is that of a chip 24 high, the minimum; one grown taller by wrapped text keeps
    // the same corners.
    s.cornerRadius = QNRadius::pill(24);
    QNKit::drawLayer(p, QRectF(rect()), s);
}

// Hairline

Hairline::Hairline(bool vertical, QWidget* parent)
    : QWidget(parent)
{
    if (vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Presses pass through to the widget beneath, so the toolbar can still be dragged by its
    // bottom line.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QNBlend::hairline().resolved());
}

QNButton* linkButton(const QString& title, QNType::Role, QWidget* parent)
{
    auto* button = new QNButton(title, QNButton::Kind::quiet, QNButton::Size::small, {}, parent);
    button->setToolTip(title);
    return button;
}

namespace VaultCountUp {

int valueAt(int target, double t)
{
    return int(std::round(target * qnEaseOutCubic(std::clamp(t, 0.0, 1.0))));
}

// The duration is in seconds. The final value is set at once when there is nothing to animate;
// otherwise set gets 0 and then one value per tick, ending on exactly the target. The timer
// belongs to owner, so whatever set captures must live as long as owner does.
void run(QObject* owner, int target, double duration, std::function<void(std::optional<int>)> set)
{
    if (target < 1 || QNMotion::isStill() || duration <= 0) {
        set(target);
        return;
    }
    set(0);
    auto* timer = new QTimer(owner);
    timer->setInterval(1000 / 60);
    // Shared because the callback outlives this function.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, owner, [timer, clock, target, duration, set] {
        // Progress follows elapsed time, not the number of ticks, so late ticks skip values
        // instead of stretching the run: 250 ms into a duration of 0.5 gives 0.5.
        const double t = std::min(1.0, clock->elapsed() / 1000.0 / duration);
        set(t >= 1 ? target : valueAt(target, t));
        if (t >= 1) {
            timer->stop();
            // Deleted later because this code runs inside the timer's own signal.
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace VaultCountUp
