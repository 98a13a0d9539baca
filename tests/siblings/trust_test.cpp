// The trust kit: who counts as one of the maker's apps, and the two per-user lists.
#include "platform/SharedSettings.h"
#include "siblings/QNTrust.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>

namespace {

using QNTrust::Signature;

// Swaps the process-wide settings, announcement callback and signature checker of QNTrust for ones
// a test controls. A test sets `signature` to choose what the next check finds, then reads
// `announced` and `checks` to see what the call did. The lambdas hold `this`, so they must not
// stay installed after the fixture is gone.
struct TrustFixture : ::testing::Test {
    MemorySettingsStore store;
    QStringList announced;
    // Read by the member initializer, so it holds the earlier checker before the constructor body
    // replaces it.
    QNTrust::Checker savedChecker = QNTrust::checker();
    std::optional<Signature> signature;
    int checks = 0;

    TrustFixture()
    {
        QNTrust::setDefaults(&store);
        QNTrust::announce() = [this](const QString& id) { announced << id; };
        QNTrust::checker() = [this](const QNTrust::Caller&) {
            ++checks;
            return signature;
        };
    }
    // Runs before the members are destroyed, so QNTrust lets go of `store` and of the capturing
    // lambdas while they still exist. The checker gets its saved value back; the announcer becomes
    // a no-op.
    ~TrustFixture() override
    {
        QNTrust::setDefaults(nullptr);
        QNTrust::checker() = savedChecker;
        QNTrust::announce() = [](const QString&) {};
    }
};

} // namespace

TEST_F(TrustFixture, OnlyTheMakersTeamWithAListedIdentifierIsTheMakersApp)
{
    // Without a caller the answer is empty and the checker is not run at all, which the zero count
    // proves.
    EXPECT_EQ(QNTrust::quenorApp(std::nullopt), std::nullopt);
    EXPECT_EQ(checks, 0);

    const QString team = QNTrust::teamID();
    struct Case {
        Signature signature;
        std::optional<QNTrust::App> app;
    };
    // The last four rows each change one part of the first: the validity flag, the identifier, a
    // missing team, another team. The second row shows that a helper program keeps its own
    // identifier but carries the name of the app it belongs to.
    const QList<Case> cases {
        {{QStringLiteral("com.quenor.tavio"), team, true}, QNTrust::App {"com.quenor.tavio", "Quenor Tavio"}},
        {{QStringLiteral("com.quenor.git.git-remote-quenor"), team, true},
            QNTrust::App {"com.quenor.git.git-remote-quenor", "Quenor Drisk"}},
        {{QStringLiteral("com.quenor.tavio"), team, false}, std::nullopt},
        {{QStringLiteral("com.quenor.unlisted"), team, true}, std::nullopt},
        {{QStringLiteral("com.quenor.tavio"), std::nullopt, true}, std::nullopt},
        {{QStringLiteral("com.quenor.tavio"), QStringLiteral("ZZZZZZZZZZ"), true}, std::nullopt},
    };
    for (const Case& c : cases) {
        signature = c.signature;
        // The process number does not matter, because the stub checker ignores its caller and
        // returns `signature`.
        EXPECT_EQ(QNTrust::quenorApp(QNTrust::Caller::pid(1)), c.app) << c.signature.identifier.toStdString();
    }
}

