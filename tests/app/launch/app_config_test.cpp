/*
 * Feeds whole command lines to the static AppConfig readers and compares the servers, app names,
 * team ID and settings store they yield. words() splits a line at its spaces,
 * setArgumentsForTesting puts the list in place of the process's own, and the next getter answers
 * from it. The arguments, the settings store and the language override are process-wide, so the
 * fixture puts them back after each test. The settings test also follows each change of arguments
 * with resetDefaultsForTesting before it asks for defaults().
 */
#include "Arguments.h"
#include "app/launch/AppConfig.h"
#include "core/account/VaultAPI.h"
#include "text/VaultL.h"
#include "platform/SharedSettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

using apptest::words;

namespace {

// Each test sets its own arguments and gives the process's own back afterwards.
class AppConfigTest : public ::testing::Test {
protected:
    // googletest runs this even after a failed assertion, so no override leaks into the next test.
    void TearDown() override
    {
        // std::nullopt means no override at all, unlike an empty QStringList, which is a command
        // line without arguments.
        AppConfig::setArgumentsForTesting(std::nullopt);
        AppConfig::resetDefaultsForTesting();
        VaultL::setArabicForTesting(std::nullopt);
    }
};

} // namespace

TEST_F(AppConfigTest, ServerAndLocalStore)
{
    struct Case {
        const char* args;
        QUrl server;
        bool local;
    };
    const QUrl live = VaultAPI::live();
    const std::vector<Case> cases = {
        {"", live, false},
        {"--server http://127.0.0.1:4711", QUrl("http://127.0.0.1:4711"), true},
        {"--server http://localhost:9", QUrl("http://localhost:9"), true},
        {"--server https://localhost", QUrl("https://localhost"), true},
        {"--server http://127.0.0.2:80", QUrl("http://127.0.0.2:80"), false}, // loopback, but not the test store
        {"--server https://vault.example.org", QUrl("https://vault.example.org"), false},
        {"--server", live, false},
        {"--server not-a-url", live, false},
        {"--server http://192.168.1.5:80", live, false}, // plain http off this machine is refused
        {"--server http://127.0.0.1:1 --server https://other.example.org", QUrl("http://127.0.0.1:1"), true},
        {"--demo --server=http://127.0.0.1:1", live, false},
    };
    for (const Case& c : cases) {
        // All rows share the two expectations below, so the trace adds the failing command line to
        // the message.
        SCOPED_TRACE(c.args);
        AppConfig::setArgumentsForTesting(words(c.args));
        EXPECT_EQ(AppConfig::server(), c.server);
        EXPECT_EQ(AppConfig::isLocalStore(), c.local);
    }
}

TEST_F(AppConfigTest, AccountServerFallsBackToTheBuiltInSite)
{
    AppConfig::setArgumentsForTesting(words("--account-server http://127.0.0.1:5000"));
    EXPECT_EQ(AppConfig::accountServer(), QUrl("http://127.0.0.1:5000"));
    EXPECT_EQ(AppConfig::server(), VaultAPI::live());
    // Plain http to another machine is refused here as it is for --server, and the built-in site
    // takes over.
    AppConfig::setArgumentsForTesting(words("--account-server http://example.org"));
    EXPECT_EQ(AppConfig::accountServer(), VaultAPI::live());
    EXPECT_EQ(AppConfig::storeLink().path(), QStringLiteral("/store"));
    EXPECT_EQ(AppConfig::storeLink().host(), VaultAPI::live().host());
}

TEST_F(AppConfigTest, AppNames)
{
    // Tags are matched by case: "vault" has the fixed name "Quenor Rariv", while "VAULT" gets the
    // general form, "Quenor Vault". That form capitalises each part around a hyphen, so "my-app"
    // becomes "My-App".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"vault", "Quenor Rariv"},
        {"pellan", "Quenor Pellan"},
        {"git", "Quenor Drisk"},
        {"kadle", "Quenor Morrel"},
        {"tavio", "Quenor Tavio"},
        {"notes", "Quenor Notes"},
        {"Rariv", "Quenor Rariv"},
        {"VAULT", "Quenor Vault"},
        {"my-app", "Quenor My-App"},
    };
    for (const auto& [tag, name] : cases)
        EXPECT_EQ(AppConfig::appName(QString::fromUtf8(tag)), QString::fromUtf8(name)) << tag;
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(AppConfig::appName(QStringLiteral("mac-trash")), QStringLiteral("Trash backups"));
    VaultL::setArabicForTesting(true);
    EXPECT_NE(AppConfig::appName(QStringLiteral("mac-trash")), QStringLiteral("Trash backups"));
    EXPECT_EQ(AppConfig::appName(), QStringLiteral("Quenor Rariv"));
}

TEST_F(AppConfigTest, TeamIDIsADeploymentSetting)
{
    // Read before the variable is set, because this is the value a refused setting must fall back
    // to.
    const QString builtIn = AppConfig::teamID();
    EXPECT_EQ(builtIn.size(), 10);
    qputenv("QUENOR_RARIV_TEAM_ID", "ABCDE12345");
    EXPECT_EQ(AppConfig::teamID(), QStringLiteral("ABCDE12345"));
    // Five characters instead of ten, so the setting is ignored.
    qputenv("QUENOR_RARIV_TEAM_ID", "short");
    EXPECT_EQ(AppConfig::teamID(), builtIn);
    // The fixture doesn't restore the environment, so the test removes the variable itself.
    qunsetenv("QUENOR_RARIV_TEAM_ID");
}

TEST_F(AppConfigTest, DemoSettingsStartEmptyAndLeaveTheOwnStoreAlone)
{
    // Must come before the store is opened, so that its file lands in Qt's test location and not
    // among the user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    AppConfig::setArgumentsForTesting(QStringList());
    AppConfig::resetDefaultsForTesting();
    AppConfig::defaults().setValue(QStringLiteral("lastEmail"), QStringLiteral("own@example.org"));
    // Kept as a string, because the resets below replace the store while its file is still needed.
    const QString ownFile = static_cast<IniSettingsStore&>(AppConfig::defaults()).path();

    AppConfig::setArgumentsForTesting(words("--demo"));
    AppConfig::resetDefaultsForTesting();
    EXPECT_NE(static_cast<IniSettingsStore&>(AppConfig::defaults()).path(), ownFile);
    AppConfig::defaults().setValue(QStringLiteral("lastEmail"), QStringLiteral("demo@example.org"));

    // The next demonstration run starts from nothing.
    AppConfig::resetDefaultsForTesting();
    EXPECT_FALSE(AppConfig::defaults().contains(QStringLiteral("lastEmail")));

    // AppConfig is still in demo mode here, so the own store is read straight from its file.
    EXPECT_EQ(
        QSettings(ownFile, QSettings::IniFormat).value(QStringLiteral("lastEmail")), QStringLiteral("own@example.org"));
    QSettings(ownFile, QSettings::IniFormat).clear();
    QStandardPaths::setTestModeEnabled(false);
}
