#pragma once
// The view check: what a person would see wrong in a drawn widget tree, as readable findings a
// test asserts empty. It looks at the labels and buttons that are visible under the root:
//  - a text cut by the width or height it has (unless the widget elides by design and says so
//    with the property "elides" set true, or the test names it in `mayElide`);
//  - a visible child sticking out of its parent's area, and two visible sibling texts overlapping;
//  - in Arabic: the root, its window and every sheet or window below it left to right, a text
//    without Arabic letters that is not a name, address, number or code the test allows, a middle
//    dot between a text's parts, the product's name in Arabic letters, or an Arabic label set
//    against its left edge;
//  - text whose colour against the colour painted behind it (read from the drawn picture) is
//    below 4.5:1, or 3:1 for large text;
//  - a text shown with no height or width (a reader finds it, a person sees nothing);
//  - in right-to-left text, a path, address or file name whose marks lie at its ends (".env",
//    "otpauth://", "/home/ann") outside an isolate: its marks are drawn at the wrong end;
//  - a titled button whose name for screen readers does not hold the title it shows (a name left
//    from an earlier title), and a text field without a name for screen readers.
#include "text/VaultL.h"
#include "design/controls/QNButton.h"
#include "design/controls/QNChip.h"
#include "design/surfaces/QNViews.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace test {

struct ViewCheck {
    // Arabic rules on or off; by default whether the interface is Arabic.
    std::optional<bool> arabic;
    // Texts a person may see without Arabic letters in Arabic (names, addresses, codes from the
    // test's data), matched whole, or as a pattern when written "re:<pattern>".
    QStringList latin;
    // Widgets that elide their text by design.
    QList<const QWidget*> mayElide;
    // Widgets (with all below them) the check leaves out.
    QList<const QWidget*> skip;
    // Which checks run.
    bool cut = true;
    bool overlap = true;
    bool direction = true;
    bool contrast = true;
    bool sizeless = true;
    bool isolation = true;
    bool names = true;
};

namespace viewcheck {

// The product's and maker's names stay in Latin letters in Arabic texts, as do the names of the
// maker's other apps ("Quenor Pellan").
inline bool isName(const QString& text)
{
    static const QRegularExpression makers(QStringLiteral("^(Quenor( [A-Z][a-z]+)?|Rariv)$"));
    return makers.match(text).hasMatch();
}

inline QString plainText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument doc;
            doc.setHtml(text);
            return doc.toPlainText();
        }
        return text;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        QString text = button->text();
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        return text;
    }
    return {};
}

inline QString describe(const QWidget* w)
{
    QString text = plainText(w).simplified();
    if (text.size() > 40)
        text = text.left(39) + QChar(0x2026);
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

inline bool hasArabicLetter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isLetter()
            && ((u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08FF)
                || (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF)))
            return true;
    }
    return false;
}

// A text that needs no Arabic: no word of Latin letters (numbers, codes, signs), an address, a
// product name, or one the test allows.
inline bool latinAllowed(const QString& text, const QStringList& allowed);

// A text of parts joined by the separator (an address and a user name) needs no Arabic when no
// part does; a part set whole in a bidi isolate is outside text (a person's words) and needs none.
inline bool latinPartsAllowed(const QString& text, const QStringList& allowed)
{
    static const QRegularExpression separator(QStringLiteral(" \\x{00b7} |\\x{060c} "));
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);
    if (parts.size() < 2 || latinAllowed(text, allowed))
        return latinAllowed(text, allowed);
    const auto isolatedWhole = [](const QString& part) {
        const QString t = QString(part).remove(QChar(0x200E)).remove(QChar(0x200F)).trimmed();
        return t.size() > 2 && t.front() == QChar(0x2068) && t.back() == QChar(0x2069)
            && t.count(QChar(0x2068)) == 1;
    };
    return std::all_of(parts.cbegin(), parts.cend(),
        [&](const QString& part) { return isolatedWhole(part) || latinAllowed(part, allowed); });
}

