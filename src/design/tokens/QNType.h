#pragma once
// The kit's type scale and the other non-colour tokens. Sizes are logical pixels: one point of
// the type scale is one device-independent pixel, so a 13-point body line is 13 pixels high.
#include "text/RawEnum.h"
#include "design/tokens/QNColor.h"

#include <QFont>
#include <QStringList>
#include <optional>

// A text with the look it is drawn in (font with its letter spacing, colour).
struct QNStyledText {
    QString text;
    QFont font;
    QNColor color;
    qreal kern = 0;
    bool operator==(const QNStyledText&) const = default;
};

namespace QNType {

// The font families the kit draws in: the system face (Latin, then Arabic) and the monospaced face.
QStringList systemFamilies();
QStringList monoFamilies();

// The system font at a size and weight.
QFont system(qreal size, QFont::Weight weight = QFont::Normal);
// The size of a kit font, in the units above.
qreal sizeOf(const QFont& font);

QFont hero();
QFont page();
QFont title();
QFont heading();
QFont lede();
QFont body();
QFont bodyStrong();
QFont label();
QFont small();
QFont button();
QFont buttonLarge();
QFont overline();

// Sizes as raw values: rawValue(Display::page) is 38 (see the table under the namespace).
using ::rawValue;
enum class Display { hero, page, section, card };
std::optional<Display> displayFromRaw(qreal size);

enum class Role { caption, footnote, body, callout, headline, title, largeTitle };
std::optional<Role> roleFromRaw(qreal size);
inline constexpr Role allRoles[]
    = {Role::caption, Role::footnote, Role::body, Role::callout, Role::headline, Role::title, Role::largeTitle};

// The display size actually used for a requested one (large sizes step down).
qreal displaySize(qreal requested);
QFont display(const QString& text, qreal size);
QFont mono(qreal size = 12, QFont::Weight weight = QFont::Medium);
QFont mono(Role role, QFont::Weight weight = QFont::Medium);
// A font whose ten digits have one width (the system face when its digits already do).
QFont number(qreal size, QFont::Weight weight = QFont::DemiBold);
QFont number(Role role, QFont::Weight weight = QFont::DemiBold);
QFont font(Role role, QFont::Weight weight = QFont::Normal);

// True when a scalar lies in U+0590…U+08FF (Hebrew to Arabic Extended-A).
bool isRightToLeft(QStringView text);
// True when the text holds a decimal digit of any script.
bool hasDigits(QStringView text);

// Registers the font files shipped in the resources' "Fonts" folder, once per process.
void registerFonts();
// Registers every .ttf/.otf file (any letter case) in a folder; returns the files it tried.
QStringList registerFontsIn(const QString& folder);
// The brand face for a name; the system face for digits and right-to-left scripts.
QFont brandName(const QString& text, qreal size = 20);
// The face found for the brand name (empty when only the fallback exists).
QString brandFamily();
// Whether `font` draws every visible character of `text` with a glyph of its own that shows: the
// brand face draws a few signs ("-", "_", the dashes) as hairlines, which leave gaps in a title.
bool drawsEvery(const QFont& font, QStringView text);
// An overline label: upper case with letter spacing 0.9, right-to-left text as written with 0.
QNStyledText overlineText(const QString& text, const QNColor& color);
// A button's text as it reads: "&&" is one "&", and a lone "&" (a shortcut mark) is not drawn.
QString shownTitle(const QString& text);

} // namespace QNType

template <> struct RawCases<QNType::Display> {
    using D = QNType::Display;
    static constexpr std::array cases {RawCase<D, qreal> {D::hero, 46}, RawCase<D, qreal> {D::page, 38},
        RawCase<D, qreal> {D::section, 30}, RawCase<D, qreal> {D::card, 24}};
};
template <> struct RawCases<QNType::Role> {
    using R = QNType::Role;
    static constexpr std::array cases {RawCase<R, qreal> {R::caption, 11}, RawCase<R, qreal> {R::footnote, 12},
        RawCase<R, qreal> {R::body, 13}, RawCase<R, qreal> {R::callout, 15}, RawCase<R, qreal> {R::headline, 17},
        RawCase<R, qreal> {R::title, 22}, RawCase<R, qreal> {R::largeTitle, 28}};
};

namespace QNRadius {
constexpr qreal tiny = 6;
constexpr qreal control = 8;
constexpr qreal small = 10;
constexpr qreal card = 14;
constexpr qreal dialog = 18;
constexpr qreal pill(qreal height)
{
    return height / 2;
}
} // namespace QNRadius

namespace QNSpace {
constexpr qreal xs = 4;
constexpr qreal s = 8;
constexpr qreal m = 12;
constexpr qreal l = 16;
constexpr qreal xl = 24;
constexpr qreal xxl = 32;
} // namespace QNSpace

namespace QNLayout {
constexpr qreal sidebarWidth = 240;
} // namespace QNLayout
