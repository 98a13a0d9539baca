// Site icons against a local server that stands in for the sites: which hosts are asked, what is
// accepted, the caches in memory and on disk, the notice, and the demo run.
#include "support/LocalServer.h"

#include "app/launch/AppConfig.h"
#include "core/records/VaultRecord.h"
#include "core/sites/VaultDomains.h"
#include "detail/Logo.h"
#include "detail/SiteIcons.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <tuple>
#include <gtest/gtest.h>

namespace {

std::string png(int width, int height = -1)
{
    QImage image(width, height < 0 ? width : height, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

void spin(int ms)
{
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts the arrival notices while it lives.
struct Notices {
    int count = 0;
    QMetaObject::Connection connection;
    Notices()
    {
        connection = QObject::connect(&SiteIcons::shared(), &SiteIcons::VaultSiteIconsArrived, [this] { ++count; });
    }
    ~Notices() { QObject::disconnect(connection); }
    bool wait(int ms)
    {
        for (QDeadlineTimer deadline(ms); count == 0 && !deadline.hasExpired();)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return count > 0;
    }
};

class SiteIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppConfig::setArgumentsForTesting(QStringList {});
        VaultDomains::load(QString::fromLatin1(VaultDomains::bundledList));
        SiteIcons::setOn(true);
        restart();
        server.http().set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    void TearDown() override
    {
        SiteIcons::setForTesting(std::nullopt, {}, std::nullopt);
        AppConfig::setArgumentsForTesting(std::nullopt);
    }
    // A new run: memory and the hosts asked are forgotten, the disk cache stays.
    void restart(SiteIcons::Limits limits = quick())
    {
        const QUrl base = server.url();
        SiteIcons::setForTesting([base](const QString& host, const QString& path) {
            QUrl url = base;
            url.setPath(u'/' + host + path);
            return url;
        }, limits, folder.filePath(QStringLiteral("icons")));
    }
    static SiteIcons::Limits quick()
    {
        SiteIcons::Limits limits;
        limits.timeoutMs = 1500;
        limits.noticeDelayMs = 150;
        return limits;
    }
    void answer(const std::string& path, int status, const std::string& body,
        const char* type = "image/png")
    {
        server.http().Get(path, [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, type);
        });
    }
    QString file(const QString& host) const
    {
        return folder.filePath(QStringLiteral("icons/") + SiteIcons::fileName(host));
    }

    QTemporaryDir folder;
    test::LocalServer server;
    std::atomic<int> requests = 0;
};

TEST_F(SiteIconsTest, FaviconAfterAMissingTouchIconIsKeptAndAnnouncedOnce)
{
    answer("/shop.example.com/apple-touch-icon.png", 404, "no");
    answer("/shop.example.com/favicon.ico", 200, png(32));
    Notices arrived;

    EXPECT_FALSE(SiteIcons::icon("shop.example.com"));
    EXPECT_FALSE(SiteIcons::icon("shop.example.com")); // already asked for: nothing new starts
    EXPECT_EQ(SiteIcons::fetchesForTesting(), 0) << "the fetch starts once the event loop turns";
    spin(50);
    EXPECT_EQ(SiteIcons::fetchesForTesting(), 1);
    ASSERT_TRUE(arrived.wait(5000));
    spin(400);
    EXPECT_EQ(arrived.count, 1);
    EXPECT_EQ(requests, 2);

    const std::optional<QImage> icon = SiteIcons::icon("shop.example.com");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSize(128, 128));
    EXPECT_EQ(icon->pixelColor(64, 64), QColor(200, 30, 60)); // the icon in the middle
    EXPECT_EQ(icon->pixelColor(10, 64), QColor(Qt::white)); // on its white plate
    EXPECT_TRUE(QFile::exists(file("shop.example.com")));
    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(file("shop.example.com")).permissions() & othersMay, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(folder.filePath("icons")).permissions() & othersMay, QFileDevice::Permissions());

    // After a restart the file answers at once, with no request.
    restart();
    EXPECT_TRUE(SiteIcons::icon("shop.example.com"));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(SiteIcons::fetchesForTesting(), 0);
}

