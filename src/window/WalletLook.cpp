/*
 * Turns a row of the list into what its tile shows and how much room it takes, then sets the tiles
 * out in lines. The shape chosen by style() steers the rest: height() measures the texts that
 * words() gathered, size() pairs that height with the shape's width, and fitted() bends the width
 * to the window. flow() takes such sizes, section by section, and returns frames and the total
 * height, while packLines() evens out frames that already have a place. Time, problems and widths
 * come in as arguments; the measured line heights in textHeight() are the one result kept between
 * calls, separately for each thread.
 */
#include "window/WalletLook.h"

#include "app/views/UI.h"
#include "app/main/EntryRow.h"
#include "text/ShownText.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "design/tokens/QNType.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace WalletLook {

namespace {

using VaultL::dot;

using VaultL::lt;

// Outside text in an Arabic phrase keeps its own direction.
QString isolated(const QString& text)
{
    // A first strong isolate and its closing mark: the text takes its direction from its own first
    // strong letter, and its letters don't disturb the order of the phrase around it. Both marks
    // are needed, or the isolation would run on past the text.
    return QChar(0x2068) + text + QChar(0x2069);
}

QString when(double seconds)
{
    return UI::when(VaultTime::toDateTime(seconds));
}

} // namespace

// Height, size and fitting branch on this, so a changed rule here changes the layout too. Anything
// that isn't an entry is wide; among entries, a card or one with a look comes first, so a login
// with a look is a card and not an icon.
Style style(const Row& row)
{
    if (!row.isEntry())
        return Style::wide;
    if (row.kind() == VaultRecord::Kind::card || row.hasLook())
        return Style::card;
    return row.kind() == VaultRecord::Kind::login ? Style::icon : Style::wide;
}

// False for anything but an entry. height() and size() both ask this, which keeps their swap of
// card width and card height in step.
bool upright(const Row& row)
{
    return row.isEntry() && row.upright();
}

// Empty for an entry shared by someone or in the Trash, and when no problem source was given. Old
// is dropped, so an entry whose one problem is its age shows no alert. The source's order is kept,
// and the first problem left gives the tile its symbol.
QList<VaultHealth::Problem> shownProblems(const VaultEntry& e, const ProblemsOf& problemsOf)
{
    QList<VaultHealth::Problem> shown;
    if (!e.sharedBy && !e.trashed && problemsOf)
        for (const auto p : problemsOf(e))
            if (p != VaultHealth::Problem::old)
                shown.append(p);
    return shown;
}

