#pragma once
// The storage model behind the dashboard's storage card: the account's usage report as one place
// ("Quenor Cloud") of coloured segments, one per space holding data; the texts of sizes and shares;
// and the overview that asks the account server, at most once in 15 minutes, how many projects the
// code sibling app keeps backed up. A failed or slow answer keeps the last known figure.
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

struct StorageSegment {
    QString id;
    QString name;
    qint64 bytes = 0;
    int slot = 0; // colour slot 0…7: the space's row in CloudStorage::spaces()
    bool counted = true; // counts against the total: drawn on the bar, given a share
    std::optional<QString> note;
    bool operator==(const StorageSegment&) const = default;
};

struct StoragePlace {
    QString name;
    std::optional<qint64> total; // none without a known allowance
    qint64 used = 0;
    QList<StorageSegment> segments;
    std::optional<QString> note;
    bool unlimited = false;
    std::optional<qint64> free() const;
    bool operator==(const StoragePlace&) const = default;
};

namespace CloudStorage {
struct Space {
    QString id;
    QString name;
};
// The account's spaces in display order; the row is the colour slot.
QList<Space> spaces();
StoragePlace place(const VaultUsage& usage);
// POST <server>/api/git/usage with the bearer token and the body "{}".
QNetworkRequest gitRequest(const QUrl& server, const QString& token);
// The answer of a request: status and body; a transport failure is none.
struct Answer {
    int status = 0;
    QByteArray body;
};
using Web = std::function<QCoro::Task<std::optional<Answer>>(QNetworkRequest request, QByteArray body)>;
// Never fails: no token, a transport failure, a status other than 200 or a body that is not a
// JSON object give none.
QCoro::Task<std::optional<QVariantMap>> fetchGit(QUrl server, std::optional<QString> token, Web web);
// The live web: one request through Qt's network access, 60 seconds at most.
Web liveWeb();
// The number of projects a backup answer reports: a whole number from 1 to the largest int under
// "repos", else none.
std::optional<int> repos(const QVariantMap& backups);
} // namespace CloudStorage

namespace StorageText {
// Decimal gigabytes with one fraction digit, halves to the even tenth; "<0.1 GB" for any non-zero
// size that would read 0.0.
QString gb(qint64 bytes);
// The full count in the region's digits and " bytes".
QString exact(qint64 bytes);
// A whole percentage, halves away from zero; "<1%" for a non-empty share under 1%; a part above its
// total reads above 100%.
QString percent(qint64 part, qint64 total);
} // namespace StorageText

// The one overview of the process: where the figures come from and the last backup answer.
class StorageOverview : public QObject {
    Q_OBJECT
public:
    struct Sources {
        CloudStorage::Web web;
        std::function<QUrl()> server;
        std::function<std::optional<QString>()> token;
        std::function<std::optional<VaultUsage>()> usage;
        std::function<bool()> unlocked;
        Clock clock;
        static Sources live();
        RARIV_SLOTS(web, server, token, usage, unlocked, clock)
    };
    static constexpr qint64 refetchAfter = 900; // seconds

    static StorageOverview& shared();
    explicit StorageOverview(Sources sources, QObject* parent = nullptr);

    // Fetches unless a fetch started within the last 900 seconds.
    void start();
    void forget();
    void setSources(Sources sources);
    const Sources& sources() const { return m_sources; }
    const std::optional<QVariantMap>& backups() const { return m_backups; }
    // Whether the last fetch failed: the card says its figure may be old.
    bool lastFailed() const { return m_lastFailed; }
    std::optional<int> repos() const;

Q_SIGNALS:
    void VaultStorageChanged();

private:
    QCoro::Task<void> fetch(Sources sources, quint64 generation);
    Sources m_sources;
    std::optional<QVariantMap> m_backups;
    std::optional<QDateTime> m_online;
    bool m_lastFailed = false;
    bool m_watching = false;
    quint64 m_generation = 0;
};
