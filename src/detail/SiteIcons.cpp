#include "detail/SiteIcons.h"

#include "app/launch/AppConfig.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/sites/VaultDomains.h"
#include "platform/Paths.h"
#include "platform/files/SafeWrite.h"

#include <QCache>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>

namespace {

struct State {
    SiteIcons::Limits limits;
    std::optional<SiteIcons::Address> address;
    std::optional<QString> folder;
    QCache<QString, QImage> memory;
    QSet<QString> asked;
    // Hosts with no tile to show: none kept, none in the folder, or never to be asked. Their file is
    // not looked for again on every tile drawn for them, only once a fetch stores one.
    QSet<QString> none;
    QStringList waiting;
    int running = 0;
    int fetches = 0;
    QTimer notice;
    // Fetches asked for while tiles are made start once the event loop turns: setting up a
    // request is no work for the keystroke that drew them.
    QTimer start;
    // The setting as read in this turn of the event loop: the tiles a keystroke draws read the
    // settings file once, and the next turn reads it afresh.
    std::optional<bool> on;
    QTimer forgetOn;
    QNetworkAccessManager* network = nullptr;
};

State& state()
{
    static State made;
    return made;
}

QString folder()
{
    State& s = state();
    return s.folder ? *s.folder : Paths::dataFolder() + QStringLiteral("/icons");
}

QUrl addressOf(const QString& host, const QString& path)
{
    State& s = state();
    if (s.address)
        return (*s.address)(host, path);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host, QUrl::StrictMode);
    url.setPath(path);
    return url;
}

QNetworkAccessManager& network()
{
    State& s = state();
    if (!s.network) {
        s.network = new QNetworkAccessManager(&SiteIcons::shared());
        // No cookies are kept or sent, and nothing is cached (the manager has no cache unless given one).
        s.network->setCookieJar(nullptr);
    }
    return *s.network;
}

void store(const QString& host, const QImage& tile)
{
    State& s = state();
    s.memory.insert(host, new QImage(tile));
    s.none.remove(host);
    if (!Paths::makePrivateFolder(folder()))
        return;
    SafeWrite::write(
        folder() + u'/' + SiteIcons::fileName(host), [&tile](QIODevice& file) { return tile.save(&file, "PNG"); });
}

