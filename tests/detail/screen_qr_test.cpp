// Reading setup QR codes off the screen: codes made with libqrencode in given pictures, a real
// X11 server with another client showing a code, and the pane's action against the test store.
#include "DetailFixture.h"
#include "OpenedVault.h"

#include "app/session/SessionFixture.h"
#include "core/logins/VaultOTP.h"
#include "text/VaultTime.h"
#include "detail/ScreenScan.h"
#include "platform_gui/screen/ScreenQR.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <qrencode.h>

using namespace detailtest;

namespace {

const QString google = QStringLiteral("otpauth://totp/Google:sam@example.org?secret=JBSWY3DPEHPK3PXP&issuer=Google");
const QString github = QStringLiteral("otpauth://totp/GitHub:sam?secret=KRSXG5CTMVRXEZLU&issuer=GitHub");

// A QR code of the text, four pixels a module with the quiet zone around it.
QImage qr(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    const int scale = 4, quiet = 4, side = (code->width + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
    QRcode_free(code);
    return image;
}

// A grey monitor showing the codes side by side from its left edge.
QImage monitor(const QList<QImage>& codes, QSize size = { 900, 500 })
{
    QImage screen(size, QImage::Format_RGB32);
    screen.fill(QColor(70, 74, 80));
    QPainter painter(&screen);
    int x = 20;
    for (const QImage& code : codes) {
        painter.drawImage(x, 40, code);
        x += code.width() + 30;
    }
    return screen;
}

struct GivenScreen {
    explicit GivenScreen(std::optional<QList<ScreenQR::Shot>> shots)
    {
        ScreenQR::setShotsForTesting([shots] { return shots; });
        ScreenQR::setHelper(qEnvironmentVariable("RARIV_BUILD") + QStringLiteral("/rariv-reader"));
    }
    ~GivenScreen()
    {
        ScreenQR::setShotsForTesting(std::nullopt);
        ScreenQR::setHelper({});
    }
};

QStringList links(const QList<QRect>& leaveOut = {})
{
    return test::runTask(ScreenQR::otpLinks(leaveOut));
}

std::optional<ScreenQR::Problem> problem(const QList<QRect>& leaveOut = {})
{
    try {
        links(leaveOut);
    } catch (const ScreenQR::Failure& failure) {
        return failure.problem;
    }
    return std::nullopt;
}

TEST(ScreenQR, LinksInMonitorOrderWebAddressesSkipped)
{
    const QString shouting = QStringLiteral("OTPAUTH://totp/Shop?secret=JBSWY3DPEHPK3PXP");
    GivenScreen screen(QList<ScreenQR::Shot> {
        { monitor({ qr(QStringLiteral("https://example.org/help")), qr(shouting) }), { 0, 0 } },
        { monitor({ qr(github) }), { 900, 0 } },
    });
    EXPECT_EQ(links(), (QStringList { shouting, github }));
}

TEST(ScreenQR, NothingFoundAndNotAllowed)
{
    {
        GivenScreen screen(QList<ScreenQR::Shot> { { monitor({ qr(QStringLiteral("https://example.org")) }), {} } });
        EXPECT_EQ(problem(), ScreenQR::Problem::nothingFound);
    }
    {
        GivenScreen screen(QList<ScreenQR::Shot> {});
        EXPECT_EQ(problem(), ScreenQR::Problem::nothingFound);
    }
    GivenScreen none(std::nullopt);
    EXPECT_EQ(problem(), ScreenQR::Problem::notAllowed);
}

TEST(ScreenQR, OurWindowsAreLeftOut)
{
    // The second monitor starts at x 900; our window covers its code there.
    GivenScreen screen(QList<ScreenQR::Shot> {
        { monitor({ qr(google) }), { 0, 0 } },
        { monitor({ qr(github) }), { 900, 0 } },
    });
    EXPECT_EQ(links({ QRect(900, 0, 400, 400) }), (QStringList { google }));
}

// A real X server: a code that another client shows is read; the same place given as our
// window's frame is not.
TEST(ScreenQR, ReadsAnotherClientsWindowUnderXvfb)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString display = QStandardPaths::findExecutable(QStringLiteral("display"));
    if (xvfb.isEmpty() || display.isEmpty())
        GTEST_SKIP() << "needs Xvfb and ImageMagick's display";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(qr(google).save(file));
    ScreenQR::setHelper(qEnvironmentVariable("RARIV_BUILD") + QStringLiteral("/rariv-reader"));
    const auto helperBack = qScopeGuard([] { ScreenQR::setHelper({}); });

    QProcess server;
    server.start(xvfb, { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                           QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    ASSERT_TRUE(server.waitForReadyRead(10000)) << "Xvfb did not start";
    const QString number = QString::fromLatin1(server.readAllStandardOutput()).trimmed();
    const QByteArray before = qgetenv("DISPLAY");
    qputenv("DISPLAY", (QStringLiteral(":") + number).toLatin1());
    QProcess shower;
    const auto show = [&] { shower.start(display, { QStringLiteral("-geometry"), QStringLiteral("+100+80"), file }); };
    show();

    QStringList found;
    // The other program may take a while to show its window on a busy machine, and a viewer
    // started the moment the new server gave its number now and then gives up at once ("unable
    // to open X server"): one that has ended is started again.
    for (QDeadlineTimer deadline(60000); found.isEmpty() && !deadline.hasExpired();) {
        if (shower.state() == QProcess::NotRunning)
            show();
        try {
            found = links();
        } catch (const ScreenQR::Failure&) {
        }
        if (found.isEmpty())
            QThread::msleep(200);
    }
    EXPECT_EQ(found, QStringList { google });
    EXPECT_EQ(problem({ QRect(80, 60, 400, 400) }), ScreenQR::Problem::nothingFound);

    shower.kill();
    shower.waitForFinished();
    // Ended politely, the server takes its lock file and socket with it.
    server.terminate();
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished();
    }
    qputenv("DISPLAY", before);
}

TEST(ScreenScan, ChoosingTheLink)
{
    const QString counter = QStringLiteral("otpauth://hotp/Google:sam?secret=JBSWY3DPEHPK3PXP&counter=1");
    const struct {
        QStringList links;
        const char* hint;
        std::optional<QString> chosen;
    } cases[] = {
        { { github, google }, "google", google }, // the site's own, whatever the order
        { { google, github }, "github", github },
        { { github, google }, "shop", github }, // neither mentions the site: the first
        { { github, google }, "", github },
        { { counter, google }, "google", google },
        { { counter }, "google", std::nullopt }, // counter-based setups are refused
        { { QStringLiteral("otpauth://totp/x?secret=!!") }, "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenScan::choose(c.links, c.hint), c.chosen) << c.links.join(' ').toStdString();

    const auto site = [](const char* website) {
        return ScreenScan::siteHint(VaultRecord(Kind::login, "x", QList<Field> { { "Website", website } }));
    };
    EXPECT_EQ(site("https://accounts.google.co.uk/signin"), "google");
    EXPECT_EQ(site("github.com"), "github");
    EXPECT_EQ(site(""), "");
    EXPECT_EQ(ScreenScan::siteHint(VaultRecord(Kind::login, "x", QList<Field> {})), "");
}

using ScreenScanStore = test::English;

// The pane's own window is on the screen too and left out: the codes sit on a monitor beside it.
const QPoint beside(5000, 0);

TEST_F(ScreenScanStore, StoresTheSitesSetupAndCopiesTheFirstCode)
{
    OpenedVault vault(QStringLiteral("scan@example.org"));
    GivenScreen screen(QList<ScreenQR::Shot> { { monitor({ qr(github), qr(google) }), beside } });
    const VaultEntry entry = vault.add(VaultRecord(Kind::login, "Google",
        QList<Field> { { "Website", "https://accounts.google.com" }, { "One-time code", "old", true },
            { "One-time code", "second", false } }));
    Pane pane(vault.session, {});
    test::runTask(ScreenScan::run(entry, pane.view));

    const VaultRecord saved = vault.current(entry.id).record;
    ASSERT_EQ(saved.fields.size(), 3);
    EXPECT_EQ(saved.fields[1], Field("One-time code", google, true)); // the first such field only
    EXPECT_EQ(saved.fields[2], Field("One-time code", "second", false));
    const QString copied = QApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), 6);
    EXPECT_EQ(copied, VaultOTP::parse(google)->code(VaultTime::now()));
}

TEST_F(ScreenScanStore, CounterSetupLeavesTheRecordAlone)
{
    OpenedVault vault(QStringLiteral("scan2@example.org"));
    GivenScreen screen(QList<ScreenQR::Shot> {
        { monitor({ qr(QStringLiteral("otpauth://hotp/Shop?secret=JBSWY3DPEHPK3PXP&counter=0")) }), beside } });
    const VaultEntry entry
        = vault.add(VaultRecord(Kind::login, "Shop", QList<Field> { { "Website", "shop.example.org" } }));
    Pane pane(vault.session, {});
    test::runTask(ScreenScan::run(entry, pane.view));
    EXPECT_EQ(vault.current(entry.id).record, entry.record);

    // Without any one-time code field, one is added last.
    GivenScreen other(QList<ScreenQR::Shot> { { monitor({ qr(google) }), beside } });
    test::runTask(ScreenScan::run(entry, pane.view));
    EXPECT_EQ(vault.current(entry.id).record.fields.last(), Field("One-time code", google, true));
}

} // namespace