inline bool latinAllowed(const QString& text, const QStringList& allowed)
{
    static const QRegularExpression controls(QStringLiteral("[\\x{200e}\\x{200f}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
    const QString t = QString(text).remove(controls).simplified();
    // A person's own words, quoted as they wrote them.
    static const QRegularExpression quoted(QStringLiteral("^[\"\\x{201c}\\x{00ab}'].*[\"\\x{201d}\\x{00bb}']$"));
    if (quoted.match(t).hasMatch())
        return true;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    static const QRegularExpression address(
        QStringLiteral("^(\\S+@\\S+\\.\\S+|([a-z][a-z0-9+.-]*://)?[\\w-]+(\\.[\\w-]+)+(:\\d+)?(/\\S*)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression code(QStringLiteral("^[A-Z0-9][A-Z0-9 ._/-]*$"));
    static const QRegularExpression path(QStringLiteral("^~?/\\S*$"));
    if (!word.match(t).hasMatch() || address.match(t).hasMatch() || code.match(t).hasMatch()
        || path.match(t).hasMatch() || isName(t))
        return true;
    for (const QString& a : allowed) {
        if (a.startsWith(QStringLiteral("re:"))) {
            if (QRegularExpression(QStringLiteral("^(?:%1)$").arg(a.mid(3))).match(t).hasMatch())
                return true;
        } else if (a.simplified() == t) {
            return true;
        }
    }
    return false;
}

// What an Arabic text gets wrong in its own letters: a middle dot between words, which beside
// Arabic-Indic digits reads as a zero ("المفضلة · ١" reads "١٠"), or the product's name
// transliterated where it is written in Latin letters everywhere. Outside text in an isolate keeps
// its own signs.
inline QString arabicWriting(const QString& text)
{
    static const QRegularExpression isolates(QStringLiteral("\\x{2068}[^\\x{2069}]*\\x{2069}"));
    const QString own = QString(text).remove(isolates);
    const bool arabicSigns = hasArabicLetter(own)
        || std::any_of(own.cbegin(), own.cend(), [](QChar c) { return c.unicode() >= 0x0660 && c.unicode() <= 0x0669; });
    if (arabicSigns && own.contains(QRegularExpression(QStringLiteral("\\s\\x{00b7}\\s"))))
        return QStringLiteral("has a middle dot between its parts, which reads as an Arabic zero");
    if (own.contains(QString::fromUtf8("رريف")))
        return QStringLiteral("writes the product's name in Arabic letters");
    return {};
}

inline bool insideAny(const QWidget* w, const QList<const QWidget*>& list)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (list.contains(p))
            return true;
    return false;
}

// The width a text takes drawn in `w`'s font: the widest of its lines.
inline int textWidth(const QWidget* w, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    return widest;
}

// Whether an Arabic label shows its text against its left edge with room to spare: a pane that
// was not mirrored (a fixed right edge is drawn on the left in a right-to-left label).
inline bool alignedLeft(const QWidget* w, const QString& text)
{
    const auto* label = qobject_cast<const QLabel*>(w);
    if (!label || !hasArabicLetter(text))
        return false;
    const Qt::Alignment shown = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    if (!(shown & Qt::AlignLeft) || (shown & (Qt::AlignHCenter | Qt::AlignJustify)))
        return false;
    return label->contentsRect().width() - textWidth(w, text) > 8;
}

// Why the widget's text does not fit, or empty.
inline QString cut(const QWidget* w)
{
    const QString text = plainText(w);
    if (text.trimmed().isEmpty())
        return {};
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (!label->pixmap().isNull() || label->hasScaledContents())
            return {};
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        if (label->wordWrap() || label->hasHeightForWidth()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                return QStringLiteral("is cut: its wrapped text needs %1 px of height and has %2").arg(needed).arg(label->height());
            return {};
        }
        const int width = textWidth(w, text) + std::max(0, label->indent());
        if (width > room.width() + 1)
            return QStringLiteral("is cut: its text needs %1 px of width and has %2").arg(width).arg(room.width());
        const int height = lines * w->fontMetrics().height();
        if (height > room.height() + 2 && room.height() < lines * w->fontMetrics().ascent())
            return QStringLiteral("is cut: its text needs %1 px of height and has %2").arg(height).arg(room.height());
        return {};
    }
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    int width = textWidth(w, text);
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
        width += w->style()->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, w)
            + w->style()->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    }
    if (width > w->width() + 1)
        return QStringLiteral("is cut: its text needs %1 px of width and has %2").arg(width).arg(w->width());
    if (w->fontMetrics().ascent() > w->height())
        return QStringLiteral("is cut: its text is %1 px high and it has %2").arg(w->fontMetrics().ascent()).arg(w->height());
    return {};
}

