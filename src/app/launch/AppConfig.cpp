/*
 * Answers questions about the application's identity, servers and settings, working out the parts
 * that can vary on first use and keeping them. options() parses the arguments once under a lock,
 * and the server addresses, the demo flag and the choice of settings file follow from that result.
 * defaults() opens the store under a second lock, and the site-icon setting is read and written
 * through it. The two testing functions drop kept values so that the next call builds them again.
 */
#include "app/launch/AppConfig.h"

#include "core/account/VaultAPI.h"
#include "text/VaultL.h"
#include "platform/SharedSettings.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <memory>

namespace AppConfig {

namespace {

// Function-local statics, here and in the four functions below, are built at the first call, so
// they also work during another file's static initialisation.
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

std::shared_ptr<SettingsStore>& defaultsStore()
{
    static std::shared_ptr<SettingsStore> store;
    return store;
}

QMutex& optionsLock()
{
    static QMutex lock;
    return lock;
}

std::optional<AppOptions>& parsedOptions()
{
    static std::optional<AppOptions> options;
    return options;
}

QString capitalised(const QString& tag)
{
    // Each word's first letter upper-case and the rest lower-case; words are split at anything
    // that is not a letter or digit, as in "mac-trash" -> "Mac-Trash".
    QString out = tag.toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        // A digit also opens a word, so "3d-app" becomes "3d-App": the 3 uses up the word start
        // and the d stays small.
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

QString appID()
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
    const QMutexLocker locker(&optionsLock());
    std::optional<AppOptions>& parsed = parsedOptions();
    // mid(1) drops the program name. Test arguments are parsed as given, so they must leave it
    // out.
    if (!parsed)
        parsed = AppOptions::parse(testArguments() ? *testArguments() : QCoreApplication::arguments().mid(1));
    return *parsed;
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
    // Lookup is case-sensitive. A tag outside the table gets a name built from the tag itself:
    // "foo-bar" gives "Quenor Foo-Bar".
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

SettingsStore& defaults()
{
    const QMutexLocker locker(&defaultsLock());
    std::shared_ptr<SettingsStore>& store = defaultsStore();
    if (!store) {
        // isDemo() takes optionsLock while defaultsLock is held, so code running under optionsLock
        // must not call defaults(), or two threads could block each other.
        const bool demo = isDemo();
        store = SharedSettings::domain(demo ? QStringLiteral("com.quenor.vault.demo") : appID());
        // A config folder that cannot be made leaves settings in memory for this run.
        if (!store)
            store = std::make_shared<MemorySettingsStore>();
        // Emptied only when the store is made, so what a demonstration saves can still be read
        // later in the same run.
        if (demo)
            store->clear();
    }
    return *store;
}

// An open settings store is not touched: a change to or from --demo reaches defaults() only after
// resetDefaultsForTesting().
void setArgumentsForTesting(std::optional<QStringList> arguments)
{
    testArguments() = std::move(arguments);
    const QMutexLocker locker(&optionsLock());
    parsedOptions().reset();
}

// References from earlier defaults() calls may dangle after this, so fetch the store again.
void resetDefaultsForTesting()
{
    const QMutexLocker locker(&defaultsLock());
    defaultsStore().reset();
}

bool siteIconsOn()
{
    // INI files give back a stored false as the text "false".
    const QVariant stored = defaults().value(QStringLiteral("siteIcons"));
    if (!stored.isValid())
        return true;
    if (stored.metaType().id() == QMetaType::Bool)
        return stored.toBool();
    // Compared in lower case, so "False" is off too, while any other text, even "0", counts as on.
    return stored.toString().toLower() != QLatin1String("false");
}

void setSiteIconsOn(bool on)
{
    defaults().setValue(QStringLiteral("siteIcons"), on);
}

} // namespace AppConfig
