#pragma once
// Everything about a list tile that follows from its row alone: its style (a card, a square icon
// tile or a wide tile), its words, its height and its natural size; and the canvas's geometry
// rules: a tile's size in a column of some width, and the packing of tiles into lines. Plain
// functions, so the canvas and the tests ask the same rules.
#include "app/main/Row.h"
#include "core/logins/VaultHealthProblem.h"
#include "design/tokens/QNTone.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>

namespace WalletLook {

enum class Style { card, icon, wide };

constexpr qreal cardWidth = 280;
constexpr qreal cardHeight = 177;
constexpr qreal iconWidth = 164;
constexpr qreal wideWidth = 276;
constexpr qreal pad = 12;

using ProblemsOf = std::function<QList<VaultHealth::Problem>(const VaultEntry&)>;

struct Words {
    QString symbol;
    QString title;
    QString subtitle;
    bool alert = false;
    QList<VaultHealth::Problem> problems;
    bool operator==(const Words&) const = default;
};

Style style(const Row& row);
bool upright(const Row& row);
// `now` dates the Trash's days left; `health` is the Security check's list.
Words words(const Row& row, bool health, const ProblemsOf& problems, double now);
// The problems an entry's tile shows (its badges, and its line on the Security check).
QList<VaultHealth::Problem> shownProblems(const VaultEntry& entry, const ProblemsOf& problems);
QString shortWord(VaultHealth::Problem problem);
QNTone tone(VaultHealth::Problem problem);
// The height a text takes in a tile column of this width; 0 for no text.
qreal textHeight(const QString& text, const QFont& font, qreal width);
// How a tile's text wraps in `width`: between words, or anywhere when one word (a long user name
// or address) is wider than the column, which would else run past both edges of a centred line.
int wrapping(const QString& text, const QFont& font, qreal width);
qreal height(const Row& row, const Words& words, double now);
QSizeF size(const Row& row, qreal height);

// The size a tile takes in a column `width` wide (the canvas's width): a wide tile spans a line
// that cannot hold two; cards go two to a line while they fit at half width, else one.
QSizeF fitted(Style style, QSizeF natural, qreal width);

// Section geometry of the canvas.
constexpr qreal insetTop = 4, insetLeft = 24, insetBottom = 8, insetRight = 24;
constexpr qreal spacing = 12; // between tiles and between lines
constexpr qreal headerHeight = 44;

struct FlowSection {
    bool hasHeader = false;
    QList<QSizeF> items;
};
struct Flow {
    QList<QRectF> headers; // per section; empty for a section without one
    QList<QList<QRectF>> items; // per section, per item
    qreal height = 0;
};
// Items in order, left to right, wrapping when the next one does not fit between the insets,
// lines `spacing` apart, a header above a section's first line; then each line is packed from the
// left edge, its tiles' tops aligned and all as tall as the tallest.
Flow flow(const QList<FlowSection>& sections, qreal width);

// The packing step on its own: items of one section that share a line (their vertical centres /4,
// rounded, agree) start at `left`, `spacing` apart, with the line's top and tallest height.
struct Placed {
    int section = 0;
    QRectF frame;
};
void packLines(QList<Placed>& items, qreal left);

} // namespace WalletLook
