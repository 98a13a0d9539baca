#pragma once
// Builders every screen uses for its views in one look (labels, fields, buttons, stacks, symbols),
// and the texts shown for byte counts, storage use and dates.
#include "design/controls/QNButton.h"
#include "design/tokens/QNType.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QList>
#include <exception>
#include <functional>
#include <optional>

class QScrollBar;

class QLabel;
class QLineEdit;
class SymbolView;
class WrapLabel;

namespace UI {

// A wrapping plain-text label in a type role, weight and colour. `lines` is kept for callers that
// say how many lines they expect; the label wraps the same either way.
WrapLabel* label(const QString& text, QNType::Role size = QNType::Role::body, QFont::Weight weight = QFont::Normal,
    const QNColor& color = QN::text(), int lines = 1);
// The same from a point size, snapped to the type scale first (see onScale).
WrapLabel* label(const QString& text, qreal size, QFont::Weight weight = QFont::Normal,
    const QNColor& color = QN::text(), int lines = 1);
// Wraps by character (long keys, addresses) or by word.
void wrap(WrapLabel* label, bool byCharacter = false);
// A small upper-case label with letter spacing, in the third text colour.
QLabel* overline(const QString& text);

// The type-scale size nearest below each threshold: 11 under 11.75, 12 under 12.5, 13 under 14.25,
// 15 under 16, 17 under 19.5, 22 under 27, else 28.
qreal onScale(qreal size);
QNType::Role roleOnScale(qreal size);

// A 36-pixel text field with 16 pixels of padding, a sunken ground and a border that turns to the
// accent while it is being edited. Its object name "bigField" marks it.
QLineEdit* field(const QString& placeholder, bool secure = false, const QString& value = {});
// Gives an existing field that look; it follows focus and appearance changes by itself.
void style(QLineEdit* field);
// Paints a styled field's colours again under its appearance.
void paintField(QLineEdit* field);

QNButton* button(
    const QString& title, bool main, QNButton::Size size = QNButton::Size::regular, std::function<void()> action = {});
QNIconButton* iconButton(const QString& symbol, const QString& tip, std::function<void()> action = {});

// The views in a row or column with no margins. Without `align`, a column lines its views up on
// the leading edge and a row centres them vertically.
QWidget* stack(const QList<QWidget*>& views, qreal spacing = 10, bool vertical = true,
    std::optional<Qt::Alignment> align = std::nullopt);
// The views side by side from the leading edge, the rest of the row left empty.
QWidget* leadingRow(const QList<QWidget*>& views, qreal spacing);
// Puts `view` in `container`, filling it with `inset` on every side.
void pin(QWidget* view, QWidget* container, qreal inset = 0);
// The same, but the view keeps its own height and hangs from the top.
void pinTop(QWidget* view, QWidget* container, qreal inset);

SymbolView* symbol(const QString& name, qreal size = 14, const QNColor& color = QN::text2());

// "0 KB" for nothing; otherwise bytes, KB, MB, GB or TB in steps of 1,000.
QString bytes(qint64 count);
// "3.2 GB of 10 GB", or "Nothing stored yet · 10 GB" when nothing is used.
QString usage(qint64 used, qint64 total);
// "Today, 14:05" for a moment of today (by `now`'s calendar day), else the medium date alone.
QString when(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

// Button, chip and menu titles treat "&" as a shortcut mark; outside text keeps its ampersands.
QString buttonText(QString text);
// Tooltips read anything that looks like markup as markup; outside text goes in as plain text.
QString plainTip(const QString& text);
// A failure's text for the person: the vault's own text for a VaultError, else the message.
QString failure(const std::exception& error);
// Shows a failure in a status label: the vault's own text for a VaultError, else the message.
void say(const std::exception& error, QLabel* label);

// The first widget below `root` that `test` accepts, depth first in child order: a child's own
// descendants are searched before its next sibling. `root` itself is never tested.
QWidget* firstDescendant(QWidget* root, const std::function<bool(QWidget*)>& test);

// The kit's thin scroll bar, following the bar's look: the platform's own bar is light and wide on
// the dark views.
void thinScrollBar(QScrollBar* bar);

} // namespace UI
