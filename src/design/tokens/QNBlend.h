#pragma once
// The kit's second palette: fixed colours for the deep, ink-dark surfaces (main window, door,
// dashboard, detail pane, sheets), the serif heading type set over them, and the drifting colour
// backdrop behind them. None of it follows the light or dark appearance.
#include "design/tokens/QNColor.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

class QNLayer;
class QPainter;

namespace QNBlend {

// Each made once, on first use.
const QNColor& ink(); // 7, 8, 13: the backdrop's ground
const QNColor& sheet(); // 16, 18, 28 at 0.8
const QNColor& text(); // 244, 245, 248
const QNColor& text2(); // 185, 189, 202
const QNColor& lede(); // 213, 216, 226
const QNColor& lilac(); // 201, 206, 255
const QNColor& mint(); // 124, 245, 192
const QNColor& amber(); // 245, 184, 74
const QNColor& glass(); // white at 0.05: a glass-toned card's fill
const QNColor& glassEdge(); // white at 0.12: its border
const QNColor& glassHover(); // white at 0.08: a tile's fill under the pointer
const QNColor& hairline(); // white at 0.08
const QNColor& toolbar(); // ink at 0.55
const QNColor& rail(); // ink at 0.45

constexpr qreal pageSize = 40; // page headings
constexpr qreal cardSize = 28; // card and sheet headings

// The display face for a heading: the brand serif, or the system face (semibold, 0.8 × the size)
// for right-to-left text, which the serif has no letters for.
QFont serif(qreal size, const QString& text);
// The face for a figure: amounts in monospaced digits, numbers with a "1" in the system face
// (the serif's one reads as a capital I), anything else in the serif.
QFont figure(qreal size, const QString& text);
// The text ending in a full stop, unless it is empty or already ends in . ! ? ؟ or ….
QString headline(const QString& text);

} // namespace QNBlend

// An ink ground with three large pools of colour that drift slowly, under a vertical shade. It
// takes no mouse events: clicks reach the views above and beside it.
class QNBlendBackdrop : public QWidget {
    Q_OBJECT
public:
    struct Pool {
        quint32 colour; // 0xRRGGBB
        qreal strength; // alpha at the centre
        qreal x, y; // centre, as fractions of the width and height, y up
        qreal w, h; // size, as fractions of the width and height
    };
    static const QList<Pool>& plan();

    explicit QNBlendBackdrop(QWidget* parent = nullptr);

    // Puts a new backdrop behind all of the view's children, filling it, and returns it.
    static QNBlendBackdrop* fill(QWidget* view);

    // The pool layers, in plan order: model "position" and "size" (where layout put them) and,
    // once drifting, an animation under "drift" that offsets the position.
    QList<QNLayer*> pools() const { return m_pools; }
    // Lays the pools out for the current size and starts their drift when it may start.
    void layoutPools();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QList<QPointF> poolOffsets() const; // each pool's drift now
    std::optional<QColor> beneath() const;
    QList<QRectF> poolGeometry() const; // each pool's place and size from layout
    void poolsChanged();
    void draw(QPainter& p) const;
    QList<QNLayer*> m_pools;
    QImage m_picture; // the backdrop drawn small, for the pools as below
    QImage m_shown; // the small picture scaled up to the backdrop's size over what is beneath it
    std::optional<QColor> m_shownOver; // the window's ground m_shown is drawn over, when known
    QList<QPointF> m_picturedOffsets;
    QList<QRectF> m_picturedGeometry;
    QList<QPointF> m_seen; // each pool's drift when last seen, and its last tick's movement,
    QList<QPointF> m_tick; // to look one tick ahead
    bool m_stale = false; // a repaint is asked for that draws the picture afresh
};
