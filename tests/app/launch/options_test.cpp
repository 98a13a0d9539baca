/*
 * Checks how a list of command-line arguments becomes an AppOptions: which server addresses are
 * accepted, which flag wins, and how many warnings a bad value leaves. One table covers single
 * rules row by row, and a second test mixes the remaining flags.
 */
#include "Arguments.h"
#include "app/launch/AppOptions.h"

#include <gtest/gtest.h>

using apptest::words;

namespace {

// Rows fill the fields by position, so their order matters. The defaults stand for an option that
// was not given.
struct Case {
    const char* name;
    QStringList args;
    std::optional<QUrl> server;
    bool demo = false;
    std::optional<QString> shots;
    bool dark = false;
    bool light = false;
    int warnings = 0;
};

} // namespace

TEST(AppOptions, TableOfArguments)
{
    // Plain http passes for loopback hosts, https for a remote one. A refused or missing value
    // leaves the option unset and adds one warning, while a repeated --server or an unknown word
    // such as --demo=1 is dropped without one.
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt},
        {"loopback server", words("--server http://127.0.0.1:4000"), QUrl("http://127.0.0.1:4000")},
        {"localhost server", words("--server http://localhost:9"), QUrl("http://localhost:9")},
        {"https anywhere", words("--server https://vault.example.org"), QUrl("https://vault.example.org")},
        {"plain http elsewhere is refused", words("--server http://10.0.0.1:80"), std::nullopt, false, {}, false, false,
            1},
        {"missing value", words("--server"), std::nullopt, false, {}, false, false, 1},
        {"not a URL", words("--server ::::"), std::nullopt, false, {}, false, false, 1},
        {"first of repeated wins", words("--server http://127.0.0.1:1 --server http://127.0.0.1:2"),
            QUrl("http://127.0.0.1:1")},
        {"demo and shots", words("--demo --shots /tmp/pics"), std::nullopt, true, QStringLiteral("/tmp/pics")},
        {"shots without a folder", words("--shots"), std::nullopt, false, {}, false, false, 1},
        {"light beats dark", words("--dark --light"), std::nullopt, false, {}, false, true},
        {"dark alone", words("--dark"), std::nullopt, false, {}, true, false},
        {"only whole arguments count", words("--demo=1 --servers http://127.0.0.1:1"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppOptions o = AppOptions::parse(c.args);
        EXPECT_EQ(o.server, c.server);
        EXPECT_EQ(o.demo, c.demo);
        EXPECT_EQ(o.shots, c.shots);
        EXPECT_EQ(o.dark, c.dark);
        EXPECT_EQ(o.light, c.light);
        EXPECT_EQ(o.warnings.size(), c.warnings);
    }
}

// --account-server ends in the same word as --server and comes first here, so each must land in
// its own field. The IPv6 loopback address counts as loopback too.
TEST(AppOptions, FlagsAndAccountServer)
{
    const AppOptions o = AppOptions::parse(
        words("--quit --allow-test-apps --account-server http://[::1]:5000 --server http://127.0.0.1:7"));
    EXPECT_TRUE(o.quit);
    EXPECT_TRUE(o.allowTestApps);
    EXPECT_EQ(o.accountServer, QUrl("http://[::1]:5000"));
    EXPECT_EQ(o.server, QUrl("http://127.0.0.1:7"));
}