// A host found without a tile is not looked for on disk again on every tile drawn for it, yet once
// its fetch stores a tile that memory later lets go of, the file answers again.
TEST_F(SiteIconsTest, AnIconMemoryLetGoOfIsReadFromItsFileAgain)
{
    SiteIcons::Limits one = quick();
    one.memoryTiles = 1;
    restart(one);
    answer("/a.example.com/apple-touch-icon.png", 200, png(64));
    answer("/b.example.com/apple-touch-icon.png", 200, png(64));
    Notices arrived;
    EXPECT_FALSE(SiteIcons::icon("a.example.com"));
    EXPECT_FALSE(SiteIcons::icon("a.example.com"));
    EXPECT_FALSE(SiteIcons::icon("b.example.com"));
    ASSERT_TRUE(arrived.wait(5000));
    for (QDeadlineTimer deadline(5000); SiteIcons::unfinishedForTesting() > 0 && !deadline.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(QFile::exists(file("a.example.com")) && QFile::exists(file("b.example.com")));
    EXPECT_TRUE(SiteIcons::icon("a.example.com"));
    EXPECT_TRUE(SiteIcons::icon("b.example.com"));
    EXPECT_TRUE(SiteIcons::icon("a.example.com"));
    EXPECT_EQ(requests, 2);
}

TEST_F(SiteIconsTest, RefusedAnswersLeaveNoTraceAndAreNotAskedAgain)
{
    const struct {
        const char* host;
        int status;
        std::string touch, favicon;
        const char* favType;
    } cases[] = {
        { "narrow.example.com", 200, png(15, 32), "<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml" },
        { "huge.example.com", 200, std::string(600 * 1024, 'x'), png(1100), "image/png" },
        { "status.example.com", 201, png(32), "not an image", "image/x-icon" },
    };
    for (const auto& c : cases) {
        answer(std::string("/") + c.host + "/apple-touch-icon.png", c.status, c.touch);
        answer(std::string("/") + c.host + "/favicon.ico", 200, c.favicon, c.favType);
    }
    // A slow site is cut at the time limit.
    server.http().Get("/slow.example.com/apple-touch-icon.png", [](const httplib::Request&, httplib::Response& r) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        r.set_content(png(32), "image/png");
    });
    Notices arrived;
    for (const char* host : { "narrow.example.com", "huge.example.com", "status.example.com", "slow.example.com" })
        EXPECT_FALSE(SiteIcons::icon(host));
    // Every fetch ends, the slow one at its time limit, however busy the machine.
    for (QDeadlineTimer deadline(20000); SiteIcons::unfinishedForTesting() > 0 && !deadline.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(SiteIcons::unfinishedForTesting(), 0);
    spin(400); // past the notice's delay, had anything been kept
    EXPECT_EQ(arrived.count, 0);
    const int asked = requests;
    EXPECT_EQ(asked, 8);
    for (const char* host : { "narrow.example.com", "huge.example.com", "status.example.com", "slow.example.com" }) {
        EXPECT_FALSE(SiteIcons::icon(host)) << host;
        EXPECT_FALSE(QFile::exists(file(host))) << host;
    }
    spin(200);
    EXPECT_EQ(requests, asked);
}

TEST_F(SiteIconsTest, ThreeArrivalsMakeOneNotice)
{
    for (const char* host : { "a.example.com", "b.example.com", "c.example.com" })
        answer(std::string("/") + host + "/apple-touch-icon.png", 200, png(64));
    Notices arrived;
    for (const char* host : { "a.example.com", "b.example.com", "c.example.com" }) {
        SiteIcons::icon(host);
        spin(50);
    }
    spin(1000);
    EXPECT_EQ(arrived.count, 1);
}

TEST_F(SiteIconsTest, PrivateHostsHttpSitesTheSettingAndTheDemoAskNothing)
{
    for (const char* host : { "192.168.1.1", "127.0.0.1", "[::1]", "localhost", "intranet", "printer.local",
             "nas.lan", "co.uk", "" })
        EXPECT_FALSE(SiteIcons::mayAsk(host)) << host;
    EXPECT_TRUE(SiteIcons::mayAsk("accounts.example.co.uk"));

    const auto login = [](const char* website) {
        return VaultRecord(VaultRecord::Kind::login, "Site", QList<VaultRecord::Field> { { "Website", website } });
    };
    EXPECT_FALSE(Logo::siteIcon(login("http://plain.example.com")));
    EXPECT_FALSE(Logo::siteIcon(login("ftp://files.example.com")));
    EXPECT_FALSE(Logo::siteIcon(login("https://10.0.0.8/login")));
    EXPECT_FALSE(Logo::siteIcon(login("https://github.com"))); // a known logo wins
    spin(100);
    EXPECT_EQ(SiteIcons::fetchesForTesting(), 0);
    Logo::siteIcon(login("secure.example.com"));
    spin(50);
    EXPECT_EQ(SiteIcons::fetchesForTesting(), 1);

    // A cached file is hidden when the setting is off, and by the demo run (which reads no disk).
    answer("/kept.example.com/apple-touch-icon.png", 200, png(32));
    Notices arrived;
    SiteIcons::icon("kept.example.com");
    ASSERT_TRUE(arrived.wait(5000));
    restart();
    SiteIcons::setOn(false);
    EXPECT_FALSE(SiteIcons::icon("kept.example.com"));
    SiteIcons::setOn(true);
    AppConfig::setArgumentsForTesting(QStringList { QStringLiteral("--demo") });
    const int before = requests;
    EXPECT_FALSE(SiteIcons::icon("kept.example.com"));
    EXPECT_FALSE(SiteIcons::icon("new.example.com"));
    spin(100);
    EXPECT_EQ(requests, before);
    EXPECT_EQ(SiteIcons::fetchesForTesting(), 0);
}

TEST(SiteIconsFiles, NameIsTheHostsDigest)
{
    const QString name = SiteIcons::fileName("example.com");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\\.png$").match(name).hasMatch());
    EXPECT_EQ(name, SiteIcons::fileName("example.com"));
    EXPECT_NE(name, SiteIcons::fileName("Example.com")); // used exactly as given
}

// An ICO holding the given pictures, each listed with the sizes the directory claims.
QByteArray ico(const QList<std::tuple<int, int, QByteArray>>& pictures)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << quint16(0) << quint16(1) << quint16(pictures.size());
    quint32 offset = 6 + 16 * quint32(pictures.size());
    for (const auto& [width, height, bytes] : pictures) {
        stream << quint8(width) << quint8(height) << quint8(0) << quint8(0) << quint16(1) << quint16(32)
               << quint32(bytes.size()) << offset;
        offset += quint32(bytes.size());
    }
    for (const auto& picture : pictures)
        out += std::get<2>(picture);
    return out;
}

