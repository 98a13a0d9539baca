// Card photos as people take them (held by hand at a slant, blurred, in poor light, saved as a
// lossy JPEG or a 16-bit PNG), drawn here, read by the reader helper and filled into the card
// editor: the number, the expiry and the holder's name land in their fields for every one.
#include "WalletFiles.h"
#include "WalletVault.h"

#include "app/views/WrapLabel.h"
#include "wallet/CardEditorSheet.h"

#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace wallettest;

namespace {

using CardPhotos = WalletVault;

enum class Spoil { none, blurred, dark, jpeg, deep, palette };

struct Photo {
    double tilt; // degrees, clockwise
    Spoil spoil;
    const char* font;
    // The common layout: the network's logo at the end of the name's line, the expiry below the
    // number as most cards print it.
    bool logo = false;
};

// A dark blue card, white print, on a brown table, the card turned by `tilt`.
QImage photo(const Photo& shot)
{
    QImage card(1000, 630, QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);
    {
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(0, 0, 1000, 630);
        ground.setColorAt(0, QColor(0x2A, 0x4D, 0x8C));
        ground.setColorAt(1, QColor(0x16, 0x2B, 0x52));
        QPainterPath edge;
        edge.addRoundedRect(QRectF(0, 0, 1000, 630), 48, 48);
        p.fillPath(edge, ground);
        p.setPen(Qt::white);
        QFont font(QString::fromLatin1(shot.font));
        font.setPixelSize(58);
        p.setFont(font);
        p.drawText(QPoint(70, 370), QStringLiteral("4539 1488 0343 6467"));
        font.setPixelSize(34);
        p.setFont(font);
        if (shot.logo) {
            QFont small(QStringLiteral("Noto Sans Mono"));
            small.setPixelSize(28);
            p.setFont(small);
            p.drawText(QPoint(70, 460), QStringLiteral("VALID THRU"));
            const int after = 70 + QFontMetrics(small).horizontalAdvance(QStringLiteral("VALID THRU")) + 8;
            QFont date(QStringLiteral("Noto Sans Mono"));
            date.setPixelSize(34);
            p.setFont(date);
            p.drawText(QPoint(after, 460), QStringLiteral("08/29"));
        } else {
            p.drawText(QPoint(70, 460), QStringLiteral("VALID THRU 09/31"));
        }
        p.setFont(font);
        p.drawText(QPoint(70, 550), QStringLiteral("LAYLA HADDAD"));
        if (shot.logo) {
            QFont brand(QStringLiteral("Noto Sans"));
            brand.setPixelSize(48);
            brand.setBold(true);
            brand.setItalic(true);
            p.setFont(brand);
            p.drawText(QPoint(600, 550), QStringLiteral("VISA"));
        }
    }
    QImage table(1400, 1000, QImage::Format_RGB32);
    table.fill(QColor(0x8A, 0x72, 0x58));
    {
        QPainter p(&table);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(700, 500);
        p.rotate(shot.tilt);
        p.drawImage(QPoint(-500, -315), card);
    }
    switch (shot.spoil) {
    case Spoil::blurred:
        // A third of the size and back: every edge spread over three pixels.
        return table.scaled(table.size() / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .scaled(table.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case Spoil::dark: {
        // A third of the light, and the grain of a camera pushed to see in it.
        QRandomGenerator grain(7);
        for (int y = 0; y < table.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(table.scanLine(y));
            for (int x = 0; x < table.width(); ++x) {
                const int noise = int(grain.bounded(13)) - 6;
                auto dim = [noise](int c) { return std::clamp(c * 3 / 10 + noise, 0, 255); };
                row[x] = qRgb(dim(qRed(row[x])), dim(qGreen(row[x])), dim(qBlue(row[x])));
            }
        }
        return table;
    }
    case Spoil::deep:
        return table.convertToFormat(QImage::Format_RGBX64);
    case Spoil::palette:
        return table.convertToFormat(QImage::Format_Indexed8);
    default:
        return table;
    }
}

// The photo as one page of a PDF, as a scanner's app saves it.
QByteArray pdfOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(150);
    writer.setPageSize(QPageSize(QSizeF(image.width() / 150.0, image.height() / 150.0), QPageSize::Inch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    p.drawImage(QRect(0, 0, image.width(), image.height()), image);
    p.end();
    return bytes;
}

QByteArray fileOf(const QImage& image, Spoil spoil)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, spoil == Spoil::jpeg ? "JPEG" : "PNG", spoil == Spoil::jpeg ? 60 : -1);
    return bytes;
}

std::string said(const Photo& shot)
{
    static const char* spoils[] = {"clean", "blurred", "dark", "jpeg60", "16-bit", "palette"};
    return std::to_string(shot.tilt) + "° " + spoils[int(shot.spoil)] + " " + shot.font;
}

} // namespace

TEST_F(CardPhotos, NumberExpiryAndNameAreFilledFromPhotosHeldByHand)
{
    // Each row read as a file the person chose, through the helper the application runs.
    const QList<Photo> shots {
        {-10, Spoil::none, "Liberation Mono"},
        {-4, Spoil::none, "Liberation Mono"},
        {0, Spoil::none, "Liberation Mono"},
        {4, Spoil::none, "Liberation Mono"},
        {10, Spoil::none, "Liberation Mono"},
        {-10, Spoil::none, "Noto Sans"},
        {-4, Spoil::none, "Noto Sans"},
        {4, Spoil::none, "Noto Sans"},
        {10, Spoil::none, "Noto Sans"},
        {3, Spoil::blurred, "Noto Sans"},
        {-3, Spoil::dark, "Liberation Mono"},
        {6, Spoil::jpeg, "Noto Sans"},
        {-6, Spoil::deep, "Liberation Mono"},
        {2, Spoil::palette, "Noto Sans"},
    };
    QTemporaryDir folder;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const Photo& shot = shots[i];
        const QImage drawn = photo(shot);
        const QByteArray bytes = fileOf(drawn, shot.spoil);
        if (shot.spoil == Spoil::deep)
            // Bit depth 16, colour type 2: the header says what the decoder gets.
            ASSERT_EQ(int(bytes[24]), 16) << said(shot);
        if (shot.spoil == Spoil::palette)
            ASSERT_EQ(int(bytes[25]), 3) << said(shot);
        const QString path = folder.filePath(QStringLiteral("photo-%1.%2").arg(i).arg(shot.spoil == Spoil::jpeg ? "jpg" : "png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
        lastSheet<CardEditorSheet>();
        test::runTask(sheet->read({CardReader::Picture {path, {}}}));
        EXPECT_EQ(sheet->input(QStringLiteral("Card number"))->text(), QStringLiteral("4539 1488 0343 6467")) << said(shot);
        EXPECT_EQ(sheet->input(QStringLiteral("Expires"))->text(), QStringLiteral("09/31")) << said(shot);
        EXPECT_EQ(sheet->input(QStringLiteral("Name on card"))->text(), QStringLiteral("Layla Haddad")) << said(shot);
        EXPECT_TRUE(sheet->checkLine()->text().contains(QStringLiteral("Visa: the number checks out."))) << said(shot);
        sheet->dismiss();
    }
}

// The network's logo after the name on its line, and the expiry as it is printed, straight and
// held at a slant, as a PNG, a JPEG and a PDF: the name leaves the logo off and the expiry is the
// one printed, whatever letter the reader took a digit for.
TEST_F(CardPhotos, TheNameBesideTheLogoAndTheExpiryAreKept)
{
    enum class Kind { png, jpeg, pdf };
    const QList<std::pair<double, Kind>> shots {{0, Kind::png}, {6, Kind::png}, {-6, Kind::jpeg}, {10, Kind::jpeg},
        {-10, Kind::png}, {0, Kind::pdf}, {6, Kind::pdf}, {-10, Kind::pdf}};
    QTemporaryDir folder;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const auto [tilt, kind] = shots[i];
        const Photo shot {tilt, kind == Kind::jpeg ? Spoil::jpeg : Spoil::none, "Liberation Mono", true};
        const std::string named = std::to_string(tilt) + (kind == Kind::pdf ? "° pdf" : kind == Kind::jpeg ? "° jpeg" : "° png");
        const QImage drawn = photo(shot);
        const QString path = folder.filePath(
            QStringLiteral("card-%1.%2").arg(i).arg(kind == Kind::pdf ? "pdf" : kind == Kind::jpeg ? "jpg" : "png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kind == Kind::pdf ? pdfOf(drawn) : fileOf(drawn, shot.spoil));
        file.close();

        CardEditorSheet* sheet = CardEditorSheet::present(VaultCardKind::bank, nullptr, {});
        lastSheet<CardEditorSheet>();
        test::runTask(sheet->read({CardReader::Picture {path, {}}}));
        EXPECT_EQ(sheet->input(QStringLiteral("Card number"))->text(), QStringLiteral("4539 1488 0343 6467")) << named;
        EXPECT_EQ(sheet->input(QStringLiteral("Name on card"))->text(), QStringLiteral("Layla Haddad")) << named;
        EXPECT_EQ(sheet->input(QStringLiteral("Expires"))->text(), QStringLiteral("08/29")) << named;
        sheet->dismiss();
    }
}