// Fills the fields by the kind of row and cuts the two texts to length at the end. Problems are
// filled for entries only. The alert matters beyond its looks: height() gives a wide row's texts a
// narrower column when it is set.
Words words(const Row& row, bool health, const ProblemsOf& problemsOf, double now)
{
    Words w;
    switch (row.which) {
    case Row::Case::entry: {
        const VaultEntry& e = row.entry();
        w.problems = shownProblems(e, problemsOf);
        w.title = e.record.title.isEmpty() ? lt("Untitled", "بلا عنوان") : e.record.title;
        // Only the subtitle depends on the health view; symbol and alert follow the problems in
        // every view. An entry without problems keeps its usual subtitle even there.
        if (health && !w.problems.isEmpty()) {
            QStringList titles;
            for (const auto p : w.problems)
                titles.append(VaultHealth::title(p));
            w.subtitle = titles.join(dot());
        } else {
            w.subtitle = EntryRow::subtitle(e, now);
        }
        w.symbol = w.problems.isEmpty() ? VaultRecord::symbol(e.record.kind) : VaultHealth::symbol(w.problems.first());
        w.alert = !w.problems.isEmpty();
        break;
    }
    case Row::Case::once: {
        const auto& s = row.once();
        const bool seen = s.opened.has_value();
        w.symbol = seen ? QStringLiteral("eye.slash.fill") : QStringLiteral("eye.fill");
        w.title = seen ? lt("Seen once", "شوهد مرة") : lt("To see once", "للعرض مرة واحدة");
        // The opening date is read only when there is one; until then the date of sharing stands
        // in its place.
        const QString date = when(seen ? *s.opened : s.shared);
        w.subtitle = VaultL::t(QStringLiteral("from ") + s.from.email + dot() + date,
            QStringLiteral("من ") + isolated(s.from.email) + dot() + date);
        w.alert = !seen;
        break;
    }
    case Row::Case::request: {
        const auto& r = row.request();
        w.symbol = VaultRecord::symbol(r.kind);
        const QString name = VaultRecord::name(r.kind).toLower();
        const QString shown = VaultRecord::shown(r.kind);
        w.title = row.mine ? VaultL::t(QStringLiteral("You asked for a ") + name, QStringLiteral("طلبتَ ") + shown)
                           : VaultL::t(QStringLiteral("Asks for a ") + name, QStringLiteral("يطلب ") + shown);
        // The order of the tests decides: an answer wins over a refusal, and whose request it is
        // counts only while neither has come.
        QString status;
        if (r.answered)
            status = lt("Sent", "أُرسل");
        else if (r.declined)
            status = lt("Declined", "مرفوض");
        else if (row.mine)
            status = lt("Waiting", "بانتظار الرد");
        else
            status = lt("Asks you", "يطلب منك");
        w.subtitle = status + dot() + (VaultL::isArabic() ? isolated(r.person.email) : r.person.email);
        w.alert = !row.mine && r.isOpen();
        break;
    }
    case Row::Case::link: {
        using State = SentLink::State;
        const auto& l = row.link();
        w.symbol = l.state == State::opened ? QStringLiteral("eye.fill") : QStringLiteral("link");
        if (l.label && !l.label->isEmpty())
            w.title = *l.label;
        else
            w.title = VaultL::t(QStringLiteral("One-time link · ") + VaultRecord::name(l.kind),
                QStringLiteral("رابط لمرة واحدة، ") + VaultRecord::shown(l.kind));
        switch (l.state) {
        case State::ready:
            w.subtitle = VaultL::t(QStringLiteral("Waiting · sent ") + when(l.created),
                QStringLiteral("بانتظار الفتح، أُرسل ") + when(l.created));
            break;
        case State::opened:
            if (l.asked)
                w.subtitle = lt("Opened · asked to see it again", "فُتح، طلب رؤيته مرة أخرى");
            else if (l.opened)
                w.subtitle = VaultL::t(QStringLiteral("Opened ") + when(*l.opened), QStringLiteral("فُتح ") + when(*l.opened));
            else
                // The server gave no date: the state alone.
                w.subtitle = lt("Opened", "فُتح");
            break;
        case State::expired:
            w.subtitle = lt("Ran out unopened", "انتهى دون أن يُفتح");
            break;
        case State::cancelled:
            w.subtitle = lt("Stopped", "أُوقف");
            break;
        }
        // A link that is ready raises no alert, even if the asked mark is set; in any other state
        // the mark alone decides.
        w.alert = l.asked && l.state != State::ready;
        break;
    }
    }
    // Titles, addresses and labels come from outside: a tile lays out a glance of them.
    w.title = ShownText::bounded(w.title, ShownText::glance);
    // Cut after the parts are joined, so the limit holds for the whole line, however many problem
    // titles or how long an address went into it.
    w.subtitle = ShownText::bounded(w.subtitle, ShownText::glance);
    return w;
}

QString shortWord(VaultHealth::Problem problem)
{
    using P = VaultHealth::Problem;
    switch (problem) {
    case P::leaked: return lt("In a leak", "في تسريب");
    case P::reused: return lt("Reused", "مكررة");
    case P::weak: return lt("Weak", "ضعيفة");
    case P::duplicate: return lt("Saved twice", "محفوظة مرتين");
    case P::notSecure: return lt("Not secure", "غير آمن");
    case P::expiring: return lt("Expiring", "تنتهي قريبًا");
    case P::noTwoStep: return lt("Two-step", "خطوتان");
    case P::old: return lt("Old", "قديمة");
    }
    return {};
}

QNTone tone(VaultHealth::Problem problem)
{
    using P = VaultHealth::Problem;
    switch (problem) {
    case P::leaked: return QNTone::danger;
    case P::noTwoStep: return QNTone::info;
    case P::old: return QNTone::neutral;
    default: return QNTone::warn;
    }
}

// Picks the wrap mode for the whole text: one word too wide for the line is enough to allow breaks
// anywhere. The width loses 6 and never falls below 20, as in textHeight(), and the two must stay
// alike: at a width of 106 a word may be 100 wide, and at a width of 10 it may be 20.
int wrapping(const QString& text, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    const qreal w = std::max<qreal>(width - 6, 20);
    // Compiled once: every row's title and subtitle come through here when the list is laid out.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString& word : text.split(spaces, Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > w)
            return Qt::TextWrapAnywhere;
    return Qt::TextWordWrap;
}