// A 32-bit BMP as an ICO holds it: the info header, the pixels, the mask (sides as the header says).
QByteArray bmp(qint32 width, qint32 height)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << quint32(40) << width << qint32(height * 2) << quint16(1) << quint16(32) << quint32(0) << quint32(0)
           << qint32(0) << qint32(0) << quint32(0) << quint32(0);
    if (width <= 64 && height <= 64)
        out += QByteArray(width * height * 4, '\x7f') + QByteArray((width + 31) / 32 * 4 * height, '\0');
    return out;
}

TEST(SiteIconsDecode, ReadsIconsAndRefusesWhatIsLargerThanAnIconBeforeDecodingIt)
{
    const QByteArray small = QByteArray::fromStdString(png(48));
    const struct {
        const char* name;
        QByteArray body;
        std::optional<QSize> size;
    } cases[] = {
        {"png", small, QSize(48, 48)},
        {"ico of bitmaps", ico({{16, 16, bmp(16, 16)}, {32, 32, bmp(32, 32)}}), QSize(16, 16)},
        {"ico holding a png", ico({{48, 48, small}}), QSize(48, 48)},
        // The directory's one-byte sizes say 16; the picture inside says more than an icon may be.
        {"ico holding a large png", ico({{16, 16, QByteArray::fromStdString(png(1100, 20))}}), std::nullopt},
        {"ico holding a large bitmap", ico({{16, 16, bmp(30000, 30000)}}), std::nullopt},
        {"ico pointing past its end", ico({{16, 16, bmp(16, 16)}}).left(40), std::nullopt},
        {"too many bytes", small + QByteArray(SiteIcons::maxBodyBytes, '\0'), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QImage> icon = SiteIcons::decode(c.body);
        EXPECT_EQ(icon ? std::optional<QSize>(icon->size()) : std::nullopt, c.size) << c.name;
    }
}

} // namespace

namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}


// The PNG with other dimensions in its header, its check sum made right again.
QByteArray resized(QByteArray png, quint32 width, quint32 height)
{
    putBig(png, 16, width);
    putBig(png, 20, height);
    putBig(png, 29, crc32(png.mid(12, 17)));
    return png;
}

} // namespace

// A PNG's header is read before any pixel: one that says it is huge is never decoded.
TEST(SiteIconsDecode, APngWhoseHeaderIsHugeOrNothingAtAllIsRefused)
{
    const QByteArray small = QByteArray::fromStdString(png(32));
    EXPECT_TRUE(SiteIcons::decode(small));
    EXPECT_FALSE(SiteIcons::decode(resized(small, 30000, 30000)));
    EXPECT_FALSE(SiteIcons::decode(QByteArray()));
}

namespace {

QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    putBig(out, 0, quint32(data.size()));
    out += type + data;
    QByteArray crc(4, '\0');
    putBig(crc, 0, crc32(type + data));
    return out + crc;
}

// A 32 × 32 RGBA PNG whose picture data is `rows` packed with zlib, whatever their length.
QByteArray pngOfRows(const QByteArray& rows)
{
    QByteArray header(13, '\0');
    putBig(header, 0, 32);
    putBig(header, 4, 32);
    header[8] = 8; // bits a channel
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(rows).mid(4))
        + chunk("IEND", {});
}

} // namespace

// The picture data is inflated only as far as the stated size needs: data that inflates to
// megabytes behind a small header is refused, in a PNG and in an ICO alike.
TEST(SiteIconsDecode, PictureDataBeyondWhatTheHeaderNeedsIsRefused)
{
    const qsizetype needs = 32 * (1 + 32 * 4);
    const QByteArray right = pngOfRows(QByteArray(needs, '\0'));
    const QByteArray bomb = pngOfRows(QByteArray(64 << 20, '\0'));
    ASSERT_LT(bomb.size(), SiteIcons::maxBodyBytes);
    EXPECT_TRUE(SiteIcons::decode(right));
    EXPECT_FALSE(SiteIcons::decode(bomb));
    EXPECT_FALSE(SiteIcons::decode(ico({{32, 32, bomb}})));
    EXPECT_TRUE(SiteIcons::decode(ico({{32, 32, right}})));
}
