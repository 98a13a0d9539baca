/*
 * Pins the design layer to literal values: colours in both looks, font sizes and faces, symbol
 * pictures, and the timing of springs and curves. Most checks call a static accessor and compare
 * its result with a number or colour written here, so a deliberate design change has to be made in
 * both places. Colours are usually read with an explicit look, which keeps them independent of the
 * machine. The dark-body test instead forces the shared Appearance and has to release it at the
 * end, because that object outlives the test.
 */
#include "design/tokens/QNColor.h"
#include "design/tokens/QNSymbol.h"
#include "design/motion/QNTiming.h"
#include "design/tokens/QNBlend.h"
#include "design/tokens/QNType.h"
#include "platform/Appearance.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Addresses are compared, not colours, so an alias has to return a reference to the very object it
// stands for. A second object holding equal values would fail here.
TEST(Tokens, AliasesAreTheSameObject)
{
    EXPECT_EQ(&QN::cyan(), &QN::accent());
    EXPECT_EQ(&QN::purple(), &QN::accent());
    EXPECT_EQ(&QN::surface(), &QN::panel());
    EXPECT_EQ(&QN::panel2(), &QN::raised());
    EXPECT_EQ(&QN::selection(), &QN::accentSoft());
    EXPECT_EQ(&QN::glassTint(), &QN::raised());
    EXPECT_EQ(&QN::glassRim(), &QN::line2());
    EXPECT_EQ(&QN::onCyan(), &QN::onAccent());
    EXPECT_EQ(&QN::cyanText(), &QN::accentText());
    EXPECT_EQ(&QN::purpleText(), &QN::accentText());
}

TEST(Tokens, ValuesUnderBothAppearances)
{
    // These colours must come out the same in both looks. For the sheen only the alpha is fixed at
    // 0; its red, green and blue are left open.
    for (QNLook look : {QNLook::light, QNLook::dark}) {
        EXPECT_EQ(QN::record().resolve(look), QColor(0xFF, 0x3B, 0x30));
        EXPECT_EQ(QN::onAccent().resolve(look), QColor(Qt::white));
        EXPECT_EQ(QN::glassSheen().resolve(look).alpha(), 0);
    }
    EXPECT_EQ(QN::accent().resolve(QNLook::light), QColor(0x4F, 0x5B, 0xFF));
    EXPECT_EQ(QN::okText().resolve(QNLook::dark), QN::ok().resolve(QNLook::dark));
    // An alpha rounded to 8 bits can be off by half of 1/255, about 0.002, and the tolerance of
    // 0.003 lets that through. For example 0.045 stored as 11/255 reads back as 0.0431.
    EXPECT_NEAR(QN::fill().resolve(QNLook::light).alphaF(), 0.045, 0.003);
    EXPECT_NEAR(QN::fill().resolve(QNLook::dark).alphaF(), 0.05, 0.003);
    EXPECT_NEAR(QN::accentSoft().resolve(QNLook::dark).alphaF(), 0.18, 0.003);
}

TEST(Tokens, RgbIgnoresTheTopByteAndMatchesTheAccent)
{
    EXPECT_EQ(QN::rgb(0x4F5BFF).resolve(QNLook::light), QN::accent().resolve(QNLook::light));
    // The AB in the top byte is dropped, so it does not become an alpha and both calls give equal
    // colours.
    EXPECT_EQ(QN::rgb(0xAB4F5BFF), QN::rgb(0x4F5BFF));
    EXPECT_FALSE(QN::rgb(0x4F5BFF).isDynamic());
}

TEST(Tokens, DarkBodyResolvesDarkValuesAndEitherPicks)
{
    // Light is forced first so that the dark body differs from its surroundings. On a machine set
    // to dark, the check after the body would otherwise read the dark value.
    Appearance::shared().setForced(Appearance::Scheme::light);
    QColor seen;
    // resolved() takes no look and reads the current one, which is dark while the body runs. The
    // body has to run before dark() returns, since seen is read on the next line.
    QN::dark([&] { seen = QN::text().resolved(); });
    EXPECT_EQ(seen, QColor(0xED, 0xEE, 0xF1));
    EXPECT_EQ(QN::text().resolved(), QColor(0x14, 0x16, 0x1B)); // back to the app's appearance
    const QNColor c = QN::either(QN::rgb(0x000001), QN::rgb(0x000002));
    EXPECT_EQ(c.resolve(QNLook::dark), QColor(0, 0, 2));
    EXPECT_EQ(c.resolve(QNLook::light), QColor(0, 0, 1));
    // Clearing the forced scheme keeps light from leaking into later tests in the same process.
    Appearance::shared().setForced(std::nullopt);
}

