#include "app/views/Sheet.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNKitView.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/QNViews.h"
#include "design/surfaces/ScrollArea.h"
#include "design/tokens/QNColor.h"
#include "design/windows/OffScreen.h"
#include "text/ShownText.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const char* const cancelMark = "sheetCancel";

// Card and sheet headings, in points.
constexpr qreal headingSize = 28;

QList<Sheet*>& presented()
{
    static QList<Sheet*> sheets;
    return sheets;
}

} // namespace

QString Sheet::headline(const QString& text)
{
    static const QString closing = QStringLiteral(".!?\u061F\u2026");
    if (text.isEmpty() || closing.contains(text.back()))
        return text;
    return text + QLatin1Char('.');
}

qreal Sheet::widthFor(qreal requested, bool wide)
{
    return wide ? requested : std::clamp(requested, narrowest, widest);
}

qreal Sheet::tallestFor(std::optional<qreal> availableHeight)
{
    return availableHeight ? 0.85 * *availableHeight : 630;
}

Sheet::Sheet(qreal width, const QString& title, const QString& sub, bool wide)
    : QDialog(nullptr)
    , m_sheetWidth(widthFor(width, wide))
    , m_glass(new QNGlassView(0, true))
    , m_column(new QWidget)
    , m_stack(new QVBoxLayout(m_column))
    , m_message(UI::label(QString(), QNType::Role::footnote, QFont::Normal, QN::warnText(), 3))
    , m_footer(new QWidget)
    , m_footerStack(new QVBoxLayout(m_footer))
    , m_scroll(new QScrollArea)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    m_tallest = tallestFor(screen ? std::optional<qreal>(screen->availableGeometry().height()) : std::nullopt);

    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    setFixedWidth(int(std::ceil(m_sheetWidth)));
    resize(int(std::ceil(m_sheetWidth)), 200);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_glass);

    m_stack->setContentsMargins(int(inset), 32, int(inset), int(gap));
    m_stack->setSpacing(int(gap));
    m_column->setAutoFillBackground(false);

    ScrollArea::setUp(m_scroll);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setWidget(m_column);

    // The ground follows the window the sheet comes down over, which it only meets when presented.
    QNKit::followLook(this, [this](QWidget*) { paintGround(); });

    m_footerStack->setContentsMargins(int(inset), 0, int(inset), int(inset));
    m_footerStack->setSpacing(int(gap));

    auto* inside = new QVBoxLayout(m_glass);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(0);
    inside->addWidget(m_scroll, 1);
    inside->addWidget(m_footer, 0);

    // The heading: the serif display face with a closing full stop, or for wide sheets (the
    // settings) the title as it is in the semibold system face.
    // Sheets name items in their headings: a bounded part of the name.
    const QString named = ShownText::bounded(title);
    WrapLabel* heading = UI::label(wide ? named : headline(named), QNType::Role::title, QFont::DemiBold, QN::text(), 2);
    if (!wide)
        heading->setFont(Brand::display(named, headingSize));
    heading->setObjectName(QStringLiteral("sheetHeading"));
    add(heading, std::nullopt, true);
    if (!sub.isEmpty()) {
        WrapLabel* subheading = UI::label(ShownText::bounded(sub), QNType::Role::body, QFont::Normal, QN::text2(), 5);
        subheading->setObjectName(QStringLiteral("sheetSubheading"));
        add(subheading, 18, true);
    }
    m_message->setObjectName(QStringLiteral("sheetMessage"));
    m_message->hide();
    // The failure line joins the footer's layout with the buttons; a sheet without buttons still
    // owns it.
    m_message->setParent(m_footer);
}

Sheet::~Sheet()
{
    presented().removeAll(this);
}

void Sheet::add(QWidget* view, std::optional<qreal> spacing, bool full)
{
    // The layout puts its gap of 12 before every shown view; a larger gap after the previous view
    // is made up by a spacer, which itself takes no gap.
    if (m_pendingGap && *m_pendingGap > gap)
        m_stack->addSpacing(int(std::lround(*m_pendingGap - gap)));
    m_pendingGap = spacing;
    if (full)
        m_stack->addWidget(view);
    else
        m_stack->addWidget(view, 0, Qt::AlignLeading);
}

