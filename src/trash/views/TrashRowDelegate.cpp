/*
 * Paints, measures and hit-tests the rows of one list view, working from the model's entry and
 * rectangle arithmetic. ltrRect lays out a row once for left to right, and partRect mirrors it.
 * Painting, clicks and tooltips all take their geometry from there, so what is drawn and what
 * answers the pointer can't drift apart. A row without an entry is the footer, which shows only
 * its text. A left release on a button of an idle row leaves as the pressed signal, and the work
 * itself is done elsewhere. Hover and turn are plain state set from outside and read at the next
 * paint.
 */
#include "trash/views/TrashRowDelegate.h"

#include "app/views/UI.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/surfaces/QNKitView.h"
#include "design/tokens/QNSymbol.h"
#include "design/tokens/QNType.h"
#include "trash/engine/TrashBackup.h"
#include "trash/views/TrashListModel.h"
#include "trash/views/TrashRows.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

namespace {

using Part = TrashRowDelegate::Part;

// Side of a square button. ltrRect uses it for the size and for the steps between buttons, so a
// change here also moves every column to their left.
constexpr int button = 28;

// Null means the footer to all callers. The cast needs the view's model to be the TrashListModel
// itself: with a proxy model in between, each row would come out as a footer.
const VaultEntry* entryOf(const QModelIndex& index)
{
    const auto* model = qobject_cast<const TrashListModel*>(index.model());
    return model ? model->entryAt(index.row()) : nullptr;
}

// Left-to-right rectangles of a row; partRect mirrors them.
QRect ltrRect(Part part, const QRect& row)
{
    // A gap of 3 above and below turns a 62 high row into a 56 high card and leaves 6 between
    // neighbours. paint repeats this inset for the card's outline, so the two must change
    // together.
    const QRect card = row.adjusted(0, 3, 0, -3);
    const int cy = card.center().y();
    // QRect::right() is the last pixel inside, one less than left plus width, hence the 1. The
    // columns are then placed from this edge leftwards, each from the one before. In a row 800
    // wide starting at 0, right is 792, Delete Now starts at 764, Download at 732, Put Back at 700
    // and the size at 292.
    const int right = card.right() + 1 - 8;
    const int deleteX = right - button;
    const int downloadX = deleteX - 4 - button;
    const int putBackX = downloadX - 4 - button;
    const int workingX = putBackX - 12 - 16;
    const int daysX = workingX - 12 - 100;
    const int whenX = daysX - 12 - 160;
    const int sizeX = whenX - 12 - 84;
    const int iconX = card.left() + 12;
    const int nameX = iconX + 24 + 12;
    // The name and folder take what the fixed columns leave: at 800 wide that is 292 - 12 - 48 =
    // 232. Below a row width of 608 the width stays at 40 instead of shrinking to nothing or going
    // negative.
    const int nameW = std::max(40, sizeX - 12 - nameX);
    switch (part) {
    case Part::none:
        return {};
    case Part::icon:
        return {iconX, cy - 12, 24, 24};
    // The two text lines sit around the middle. With cy at 30 the name covers 12 to 29 and the
    // folder 31 to 47.
    case Part::name:
        return {nameX, cy - 18, nameW, 18};
    case Part::folder:
        return {nameX, cy + 1, nameW, 17};
    case Part::size:
        return {sizeX, cy - 9, 84, 18};
    case Part::when:
        return {whenX, cy - 9, 160, 18};
    case Part::days:
        return {daysX, cy - 9, 100, 18};
    case Part::working:
        return {workingX, cy - 8, 16, 16};
    case Part::putBack:
        return {putBackX, cy - button / 2, button, button};
    case Part::download:
        return {downloadX, cy - button / 2, button, button};
    case Part::deleteNow:
        return {deleteX, cy - button / 2, button, button};
    }
    return {};
}

// Only meaningful for the three buttons; any part other than the first two gets the Delete Now
// symbol.
QString symbolOf(Part part)
{
    switch (part) {
    case Part::putBack:
        return QStringLiteral("arrow.uturn.backward");
    case Part::download:
        return QStringLiteral("arrow.down.circle");
    default:
        return QStringLiteral("trash");
    }
}

void drawText(QPainter* p, const QRect& rect, const QString& text, const QFont& font, const QColor& ink,
    Qt::LayoutDirection direction, Qt::TextElideMode elide = Qt::ElideRight)
{
    p->setFont(font);
    p->setPen(ink);
    // Shortened to the rectangle's width with the same font it is drawn in, otherwise the cut
    // would fall in the wrong place. Text that fits comes back unchanged.
    const QString shown = QFontMetrics(font).elidedText(text, elide, rect.width());
    const Qt::Alignment side = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    p->drawText(rect, int(side | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

} // namespace

// Both functions of the context may be empty: without busy no row counts as working, and without
// days the period is 90.
TrashRowDelegate::TrashRowDelegate(Context context, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_context(std::move(context))
{ }

QRect TrashRowDelegate::partRect(Part part, const QRect& row, Qt::LayoutDirection direction)
{
    // Mirrored inside the whole row, so in right to left the buttons move to the left edge and the
    // icon to the right one.
    return QStyle::visualRect(direction, row, ltrRect(part, row));
}

// Gives the first part whose rectangle holds the point, with the buttons tried first. The gaps
// between the parts and the margin around the card give none. The working area is reported even
// while no indicator is drawn there.
TrashRowDelegate::Part TrashRowDelegate::partAt(const QPoint& point, const QRect& row, Qt::LayoutDirection direction)
{
    for (const Part part : {Part::putBack, Part::download, Part::deleteNow, Part::working, Part::icon, Part::name,
             Part::folder, Part::size, Part::when, Part::days})
        if (partRect(part, row, direction).contains(point))
            return part;
    return Part::none;
}

int TrashRowDelegate::daysLeft(const VaultEntry& entry) const
{
    // The clock is read on each call, so a repaint alone brings the count up to date and no row
    // has to be rebuilt for it.
    return TrashBackup::daysLeft(entry, m_context.days ? m_context.days() : 90, m_context.clock.since2001());
}

QString TrashRowDelegate::tip(const VaultEntry& entry, Part part) const
{
    const std::optional<QString> folder = TrashRows::originalFolder(entry);
    switch (part) {
    case Part::icon:
        return TrashRows::isFolder(entry) ? VaultL::t(QStringLiteral("A folder"), QStringLiteral("مجلد"))
                                             : VaultL::t(QStringLiteral("A file"), QStringLiteral("ملف"));
    case Part::name:
        return entry.record.title;
    case Part::folder:
        return TrashRows::folderTip(folder);
    case Part::when:
        return VaultL::t(QStringLiteral("When it went in the Trash"), QStringLiteral("متى وُضع في سلة المهملات"));
    case Part::days:
        return VaultL::t(QStringLiteral("Kept for 90 days from the backup, then cleared"),
            QStringLiteral("يُحفظ 90 يوماً من النسخ الاحتياطي، ثم يُمسح"));
    // Empty for an idle row, because partAt finds this area whether or not the arc is showing.
    case Part::working:
        return m_context.busy && m_context.busy(entry.id) ? VaultL::t(QStringLiteral("Working"), QStringLiteral("يعمل"))
                                                          : QString();
    case Part::putBack:
        return TrashRows::putBackTip(folder);
    case Part::download:
        return VaultL::t(QStringLiteral("Download a copy to Downloads"), QStringLiteral("نزّل نسخة إلى التنزيلات"));
    case Part::deleteNow:
        return VaultL::t(QStringLiteral("Delete this backup now"), QStringLiteral("احذف هذه النسخة الاحتياطية الآن"));
    case Part::size:
    case Part::none:
        return {};
    }
    return {};
}

// Only stores the state; the caller has to repaint the rows that gain or lose the light. The index
// is persistent, so it follows its row when others are inserted or removed and turns invalid when
// its own row goes.
void TrashRowDelegate::setHover(const QPersistentModelIndex& index, Part part)
{
    m_hoverIndex = index;
    m_hover = part;
}

QSize TrashRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The same test for an entry decides here and in paint, so the height always suits what is
    // drawn.
    return QSize(option.rect.width(), entryOf(index) ? rowHeight : footerHeight);
}

void TrashRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QNLook look = QN::effectiveLook(option.widget);
    const Qt::LayoutDirection direction = option.direction;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(direction);
    const VaultEntry* entry = entryOf(index);
    // The footer takes its text from the model's display data. This early return needs its own
    // restore to match the save above.
    if (!entry) {
        drawText(p, option.rect.adjusted(4, 0, -4, 0), index.data().toString(), QNType::font(QNType::Role::footnote),
            QN::text3().resolve(look), direction);
        p->restore();
        return;
    }
    const QRect row = option.rect;
    const auto at = [&](Part part) { return partRect(part, row, direction); };

    QPainterPath card;
    // The half pixel inset puts the middle of a 1 wide pen on pixel centres, so the straight edges
    // stay sharp and inside the card.
    card.addRoundedRect(
        QRectF(row.adjusted(0, 3, 0, -3)).adjusted(0.5, 0.5, -0.5, -0.5), QNRadius::control, QNRadius::control);
    p->fillPath(card, QN::panel().resolve(look));
    // The row the keyboard is on shows it.
    const bool current = (option.state & QStyle::State_Selected) && (option.state & QStyle::State_HasFocus);
    // Selection alone keeps the thin line; the accent needs the view to have the focus as well.
    p->setPen(QPen((current ? QN::accent() : QN::line()).resolve(look), current ? 2 : 1));
    p->drawPath(card);

    const QColor text2 = QN::text2().resolve(look);
    if (const auto icon = QNSymbol::image(
            TrashRows::isFolder(*entry) ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"), 18))
        icon->paint(*p, at(Part::icon), text2);

    drawText(p, at(Part::name), entry->record.title, QNType::font(QNType::Role::body, QFont::DemiBold),
        QN::text().resolve(look), direction);
    // A path loses its middle rather than the item's own folder at its end.
    const std::optional<QString> folder = TrashRows::originalFolder(*entry);
    const QString folderText = TrashRows::folderText(folder, QDir::homePath());
    // Only a real path is isolated. The sentence for an unknown folder is translated text and must
    // follow its own language's direction.
    drawText(p, at(Part::folder), folder ? TrashRows::isolatedPath(folderText) : folderText,
        QNType::font(QNType::Role::footnote), text2, direction, Qt::ElideMiddle);
    drawText(p, at(Part::size), UI::bytes(TrashRows::size(*entry)),
        QNType::number(QNType::Role::footnote, QFont::Normal), text2, direction);
    drawText(p, at(Part::when), UI::when(VaultTime::toDateTime(TrashRows::trashedAt(*entry))),
        QNType::font(QNType::Role::footnote), text2, direction);
    const int days = daysLeft(*entry);
    drawText(p, at(Part::days), TrashRows::daysText(days), QNType::font(QNType::Role::footnote, QFont::Medium),
        (TrashRows::daysWarn(days) ? QN::warnText() : QN::text3()).resolve(look), direction);

    const bool busy = m_context.busy && m_context.busy(entry->id);
    if (busy) {
        // A turning arc in place of the kit's loader, which would be a widget per row.
        const QRectF ring = QRectF(at(Part::working)).adjusted(2, 2, -2, -2);
        p->setPen(QPen(QN::line().resolve(look), 2));
        p->drawEllipse(ring);
        p->setPen(QPen(QN::accent().resolve(look), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The minus
        // makes a growing m_turn run clockwise: at 90 the arc starts at six o'clock and spans 100
        // degrees from there.
        p->drawArc(ring, -m_turn * 16, 100 * 16);
    }
    for (const Part part : {Part::putBack, Part::download, Part::deleteNow}) {
        const QRect r = at(part);
        // A busy row shows no hover and fades its buttons to 0.4, in step with editorEvent, which
        // ignores presses on it.
        const bool hovering = !busy && m_hover == part && m_hoverIndex == index;
        p->setOpacity(busy ? 0.4 : 1);
        if (hovering) {
            QPainterPath round;
            round.addEllipse(QRectF(r));
            p->fillPath(round, QN::hover().resolve(look));
        }
        if (const auto symbol = QNSymbol::image(symbolOf(part), 15))
            symbol->paint(*p, r, (hovering ? QN::text() : QN::text2()).resolve(look));
        p->setOpacity(1);
    }
    p->restore();
}

// Acts on the left button's release and returns true only when a button was hit. False for
// everything else, such as a click on the name, the footer or a busy row, leaves the event
// unhandled here.
bool TrashRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const VaultEntry* entry = entryOf(index);
    if (!entry)
        return false;
    const Part part = partAt(mouse->position().toPoint(), option.rect, option.direction);
    if (!isButton(part) || (m_context.busy && m_context.busy(entry->id)))
        return false;
    Q_EMIT pressed(entry->id, part);
    return true;
}

// Answers tooltip requests itself and leaves other help events to the base class. The text depends
// on the part under the pointer, not just on the row.
bool TrashRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const VaultEntry* entry = entryOf(index);
    const QString text = entry ? tip(*entry, partAt(event->pos(), option.rect, option.direction)) : QString();
    // Without this a tooltip from a neighbouring part could stay up over a part that has none.
    // True is returned all the same, since the request has been dealt with.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}
