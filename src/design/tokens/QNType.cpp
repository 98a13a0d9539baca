/*
 * Builds the fonts of the type scale and the styled texts that depend on the script. Sizes come in
 * as pixels and pass through setSize(), which turns them into points; the named fonts, display()
 * and font() all end in system(). brandName() registers the bundled fonts, looks for a brand face
 * and falls back to the system face when the text does not suit it. Several answers are worked out
 * once and kept in statics: the named fonts, the digit test and the characters a face can draw.
 */
#include "design/tokens/QNType.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>

namespace QNType {

QStringList systemFamilies()
{
    return {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic")};
}

QStringList monoFamilies()
{
    return {QStringLiteral("Noto Sans Mono"), QStringLiteral("Noto Mono"), QStringLiteral("Noto Sans Arabic")};
}

namespace {
// The scale's sizes are pixels at 96 dots an inch, where a Qt point is 4/3 pixel: fractional
// sizes survive, and a desktop that scales its fonts scales the kit's too.
constexpr qreal pointsPerPixel = 0.75;
// 13 pixels become 9.75 points. Qt refuses a point size of zero or less, so smaller input is
// raised to 0.5 pixel first.
void setSize(QFont& f, qreal size)
{
    f.setPointSizeF(std::max<qreal>(0.5, size) * pointsPerPixel);
}
} // namespace

QFont system(qreal size, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(systemFamilies());
    setSize(f, size);
    f.setWeight(weight);
    return f;
}

// Undoes setSize(): 9.75 points give 13 again. A font sized in pixels reports -1 point, so this
// only works for fonts with a point size.
qreal sizeOf(const QFont& font)
{
    return font.pointSizeF() / pointsPerPixel;
}

#define QN_FONT(name, size, weight)                                                                                    \
    QFont name()                                                                                                       \
    {                                                                                                                  \
        static const QFont f = system(size, weight);                                                                   \
        return f;                                                                                                      \
    }
QN_FONT(hero, 28, QFont::Bold)
QN_FONT(page, 22, QFont::DemiBold)
QN_FONT(title, 17, QFont::DemiBold)
QN_FONT(heading, 15, QFont::DemiBold)
QN_FONT(lede, 14, QFont::Normal)
QN_FONT(body, 13, QFont::Normal)
QN_FONT(bodyStrong, 13, QFont::DemiBold)
QN_FONT(label, 12, QFont::Medium)
QN_FONT(small, 11, QFont::Normal)
QN_FONT(button, 13, QFont::DemiBold)
QN_FONT(buttonLarge, 14, QFont::DemiBold)
QN_FONT(overline, 11, QFont::DemiBold)
#undef QN_FONT

std::optional<Display> displayFromRaw(qreal size)
{
    return fromRaw<Display>(size);
}

std::optional<Role> roleFromRaw(qreal size)
{
    return fromRaw<Role>(size);
}

// Brings large requested sizes down to the scale. The largest limit is tested first: 40 fails 44,
// passes 36 and becomes 22. Sizes below 22 stay as they are.
qreal displaySize(qreal size)
{
    if (size >= 44)
        return 28;
    if (size >= 36)
        return 22;
    if (size >= 28)
        return 20;
    if (size >= 22)
        return 17;
    return size;
}

QFont display(const QString&, qreal size)
{
    return system(displaySize(size), QFont::DemiBold);
}

QFont mono(qreal size, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(monoFamilies());
    f.setStyleHint(QFont::Monospace);
    setSize(f, size);
    f.setWeight(weight);
    return f;
}

QFont mono(Role role, QFont::Weight weight)
{
    return mono(rawValue(role), weight);
}

namespace {

bool digitsEvenIn(const QFont& f)
{
    const QFontMetricsF m(f);
    const qreal w = m.horizontalAdvance(QChar(u'0'));
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (std::abs(m.horizontalAdvance(QChar(c)) - w) > 0.01)
            return false;
    return true;
}

} // namespace

QFont number(qreal size, QFont::Weight weight)
{
    // Qt 6.4 cannot ask a face for its tabular figures; use the system face when its default
    // figures are already even, otherwise the monospaced face, whose digits always are.
    const QFont f = system(size, weight);
    // Measured once, at 13 DemiBold, and the answer then serves every size and weight. Fonts
    // registered after the first call do not change it.
    static const bool even = digitsEvenIn(system(13, QFont::DemiBold));
    return even ? f : mono(size, weight);
}

QFont number(Role role, QFont::Weight weight)
{
    return number(rawValue(role), weight);
}

QFont font(Role role, QFont::Weight weight)
{
    return system(rawValue(role), weight);
}

bool isRightToLeft(QStringView text)
{
    // One unsigned comparison tests both ends of U+0590 to U+08FF. The Arabic letter U+0627 gives
    // 0x97 and matches; "A" (0x41) wraps round to a huge number and fails.
    for (const char32_t c : text.toUcs4())
        if (c - 0x590u <= 0x36Fu)
            return true;
    return false;
}

// Counts decimal digits of any script, Arabic ones included, not just 0 to 9.
bool hasDigits(QStringView text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) == QChar::Number_DecimalDigit)
            return true;
    return false;
}