void Sheet::addButtons(const QList<QWidget*>& views)
{
    m_escapeButton = nullptr;
    for (QWidget* view : views) {
        auto* button = qobject_cast<QAbstractButton*>(view);
        if (button && button->property(cancelMark).toBool()) {
            m_escapeButton = button;
            break;
        }
    }
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    rowLayout->addStretch(1);
    for (QWidget* view : views) {
        view->setMinimumWidth(std::max(view->minimumWidth(), 96));
        // Return presses no button unless a sheet gives one that key itself.
        if (auto* push = qobject_cast<QPushButton*>(view)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
        rowLayout->addWidget(view);
    }
    m_footerStack->addWidget(m_message);
    m_footerStack->addWidget(row);
}

QNButton* Sheet::cancelButton(const QString& title)
{
    QNButton* button = UI::button(title, false, QNButton::Size::regular);
    connect(button, &QAbstractButton::clicked, this, &Sheet::dismiss);
    markCancel(button);
    return button;
}

void Sheet::markCancel(QAbstractButton* button)
{
    button->setProperty(cancelMark, true);
}

int Sheet::contentHeight() const
{
    // A layout keeps the sizes it measured until it is shown again, and a sheet that is not on
    // screen yet never is: views added since its last measure (a step's rows) would not count.
    if (!isVisible())
        for (QWidget* part : {m_column, m_footer})
            for (QWidget* view : part->findChildren<QWidget*>())
                view->updateGeometry();
    const int width = int(std::ceil(m_sheetWidth));
    const auto heightOf = [width](const QWidget* w) {
        const QLayout* layout = w->layout();
        if (layout && layout->hasHeightForWidth())
            return layout->totalHeightForWidth(width);
        return w->sizeHint().height();
    };
    return heightOf(m_column) + heightOf(m_footer);
}

void Sheet::fit()
{
    fitNow();
    // Views added to a column that is shown already are shown by Qt through posted calls, and
    // only count from then on: measure once more after them (posted after them, so it runs later).
    if (isVisible())
        QMetaObject::invokeMethod(
            this, [this] { fitNow(); }, Qt::QueuedConnection);
}

void Sheet::fitNow()
{
    const qreal h = std::min(m_tallest, std::ceil(qreal(contentHeight())));
    if (h <= 0)
        return;
    if (std::abs(height() - h) <= 0.5)
        return;
    // Qt measures from the top left, so keeping x, y and the width keeps the top edge in place.
    resize(width(), int(h));
}

void Sheet::setHeading(const QString& title, const QString& sub)
{
    QList<QLabel*> labels;
    for (int i = 0; i < m_stack->count() && labels.size() < 2; ++i) {
        if (auto* label = qobject_cast<QLabel*>(m_stack->itemAt(i)->widget()))
            labels.append(label);
        else if (m_stack->itemAt(i)->widget())
            break;
    }
    if (!labels.isEmpty())
        labels[0]->setText(headline(ShownText::bounded(title)));
    if (labels.size() > 1 && labels[1]->objectName() == QLatin1String("sheetSubheading"))
        labels[1]->setText(ShownText::bounded(sub));
    fit();
}

void Sheet::paintGround()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QN::raised().resolve(QN::effectiveLook(this)));
    setPalette(palette);
    setAutoFillBackground(true);
}

void Sheet::present(QWidget* over)
{
    // Asked to show, the sheet is the caller's no longer: dismiss() lets it go even when it had no
    // window to come over.
    m_asked = true;
    QWidget* window = over ? over->window() : nullptr;
    if (OffScreen::on()) {
        // Never shown, but owned and ended as on screen: it goes with the window it was asked to
        // come over, or when it is dismissed.
        if (window)
            setParent(window, windowFlags());
        presented().append(this);
        OffScreen::setLastSheet(this);
        paintGround();
        return;
    }
    if (!window)
        return;
    presented().append(this);
    // A sheet is part of the window it comes down over and paints under that window's look; its
    // views built before it had a window catch up when they are shown.
    setParent(window, windowFlags());
    paintGround();
    setWindowModality(Qt::WindowModal);
    fit();
    // Centred over the parent near its top, as a sheet comes down from the title bar.
    move(window->geometry().x() + (window->width() - width()) / 2, window->geometry().y() + 24);
    show();
    QList<QWidget*> shown;
    for (int i = 0; i < m_stack->count(); ++i) {
        QWidget* view = m_stack->itemAt(i)->widget();
        if (view && !view->isHidden())
            shown.append(view);
    }
    QNMotion::stagger(shown, 6, 0.08);
}

void Sheet::dismiss()
{
    presented().removeAll(this);
    // A sheet never asked to show belongs to whoever built it (often the stack).
    if (!m_asked)
        return;
    m_asked = false;
    done(QDialog::Rejected);
    deleteLater();
}

void Sheet::escape()
{
    QAbstractButton* button = m_escapeButton;
    if (button && button->isEnabled() && button->isVisibleTo(this) && !button->isHidden()) {
        button->animateClick();
        return;
    }
    dismiss();
}

void Sheet::keyPressEvent(QKeyEvent* event)
{
    // Escape counts without Shift, Control, Alt or Meta; the keypad flag does not matter.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape && held == Qt::NoModifier) {
        escape();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Sheet::reject()
{
    // The window manager's close and QDialog's own cancel paths end the sheet as Escape does.
    escape();
}

void Sheet::paintOnLookChange(std::function<void()> paint)
{
    m_paints.append(paint);
    paint();
    if (m_looks)
        return;
    QPointer<Sheet> self(this);
    m_looks = QN::onAppearanceChange([self] {
        if (!self)
            return;
        for (const auto& p : std::as_const(self->m_paints))
            p();
    });
}

void Sheet::fail(const std::exception& error)
{
    // In the warning colour, shown; the window keeps its size until the sheet fits it again.
    UI::say(error, m_message);
}

QList<Sheet*> Sheet::openSheets()
{
    return presented();
}
