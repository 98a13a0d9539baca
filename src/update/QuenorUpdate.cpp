#include "update/QuenorUpdate.h"

#include "app/launch/AppConfig.h"
#include "app/launch/AppDelegate.h"
#include "app/launch/AppLinksHost.h"
#include "core/VaultError.h"
#include "design/messages/QNAlert.h"
#include "design/windows/OffScreen.h"
#include "platform/BlockingPool.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "platform/SharedSettings.h"
#include "platform/crypto/Hash.h"
#include "text/QNLanguage.h"
#include "text/VaultL.h"
#include "text/VaultTime.h"
#include "update/UpdatePanel.h"

#include <QAction>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <unistd.h>

#ifndef RARIV_UPDATE_PUBLIC_KEY
#define RARIV_UPDATE_PUBLIC_KEY ""
#endif
#ifndef RARIV_UPDATE_SITE
#define RARIV_UPDATE_SITE "www.quenor.com"
#endif
#ifndef RARIV_VERSION
#define RARIV_VERSION "0"
#endif
#ifndef RARIV_BUILD_NUMBER
#define RARIV_BUILD_NUMBER "0"
#endif

namespace QuenorUpdate {

namespace {

constexpr int feedTimeoutMs = 30000;
constexpr int downloadTimeoutMs = 600000;
constexpr qint64 maxFeed = 1 << 20;
constexpr qint64 downloadBuffer = 1 << 16;
constexpr int checkIntervalMs = 3 * 3600 * 1000;

bool s_checking = false;
QPointer<UpdatePanel> s_window;
QTimer* s_timer = nullptr;
QMetaObject::Connection s_waiting;
std::optional<bool> s_packaged; // none until dpkg has answered
QList<QPointer<QAction>> s_items;

QString t(const char16_t* en, const char16_t* ar)
{
    return VaultL::t(QString::fromUtf16(en), QString::fromUtf16(ar));
}

double now()
{
    return settings().clock.since2001();
}

// Whether the package manager owns this copy: asked of dpkg once, on the thread pool.
void findPackaged(std::function<void(bool)> then)
{
    if (settings().packaged || s_packaged) {
        then(settings().packaged || *s_packaged);
        return;
    }
    auto* watcher = new QFutureWatcher<bool>;
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, [watcher, then] {
        s_packaged = watcher->result();
        watcher->deleteLater();
        then(*s_packaged);
    });
    watcher->setFuture(
        QtConcurrent::run(&BlockingPool::shared(), &ownedByPackage, QCoreApplication::applicationFilePath()));
}

bool packaged()
{
    return settings().packaged || s_packaged.value_or(false);
}

void showPackaged(QAction* item)
{
    item->setText(t(u"Updates Come from the Package Manager", u"تأتي التحديثات من مدير الحزم"));
    item->setEnabled(false);
}

// Text from outside (names, versions, the feed's notes, system errors) keeps its own direction
// inside an Arabic sentence.
QString isolated(const QString& text)
{
    return VaultL::isArabic() ? QChar(0x2068) + text + QChar(0x2069) : text;
}

QCoro::Task<void> tell(const QString& title, const QString& detail, QNTone tone)
{
    co_await QNAlert::answerOf(QNAlert::make(title, detail, t(u"OK", u"حسنًا"), std::nullopt, false, tone), nullptr);
}

void bringForward()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->showMain();
}

