// Reading outside files through the reader helper: recognition on pictures drawn here, statements
// written here, and files that are broken, huge or lying about what they are.
#include "WalletFiles.h"
#include "WalletVault.h"

#include "core/cards/VaultCardScan.h"
#include "wallet/CardReader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>

using namespace wallettest;

namespace {

class Reader : public test::English {
protected:
    void SetUp() override
    {
        test::English::SetUp();
        CardReader::setHelper(wallettest::helperPath());
        CardReader::setTimeLimitMs(60000);
    }
    void TearDown() override
    {
        CardReader::setTimeLimitMs(60000);
        test::English::TearDown();
    }
    QTemporaryDir folder;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
};

// A statement of pages of text lines written with Qt; an empty page has no text layer.
QByteArray statement(const QList<QStringList>& pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter p(&writer);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(12);
    p.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        int y = 60;
        for (const QString& line : pages[i]) {
            p.drawText(60, y, line);
            y += 24;
        }
    }
    p.end();
    return bytes;
}

bool hasArabic(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

} // namespace

TEST_F(Reader, RecognisesLinesTopFirstInEnglishAndArabic)
{
    // Drawn out of order, read top first.
    const QImage picture = drawn({{520, QStringLiteral("4242 4242 4242 4242")}, {80, QStringLiteral("Account holder Jane Smith")},
        {300, QStringLiteral("البنك الأهلي التجاري")}});
    const QStringList lines = test::runTask(CardReader::lines(CardReader::Picture {{}, picture}));
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Jane Smith"))) << lines[0].toStdString();
    EXPECT_TRUE(hasArabic(lines[1])) << lines[1].toStdString();
    EXPECT_EQ(lines[2].simplified(), QStringLiteral("4242 4242 4242 4242"));

    // The same picture chosen as a file reads the same.
    const QString path = file(QStringLiteral("card.png"), png(picture));
    EXPECT_EQ(test::runTask(CardReader::lines(CardReader::Picture {path, {}})), lines);

    // A PDF chosen as a photo is its first page, drawn and recognised.
    const QString scan = file(QStringLiteral("scan.pdf"), statement({{QStringLiteral("Membership number 778899")}, {QStringLiteral("Second page")}}));
    const QStringList page = test::runTask(CardReader::lines(CardReader::Picture {scan, {}}));
    ASSERT_EQ(page.size(), 1) << page.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page[0].simplified(), QStringLiteral("Membership number 778899"));
}