// Height of the text wrapped to the width, rounded up with 4 added: bounds of 33.2 give 38. An
// empty text takes no room at all, not even a line.
qreal textHeight(const QString& text, const QFont& font, qreal width)
{
    if (text.isEmpty())
        return 0;
    const qreal w = std::max<qreal>(width - 6, 20);
    const QFontMetricsF metrics(font);
    const bool fits = metrics.horizontalAdvance(text) <= w;
    // One line of printable ASCII takes the font's own glyphs only, so it is as tall as any other
    // such line in that font: laid out once a font, not once a row.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u' ' && c <= u'~'; });
    // Both conditions are needed. A text that doesn't fit may take several lines, and a line break
    // or tab lies below the space, so a text holding one is not plain and is measured in full.
    if (fits && plain) {
        // One table for each thread, so no lock is needed. The key is the font's own description,
        // so another size or weight gets its own entry.
        thread_local QHash<QString, qreal> lineHeights;
        const QString key = font.key();
        if (const auto known = lineHeights.constFind(key); known != lineHeights.constEnd())
            return *known;
        const QRectF line = metrics.boundingRect(
            QRectF(0, 0, w, std::numeric_limits<int>::max() / 4.0), Qt::TextWordWrap, QStringLiteral("x"));
        return lineHeights.insert(key, std::ceil(line.height()) + 4).value();
    }
    // A text that fits the width whole breaks nowhere in either wrap mode, so its words need not
    // be measured one by one to choose the mode: one measure instead of one a word.
    const int wrap = fits ? int(Qt::TextWordWrap) : wrapping(text, font, width);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, w, std::numeric_limits<int>::max() / 4.0), wrap, text);
    return std::ceil(bounds.height()) + 4;
}

// Needs the words made for this same row, at the same time. A card's height is fixed and ignores
// its texts; the other shapes grow with theirs.
qreal height(const Row& row, const Words& w, double now)
{
    switch (style(row)) {
    case Style::card:
        return upright(row) ? cardWidth : cardHeight;
    case Style::icon: {
        const qreal column = iconWidth - 2 * pad;
        // The icon tile is measured with the entry's plain subtitle, not with the words' one,
        // which holds problem titles in the health view. Problems are counted as badges instead.
        const QString sub = ShownText::bounded(EntryRow::subtitle(row.entry(), now), ShownText::glance);
        // Room for two badges at most: one problem adds 24, two add 48, and five still add 48.
        const qreal badges = 24 * std::min<qsizetype>(2, w.problems.size());
        return pad + 48 + 8 + textHeight(w.title, QNType::bodyStrong(), column)
            + textHeight(sub, QNType::small(), column) + badges + pad + 4;
    }
    case Style::wide: {
        // The texts get what is left of the tile after the padding, 32 and 12, and 22 more with an
        // alert. The same title may therefore wrap to more lines once an alert is set.
        const qreal column = wideWidth - 2 * pad - 32 - 12 - (w.alert ? 22 : 0);
        // Short texts don't shrink the tile: the content is at least 32 high.
        const qreal t = std::max<qreal>(
            32, textHeight(w.title, QNType::bodyStrong(), column) + textHeight(w.subtitle, QNType::small(), column));
        return 2 * pad + t + 2;
    }
    }
    return 0;
}

QSizeF size(const Row& row, qreal h)
{
    switch (style(row)) {
    case Style::card:
        return {upright(row) ? cardHeight : cardWidth, h};
    case Style::icon:
        return {iconWidth, h};
    case Style::wide:
        return {wideWidth, h};
    }
    return {};
}

