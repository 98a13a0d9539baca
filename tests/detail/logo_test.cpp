// Drawing logos, badges and tiles, and the picture of every mark at two sizes in both looks.
#include "core/sites/VaultLogos.h"
#include "support/Folders.h"
#include "design/tokens/QNColor.h"
#include "detail/Logo.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

// Judges drawn pictures by sampling their pixels, by comparing them with another way of drawing
// the same thing, or by asking the cache what it kept. The sampling helper takes points and
// multiplies them by the picture's pixel ratio, so the same spot is read on screens of any
// density. The tests share the cache inside Logo, so a check that something is not kept holds only
// while no other call stores that key. The last test draws every mark on one sheet and checks only
// that it could be saved.
QColor at(const QPixmap& picture, qreal x, qreal y)
{
    const QImage image = picture.toImage();
    return image.pixelColor(int(x * picture.devicePixelRatio()), int(y * picture.devicePixelRatio()));
}

TEST(Logo, RadiusAndBadgeText)
{
    const struct {
        // The widths sit on both sides of the steps: 29.9 still gets 7 while 30 gets 8, and 43.5
        // gets 8 while 44 gets 12.
        qreal width, radius;
    } radii[] = { { 20, 5.4 }, { 26, 7 }, { 29.9, 7 }, { 30, 8 }, { 43.5, 8 }, { 44, 12 }, { 64, 12 } };
    for (const auto& c : radii)
        EXPECT_NEAR(Logo::radius(c.width), c.radius, 1e-9) << c.width;

    // The size depends on the number of letters: one takes half the side (48 gives 24), two or
    // three take 0.32 of it (50 gives 16) and four take 0.26 (50 gives 13).
    EXPECT_DOUBLE_EQ(Logo::badgeTextSize("M", 48), 24);
    EXPECT_DOUBLE_EQ(Logo::badgeTextSize("NW", 50), 16);
    EXPECT_DOUBLE_EQ(Logo::badgeTextSize("TSB", 50), 16);
    for (const char* four : { "ADCB", "ENBD", "mada" })
        EXPECT_DOUBLE_EQ(Logo::badgeTextSize(four, 50), 13);

    EXPECT_EQ(Logo::badgeTextColour(0x259BD6), QColor(Qt::white)); // mada's blue
    EXPECT_EQ(Logo::badgeTextColour(0xF26722), QColor(Qt::white));
    EXPECT_EQ(Logo::badgeTextColour(0xFFC233), QColor(Qt::black));
    // Greys make the limit easy to read, as all three channels are equal: 0xA0 is 160 and keeps
    // white text, 0xA1 is 161 and turns it black.
    EXPECT_EQ(Logo::badgeTextColour(0xA0A0A0), QColor(Qt::white)); // 160 exactly is not light enough
    EXPECT_EQ(Logo::badgeTextColour(0xA1A1A1), QColor(Qt::black));
}

TEST(Logo, EveryFileOfTheTableLoads)
{
    for (const auto& [brand, file] : VaultLogos::files()) {
        QFile svg(QStringLiteral(":/Logos/%1.svg").arg(file));
        if (brand == QLatin1String("Amazon")) {
            // In neither package we take logos from: drawn as initials.
            EXPECT_FALSE(svg.exists());
            continue;
        }
        // Stops at the first file that won't open, as the checks below need its contents.
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << file.toStdString();
        QSvgRenderer renderer(svg.readAll());
        EXPECT_TRUE(renderer.isValid()) << file.toStdString();
        EXPECT_GT(renderer.defaultSize().width(), 0) << file.toStdString();
    }
    // The licence texts sit beside the files in the sources; they are not compiled in.
    const QString source = qEnvironmentVariable("RARIV_SOURCE");
    // The variable names the source folder; where it is not set, the licence files can't be found
    // and this part is left out.
    if (!source.isEmpty()) {
        for (const char* licence :
            { "LICENSE.iconify-logos.json", "LICENSE.simple-icons.md", "LICENSE.simple-icons-DISCLAIMER.md" })
            EXPECT_TRUE(QFile::exists(source + QStringLiteral("/resources/Logos/") + QLatin1String(licence))) << licence;
    }
}

TEST(Logo, CacheIsPerBrandAndSide)
{
    Logo::brand("Visa", 26);
    Logo::brand("Visa", 28);
    // The key is the brand and the side with one decimal, so each size is kept as a picture of its
    // own.
    EXPECT_TRUE(Logo::isCachedForTesting("Visa@26.0"));
    EXPECT_TRUE(Logo::isCachedForTesting("Visa@28.0"));
    // A missing file draws initials and keeps nothing under the brand, so it is looked for again.
    const QPixmap amazon = Logo::brand("Amazon", 26);
    EXPECT_FALSE(amazon.isNull());
    EXPECT_FALSE(Logo::isCachedForTesting("Amazon@26.0"));
    // Letter tiles have the look in their key, unlike the logo above. The test sets no look, so
    // either one will do.
    EXPECT_TRUE(Logo::isCachedForTesting("letters:AM@26.0:light") || Logo::isCachedForTesting("letters:AM@26.0:dark"));
    // Badges are drawn afresh and never kept.
    Logo::brand("Maestro", 26);
    EXPECT_FALSE(Logo::isCachedForTesting("Maestro@26.0"));
}