inline double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The WCAG contrast ratio of two opaque colours.
inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over `below`.
inline QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
        float(top.blueF() * a + below.blueF() * (1 - a)));
}

// The colour covering most of `area` in the drawn picture: what is painted behind the text. A
// backdrop with a gradient or grain has few pixels of exactly one colour, fewer than a large
// text's solid strokes: pixels are counted in groups of near colours, and the largest group's
// mean is the colour behind.
inline std::optional<QColor> background(const QImage& shot, QRect area)
{
    area = area.intersected(shot.rect());
    if (area.isEmpty())
        return std::nullopt;
    struct Group {
        int count = 0;
        qint64 r = 0, g = 0, b = 0;
    };
    QHash<QRgb, Group> groups;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            Group& group = groups[(pixel & 0xf0f0f0u) | 0xff000000u];
            ++group.count;
            group.r += qRed(pixel);
            group.g += qGreen(pixel);
            group.b += qBlue(pixel);
        }
    const Group* best = nullptr;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        if (!best || it.value().count > best->count)
            best = &it.value();
    return QColor(int(best->r / best->count), int(best->g / best->count), int(best->b / best->count));
}

// The colour the widget writes its text in: the kit's views say what their last paint chose; Qt's
// own take their palette's.
inline QColor inkOf(const QWidget* w, const QImage& shot, QRect area, const QColor& behind)
{
    const auto* button = qobject_cast<const QNButton*>(w);
    if (button && button->ink().isValid())
        return button->ink();
    const auto* chip = qobject_cast<const QNChip*>(w);
    if (chip && chip->ink().isValid())
        return chip->ink();
    const auto* label = qobject_cast<const QNLabel*>(w);
    if (label && label->ink().isValid())
        return label->ink();
    // Qt's own push button, and a segment of a segmented control, write in the palette's button
    // text colour; read from the picture, the button's frame or focus ring would pass for ink.
    if (w->metaObject() == &QPushButton::staticMetaObject && !w->testAttribute(Qt::WA_StyleSheet))
        return w->palette().color(QPalette::Active, QPalette::ButtonText);
    if (qobject_cast<const QAbstractButton*>(w) && qobject_cast<const QNSegmented*>(w->parentWidget()))
        return w->palette().color(QPalette::Active, QPalette::ButtonText);
    // A style sheet's colour is not the palette's: such a label's ink is read from the picture.
    if (qobject_cast<const QLabel*>(w) && !label && !w->testAttribute(Qt::WA_StyleSheet))
        return w->palette().color(QPalette::Active, w->foregroundRole());
    // Painted by the widget itself in a colour it keeps to itself: the colour of the picture's
    // pixels there that stands out most from the background, among those common enough to be
    // strokes of text rather than a stray edge.
    area = area.intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    QColor best = behind;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() >= 4 && contrast(QColor::fromRgb(it.key()), behind) > contrast(best, behind))
            best = QColor::fromRgb(it.key());
    return best;
}