// Changes the width only; the height stays as measured at the natural width. Icons pass through
// unchanged, as does everything when the insets leave no room.
QSizeF fitted(Style style, QSizeF natural, qreal width)
{
    const qreal room = width - insetLeft - insetRight;
    QSizeF out = natural;
    if (room <= 0)
        return out;
    // When two wide tiles don't fit side by side, one takes the whole line. With a natural width
    // of 300, a room of 590 stretches it to 590 and a room of 250 narrows it to 250.
    if (style == Style::wide && room < 2 * natural.width() + spacing)
        out.setWidth(room);
    if (style == Style::card && 2 * natural.width() + spacing > room) {
        // Two narrowed cards share the line as long as each keeps at least 236. A room of 472 plus
        // the spacing gives exactly 236 each; below that, a single card stands at its natural
        // width or the room, whichever is less. Rounding down keeps the pair from overrunning the
        // line.
        if (room >= 2 * 236 + spacing)
            out.setWidth(std::floor((room - spacing) / 2));
        else
            out.setWidth(std::min(natural.width(), room));
    }
    return out;
}

void packLines(QList<Placed>& items, qreal left)
{
    // Lines by section and vertical centre; the order of first appearance is kept.
    QHash<qint64, QList<int>> lines;
    QList<qint64> order;
    for (int i = 0; i < items.size(); ++i) {
        const qreal centre = items[i].frame.center().y() / 4;
        // Rounds to the nearest band of 4 units, halves away from zero. Centres 50 and 52 give
        // 12.5 and 13, both band 13, so they share a line; 53 and 54 give 13.25 and 13.5, bands 13
        // and 14, and are parted.
        const qint64 band = qint64(centre < 0 ? std::ceil(centre - 0.5) : std::floor(centre + 0.5));
        // The section and the band in one number: sections stay far below 2^20, bands within ±2^42.
        const qint64 key = (qint64(items[i].section) << 43) + band;
        if (!lines.contains(key))
            order.append(key);
        lines[key].append(i);
    }
    for (const qint64 key : order) {
        QList<int> line = lines.value(key);
        // Stable, so tiles with the same left edge keep their order in the list.
        std::stable_sort(line.begin(), line.end(),
            [&](int a, int b) { return items[a].frame.left() < items[b].frame.left(); });
        qreal top = std::numeric_limits<qreal>::max();
        qreal tall = 0;
        for (const int i : line) {
            top = std::min(top, items[i].frame.top());
            tall = std::max(tall, items[i].frame.height());
        }
        qreal x = left;
        for (const int i : line) {
            // A tile at top 10, 80 high, and one at top 2, 100 high, both end at top 2 and 100
            // high. Widths are kept, and gaps between the tiles close to the spacing.
            items[i].frame = QRectF(x, top, items[i].frame.width(), tall);
            x += items[i].frame.width() + spacing;
        }
    }
}

// Fills each line greedily from the left and runs one y down through all sections. An empty
// section still takes its header, if it has one, and both vertical insets.
Flow flow(const QList<FlowSection>& sections, qreal width)
{
    Flow out;
    qreal y = 0;
    for (int s = 0; s < sections.size(); ++s) {
        const FlowSection& section = sections[s];
        if (section.hasHeader) {
            out.headers.append(QRectF(0, y, width, headerHeight));
            y += headerHeight;
        } else {
            // An empty frame holds the place, so a header's index stays its section's index.
            out.headers.append(QRectF());
        }
        y += insetTop;
        out.items.append(QList<QRectF>());
        out.items.last().reserve(section.items.size());
        const qreal right = width - insetRight;
        int first = 0;
        while (first < section.items.size()) {
            // One line: as many items as fit, at least one.
            qreal x = insetLeft;
            qreal tall = 0;
            int last = first;
            while (last < section.items.size()) {
                const QSizeF size = section.items[last];
                // The first tile of a line is taken even if it is wider than the line; otherwise
                // the outer loop would never move on. The x already includes the spacing before
                // this tile, and none is asked for after the last.
                if (last > first && x + size.width() > right)
                    break;
                x += size.width() + spacing;
                tall = std::max(tall, size.height());
                ++last;
            }
            // Packed as packLines would pack the line: from the left edge, tops aligned, every
            // tile as tall as the tallest. Lines stand at least `spacing` apart, so no two share
            // a band, and each line is packed here where it is made.
            x = insetLeft;
            for (int i = first; i < last; ++i) {
                const QSizeF size = section.items[i];
                out.items[s].append(QRectF(x, y, size.width(), tall));
                x += size.width() + spacing;
            }
            // Spacing goes between lines only; after a section's last line comes just the bottom
            // inset.
            y += tall + (last < section.items.size() ? spacing : 0);
            first = last;
        }
        y += insetBottom;
    }
    out.height = y;
    return out;
}

} // namespace WalletLook