// Returns the font file names it tried, in name order, whether or not they loaded. An unknown
// folder gives an empty list.
QStringList registerFontsIn(const QString& folder)
{
    QStringList tried;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const QString ext = QFileInfo(name).suffix().toLower();
        if (ext != QLatin1String("ttf") && ext != QLatin1String("otf"))
            continue;
        tried << name;
        QFontDatabase::addApplicationFont(dir.filePath(name)); // a failure only means the face is missing
    }
    return tried;
}

void registerFonts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerFontsIn(QStringLiteral(":/Fonts"));
}

QString brandFamily()
{
    registerFonts();
    const QStringList families = QFontDatabase::families();
    // The order is the preference: the first name that is installed wins, and an empty result
    // tells brandName() to use the system face.
    for (const QString& name :
        {QStringLiteral("Italiana-Regular"), QStringLiteral("Italiana"), QStringLiteral("Didot")})
        if (families.contains(name, Qt::CaseInsensitive))
            return name;
    return {};
}

bool drawsEvery(const QFont& font, QStringView text)
{
    // Whether a character shows is a property of the face, asked once per face and character.
    static QHash<QString, bool> known;
    QRawFont raw;
    for (const QChar c : text) {
        if (c.isSpace() || !c.isPrint())
            continue;
        const QString key = font.family() + QLatin1Char('|') + c;
        auto it = known.constFind(key);
        if (it == known.constEnd()) {
            if (!raw.isValid())
                raw = QRawFont::fromFont(font);
            const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(QString(c)) : QList<quint32> {};
            // A stroke thinner than a thirtieth of the size is a hairline nobody sees.
            const QRectF drawn = raw.isValid() && !glyphs.isEmpty() && glyphs.first() != 0
                ? raw.pathForGlyph(glyphs.first()).boundingRect()
                : QRectF();
            // A missing glyph has an empty outline and fails. At 24 pixels the thinner side must
            // reach 0.8; outline and limit grow together, so the key can leave the size out. A
            // face that cannot be loaded counts as able to draw.
            const bool shows
                = !raw.isValid() || std::min(drawn.width(), drawn.height()) >= raw.pixelSize() / 30.0;
            it = known.insert(key, shows);
        }
        if (!*it)
            return false;
    }
    return true;
}

QFont brandName(const QString& text, qreal size)
{
    registerFonts();
    // These texts skip the brand face altogether and are set smaller: a size of 50 becomes 41.
    if (hasDigits(text) || isRightToLeft(text)) {
        return system(0.82 * size, QFont::Medium);
    }
    const QString family = brandFamily();
    if (family.isEmpty())
        return system(size, QFont::Light);
    QFont f(family);
    setSize(f, size);
    // One character the face cannot show moves the whole name to the system face, so a name never
    // mixes two.
    if (!drawsEvery(f, text))
        return system(size, QFont::Light);
    return f;
}

QNStyledText overlineText(const QString& text, const QNColor& color)
{
    // Right-to-left text keeps its letters and gets no extra spacing, which would pull joined
    // Arabic letters apart.
    const bool rtl = isRightToLeft(text);
    QNStyledText styled {rtl ? text : text.toUpper(), overline(), color, rtl ? 0.0 : 0.9};
    styled.font.setLetterSpacing(QFont::AbsoluteSpacing, styled.kern);
    return styled;
}

} // namespace QNType

// Gives a button or menu title as it appears on screen, without its mnemonic marks: "Save &&
// &Quit&" becomes "Save & Quit".
QString QNType::shownTitle(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A mark is skipped and the character after it is copied as it stands, which is how a
        // doubled mark leaves one. A mark at the very end has nothing after it and is dropped.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text.at(i) == QLatin1Char('&'))
            continue;
        out.append(text.at(i));
    }
    return out;
}
