/*
 * Shows a clickable list row built from a picture, two stacked text labels and a trailing label.
 * Hover and selection only set flags and call repaintLook; paintStep then picks the colours from
 * those flags, and paintEvent draws the background at whatever colour the fade has reached. A
 * click is taken on release, plays the press effect and then reports to onClick and to the signal,
 * in that order.
 */
#include "design/controls/QNRow.h"
#include "design/messages/QNAnnounce.h"

#include "design/motion/QNMotion.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

QNRow::QNRow(const std::optional<QString>& symbol, const QString& title, const std::optional<QString>& detail,
    const std::optional<QString>& trailing, const std::optional<QPixmap>& image, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_symbolView(new QNImageView)
    , m_title(new QNWrapLabel(title, QNType::body(), QN::text(), 2))
    , m_detail(new QNWrapLabel(detail.value_or(QString()), QNType::small(), QN::text3(), 2))
    , m_trailing(new QNLabel(trailing.value_or(QString()), QNType::number(11, QFont::Medium), QN::text3()))
    , m_background(new QNColorFade(this))
{
    setProperty("qnLayerBacked", true);
    setAttribute(Qt::WA_Hover);
    m_style.cornerRadius = 8;
    // An image takes precedence over a symbol. With neither, the empty view still keeps its 18 by
    // 18 place, so the titles of such rows line up with those that have a symbol.
    if (image) {
        m_symbolView->setPicture(*image);
        m_symbolView->setFixedSize(22, 22);
    } else {
        if (symbol)
            m_symbolView->setSymbol(QNSymbol::image(*symbol, 15));
        m_symbolView->setFixedSize(18, 18);
    }
    m_detail->setVisible(bool(detail));
    m_trailing->setVisible(bool(trailing));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(10);
    row->setContentsMargins(8, 6, 10, 6);
    row->addWidget(m_symbolView, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    setMinimumHeight(detail ? 44 : 32);
    QNAccessibility::setRole(this, QAccessible::Button);
    // Screen readers hear the row as one button, such as "Title, detail"; the trailing text is not
    // part of the name.
    setAccessibleName(detail ? title + QStringLiteral(", ") + *detail : title);
    ready();
}

QSize QNRow::minimumSizeHint() const
{
    // The layout's own minimum can be lower than the height set in the constructor: a hint of 36
    // on a row with a detail is raised to 44.
    return QNKitView<QWidget>::minimumSizeHint().expandedTo(QSize(0, minimumHeight()));
}

void QNRow::setSelected(bool selected)
{
    m_selected = selected;
    repaintLook();
}

void QNRow::paintStep()
{
    // Selection wins over hover, so a selected row keeps its colour under the pointer.
    const QColor background = m_selected ? QN::accentSoft().resolved()
        : m_hovering                     ? QN::hover().resolved()
                                         : QColor(Qt::transparent);
    m_style.background = background;
    // Only entering fades (over the kit's short time); everything else shows at once.
    m_background->set(background, m_fadeNext && !QNMotion::isStill() ? QNMotion::fast : 0);
    // The flag lasts for one pass: enterEvent sets it just before its restyle, and a later
    // selection change or leave finds it cleared and jumps.
    m_fadeNext = false;
    m_symbolView->setTint(m_selected ? QN::accentText() : QN::text2());
    m_title->setColor(m_selected ? QN::accentText() : QN::text());
    // Both labels exist even when their texts were not given, so they need no null check here.
    m_detail->setColor(QN::text3());
    m_trailing->setColor(QN::text3());
}

void QNRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QNLayerStyle s = m_style;
    // m_style holds the colour the fade is heading for, so the copy takes the colour reached so
    // far.
    s.background = m_background->current();
    QNKit::drawLayer(p, QRectF(rect()), s);
}

void QNRow::enterEvent(QEnterEvent* e)
{
    QNKitView<QWidget>::enterEvent(e);
    m_hovering = true;
    m_fadeNext = true;
    repaintLook();
}

void QNRow::leaveEvent(QEvent* e)
{
    QNKitView<QWidget>::leaveEvent(e);
    m_hovering = false;
    repaintLook();
}

void QNRow::mousePressEvent(QMouseEvent* e)
{
    // QWidget ignores presses by default, which would hand the click to the parent; accepting it
    // brings the matching release here.
    e->accept();
}

void QNRow::mouseReleaseEvent(QMouseEvent* e)
{
    // Dragging off the row before letting go cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    QNMotion::press(this);
    // The row must still exist when onClick returns, because the signal is emitted on it next.
    if (onClick)
        onClick();
    emit triggered();
}