// One answer's body, or none when it failed, was cut off, was not a 200 or took too long.
QCoro::Task<std::optional<QByteArray>> fetch(QUrl url)
{
    const State& s = state();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quenor-Rariv"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(s.limits.maxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QPointer<QNetworkReply> reply = network().get(request);
    const QString scheme = url.scheme();
    const bool anyHost = s.address.has_value(); // tests' servers sit on the loopback address
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, scheme, anyHost](const QUrl& to) {
        // Only on the scheme asked (https in the application), never down to plain http, and
        // never on to a host we would not ask ourselves (a site pointing into the local network).
        if (to.scheme() == scheme && (anyHost || SiteIcons::mayAsk(to.host())))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    const qint64 limit = s.limits.bodyBytes;
    bool cut = false;
    auto tooBig = [reply, limit, &cut] {
        if (reply->bytesAvailable() > limit
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limit) {
            cut = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, tooBig);
    QObject::connect(reply, &QIODevice::readyRead, reply, tooBig);
    // The limit is on the whole exchange, not only on silence between packets.
    QTimer::singleShot(s.limits.timeoutMs, reply, [reply] { reply->abort(); });
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    if (cut || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    QByteArray body = reply->readAll();
    if (body.size() > limit)
        co_return std::nullopt;
    co_return body;
}

QCoro::Task<void> fetchHost(QString host);

void startWaiting()
{
    State& s = state();
    while (s.running < s.limits.atOnce && !s.waiting.isEmpty()) {
        ++s.running;
        fetchHost(s.waiting.takeFirst());
    }
}

QCoro::Task<void> fetchHost(QString host)
{
    ++state().fetches;
    for (const QString& path : { QStringLiteral("/apple-touch-icon.png"), QStringLiteral("/favicon.ico") }) {
        const QUrl url = addressOf(host, path);
        if (!url.isValid())
            continue;
        const std::optional<QByteArray> body = co_await fetch(url);
        if (!body)
            continue;
        const std::optional<QImage> icon = co_await QtConcurrent::run(&SiteIcons::decode, *body);
        if (!icon)
            continue;
        store(host, SiteIcons::tile(*icon));
        state().notice.start();
        break;
    }
    --state().running;
    startWaiting();
}

} // namespace

SiteIcons::SiteIcons()
{
    State& s = state();
    s.memory.setMaxCost(s.limits.memoryTiles);
    s.notice.setSingleShot(true);
    s.notice.setInterval(s.limits.noticeDelayMs);
    connect(&s.notice, &QTimer::timeout, this, [this] { Q_EMIT VaultSiteIconsArrived(); });
    s.start.setSingleShot(true);
    s.start.setInterval(0);
    connect(&s.start, &QTimer::timeout, this, [] { startWaiting(); });
    s.forgetOn.setSingleShot(true);
    s.forgetOn.setInterval(0);
    connect(&s.forgetOn, &QTimer::timeout, this, [] { state().on.reset(); });
}

SiteIcons& SiteIcons::shared()
{
    static SiteIcons* made = new SiteIcons;
    return *made;
}

bool SiteIcons::isOn()
{
    State& s = state();
    shared();
    if (!s.on) {
        s.on = AppConfig::siteIconsOn();
        s.forgetOn.start();
    }
    return *s.on;
}

void SiteIcons::setOn(bool on)
{
    AppConfig::setSiteIconsOn(on);
    state().on.reset();
}

bool SiteIcons::mayAsk(const QString& host)
{
    if (host.isEmpty() || !host.contains(u'.') || !QHostAddress(host).isNull()
        || host.startsWith(u'[') || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    // Names that only a local network answers, whatever the public list says.
    static const QSet<QString> local = { "local", "localhost", "lan", "home", "internal", "intranet", "corp",
        "arpa", "localdomain", "test", "invalid", "example" };
    if (local.contains(host.section(u'.', -1).toLower()))
        return false;
    const std::optional<QString> registrable = VaultDomains::registrable(host);
    return registrable && registrable != VaultDomains::publicSuffix(host);
}

bool SiteIcons::websiteAllowed(const QString& website)
{
    const QString trimmed = website.trimmed();
    const qsizetype scheme = trimmed.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return true;
    return trimmed.left(scheme).compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString SiteIcons::fileName(const QString& host)
{
    return VaultSaveLogin::sha256(QStringLiteral("quenor-icon:") + host) + QStringLiteral(".png");
}

QImage SiteIcons::tile(const QImage& icon)
{
    constexpr qreal scale = 2;
    QImage made(QSize(64, 64) * scale, QImage::Format_ARGB32_Premultiplied);
    made.setDevicePixelRatio(scale);
    made.fill(Qt::transparent);
    QPainter painter(&made);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0.5, 0.5, 63, 63), 17, 17);
    painter.fillPath(plate, Qt::white);
    painter.drawImage(QRectF(12, 12, 40, 40), icon);
    return made;
}

std::optional<QImage> SiteIcons::icon(const QString& host)
{
    if (!isOn() || AppConfig::isDemo())
        return std::nullopt;
    State& s = state();
    shared();
    if (const QImage* kept = s.memory.object(host))
        return *kept;
    if (s.none.contains(host))
        return std::nullopt;
    if (!mayAsk(host)) {
        s.none.insert(host);
        return std::nullopt;
    }
    QFile file(folder() + u'/' + fileName(host));
    if (file.size() <= maxBodyBytes && file.open(QIODevice::ReadOnly)) {
        // The cache's tiles are ours, but they are read the one careful way all the same.
        if (std::optional<QImage> read = decode(file.readAll())) {
            read->setDevicePixelRatio(2);
            s.memory.insert(host, new QImage(*read));
            return *read;
        }
    }
    s.none.insert(host);
    if (s.asked.contains(host))
        return std::nullopt;
    s.asked.insert(host);
    s.waiting.append(host);
    s.start.start();
    return std::nullopt;
}

void SiteIcons::setForTesting(std::optional<Address> address, Limits limits, std::optional<QString> folder)
{
    State& s = state();
    shared();
    s.address = std::move(address);
    s.limits = limits;
    s.folder = std::move(folder);
    s.memory.clear();
    s.memory.setMaxCost(limits.memoryTiles);
    s.asked.clear();
    s.none.clear();
    s.on.reset();
    s.waiting.clear();
    s.fetches = 0;
    s.notice.setInterval(limits.noticeDelayMs);
}

int SiteIcons::fetchesForTesting()
{
    return state().fetches;
}

int SiteIcons::unfinishedForTesting()
{
    return state().running + int(state().waiting.size());
}
