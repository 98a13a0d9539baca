// Tile words, heights and sizes, and the canvas's line packing.
#include "MainFixture.h"

#include "app/main/MainSeams.h"
#include "design/tokens/QNType.h"
#include "text/ShownText.h"
#include "window/WalletLook.h"
#include "window/WalletTile.h"

#include <QFontMetricsF>
#include <cmath>

using namespace maintest;
using namespace WalletLook;
using P = VaultHealth::Problem;

namespace {

ProblemsOf problemsOf(QList<P> problems)
{
    return [problems](const VaultEntry&) { return problems; };
}
} // namespace

using Tiles = English;

TEST_F(Tiles, StylesAndSizes)
{
    VaultEntry looked = login(QStringLiteral("Gym"));
    looked.record.look = VaultCardLook(VaultCardKind::membership);
    VaultEntry upright = item(Kind::identity, QStringLiteral("ID"));
    upright.record.look = VaultCardLook(VaultCardKind::idCard, true);
    EXPECT_EQ(style(Row::ofEntry(looked)), Style::card);
    EXPECT_EQ(style(Row::ofEntry(login(QStringLiteral("x")))), Style::icon);
    EXPECT_EQ(style(Row::ofEntry(item(Kind::note, QStringLiteral("n")))), Style::wide);
    EXPECT_EQ(style(Row::ofLink({})), Style::wide);
    EXPECT_EQ(height(Row::ofEntry(item(Kind::card, QStringLiteral("c"))), {}, now), 177);
    EXPECT_EQ(height(Row::ofEntry(upright), {}, now), 280);
    EXPECT_EQ(size(Row::ofEntry(upright), 280), QSizeF(177, 280));

    struct Fit {
        Style style;
        qreal natural;
        qreal canvas;
        qreal width;
    };
    const QList<Fit> fits {
        {Style::wide, 276, 600, 552},
        {Style::wide, 276, 612, 276},
        {Style::card, 280, 608, 274},
        {Style::card, 280, 528, 280},
        {Style::card, 280, 248, 200},
        {Style::card, 177, 248, 177},
        {Style::icon, 164, 100, 164},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(fitted(f.style, {f.natural, 100}, f.canvas).width(), f.width) << f.canvas;
    EXPECT_EQ(textHeight(QString(), QNType::body(), 300), 0);
    EXPECT_GT(textHeight(QStringLiteral("x"), QNType::body(), 10), 0);

    // A word wider than the column (a long user name) wraps anywhere, so a centred line never
    // runs past both edges; other texts wrap between words.
    const QString name = QStringLiteral("ana.reyes.family.admin@example.org");
    EXPECT_EQ(wrapping(QStringLiteral("Home Wi-Fi network"), QNType::small(), 100), int(Qt::TextWordWrap));
    EXPECT_EQ(wrapping(name, QNType::small(), 100), int(Qt::TextWrapAnywhere));
    const qreal line = textHeight(QStringLiteral("a"), QNType::small(), 100);
    EXPECT_GT(textHeight(name, QNType::small(), 100), 1.5 * line);

    // One line of ASCII is not laid out for itself: it must stand as tall as laying it out makes
    // it, in each font and beside texts that are laid out (other scripts, two lines).
    for (const QFont& font : {QNType::small(), QNType::bodyStrong(), QNType::system(17, QFont::DemiBold)})
        for (const QString& text : {QStringLiteral("Ag"), QStringLiteral("gyp|[]{}"), QStringLiteral(" "),
                 QStringLiteral("Item 7 · x"), QString::fromUtf8("البريد"), QStringLiteral("two\nlines")}) {
            const QRectF laid = QFontMetricsF(font).boundingRect(
                QRectF(0, 0, 300 - 6, 1e6), Qt::TextWordWrap, text);
            EXPECT_EQ(textHeight(text, font, 300), std::ceil(laid.height()) + 4) << text.toStdString();
        }
}

TEST_F(Tiles, EntryWordsAndProblems)
{
    const Row row = Row::ofEntry(login(QStringLiteral("Bank"), QStringLiteral("ann")));
    const Words w = words(row, false, problemsOf({P::leaked, P::weak, P::reused, P::old}), now);
    EXPECT_EQ(w.problems, (QList<P> {P::leaked, P::weak, P::reused}));
    EXPECT_TRUE(w.alert);
    EXPECT_EQ(w.subtitle, QStringLiteral("ann"));
    EXPECT_EQ(shortWord(P::leaked), QStringLiteral("In a leak"));
    EXPECT_EQ(tone(P::leaked), QNTone::danger);
    EXPECT_EQ(tone(P::weak), QNTone::warn);
    EXPECT_EQ(tone(P::noTwoStep), QNTone::info);

    EXPECT_EQ(words(row, true, problemsOf({P::weak, P::reused}), now).subtitle,
        VaultHealth::title(P::weak) + QStringLiteral(" · ") + VaultHealth::title(P::reused));
    EXPECT_FALSE(words(row, true, problemsOf({P::old}), now).alert);

    VaultEntry shared = login(QStringLiteral("S"));
    shared.sharedBy = person(QStringLiteral("a@x.org"));
    EXPECT_TRUE(words(Row::ofEntry(shared), true, problemsOf({P::leaked}), now).problems.isEmpty());
    EXPECT_EQ(words(Row::ofEntry(item(Kind::note, QString())), false, {}, now).title, QStringLiteral("Untitled"));

    // Two badges at most: the icon tile grows by 48, not 72.
    const qreal plain = height(row, words(row, false, problemsOf({}), now), now);
    EXPECT_EQ(height(row, w, now), plain + 48);
    // A wide tile's alert mark narrows its text column by 22 points.
    const Row note = Row::ofEntry(item(Kind::note, QStringLiteral("A long note title that wraps onto more lines")));
    Words quiet = words(note, false, {}, now);
    Words loud = quiet;
    loud.alert = true;
    EXPECT_GE(height(note, loud, now), height(note, quiet, now));
}

TEST_F(Tiles, SharesRequestsAndLinks)
{
    using State = SentLink::State;
    VaultRequest declined {.id = QStringLiteral("r"), .kind = Kind::login, .person = person(QStringLiteral("b@x.org"))};
    declined.declined = 1;
    const Words mine = words(Row::ofRequest(declined, true), false, {}, now);
    EXPECT_EQ(mine.title, QStringLiteral("You asked for a password"));
    EXPECT_EQ(mine.subtitle, QStringLiteral("Declined · b@x.org"));
    EXPECT_FALSE(mine.alert);
    VaultRequest open {.id = QStringLiteral("r"), .kind = Kind::card, .person = person(QStringLiteral("c@x.org"))};
    const Words theirs = words(Row::ofRequest(open, false), false, {}, now);
    EXPECT_EQ(theirs.title, QStringLiteral("Asks for a ") + VaultRecord::name(Kind::card).toLower());
    EXPECT_EQ(theirs.subtitle, QStringLiteral("Asks you · c@x.org"));
    EXPECT_TRUE(theirs.alert);

    SentLink link {QStringLiteral("l")};
    EXPECT_EQ(words(Row::ofLink(link), false, {}, now).title,
        QStringLiteral("One-time link · ") + VaultRecord::name(Kind::login));
    EXPECT_FALSE(words(Row::ofLink(link), false, {}, now).alert);
    link.state = State::expired;
    EXPECT_EQ(words(Row::ofLink(link), false, {}, now).subtitle, QStringLiteral("Ran out unopened"));
    link.state = State::opened;
    link.asked = 3;
    const Words asked = words(Row::ofLink(link), false, {}, now);
    EXPECT_EQ(asked.subtitle, QStringLiteral("Opened · asked to see it again"));
    EXPECT_TRUE(asked.alert);
    EXPECT_EQ(asked.symbol, QStringLiteral("eye.fill"));

    OnceShare share {QStringLiteral("o"), person(QStringLiteral("a@x.org")), now, std::nullopt};
    EXPECT_TRUE(words(Row::ofOnce(share), false, {}, now).alert);
    EXPECT_EQ(words(Row::ofOnce(share), false, {}, now).symbol, QStringLiteral("eye.fill"));
    share.opened = now;
    EXPECT_EQ(words(Row::ofOnce(share), false, {}, now).symbol, QStringLiteral("eye.slash.fill"));
}

TEST(Packing, LinesTopsAndHeights)
{
    // Centres 10 and 11.9 share a line; 9.9 and 10.1 do not; another section never joins.
    QList<Placed> items {{0, QRectF(300, 0, 100, 20)}, {0, QRectF(24, 1.9, 100, 20)}, {1, QRectF(500, 0, 100, 20)}};
    packLines(items, 24);
    EXPECT_EQ(items[1].frame, QRectF(24, 0, 100, 20));
    EXPECT_EQ(items[0].frame, QRectF(136, 0, 100, 20));
    EXPECT_EQ(items[2].frame.left(), 24);
    QList<Placed> apart {{0, QRectF(24, -0.1, 10, 20)}, {0, QRectF(60, 0.1, 10, 20)}};
    packLines(apart, 24);
    EXPECT_EQ(apart[1].frame.left(), 24);

    // A line of icon tiles 190 and 230 high: both 230 from the same top; a header above; wraps.
    const Flow f = flow({{true, {QSizeF(164, 190), QSizeF(164, 230), QSizeF(164, 100)}}, {false, {QSizeF(276, 50)}}},
        24 + 164 + 12 + 164 + 24);
    EXPECT_EQ(f.headers[0], QRectF(0, 0, 388, 44));
    EXPECT_EQ(f.items[0][0], QRectF(24, 48, 164, 230));
    EXPECT_EQ(f.items[0][1], QRectF(200, 48, 164, 230));
    EXPECT_EQ(f.items[0][2].top(), 48 + 230 + 12);
    EXPECT_TRUE(f.headers[1].isNull());
    EXPECT_EQ(f.items[1][0].top(), f.items[0][2].bottom() + 8 + 4);
}

// A tile over an item whose title and user name are 64 KB or 1 MB long, with spaces or without:
// its words are a glance of each ended with an ellipsis, its height stays that of a few lines, and
// its tooltip and accessible name hold no more.
TEST_F(Tiles, LongValuesShowAGlance)
{
    QString worded;
    while (worded.size() < (1 << 20))
        worded += QStringLiteral("parcel ");
    const QList<std::pair<const char*, QString>> values {
        {"64 KB unbroken", QString(64 << 10, QLatin1Char('w'))},
        {"64 KB worded", worded.left(64 << 10)},
        {"1 MB unbroken", QString(1 << 20, QLatin1Char('w'))},
        {"1 MB worded", worded.left(1 << 20)},
    };
    for (const auto& [what, value] : values) {
        SCOPED_TRACE(what);
        const Row row = Row::ofEntry(login(value, value));
        const Words w = words(row, false, {}, now);
        const QString glance = value.left(ShownText::glance - 1) + QChar(0x2026);
        EXPECT_EQ(w.title, glance);
        EXPECT_EQ(w.subtitle, glance);
        EXPECT_LT(height(row, w, now), 500);
        WalletTile tile;
        tile.configure(row, w, MainSeams {});
        EXPECT_LT(tile.toolTip().size(), 4 * ShownText::glance);
        EXPECT_LT(tile.accessibleName().size(), 3 * ShownText::glance);
    }
}