TEST(Type, DisplaySizesStepDown)
{
    // Each pair is the size asked for and the size given. The steps include their lower bound: 44
    // gives 28 but 43.9 gives 22, and 28 gives 20 but 27.9 gives 17. Below 22 the size passes
    // through, as 21 shows.
    const std::pair<qreal, qreal> cases[] = {{44, 28}, {43.9, 22}, {36, 22}, {28, 20}, {27.9, 17}, {22, 17}, {21, 21}};
    for (auto [in, out] : cases) {
        // The script of the text may change the face but not the size or weight.
        for (const QString& text : {QStringLiteral("Vault"), QStringLiteral("خزنة"), QStringLiteral("42"), QString()}) {
            const QFont f = QNType::display(text, in);
            EXPECT_NEAR(QNType::sizeOf(f), out, 0.01) << in;
            EXPECT_EQ(f.weight(), QFont::DemiBold);
        }
    }
    EXPECT_EQ(QNType::displayFromRaw(30), QNType::Display::section);
    // A raw size that matches no step gives nullopt; it is not moved to the nearest one. The same
    // holds for roles below, where 13.5 is not rounded to 13.
    EXPECT_EQ(QNType::displayFromRaw(31), std::nullopt);
    EXPECT_EQ(QNType::roleFromRaw(13), QNType::Role::body);
    EXPECT_EQ(QNType::roleFromRaw(28), QNType::Role::largeTitle);
    EXPECT_EQ(QNType::roleFromRaw(13.5), std::nullopt);
    EXPECT_EQ(QNRadius::pill(26), 13);
}

TEST(Type, ScriptAndDigitTests)
{
    // One Hebrew letter among Latin words is enough, wherever it stands.
    EXPECT_TRUE(QNType::isRightToLeft(u"Hello \u05D0 world"));
    EXPECT_TRUE(QNType::isRightToLeft(u"abc \u0628"));
    // Arabic-Indic digits count as right to left here. Unicode gives them a direction class of
    // their own, so a test for right-to-left letters alone would miss them.
    EXPECT_TRUE(QNType::isRightToLeft(u"\u0661\u0662"));
    EXPECT_FALSE(QNType::isRightToLeft(u"abc 123"));
    // The emoji takes two UTF-16 units, and neither half may be taken for a right-to-left
    // character.
    EXPECT_FALSE(QNType::isRightToLeft(u"\u4E2D\u6587 \U0001F600"));
    EXPECT_FALSE(QNType::isRightToLeft(u""));
    EXPECT_TRUE(QNType::hasDigits(u"\u0663"));
    EXPECT_FALSE(QNType::hasDigits(u""));
    EXPECT_FALSE(QNType::hasDigits(u"Hello, world!"));
}

TEST(Type, RoleFontsAndNumbers)
{
    const QFont caption = QNType::font(QNType::Role::caption);
    EXPECT_NEAR(QNType::sizeOf(caption), 11, 0.01);
    EXPECT_EQ(caption.weight(), QFont::Normal);
    const QFont mono = QNType::mono(QNType::Role::footnote);
    EXPECT_NEAR(QNType::sizeOf(mono), 12, 0.01);
    EXPECT_EQ(mono.weight(), QFont::Medium);
    // QFontInfo reports the font that was really matched, not the one requested, so a silent
    // fallback to a proportional face fails here.
    EXPECT_TRUE(QFontInfo(mono).family().contains(QStringLiteral("Mono"))) << QFontInfo(mono).family().toStdString();
    const QFont number = QNType::number(QNType::Role::body);
    EXPECT_NEAR(QNType::sizeOf(number), 13, 0.01);
    const QFontMetricsF m(number);
    // Digits of equal width keep a changing number from shifting sideways, so 1 to 9 are each
    // measured against 0.
    for (char16_t c = u'1'; c <= u'9'; ++c)
        EXPECT_NEAR(m.horizontalAdvance(QChar(c)), m.horizontalAdvance(QChar(u'0')), 0.01);
}

TEST(Type, BrandFaceAndOverline)
{
    EXPECT_EQ(QNType::brandFamily().toLower(), QStringLiteral("italiana"));
    const QFont word = QNType::brandName(QStringLiteral("Rariv"));
    EXPECT_EQ(QFontInfo(word).family(), QStringLiteral("Italiana"));
    EXPECT_NEAR(QNType::sizeOf(word), 20, 0.01);
    // The brand face draws "-", "_" and the dashes as hairlines nobody sees: a name holding one
    // takes the system face, which draws it.
    for (const QString& text : {QStringLiteral("Office Wi-Fi"), QStringLiteral("AWS_ACCESS_KEY_ID"),
             QStringLiteral("Home \u2013 Work"), QStringLiteral("Notes \u2014 old")}) {
        EXPECT_FALSE(QNType::drawsEvery(word, text)) << text.toStdString();
        EXPECT_NE(QFontInfo(QNType::brandName(text)).family(), QStringLiteral("Italiana")) << text.toStdString();
        EXPECT_NE(QFontInfo(QNBlend::serif(30, text)).family(), QStringLiteral("Italiana")) << text.toStdString();
    }
    EXPECT_TRUE(QNType::drawsEvery(word, QStringLiteral("Office Wi Fi")));
    EXPECT_EQ(QFontInfo(QNBlend::serif(30, QStringLiteral("Office"))).family(), QStringLiteral("Italiana"));
    // A digit or Arabic letters also send the name to the system face, at 16.4 and medium weight
    // instead of 20.
    for (const QString& text : {QStringLiteral("Rariv 2"), QStringLiteral("مرحبا")}) {
        const QFont f = QNType::brandName(text);
        EXPECT_NEAR(QNType::sizeOf(f), 16.4, 0.01);
        EXPECT_EQ(f.weight(), QFont::Medium);
        EXPECT_EQ(f.families(), QNType::systemFamilies());
    }
    const QNStyledText en = QNType::overlineText(QStringLiteral("Recent Items"), QN::text2());
    EXPECT_EQ(en.text, QStringLiteral("RECENT ITEMS"));
    EXPECT_EQ(en.kern, 0.9);
    // Arabic has no capitals and its letters join, so extra spacing would pull words apart. The
    // text stays as it is and the kern is 0.
    const QNStyledText ar = QNType::overlineText(QStringLiteral("العناصر"), QN::text2());
    EXPECT_EQ(ar.text, QStringLiteral("العناصر"));
    EXPECT_EQ(ar.kern, 0);
}