inline bool large(const QWidget* w)
{
    const QFontInfo info(w->font());
    const int px = info.pixelSize();
    return px >= 24 || (info.bold() && px >= 19);
}

// --- Sizeless texts, isolation of outside text, names for screen readers

// The first word of `text` outside its isolates that right-to-left order would draw wrongly: one
// with Latin letters whose marks stand at an end (".env", "otpauth://", "/home/ann/"), as the
// marks at its ends take the line's direction. Empty when there is none.
inline QString unisolated(const QString& text)
{
    static const QRegularExpression isolates(QStringLiteral("[\\x{2066}-\\x{2068}][^\\x{2069}]*\\x{2069}|\\x{202a}[^\\x{202c}]*\\x{202c}"));
    static const QRegularExpression word(QStringLiteral("\\S+"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression marked(QStringLiteral("^[./~\\\\]|[/\\\\]$"));
    const QString own = QString(text).remove(isolates);
    for (auto it = word.globalMatch(own); it.hasNext();) {
        // Quotes and brackets around the word belong to the sentence.
        static const QRegularExpression wrap(QStringLiteral("^[\"'\\x{201c}\\x{201d}\\x{00ab}\\x{00bb}(\\[]+|[\"'\\x{201c}\\x{201d}\\x{00ab}\\x{00bb})\\],.\\x{060c}:;!?\\x{061f}]+$"));
        const QString w = it.next().captured().remove(wrap);
        if (w.contains(latin) && w.contains(marked))
            return w;
    }
    return {};
}

// Whether `name` holds `shown`, compared as read: case and spacing aside.
inline bool nameHolds(const QString& name, const QString& shown)
{
    return name.simplified().toCaseFolded().contains(shown.simplified().toCaseFolded());
}

} // namespace viewcheck

// What a person would see wrong in the widget tree under `root`, drawn as it is now.
inline QStringList checkView(QWidget* root, const ViewCheck& options = {})
{
    using namespace viewcheck;
    QStringList findings;
    const bool arabic = options.arabic.value_or(VaultL::isArabic());
    const QImage shot = options.contrast ? root->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    const double ratio = shot.isNull() ? 1.0 : shot.devicePixelRatio();

    QList<QWidget*> all { root };
    all += root->findChildren<QWidget*>();
    const auto seen = [&](const QWidget* w) {
        return (w == root || w->isVisibleTo(root)) && w->width() > 0 && w->height() > 0 && !insideAny(w, options.skip);
    };
    const auto isSheet = [](const QWidget* w) {
        return w->isWindow() || QByteArray(w->metaObject()->className()).contains("Sheet");
    };

    if (arabic && options.direction) {
        QList<const QWidget*> tops { root };
        if (root->window() != root)
            tops << root->window();
        for (const QWidget* w : tops)
            if (w->layoutDirection() != Qt::RightToLeft)
                findings << QStringLiteral("%1 is laid out left to right in Arabic").arg(describe(w));
        for (const QWidget* w : all)
            if (w != root && w != root->window() && seen(w) && isSheet(w) && w->layoutDirection() != Qt::RightToLeft)
                findings << QStringLiteral("%1 is laid out left to right in Arabic").arg(describe(w));
    }

    for (QWidget* w : all) {
        if (options.sizeless && w != root && w->isVisibleTo(root) && !insideAny(w, options.skip)
            && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && !plainText(w).trimmed().isEmpty()
            && (w->width() <= 0 || w->height() <= 0))
            findings << QStringLiteral("%1 is shown %2 px by %3: a reader finds it and a person sees nothing")
                            .arg(describe(w)).arg(w->width()).arg(w->height());
        if (!seen(w))
            continue;
        if (options.names) {
            auto* field = qobject_cast<QLineEdit*>(w);
            QAccessibleInterface* said = field ? QAccessible::queryAccessibleInterface(field) : nullptr;
            // An editable pop-up's own line is read as the pop-up, by the pop-up's name.
            const bool popupLine = field && qobject_cast<QComboBox*>(field->parentWidget());
            if (field && !popupLine && (!said || said->text(QAccessible::Name).trimmed().isEmpty()))
                findings << QStringLiteral("%1 has no name for screen readers").arg(describe(w));
            if (arabic && options.isolation && field && field->layoutDirection() == Qt::RightToLeft)
                if (const QString word = unisolated(field->placeholderText()); !word.isEmpty())
                    findings << QStringLiteral("%1 sets \"%2\" in its right-to-left placeholder without an isolate")
                                    .arg(describe(w), word);
        }
        const bool showsText = (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && !plainText(w).trimmed().isEmpty();

        // Outside its parent: a scroll area's contents are larger than their viewport by design.
        QWidget* parent = w->parentWidget();
        if (options.overlap && w != root && !w->isWindow() && parent && seen(parent)
            && !qobject_cast<QAbstractScrollArea*>(parent->parentWidget())
            && !parent->rect().adjusted(-1, -1, 1, 1).contains(w->geometry()))
            findings << QStringLiteral("%1 sticks out of %2").arg(describe(w), describe(parent));

        if (!showsText)
            continue;
        const QString text = plainText(w);

        if (options.cut && !w->property("elides").toBool() && !options.mayElide.contains(w)) {
            const QString why = cut(w);
            if (!why.isEmpty())
                findings << describe(w) + QLatin1Char(' ') + why;
        }

        if (options.overlap && w != root && parent) {
            for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other <= w || !seen(other) || plainText(other).trimmed().isEmpty()
                    || !(qobject_cast<QLabel*>(other) || qobject_cast<QAbstractButton*>(other)))
                    continue;
                const QRect both = w->geometry().intersected(other->geometry());
                if (both.width() > 1 && both.height() > 1)
                    findings << QStringLiteral("%1 overlaps %2").arg(describe(w), describe(other));
            }
        }

        if (arabic && options.direction && !hasArabicLetter(text) && !latinPartsAllowed(text, options.latin))
            findings << QStringLiteral("%1 has no Arabic").arg(describe(w));
        if (arabic && options.direction) {
            if (const QString wrong = arabicWriting(text); !wrong.isEmpty())
                findings << describe(w) + QLatin1Char(' ') + wrong;
            if (alignedLeft(w, text))
                findings << QStringLiteral("%1 is aligned to the left in Arabic").arg(describe(w));
        }

        if (arabic && options.isolation && w->layoutDirection() == Qt::RightToLeft)
            if (const QString word = unisolated(text); !word.isEmpty())
                findings << QStringLiteral("%1 sets \"%2\" in right-to-left text without an isolate").arg(describe(w), word);
        if (options.names && qobject_cast<QAbstractButton*>(w) && !w->accessibleName().trimmed().isEmpty()
            && !nameHolds(w->accessibleName(), text))
            findings << QStringLiteral("%1 is named \"%2\" for screen readers, not what it shows")
                            .arg(describe(w), w->accessibleName());

        if (options.contrast && w->isEnabled()) {
            const QRect inRoot(w->mapTo(root, QPoint(0, 0)), w->size());
            const QRect area(QPoint(int(inRoot.left() * ratio), int(inRoot.top() * ratio)),
                QSize(int(inRoot.width() * ratio), int(inRoot.height() * ratio)));
            if (const auto behind = background(shot, area)) {
                const QColor ink = over(inkOf(w, shot, area, *behind), *behind);
                const double needed = large(w) ? 3.0 : 4.5;
                const double got = contrast(ink, *behind);
                if (got < needed)
                    findings << QStringLiteral("%1 has contrast %2:1 (%3 on %4), below %5:1")
                                    .arg(describe(w), QString::number(got, 'f', 2), ink.name(), behind->name(),
                                        QString::number(needed, 'f', 1));
            }
        }
    }
    return findings;
}

} // namespace test
