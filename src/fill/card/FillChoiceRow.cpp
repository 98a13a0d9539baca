/*
 * Builds and paints one clickable row of the fill card and runs its action when pressed. The
 * mouse, the keys and outside callers all end in press(). The texts are set once in the
 * constructor; afterwards only the hover flag changes, and it decides together with the fixed
 * highlight which background paintStep picks for paintEvent to draw.
 */
#include "fill/card/FillChoiceRow.h"

#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "design/tokens/QNType.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

FillChoiceRow::FillChoiceRow(const QString& title, const std::optional<QString>& detail, QWidget* image,
    bool highlighted, std::function<void()> action, QWidget* parent)
    : QNKitView<QWidget>(parent)
    , m_action(std::move(action))
    , m_highlighted(highlighted)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 5, 8, 5);
    row->setSpacing(8);
    // The row takes over the picture it is given, so it is deleted with the row.
    image->setParent(this);
    image->setFixedSize(22, 22);
    row->addWidget(image, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    // Account names come from outside: a glance of them.
    const QString name = ShownText::bounded(title, ShownText::glance);
    m_title = UI::label(name, QNType::Role::footnote, highlighted ? QFont::DemiBold : QFont::Normal, QN::text());
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    // A second line equal to the title would tell nothing apart, so it is left out and m_detail
    // stays null.
    if (detail && *detail != title) {
        // Long host names may break at their dots.
        QString breakable = ShownText::bounded(*detail, ShownText::glance);
        // A zero-width space after each dot lets the line wrap there without showing anything:
        // "mail.example.com" may break after "mail." or "example.".
        breakable.replace(u'.', QStringLiteral(".\u200B"));
        m_detail = UI::label(breakable, QNType::Role::caption, QFont::Normal, QN::text2());
        m_detail->setTextFormat(Qt::PlainText);
        column->addWidget(m_detail);
    }
    row->addLayout(column, 1);
    const QString fill = VaultL::t(QStringLiteral("Fill "), QStringLiteral("املأ ")) + name;
    setToolTip(fill);
    setAccessibleName(fill);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    ready();
}

QString FillChoiceRow::title() const
{
    return m_title->text();
}

std::optional<QString> FillChoiceRow::detail() const
{
    if (!m_detail)
        return std::nullopt;
    // The break marks are taken out again, so callers get the host name as it was written.
    QString shown = m_detail->text();
    shown.remove(QChar(0x200B));
    return shown;
}

void FillChoiceRow::press()
{
    if (m_action)
        m_action();
}

void FillChoiceRow::paintStep()
{
    // The highlight outranks hovering, so the default row looks the same under the pointer.
    m_background = m_highlighted ? QN::accentSoft().resolved()
        : m_hovering             ? QN::hover().resolved()
                                 : QColor(Qt::transparent);
    update();
}

void FillChoiceRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void FillChoiceRow::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    repaintLook();
}

void FillChoiceRow::leaveEvent(QEvent*)
{
    m_hovering = false;
    repaintLook();
}

void FillChoiceRow::mousePressEvent(QMouseEvent* e)
{
    // Taken so the release comes here.
    e->accept();
}

void FillChoiceRow::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the row is the usual way to take a click back, so only a release inside
    // it counts.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
}

void FillChoiceRow::keyPressEvent(QKeyEvent* e)
{
    // Other keys go to the base class, so that this row does not swallow them.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
        press();
    else
        QNKitView<QWidget>::keyPressEvent(e);
}