QNetworkRequest requestFor(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

// Ends a transfer from the event loop: aborting inside one of the reply's own signals would let
// the awaiting coroutine resume, and drop the reply, while the signal still runs.
void abortLater(QNetworkReply* reply)
{
    QTimer::singleShot(0, reply, [reply] { reply->abort(); });
}

bool answered200(QNetworkReply& reply)
{
    return reply.error() == QNetworkReply::NoError
        && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// One request on a manager of its own (nothing of it is kept). The awaiting coroutine may resume
// inside the reply's own finishing; both go from the event loop afterwards, never under it.
struct Transfer {
    QNetworkAccessManager* network = new QNetworkAccessManager;
    QNetworkReply* reply = nullptr;

    explicit Transfer(const QNetworkRequest& request)
        : reply(network->get(request))
    { }
    ~Transfer()
    {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->deleteLater();
        network->deleteLater();
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
};

QCoro::Task<std::optional<Feed>> fetchFeed(QUrl url)
{
    Transfer transfer(requestFor(url, feedTimeoutMs));
    QNetworkReply* r = transfer.reply;
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [r](qint64 received, qint64) {
        if (received > maxFeed)
            abortLater(r);
    });
    co_await r;
    if (!answered200(*r))
        co_return std::nullopt;
    co_return Feed::decode(r->readAll());
}

// A download into a file, hashed on the way, refused beyond `limit` bytes.
struct Download {
    bool ok = false;
    QByteArray digest;
};

QCoro::Task<Download> download(QUrl url, QString path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        co_return Download {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Transfer transfer(requestFor(url, downloadTimeoutMs));
    QNetworkReply* r = transfer.reply;
    r->setReadBufferSize(downloadBuffer);
    auto hasher = std::make_shared<Crypto::Hasher>(Crypto::HashAlgorithm::sha256);
    auto state = std::make_shared<std::pair<qint64, bool>>(0, false); // bytes, failed
    auto take = [r, &file, hasher, state, limit] {
        QByteArray chunk;
        while (!state->second && !(chunk = r->read(downloadBuffer)).isEmpty()) {
            state->first += chunk.size();
            if (state->first > limit || file.write(chunk) != chunk.size()) {
                state->second = true;
                abortLater(r);
                return;
            }
            hasher->update(chunk);
        }
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, state, limit] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            state->second = true;
            abortLater(r);
        }
    });
    QObject::connect(r, &QIODevice::readyRead, r, take);
    co_await r;
    if (!state->second)
        take();
    file.close();
    if (state->second || !answered200(*r))
        co_return Download {};
    co_return Download {true, hasher->finish()};
}

// The private folder of one install; removed with everything in it whatever happens.
struct Scratch {
    QString path;
    Scratch()
    {
        const QString candidate = QDir(Paths::privateTempFolder())
                                      .filePath(QStringLiteral("quenor-update-")
                                          + QUuid::createUuid().toString(QUuid::WithoutBraces));
        if (Paths::makePrivateFolder(candidate))
            path = candidate;
    }
    ~Scratch()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

QString couldntDownload()
{
    return t(u"Couldn't download it. Your current version still works.", u"تعذّر تنزيله. نسختك الحالية ما زالت تعمل.");
}

QString didntMatch()
{
    return t(u"The download didn't match. Nothing was changed.", u"التنزيل غير مطابق. لم يتغيّر شيء.");
}

QString couldntReplace(const QString& why)
{
    return t(u"Couldn't replace the app: ", u"تعذّر استبدال التطبيق: ") + isolated(why);
}

QCoro::Task<void> installAndReport(Feed feed)
{
    std::optional<QString> message;
    try {
        message = co_await install(feed);
    } catch (const VaultError& error) {
        message = couldntReplace(error.shown());
    } catch (const std::exception& error) {
        // Words of a library, in English: the Arabic says what failed without them.
        message = VaultL::isArabic() ? t(u"Couldn't replace the app.", u"تعذّر استبدال التطبيق.")
                                     : couldntReplace(QString::fromLocal8Bit(error.what()));
    }
    if (s_window) {
        s_window->setProperty("closing", true);
        s_window->close();
        s_window->deleteLater();
    }
    s_window = nullptr;
    if (message) {
        bringForward();
        co_await tell(t(u"The update didn't install", u"لم يُثبَّت التحديث"), *message, QNTone::warn);
    }
}

} // namespace

