#include "app/launch/AppConfig.h"

#include "core/VaultAPI.h"
#include "core/VaultL.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace AppConfig {

namespace {

std::optional<QStringList>& testArguments()
{
    static std::optional<QStringList> arguments;
    return arguments;
}

QMutex& defaultsLock()
{
    static QMutex lock;
    return lock;
}

std::unique_ptr<QSettings>& defaultsStore()
{
    static std::unique_ptr<QSettings> store;
    return store;
}

QString settingsPath(const QString& domain)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Quenor/") + domain + QStringLiteral(".ini"));
}

QString capitalised(const QString& tag)
{
    // Each word's first letter upper-case and the rest lower-case; words are split at anything
    // that is not a letter or digit, as in "mac-trash" -> "Mac-Trash".
    QString out = tag.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isLetterOrNumber()) {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        } else {
            wordStart = true;
        }
    }
    return out;
}

} // namespace

QString appName()
{
    return QStringLiteral("Quenor Rariv");
}

QString bundleID()
{
    return QStringLiteral("com.quenor.vault");
}

QString serverAppTag()
{
    return QStringLiteral("vault");
}

QString teamID()
{
    static const QRegularExpression shape(QStringLiteral("^[A-Z0-9]{10}$"));
    const QString configured = qEnvironmentVariable("QUENOR_RARIV_TEAM_ID");
    if (shape.match(configured).hasMatch())
        return configured;
    return QStringLiteral("QN4R7V2K9M");
}

QUrl storeLink()
{
    static const QUrl link = VaultAPI::live().resolved(QUrl(QStringLiteral("/store")));
    return link;
}

AppOptions options()
{
    if (testArguments())
        return AppOptions::parse(*testArguments());
    return AppOptions::parse(QCoreApplication::arguments().mid(1));
}

bool isDemo()
{
    return options().demo;
}

QUrl server()
{
    return options().server.value_or(VaultAPI::live());
}

QUrl accountServer()
{
    return options().accountServer.value_or(VaultAPI::live());
}

bool isLocalStore()
{
    const QString host = server().host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

QString appName(const QString& tag)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("vault"), QStringLiteral("Quenor Rariv")},
        {QStringLiteral("kadle"), QStringLiteral("Quenor Morrel")},
        {QStringLiteral("drisk"), QStringLiteral("Quenor Drisk")},
        {QStringLiteral("pellan"), QStringLiteral("Quenor Pellan")},
        {QStringLiteral("wembry"), QStringLiteral("Quenor Wembry")},
        {QStringLiteral("git"), QStringLiteral("Quenor Drisk")},
        {QStringLiteral("ostrim"), QStringLiteral("Quenor Ostrim")},
        {QStringLiteral("tavio"), QStringLiteral("Quenor Tavio")},
    };
    if (tag == QLatin1String("mac-trash"))
        return VaultL::t(QStringLiteral("Trash backups"), QStringLiteral("نسخ سلة المهملات الاحتياطية"));
    const auto it = names.constFind(tag);
    if (it != names.cend())
        return *it;
    return QStringLiteral("Quenor ") + capitalised(tag);
}

QSettings& defaults()
{
    const QMutexLocker locker(&defaultsLock());
    std::unique_ptr<QSettings>& store = defaultsStore();
    if (!store) {
        const bool demo = isDemo();
        const QString path = settingsPath(demo ? QStringLiteral("com.quenor.vault.demo") : bundleID());
        QDir().mkpath(QFileInfo(path).absolutePath());
        store = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (demo) {
            store->clear();
            store->sync();
        }
    }
    return *store;
}

void setArgumentsForTesting(std::optional<QStringList> arguments)
{
    testArguments() = std::move(arguments);
}

void resetDefaultsForTesting()
{
    const QMutexLocker locker(&defaultsLock());
    defaultsStore().reset();
}

} // namespace AppConfig
