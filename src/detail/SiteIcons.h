#pragma once
// The icons of websites, for the tiles of logins without a known logo. An icon comes from memory,
// else from the cache folder, else it is fetched once per host per run from the site itself in
// the background; until then the caller draws its own fallback. Arrivals are announced once per
// burst, so the main window redraws its list once.
//
// Bounded because an item's website is outside input: only https sites (or websites written
// without a scheme) on hosts with a registrable domain are asked (never an IP literal, localhost
// or a one-label name, so an item cannot make us reach into the local network); no cookies, no
// HTTP cache; each request ends after a wall-clock limit, follows at most three redirects on its
// own scheme and is cut off past a size limit; a few fetches run at once and the rest wait.
// Answers are decoded on the thread pool as PNG or ICO only (never SVG), their size read first.
// Main thread only.
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class SiteIcons : public QObject {
    Q_OBJECT
public:
    static SiteIcons& shared();

    // The "siteIcons" setting: on unless a false is stored; read once in a turn of the event loop.
    static bool isOn();
    static void setOn(bool on);

    // The tile of a host's icon, or none for now (a fetch may have started).
    static std::optional<QImage> icon(const QString& host);
    // Whether a host may be asked at all.
    static bool mayAsk(const QString& host);
    // Whether a login's website may lead to its icon: https, or no scheme at all.
    static bool websiteAllowed(const QString& website);
    // The cache file's name of a host: SHA-256 of "quenor-icon:" + host in hex, then ".png".
    static QString fileName(const QString& host);
    // The 64 × 64 tile of a fetched icon on its white plate, at twice the pixels.
    static QImage tile(const QImage& icon);
    // Decodes an answer's body: PNG or ICO by its bytes, at most 1024 × 1024, at least 16 wide,
    // from at most maxBodyBytes. The picture's size is read from its header before any pixel is
    // decoded, and an ICO's from the header of the picture it holds, so nothing larger than that
    // is ever allocated. Pure: any thread (SiteIconDecode.cpp, with nothing else of this class).
    static constexpr qsizetype maxBodyBytes = 512 * 1024;
    static constexpr int maxSide = 1024;
    static std::optional<QImage> decode(const QByteArray& body);

    struct Limits {
        int timeoutMs = 8000;
        qint64 bodyBytes = maxBodyBytes;
        int atOnce = 4;
        int maxRedirects = 3;
        int noticeDelayMs = 800;
        int memoryTiles = 200;
    };
    // Tests point hosts at a local server (the application's maker gives https://host/path) and
    // lower the limits; the folder replaces the data folder's "icons". Resets memory and asked hosts.
    using Address = std::function<QUrl(const QString& host, const QString& path)>;
    static void setForTesting(std::optional<Address> address, Limits limits, std::optional<QString> folder);
    // Hosts fetched so far in this run (started, whatever came of it).
    static int fetchesForTesting();
    // Hosts being fetched or waiting their turn now.
    static int unfinishedForTesting();

Q_SIGNALS:
    void VaultSiteIconsArrived();

private:
    SiteIcons();
};