TEST(Logo, LastPassIsARedSilhouetteOnALightPlate)
{
    const QPixmap picture = Logo::brand("LastPass", 48);
    const QImage image = picture.toImage();
    // Near the left edge and halfway down, where there is plate but no mark.
    const QColor plate = at(picture, 4, 24);
    EXPECT_NEAR(plate.redF(), 0.97, 0.01);
    EXPECT_NEAR(plate.blueF(), 0.98, 0.01);
    int red = 0;
    // Inside the plate's edge, only the mark's red and its softened rim differ from the plate.
    const int edge = int(4 * picture.devicePixelRatio());
    for (int y = edge; y < image.height() - edge; ++y)
        for (int x = edge; x < image.width() - edge; ++x) {
            const QColor c = image.pixelColor(x, y);
            // The plate is nearly white, so a low green value means the mark. Red must then lead
            // by more than 40, which a grey or black drawing would fail.
            if (c.green() < 150) {
                EXPECT_GT(c.red(), c.green() + 40) << x << "," << y;
                ++red;
            }
        }
    // Without this count an empty plate would pass, because the check in the loop would never run.
    EXPECT_GT(red, 100);
}

TEST(Logo, RecordsGetBadgesLogosOrLetters)
{
    const auto card = [](const char* number) {
        return VaultRecord(VaultRecord::Kind::card, "Card", QList<VaultRecord::Field> { { "Card number", number } });
    };
    // Maestro, mada and UnionPay numbers draw their network's colour; Visa its file on the plate.
    const struct {
        const char* number;
        quint32 colour;
    } badges[] = { { "6759 6498 2643 8453", 0x0099DF }, { "4008 6100 0000 0000", 0x259BD6 },
        { "6212 3456 7890 1232", 0xD7171F } };
    for (const auto& c : badges) {
        const std::optional<QPixmap> mark = Logo::mark(card(c.number), 48);
        ASSERT_TRUE(mark) << c.number;
        // The sample lies left of the centred letters, so it reads the badge's ground; the mask
        // drops the alpha byte before comparing.
        EXPECT_EQ(at(*mark, 3, 24).rgb() & 0xFFFFFF, c.colour) << c.number;
    }
    const std::optional<QPixmap> visa = Logo::mark(card("4111 1111 1111 1111"), 48);
    ASSERT_TRUE(visa);
    EXPECT_NEAR(at(*visa, 3, 24).redF(), 0.97, 0.01);

    const VaultRecord note(VaultRecord::Kind::note, "Garden shed", QList<VaultRecord::Field> {});
    // mark gives only a badge or logo, while forRecord falls back to letters. A title of nothing
    // but "…" has no letters to draw, so even forRecord returns nothing.
    EXPECT_FALSE(Logo::mark(note, 26));
    EXPECT_TRUE(Logo::forRecord(note, 26)); // its letters
    EXPECT_FALSE(Logo::forRecord(VaultRecord(VaultRecord::Kind::note, "…", QList<VaultRecord::Field> {}), 26));

    // Compared as images, since pixmaps have no comparison of their own. No service at all gives
    // the key symbol.
    EXPECT_EQ(Logo::service(std::nullopt, 26).toImage(), Logo::symbolTile("key.horizontal", 26).toImage());
    EXPECT_EQ(Logo::service(QStringLiteral("Database"), 26).toImage(),
        Logo::symbolTile("cylinder.split.1x2", 26).toImage());
    EXPECT_EQ(Logo::service(QStringLiteral("Stripe"), 26).toImage(), Logo::brand("Stripe", 26).toImage());
    EXPECT_EQ(Logo::source(VaultImport::Source::other, 26).toImage(), Logo::symbolTile("doc.text", 26).toImage());
}

// Every brand and badge at 26 and 48 points, light and dark, in one picture for looking at by eye.
TEST(Logo, PictureOfEveryMark)
{
    if (!test::fromTheBuild())
        GTEST_SKIP() << "pictures are written when the tests run from the build";
    const QString build = test::picturesRoot();
    QStringList names;
    for (const auto& entry : VaultLogos::files())
        names.append(entry.first);
    for (const auto& entry : VaultLogos::badges())
        names.append(entry.first);
    // Rounds up so that a last, partly filled row gets its space: 17 names give (17 + 7) / 8 = 3
    // rows.
    const int columns = 8, cell = 96, rows = int((names.size() + columns - 1) / columns);
    // Two blocks of 8 * 96 = 768 points stand side by side, light then dark, and the size is
    // doubled to match the pixel ratio set next. All drawing below is therefore in points.
    QImage sheet(QSize(columns * cell * 2, rows * cell) * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const QNLook look : { QNLook::light, QNLook::dark })
        QN::withLook(look, [&] {
            const int left = look == QNLook::light ? 0 : columns * cell;
            painter.fillRect(QRect(left, 0, columns * cell, rows * cell), QN::background().resolved());
            painter.setPen(QN::text2().resolved());
            QFont font = painter.font();
            font.setPixelSize(9);
            painter.setFont(font);
            for (int i = 0; i < names.size(); ++i) {
                const QPoint corner(left + (i % columns) * cell + 6, (i / columns) * cell + 6);
                painter.drawPixmap(corner, Logo::brand(names[i], 48));
                // The small mark starts 8 points right of the large one, and 22 + 26 = 48 puts
                // both on the same lower edge.
                painter.drawPixmap(corner + QPoint(56, 22), Logo::brand(names[i], 26));
                painter.drawText(QRect(corner + QPoint(0, 52), QSize(cell - 8, 30)), Qt::AlignLeft | Qt::TextWordWrap,
                    names[i]);
            }
        });
    // The painter has to let go of the image before it is saved.
    painter.end();
    QDir().mkpath(build + QStringLiteral("/pictures"));
    EXPECT_TRUE(sheet.save(build + QStringLiteral("/pictures/logos.png")));
}

} // namespace