Settings& settings()
{
    static Settings s = [] {
        Settings made;
        made.publicKey = Codec::fromHex(QStringLiteral(RARIV_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
        made.siteHost = QStringLiteral(RARIV_UPDATE_SITE);
        made.version = QStringLiteral(RARIV_VERSION);
        made.build = QStringLiteral(RARIV_BUILD_NUMBER);
        if (QCoreApplication::instance())
            made.place = Place::of(QCoreApplication::applicationFilePath());
        made.relaunch = [](const QString& program) { relaunch(program); };
        return made;
    }();
    return s;
}

QString appID()
{
    return AppConfig::appID();
}

QString feedID()
{
    const QStringList pieces = appID().split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

QString appName()
{
    const QString name = AppConfig::appName();
    return name.isEmpty() ? QStringLiteral("Quenor") : name;
}

QString currentVersion()
{
    return settings().version.isEmpty() ? QStringLiteral("0") : settings().version;
}

QString currentBuild()
{
    return settings().build.isEmpty() ? QStringLiteral("0") : settings().build;
}

std::optional<QUrl> feedURL()
{
    const QVariant test = QNLanguage::own().value(feedKey);
    if (test.typeId() == QMetaType::QString) {
        const QUrl url(test.toString(), QUrl::StrictMode);
        if (url.isValid() && isLocal(url))
            return url;
    }
    const QUrl url(QStringLiteral("https://") + settings().siteHost + QStringLiteral("/updates/") + feedID()
            + QStringLiteral(".json"),
        QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool canInstall()
{
    return !packaged() && settings().place.has_value();
}

void start()
{
    findPackaged([](bool owned) {
        // A copy that cannot replace itself would only offer what it cannot install.
        if (owned || !settings().place)
            return;
        check(false);
        if (s_timer)
            return;
        s_timer = new QTimer(QCoreApplication::instance());
        s_timer->setInterval(checkIntervalMs);
        QObject::connect(s_timer, &QTimer::timeout, [] { check(false); });
        s_timer->start();
    });
}

void check(bool saying)
{
    checkNow(saying);
}

bool isChecking()
{
    return s_checking;
}

QCoro::Task<void> checkNow(bool saying)
{
    SettingsStore& store = QNLanguage::own();
    // A test feed lifts the once-a-day limit, whether or not its address is honoured.
    if (store.value(feedKey).typeId() != QMetaType::QString && !saying) {
        const QVariant last = store.value(lastCheckKey);
        const QDateTime at = last.typeId() == QMetaType::QDateTime ? last.toDateTime() : QDateTime();
        if (!isDue(at.isValid() ? std::optional<double>(VaultTime::fromDateTime(at)) : std::nullopt, now()))
            co_return;
    }
    if (s_checking || s_window || packaged())
        co_return;
    const std::optional<QUrl> url = feedURL();
    if (!url)
        co_return;
    // A build made without the maker's key can verify no feed, so it asks for none, and says so
    // rather than blaming the connection.
    if (settings().publicKey.isEmpty()) {
        if (saying) {
            bringForward();
            co_await tell(t(u"Couldn't check for updates", u"تعذّر البحث عن تحديثات"),
                t(u"This copy of Rariv was built without an update key, so it can't check for updates. Get new "
                  u"versions where you got this one.",
                    u"بُنيت هذه النسخة من Rariv دون مفتاح للتحديثات، لذا لا يمكنها البحث عنها. احصل على النسخ "
                    u"الجديدة من حيث حصلت على هذه."),
                QNTone::warn);
        }
        co_return;
    }
    s_checking = true;
    struct Done {
        ~Done() { s_checking = false; }
    } done;

    std::optional<Feed> feed;
    try {
        feed = co_await fetchFeed(*url);
    } catch (const std::exception&) {
        feed.reset();
    }
    // A feed without a valid signature is not one: nothing is offered from it.
    if (!feed || !isSigned(*feed, settings().publicKey)) {
        if (saying) {
            bringForward();
            co_await tell(t(u"Couldn't check for updates", u"تعذّر البحث عن تحديثات"),
                t(u"Check your internet and try again.", u"تحقّق من الإنترنت وحاول مرة أخرى."), QNTone::warn);
        }
        co_return;
    }
    store.setValue(lastCheckKey, VaultTime::toDateTime(now()));
    if (isNewer(feed->version, feed->build, currentVersion(), currentBuild())) {
        co_await offer(*feed, saying);
    } else if (saying) {
        bringForward();
        co_await tell(t(u"You're up to date", u"لديك أحدث نسخة"),
            isolated(appName() + u' ' + currentVersion()) + t(u" is the latest version.", u" هي أحدث نسخة."),
            QNTone::info);
    }
}

QAction* menuItem(QObject* parent)
{
    auto* item = new QAction(t(u"Check for Updates…", u"ابحث عن تحديثات…"), parent);
    item->setMenuRole(QAction::NoRole);
    QObject::connect(item, &QAction::triggered, item, [] { check(true); });
    s_items.append(item);
    findPackaged([](bool owned) {
        if (!owned)
            return;
        for (const QPointer<QAction>& each : std::as_const(s_items))
            if (each)
                showPackaged(each);
    });
    return item;
}

QCoro::Task<void> offer(Feed feed, bool asked)
{
    const bool sameVersion = feed.version == currentVersion();
    const QString offered
        = sameVersion ? feed.version + QStringLiteral(" (") + feed.build.value_or(QStringLiteral("?")) + u')' : feed.version;
    const QString running
        = sameVersion ? currentVersion() + QStringLiteral(" (") + currentBuild() + u')' : currentVersion();
    const QString message = isolated(appName() + u' ' + offered) + t(u" is ready", u" جاهز");
    const QString detail = feed.notes
        ? isolated(*feed.notes)
        : t(u"A newer version is available. You have ", u"تتوفّر نسخة أحدث. لديك ") + isolated(running) + u'.';

    if (!asked && QGuiApplication::applicationState() != Qt::ApplicationActive && !OffScreen::on()) {
        waitForYou(feed);
        co_return;
    }
    if (asked)
        bringForward();
    const int answer = co_await QNAlert::answerOf(
        QNAlert::make(message, detail, t(u"Update Now", u"حدّث الآن"), t(u"Later", u"لاحقًا"), false, QNTone::info),
        nullptr);
    if (answer != QNAlertDialog::firstButton || s_window)
        co_return;
    s_window = new UpdatePanel;
    if (!OffScreen::on()) {
        s_window->show();
        s_window->raise();
        s_window->activateWindow();
    }
    installAndReport(std::move(feed));
}

void waitForYou(Feed feed)
{
    if (s_waiting)
        return;
    s_waiting = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
        [feed](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            QObject::disconnect(s_waiting);
            s_waiting = {};
            offer(feed, false);
        });
}

QWidget* window()
{
    return s_window;
}

QCoro::Task<std::optional<QString>> install(Feed feed)
{
    const Settings& s = settings();
    // Checked again here: whatever led to the install, only a signed, newer version goes in.
    if (!isSigned(feed, s.publicKey) || !isNewer(feed.version, feed.build, currentVersion(), currentBuild()))
        co_return didntMatch();
    if (packaged() || !s.place)
        co_return couldntReplace(t(u"this copy isn't in a folder it can update.", u"هذه النسخة ليست في مجلد يمكنها تحديثه."));
    const Place place = *s.place;

    std::optional<QUrl> address;
    if (s.downloadLink)
        address = co_await s.downloadLink(feed);
    else if (feed.url)
        address = QUrl(*feed.url, QUrl::StrictMode);
    if (!address || !address->isValid() || (address->scheme() != QLatin1String("https") && !isLocal(*address)))
        co_return couldntDownload();

    Scratch scratch;
    if (scratch.path.isEmpty())
        co_return couldntReplace(t(u"no private folder could be made.", u"تعذّر إنشاء مجلد خاص."));
    const QString archive = QDir(scratch.path).filePath(QStringLiteral("update.zip"));
    const Download got = co_await download(*address, archive, s.maxDownload);
    if (!got.ok)
        co_return couldntDownload();
    if (!sameDigest(got.digest, feed.sha256))
        co_return didntMatch();

    const Installed installed = co_await QtConcurrent::run(
        &BlockingPool::shared(), &putInPlace, place, archive, folderName(feed.version, feed.build), s.unpack);
    switch (installed.failure) {
    case Installed::Failure::none:
        break;
    case Installed::Failure::unpack:
        std::fprintf(stdout, "quenor-rariv: update refused: %s\n", qPrintable(installed.detail));
        std::fflush(stdout);
        // The archive matched the signed feed, so its signature is not what failed: what it holds
        // is (a path or link out of its folder, a device, too much, or no program at all).
        co_return t(u"The update's archive doesn't hold a copy of the app that can be installed safely, so nothing "
                    u"was changed.",
            u"أرشيف التحديث لا يحوي نسخة من التطبيق يمكن تثبيتها بأمان، لذلك لم يتغيّر شيء.");
    case Installed::Failure::replace:
        co_return couldntReplace(installed.detail);
    }
    if (s.relaunch)
        s.relaunch(place.program());
    co_return std::nullopt;
}

void relaunch(const QString& program)
{
    // The new copy waits for this one to end, so that it takes the single-instance place; the
    // program's path is handed over as an argument, never written into the script.
    const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done; exec \"$0\"")
                               .arg(qint64(::getpid()));
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program});
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void plugIn()
{
    AppDelegate::launchSteps().startUpdater = [] { start(); };
    AppShell::features().updateItem = [] { return menuItem(); };
}

} // namespace QuenorUpdate