TEST_F(TrustFixture, TurningOffAndConnecting)
{
    signature = Signature {QStringLiteral("com.quenor.tavio"), QNTrust::teamID(), true};
    const auto caller = QNTrust::Caller::pid(1);
    ASSERT_TRUE(QNTrust::verifiedApp(caller));

    QNTrust::setConnected(QStringLiteral("com.quenor.tavio"), true);
    EXPECT_EQ(announced, QStringList {"com.quenor.tavio"});
    // Clearing a connection announces nothing, so the count stays at the one from connecting.
    QNTrust::setConnected(QStringLiteral("com.quenor.pellan"), false);
    EXPECT_EQ(announced.size(), 1);

    QNTrust::setTurnedOff(QStringLiteral("com.quenor.tavio"), true);
    // Turning off is the person's choice and leaves identity alone: verifiedApp refuses the caller
    // while quenorApp still recognises it. The connection is dropped as well.
    EXPECT_EQ(QNTrust::verifiedApp(caller), std::nullopt);
    EXPECT_TRUE(QNTrust::quenorApp(caller));
    EXPECT_FALSE(QNTrust::hasConnected(QStringLiteral("com.quenor.tavio")));
    EXPECT_EQ(announced.size(), 1) << "turning off announces nothing";
    QNTrust::setTurnedOff(QStringLiteral("com.quenor.tavio"), false);
    EXPECT_TRUE(QNTrust::verifiedApp(caller));

    // One copy of each, sorted.
    QNTrust::setTurnedOff(QStringLiteral("com.quenor.pellan"), true);
    QNTrust::setTurnedOff(QStringLiteral("com.quenor.drisk"), true);
    // The repeated call must not add a second entry, and drisk goes in after pellan so that
    // insertion order would fail the comparison.
    QNTrust::setTurnedOff(QStringLiteral("com.quenor.drisk"), true);
    EXPECT_EQ(QNTrust::turnedOff(), (QStringList {"com.quenor.drisk", "com.quenor.pellan"}));

    // A malformed list reads as empty and is replaced by the next write.
    for (const QVariant& bad : {QVariant(QStringLiteral("com.quenor.drisk")), QVariant(QStringLiteral("[1,2]")),
             QVariant(42)}) {
        // Each value replaces a list that held drisk, or the bad value before it. The first is the
        // bare identifier itself, which must not pass for a one-item list.
        store.setValue(QNTrust::offKey, bad);
        EXPECT_FALSE(QNTrust::isTurnedOff(QStringLiteral("com.quenor.drisk")));
    }
    QNTrust::setTurnedOff(QStringLiteral("com.quenor.ostrim"), true);
    EXPECT_EQ(QNTrust::turnedOff(), QStringList {"com.quenor.ostrim"});
}

TEST(Trust, ListsSurviveAnIniFile)
{
    // A one-item list must not come back as a plain text from the INI file.
    const QString path = QDir::temp().filePath(QStringLiteral("rariv-trust-%1.ini").arg(::getpid()));
    IniSettingsStore ini(path);
    QNTrust::setDefaults(&ini);
    QNTrust::setTurnedOff(QStringLiteral("com.quenor.tavio"), true);
    EXPECT_TRUE(QNTrust::isTurnedOff(QStringLiteral("com.quenor.tavio")));
    // `ini` is local, so QNTrust must drop its pointer before the test returns.
    QNTrust::setDefaults(nullptr);
    QFile::remove(path);
}

TEST(Trust, NamesAndTables)
{
    // nameOfID takes the short id, such as "git", while name takes the full identifier; both
    // answer empty for an unknown one.
    EXPECT_EQ(QNTrust::nameOfID(QStringLiteral("vault")), QStringLiteral("Quenor Rariv"));
    EXPECT_EQ(QNTrust::nameOfID(QStringLiteral("git")), QStringLiteral("Quenor Drisk"));
    EXPECT_EQ(QNTrust::nameOfID(QStringLiteral("nope")), std::nullopt);
    EXPECT_EQ(QNTrust::name(QStringLiteral("com.quenor.nope")), std::nullopt);
    // The two tables differ in length, so a new app may change one count or both.
    EXPECT_EQ(QNTrust::apps().size(), 9);
    EXPECT_EQ(QNTrust::ids().size(), 8);
}

TEST(Trust, TheRealCheckKnowsNoTestProgram)
{
    // This test's own process runs a program no desktop file installed.
    EXPECT_EQ(QNTrust::realSignature(QNTrust::Caller::pid(::getpid())), std::nullopt);
    // The same program is looked up by process number and by file path; neither way may yield a
    // signature.
    EXPECT_EQ(QNTrust::realSignature(QNTrust::Caller::program(QCoreApplication::applicationFilePath())), std::nullopt);
    EXPECT_FALSE(QNTrust::isQuenorApp(PeerCredentials {::getpid(), ::getuid()}));
}
