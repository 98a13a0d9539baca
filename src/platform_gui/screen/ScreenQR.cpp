#include "platform_gui/screen/ScreenQR.h"

#include "platform/BlockingPool.h"
#include "platform/HelperProcess.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPainter>
#include <QtConcurrent>
#include <QtEndian>
#include <QCoroFuture>
#include <nlohmann/json.hpp>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ScreenQR {

namespace {

std::optional<Shots>& given()
{
    static std::optional<Shots> shots;
    return shots;
}

// The reader helper and how long one picture may take in it (a 4K monitor takes well under a second).
constexpr int helperMs = 30000;
QMutex helperLock;
QString& helperPath()
{
    static QString path;
    return path;
}

QString helper()
{
    const QMutexLocker lock(&helperLock);
    if (!helperPath().isEmpty())
        return helperPath();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() + QStringLiteral("/rariv-reader")
                                        : QString();
}

// The picture as the helper takes it: width and height, little-endian, then the grey rows packed.
QByteArray frame(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    QByteArray out(8 + qsizetype(grey.width()) * grey.height(), Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(grey.width()), out.data());
    qToLittleEndian<quint32>(quint32(grey.height()), out.data() + 4);
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(out.data() + 8 + qsizetype(y) * grey.width(), grey.constScanLine(y), size_t(grey.width()));
    return out;
}

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> owned(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// One rectangle of the root window, when the server gives it in a 32-bit true-colour form.
std::optional<QImage> grab(xcb_connection_t* connection, const xcb_screen_t* screen, const QRect& area)
{
    auto reply = owned(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, qint16(area.x()), qint16(area.y()),
            quint16(area.width()), quint16(area.height()), ~0u),
        nullptr));
    if (!reply)
        return std::nullopt;
    const int length = xcb_get_image_data_length(reply.get());
    if (reply->depth < 24 || length < area.width() * area.height() * 4)
        return std::nullopt;
    // Z-pixmap rows of a 24- or 32-bit screen are 32-bit pixels, blue first on the byte order
    // every x86 and ARM server uses; QImage's RGB32 is that very layout.
    QImage picture(area.size(), QImage::Format_RGB32);
    const uchar* data = xcb_get_image_data(reply.get());
    const int row = length / area.height();
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(picture.scanLine(y), data + qsizetype(y) * row, size_t(area.width()) * 4);
    return picture;
}

std::optional<QList<Shot>> screenShots()
{
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return std::nullopt;
    }
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> closing(connection, &xcb_disconnect);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return std::nullopt;
    const xcb_screen_t* screen = screens.data;

    QList<QRect> areas;
    if (auto monitors = owned(xcb_randr_get_monitors_reply(
            connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr))) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it))
            areas.append(QRect(it.data->x, it.data->y, it.data->width, it.data->height));
    }
    // A server without RandR monitors is one picture of the whole root.
    if (areas.isEmpty())
        areas.append(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));

    QList<Shot> shots;
    for (const QRect& area : areas) {
        const QRect inside = area.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
        if (inside.isEmpty())
            continue;
        // A monitor that can't be read is skipped; the others still count.
        if (std::optional<QImage> picture = grab(connection, screen, inside))
            shots.append({ *picture, inside.topLeft() });
    }
    if (shots.isEmpty())
        return std::nullopt;
    return shots;
}

} // namespace

std::optional<QList<Shot>> shots()
{
    if (given())
        return (*given())();
    return screenShots();
}

void setShotsForTesting(std::optional<Shots> shots)
{
    given() = std::move(shots);
}

void setHelper(const QString& path)
{
    const QMutexLocker lock(&helperLock);
    helperPath() = path;
}

QStringList codes(const QImage& picture)
{
    const QString program = helper();
    const QByteArray bytes = frame(picture);
    if (program.isEmpty() || bytes.isEmpty())
        return {};
    const HelperProcess::Result ran = HelperProcess::run(program, {QStringLiteral("--codes")}, {bytes}, helperMs);
    QStringList found;
    bool ended = false;
    for (const QByteArray& line : ran.output.value_or(QByteArray()).split('\n')) {
        const auto json = nlohmann::json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        if (!json.is_object())
            continue;
        if (const auto text = json.find("line"); text != json.end() && text->is_string())
            found.append(QString::fromStdString(text->get<std::string>()));
        if (const auto end = json.find("end"); end != json.end())
            ended = *end == "ok";
    }
    return ended ? found : QStringList();
}

QStringList setupLinks(const QStringList& codes)
{
    QStringList kept;
    for (const QString& code : codes)
        if (code.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive))
            kept.append(code);
    return kept;
}

QCoro::Task<QStringList> otpLinks(QList<QRect> leaveOut)
{
    std::optional<QList<Shot>> taken = shots();
    if (!taken)
        throw Failure(Problem::notAllowed);
    QStringList links;
    // One monitor after another, each read off the main thread.
    for (Shot& shot : *taken) {
        {
            QPainter painter(&shot.picture);
            for (const QRect& window : leaveOut)
                painter.fillRect(window.translated(-shot.origin), Qt::white);
        }
        // The reader helper decodes the picture: its answer is waited for on the blocking pool.
        links += setupLinks(co_await QtConcurrent::run(&BlockingPool::shared(), &codes, shot.picture));
    }
    if (links.isEmpty())
        throw Failure(Problem::nothingFound);
    co_return links;
}

void openSettings() {}

} // namespace ScreenQR