TEST_F(Reader, APassportsZoneComesOutWhole)
{
    // A passport page: English and Arabic print above, the zone's two lines in a fixed-pitch type
    // small enough that the Arabic model turned runs of fillers into letters.
    const QString one = QStringLiteral("P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
    const QString two = QStringLiteral("L898902C36UTO7408122F1204159ZE184226B<<<<<10");
    for (const auto& [family, size] : {std::pair {"Nimbus Mono PS", 18}, std::pair {"Liberation Mono", 17}}) {
        QImage page(1250, 880, QImage::Format_RGB32);
        page.fill(QColor(0xF4, 0xF1, 0xE8));
        QPainter p(&page);
        p.setPen(Qt::black);
        QFont print(QStringLiteral("Noto Sans"));
        print.setPixelSize(34);
        p.setFont(print);
        p.drawText(60, 80, QStringLiteral("PASSPORT  جواز سفر"));
        p.drawText(420, 200, QStringLiteral("Surname: ERIKSSON"));
        QFont zone(QString::fromLatin1(family));
        zone.setPixelSize(size);
        p.setFont(zone);
        p.drawText(40, 720, one);
        p.drawText(40, 760, two);
        p.end();

        const QStringList lines = test::runTask(CardReader::lines(CardReader::Picture {{}, page}));
        const std::string seen = lines.join(QLatin1Char('|')).toStdString();
        ASSERT_GE(lines.size(), 4) << family << ": " << seen;
        // The print above stays as it was read, top first; the zone's lines close the list.
        EXPECT_TRUE(hasArabic(lines[0])) << family << ": " << seen;
        EXPECT_EQ(lines[lines.size() - 2].toStdString(), one.toStdString()) << family << ": " << seen;
        EXPECT_EQ(lines.last().toStdString(), two.toStdString()) << family << ": " << seen;
        const VaultCardScan::Found found = VaultCardScan::read(lines, std::nullopt);
        EXPECT_EQ(found.kind, VaultCardKind::passport) << family;
        EXPECT_EQ(found.fields.value(QStringLiteral("Number")), QStringLiteral("L898902C3")) << family;
        EXPECT_EQ(found.fields.value(QStringLiteral("Nationality")), QStringLiteral("UTO")) << family;
    }
}

TEST_F(Reader, AZonesLettersAndDigitsAreMendedByTheirPlace)
{
    // Printed with the look-alikes recognition confuses: a zero in the country codes, letters O
    // and I in the dates, a letter O in the document number (whose check digit finds it).
    const QString one = QStringLiteral("P<J0RHADDAD<<LAYLA<<<<<<<<<<<<<<<<<<<<<<<<<<");
    const QString two = QStringLiteral("L8989O2C36J0R85O3I50F3OO1OI9<<<<<<<<<<<<<<08");
    QImage page(1250, 600, QImage::Format_RGB32);
    page.fill(QColor(0xF4, 0xF1, 0xE8));
    QPainter p(&page);
    p.setPen(Qt::black);
    QFont zone(QStringLiteral("Liberation Mono"));
    zone.setPixelSize(17);
    p.setFont(zone);
    p.drawText(40, 440, one);
    p.drawText(40, 480, two);
    p.end();

    const QStringList lines = test::runTask(CardReader::lines(CardReader::Picture {{}, page}));
    const std::string seen = lines.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(lines.size(), 2) << seen;
    EXPECT_EQ(lines[lines.size() - 2].toStdString(), "P<JORHADDAD<<LAYLA<<<<<<<<<<<<<<<<<<<<<<<<<<") << seen;
    EXPECT_EQ(lines.last().toStdString(), "L898902C36JOR8503150F3001019<<<<<<<<<<<<<<08") << seen;
    const VaultCardScan::Found found = VaultCardScan::read(lines, std::nullopt);
    EXPECT_EQ(found.fields.value(QStringLiteral("Nationality")), QStringLiteral("JOR"));
    EXPECT_EQ(found.fields.value(QStringLiteral("Issued by")), QStringLiteral("JOR"));
    EXPECT_EQ(found.fields.value(QStringLiteral("Number")), QStringLiteral("L898902C3"));
    EXPECT_EQ(found.fields.value(QStringLiteral("Date of birth")), QStringLiteral("15/03/1985"));
    EXPECT_EQ(found.fields.value(QStringLiteral("Expires")), QStringLiteral("01/01/2030"));
    EXPECT_EQ(found.fields.value(QStringLiteral("Full name")), QStringLiteral("Layla Haddad"));
}

TEST_F(Reader, BrokenHugeAndFalseFilesGiveNothing)
{
    const QByteArray whole = png(drawn({{80, QStringLiteral("Sort code 20-00-00")}}));
    // A PNG header that claims 10000 by 10000 pixels, followed by nothing worth decoding.
    QByteArray huge = whole.left(33);
    qToBigEndian<quint32>(10000, huge.data() + 16);
    qToBigEndian<quint32>(10000, huge.data() + 20);
    huge.append(QByteArray(64, '\0'));
    const QList<std::pair<QString, QByteArray>> files {
        {QStringLiteral("truncated.png"), whole.left(whole.size() / 3)},
        {QStringLiteral("huge.png"), huge},
        {QStringLiteral("claims.pdf"), QByteArray("%PDF-1.7\n") + QByteArray(4000, 'x')},
        {QStringLiteral("empty.png"), QByteArray()},
    };
    for (const auto& [name, bytes] : files) {
        const CardReader::Lines read = test::runTask(CardReader::read(CardReader::Picture {file(name, bytes), {}}));
        EXPECT_TRUE(read.lines.isEmpty()) << name.toStdString();
        EXPECT_NE(read.outcome, CardReader::Lines::Outcome::read) << name.toStdString();
    }
    const CardReader::Statement fake = test::runTask(CardReader::statement(file(QStringLiteral("fake.pdf"), "%PDF-1.4 nothing")));
    EXPECT_FALSE(fake.locked);
    EXPECT_TRUE(fake.lines.isEmpty());
    // A file over the size cap is never read at all.
    const QString big = folder.filePath(QStringLiteral("big.png"));
    QFile out(big);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(out.resize(CardReader::maxFileBytes + 1));
    out.close();
    EXPECT_TRUE(test::runTask(CardReader::lines(CardReader::Picture {big, {}})).isEmpty());
    // And the application goes on reading.
    EXPECT_FALSE(test::runTask(CardReader::lines(CardReader::Picture {{}, drawn({{80, QStringLiteral("Still here")}})})).isEmpty());
}

TEST_F(Reader, TheHelperIsStoppedAtItsTimeLimit)
{
    CardReader::setTimeLimitMs(20);
    QElapsedTimer clock;
    clock.start();
    const QStringList lines
        = test::runTask(CardReader::lines(CardReader::Picture {{}, drawn({{80, QStringLiteral("Too slow to read")}})}));
    EXPECT_TRUE(lines.isEmpty());
    // Killed, not waited for: well under the time a recognition takes on a busy machine.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_FALSE(CardReader::running());
    // The next reading starts a helper of its own.
    CardReader::setTimeLimitMs(60000);
    EXPECT_FALSE(test::runTask(CardReader::lines(CardReader::Picture {{}, drawn({{80, QStringLiteral("Read after all")}})})).isEmpty());
    EXPECT_TRUE(CardReader::running());
}

TEST_F(Reader, StatementsGiveTheTextOfTheirFirstSixPagesAndLockedOnesSaySo)
{
    QList<QStringList> pages;
    for (int i = 1; i <= 10; ++i)
        pages.append({QStringLiteral("Page %1 of the statement").arg(i)});
    // The third page is a scan: no text layer.
    pages[2] = {};
    const QByteArray ten = statement(pages);
    const CardReader::Statement read = test::runTask(CardReader::statement(file(QStringLiteral("ten.pdf"), ten)));
    EXPECT_FALSE(read.locked);
    const QString text = read.lines.join(QLatin1Char('\n'));
    for (int i : {1, 2, 4, 5, 6})
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of the statement").arg(i))) << i;
    for (int i : {3, 7, 8, 9, 10})
        EXPECT_FALSE(text.contains(QStringLiteral("Page %1 of").arg(i))) << i;

    const CardReader::Statement closed
        = test::runTask(CardReader::statement(file(QStringLiteral("locked.pdf"), locked(statement({{QStringLiteral("Secret")}})))));
    EXPECT_TRUE(closed.locked);
    EXPECT_TRUE(closed.lines.isEmpty());
}
