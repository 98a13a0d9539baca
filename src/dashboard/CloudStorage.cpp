/*
 * Turns the account's usage report into storage segments, words sizes and shares, and keeps the
 * last backup answer of the account server. place() only computes from the report it is given,
 * while StorageOverview holds the part that reaches the network. There start() hands its sources
 * to fetch(), which awaits fetchGit(), keeps the map or notes the failure, and tells the
 * listeners. The generation number ties these together: forget() raises it, and an answer that
 * returns under an older number is dropped.
 */
#include "dashboard/CloudStorage.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "core/account/VaultAPI.h"
#include "design/windows/OffScreen.h"
#include "platform/SeamSlots.h"
#include "platform/network/JsonRequest.h"
#include "text/VaultL.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cmath>
#include <limits>

namespace {
using L = QLatin1String;
} // namespace

std::optional<qint64> StoragePlace::free() const
{
    if (!total)
        return std::nullopt;
    // Use above the allowance leaves nothing free rather than a negative amount: 12 used of 10
    // gives 0, not -2.
    return std::max<qint64>(*total - used, 0);
}

namespace CloudStorage {

QList<Space> spaces()
{
    // place() looks each id up in the report and takes the row number as the slot, so moving a row
    // changes colours and changing an id loses its bytes.
    return {{QStringLiteral("vault"), QStringLiteral("Quenor Rariv")},
        {QStringLiteral("mac-trash"), VaultL::t(L("Computer Trash backups"), QStringLiteral("نسخ سلة مهملات الحاسوب"))},
        {QStringLiteral("ostrim"), QStringLiteral("Quenor Ostrim")},
        {QStringLiteral("pellan"), QStringLiteral("Quenor Pellan")},
        {QStringLiteral("kadle"), QStringLiteral("Quenor Morrel")},
        {QStringLiteral("drisk"), QStringLiteral("Quenor Drisk")},
        {QStringLiteral("wembry"), QStringLiteral("Quenor Wembry")},
        {QStringLiteral("git"), VaultL::t(L("Quenor Drisk backups"), QStringLiteral("نسخ Quenor Drisk الاحتياطية"))}};
}

StoragePlace place(const VaultUsage& usage)
{
    StoragePlace out;
    out.name = QStringLiteral("Quenor Cloud");
    // An allowance of 0 or less leaves the total unset, and free() then answers none.
    if (usage.allowance > 0)
        out.total = usage.allowance;
    out.used = usage.used;
    out.unlimited = usage.macTrashUnlimited;
    const QList<Space> all = spaces();
    for (int slot = 0; slot < all.size(); ++slot) {
        const Space& space = all[slot];
        // A space missing from the report reads as 0 and is skipped below, but its slot number
        // stays used: with only the first and third spaces filled, the slots are 0 and 2.
        qint64 bytes = usage.byApp.value(space.id, 0);
        const bool trash = space.id == L("mac-trash");
        // The trash can stand in the report twice, so the larger figure is taken and not the sum:
        // 3 GB by app and 5 GB on its own make 5 GB.
        if (trash)
            bytes = std::max(bytes, usage.macTrash);
        if (bytes <= 0)
            continue;
        StorageSegment segment {space.id, space.name, bytes, slot};
        if (trash && usage.macTrashUnlimited) {
            segment.counted = false;
            segment.note = VaultL::t(L("No limit, not counted"), QStringLiteral("بلا حد، لا تُحتسب"));
        }
        out.segments.append(segment);
    }
    if (usage.macTrashUnlimited)
        out.note = VaultL::t(L("Owner: Computer Trash backups have no limit."),
            QStringLiteral("المالك: نسخ سلة مهملات الحاسوب بلا حد."));
    return out;
}

QNetworkRequest gitRequest(const QUrl& server, const QString& token)
{
    return jsonRequest(server, QStringLiteral("api/git/usage"), 60000, token);
}

// The parameters are taken by value because a coroutine keeps its own copies, while referenced
// arguments could be gone by the time the answer arrives.
QCoro::Task<std::optional<QVariantMap>> fetchGit(QUrl server, std::optional<QString> token, Web web)
{
    if (!token || !web)
        co_return std::nullopt;
    const QNetworkRequest request = gitRequest(server, *token);
    const std::optional<Answer> answer = co_await web(request, QByteArrayLiteral("{}"));
    if (!answer || answer->status != 200)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(answer->body);
    // An empty object passes this test and gives an empty map, in which repos() finds no count.
    if (!document.isObject())
        co_return std::nullopt;
    co_return document.object().toVariantMap();
}

Web liveWeb()
{
    // The lambda captures nothing: captures would live in the closure and not in the coroutine,
    // which may outlast it.
    return [](QNetworkRequest request, QByteArray body) -> QCoro::Task<std::optional<Answer>> {
        static QNetworkAccessManager* network = new QNetworkAccessManager;
        std::unique_ptr<QNetworkReply> reply(network->post(request, body));
        co_await reply.get();
        // Qt also reports an error for statuses such as 404. Those carry a status and are passed
        // on; only an error without one counts as a transport failure.
        if (reply->error() != QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0)
            co_return std::nullopt;
        Answer answer {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        co_return answer;
    };
}

std::optional<int> repos(const QVariantMap& backups)
{
    const QVariant value = backups.value(QStringLiteral("repos"));
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int && value.typeId() != QMetaType::Double)
        return std::nullopt;
    const double number = value.toDouble();
    // A count past what an int holds is no count either (converting it would be undefined).
    if (number < 1 || number != std::floor(number) || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

} // namespace CloudStorage

namespace StorageText {

QString gb(qint64 bytes)
{
    if (bytes <= 0)
        return VaultL::t(L("0 GB"), QStringLiteral("0 غ.ب."));
    // Tenths of a gigabyte worked out in whole numbers, so an exact half (250,000,000 bytes) goes to
    // the even tenth as the decimal figure says, never the way the nearest double happens to lean.
    constexpr qint64 tenth = 100000000;
    qint64 tenths = bytes / tenth;
    const qint64 rest = bytes % tenth;
    // 1,250,000,000 bytes are 12 tenths and an exact half; 12 is even, so it reads 1.2.
    // 1,350,000,000 bytes give 13, which is odd and becomes 14, so it reads 1.4.
    if (rest > tenth / 2 || (rest == tenth / 2 && tenths % 2 == 1))
        ++tenths;
    // A size that holds something never reads as nothing.
    if (tenths == 0)
        return VaultL::t(L("<0.1 GB"), QStringLiteral("أقل من 0.1 غ.ب."));
    QLocale english(QLocale::English, QLocale::UnitedStates);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    const QString number = english.toString(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
    return VaultL::t(number + L(" GB"), number + QStringLiteral(" غ.ب."));
}

QString exact(qint64 bytes)
{
    return VaultL::t(QLocale().toString(bytes) + L(" bytes"), QLocale().toString(bytes) + QStringLiteral(" بايت"));
}

QString percent(qint64 part, qint64 total)
{
    if (part < 1 || total < 1)
        return VaultL::t(L("0%"), QStringLiteral("0٪"));
    const double share = double(part) / double(total) * 100;
    // 4 of 1000 is 0.4 and reads "<1%"; 3 of 2 is 150 and reads "150%".
    if (share < 1)
        return VaultL::t(L("<1%"), QStringLiteral("أقل من 1٪"));
    // No upper bound: a space over its allowance says by how much.
    const qint64 whole = qint64(std::round(share));
    return VaultL::t(QString::number(whole) + L("%"), VaultL::n(whole) + QStringLiteral("٪"));
}

} // namespace StorageText

StorageOverview::Sources StorageOverview::Sources::live()
{
    // The session's slots look it up at each call, so a change of account is followed without new
    // sources. The clock keeps its default.
    Sources s;
    s.web = CloudStorage::liveWeb();
    s.server = [] {
        const auto& account = VaultSession::shared().account();
        return account ? account->api().server() : VaultAPI::live();
    };
    s.token = []() -> std::optional<QString> {
        const auto& account = VaultSession::shared().account();
        return account ? account->api().token() : std::nullopt;
    };
    s.usage = [] { return VaultSession::shared().snapshot().usage; };
    s.unlocked = [] { return VaultSession::shared().isUnlocked(); };
    return s;
}

StorageOverview& StorageOverview::shared()
{
    static StorageOverview* overview = [] {
        auto* made = new StorageOverview(Sources::live());
        // Locking forgets the figures of the account that was open.
        QObject::connect(&VaultSession::shared(), &VaultSession::VaultSessionChanged, made, [made] {
            if (!VaultSession::shared().isUnlocked())
                made->forget();
        });
        return made;
    }();
    return *overview;
}

StorageOverview::StorageOverview(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
}

void StorageOverview::setSources(Sources sources)
{
    // Figures from the old sources say nothing about the new ones, so they go too, along with a
    // fetch still under way.
    m_sources = std::move(sources);
    forget();
}

void StorageOverview::forget()
{
    m_backups.reset();
    // Without a start time the next start() asks at once instead of waiting out the interval.
    m_online.reset();
    m_lastFailed = false;
    ++m_generation; // an answer in flight belongs to what was forgotten
}

std::optional<int> StorageOverview::repos() const
{
    if (!m_backups)
        return std::nullopt;
    return CloudStorage::repos(*m_backups);
}

void StorageOverview::start()
{
    const QDateTime now = m_sources.clock.utc();
    if (m_online && m_online->secsTo(now) <= refetchAfter)
        return;
    // The time is noted before the request leaves, so a second start() during a slow answer sends
    // nothing.
    m_online = now;
    fetch(m_sources, m_generation);
}

// The coroutine works on its own copy of the sources, which setSources() can't change under it
// while it waits.
QCoro::Task<void> StorageOverview::fetch(Sources sources, quint64 generation)
{
    const QUrl server = sources.server ? sources.server() : QUrl();
    const std::optional<QString> token = sources.token ? sources.token() : std::nullopt;
    const std::optional<QVariantMap> answer = co_await CloudStorage::fetchGit(server, token, sources.web);
    // m_online is left alone here, since it may already belong to a newer fetch.
    if (generation != m_generation)
        co_return;
    // A host driving the interface without a screen keeps the answer whatever the lock says.
    if (sources.unlocked && !sources.unlocked() && !OffScreen::on())
        co_return;
    if (answer) {
        m_backups = answer;
        m_lastFailed = false;
    } else {
        // The last known figure stays; the next start asks again at once.
        m_online.reset();
        m_lastFailed = true;
    }
    // Sent after a failure as well, so that a view can show that its figure may be old.
    Q_EMIT VaultStorageChanged();
}

RARIV_INSTALLED(StorageOverview::shared().sources())