TEST(Type, RegistersOnlyFontFilesInAnyCase)
{
    QTemporaryDir dir;
    for (const char* name : {"a.TTF", "b.otf", "c.woff2", "d.ttc", "e.txt"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is no font, yet both names are expected back: the result lists files picked
        // by their ending, not fonts that loaded.
        f.write("not a font");
    }
    EXPECT_EQ(QNType::registerFontsIn(dir.path()), (QStringList {QStringLiteral("a.TTF"), QStringLiteral("b.otf")}));
    EXPECT_TRUE(QNType::registerFontsIn(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(Symbols, UnknownNameGivesNoImageAndEveryKnownNameDraws)
{
    EXPECT_EQ(QNSymbol::image(QStringLiteral("no.such.symbol")), std::nullopt);
    const QStringList names = QNSymbol::names();
    // Without a lower bound, an empty list would let the loop below pass without drawing anything.
    EXPECT_GT(names.size(), 150);
    for (const QString& name : names) {
        const auto image = QNSymbol::image(name, 15, QFont::DemiBold);
        ASSERT_TRUE(image) << name.toStdString();
        const QImage pixels = image->pixmap(Qt::red, 2).toImage();
        ASSERT_FALSE(pixels.isNull()) << name.toStdString();
        bool inked = false;
        // Looks for one clearly red pixel and stops at the first. A symbol drawn in black or
        // another fixed colour has pixels but fails the red and green limits.
        for (int y = 0; y < pixels.height() && !inked; ++y)
            for (int x = 0; x < pixels.width() && !inked; ++x)
                inked = qAlpha(pixels.pixel(x, y)) > 0 && qRed(pixels.pixel(x, y)) > 200
                    && qGreen(pixels.pixel(x, y)) < 60;
        EXPECT_TRUE(inked) << name.toStdString() << " draws nothing in its tint";
    }
    EXPECT_TRUE(QNSymbol::image(QStringLiteral("key.fill"))->file.startsWith(QStringLiteral("filled/")));
    EXPECT_TRUE(QNSymbol::image(QStringLiteral("xmark"))->file.startsWith(QStringLiteral("outline/")));
}

TEST(Timing, SpringsSettleAndCurvesHoldTheirEnds)
{
    // The order is damping, stiffness, mass. Critical damping is 2·sqrt(stiffness·mass), so {12,
    // 300, 1} at 12 against 34.6 swings past its end, while {60, 100, 1} at 60 against 20 creeps
    // towards it and needs about 4 seconds, close to the limit of 5.
    for (QNSpring s : {QNSpring {16, 340, 1}, QNSpring {20, 360, 1}, QNSpring {12, 300, 1}, QNSpring {60, 100, 1}}) {
        const double d = s.settlingDuration();
        EXPECT_GT(d, 0.1);
        EXPECT_LT(d, 5);
        EXPECT_NEAR(s.value(d), 1, 0.0011);
        // Checked again one second later, because a swinging spring can pass through 1 without
        // having settled.
        EXPECT_NEAR(s.value(d + 1), 1, 0.0011);
        EXPECT_EQ(s.value(0), 0);
    }
    // By the damped spring equation the value here is about 1.21.
    EXPECT_GT(QNSpring({12, 300, 1}).value(0.15), 1); // an underdamped spring overshoots
    for (QNCurve c : {QNCurve::slideIn(), QNCurve::slideOut(), QNCurve::fly(), QNCurve::pill()}) {
        // The ends are compared exactly, so an animation starts and finishes on its target with
        // nothing left over.
        EXPECT_EQ(c.value(0), 0);
        EXPECT_EQ(c.value(1), 1);
    }
    EXPECT_NEAR(QNCurve::linear().value(0.3), 0.3, 1e-6);
    EXPECT_GT(QNCurve::slideIn().value(0.2), 0.5); // fast start
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, QNCurve::pill().value(i / 100.0));
    EXPECT_GT(peak, 1); // the pill overshoots and settles
}
