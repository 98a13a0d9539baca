// Emergency access between two accounts on the real store, and the readers of its answers.
#include "PersonJson.h"
#include "core/records/VaultText.h"
#include "platform/Codec.h"
#include "platform/crypto/Keys.h"
#include "support/Accounts.h"
#include "support/Entries.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using test::runTask;
using Json = nlohmann::ordered_json;
using test::personJson;
using test::titles;

namespace {

// Counted in seconds, the unit advanceClock sends.
constexpr double day = 24 * 60 * 60;

// Moves the server's clock forward by a request, so that a waiting period of days passes without
// real waiting. The ASSERT leaves only this helper: when the request fails, the calling test goes
// on with the clock unmoved.
void advanceClock(const test::TestStore& store, double seconds)
{
    // Format 'f' with no decimals keeps the number whole and free of an exponent: 3 * day - 60
    // goes out as 259140.
    const QByteArray body = "{\"advance\":" + QByteArray::number(seconds, 'f', 0) + "}";
    ASSERT_EQ(store.send("POST", store.url().resolved(QUrl(QStringLiteral("/test/clock"))), body, "application/json")
                  .status,
        200);
}

// Members are built in the order they are declared, and that order matters: the store must run
// before anyone signs up, and both accounts must exist before either looks the other up. bobSeen
// is Bob as Ada's account finds him, adaSeen the reverse. Every test gets a new fixture, so no
// trust carries over from one test to the next.
struct TwoVaults : ::testing::Test {
    test::TestStore store;
    test::Signup ada = test::signUp(store, QStringLiteral("ada@example.org"), QStringLiteral("correct horse 1"));
    test::Signup bob = test::signUp(store, QStringLiteral("bob@example.org"), QStringLiteral("correct horse 2"));
    VaultPerson bobSeen = runTask(ada.account->findPerson(bob.email));
    VaultPerson adaSeen = runTask(bob.account->findPerson(ada.email));
};

} // namespace

// Walks one trust through its whole life: trusted, asked, refused, asked again, ready, removed.
// Each step builds on the state left by the one before, so steps cannot be moved or dropped on
// their own.
TEST_F(TwoVaults, TrustClaimWaitRefuseAndInherit)
{
    const VaultSpace vault = runTask(ada.account->space(QStringLiteral("vault")));
    const VaultSpace notes = runTask(ada.account->space(QStringLiteral("notes")));
    // The titles go into two spaces, beta first, so the order expected at the end shows one list
    // sorted by title across spaces.
    runTask(vault.save(test::titledLogin(QStringLiteral("beta"))));
    runTask(notes.save(test::titledLogin(QStringLiteral("Alpha"))));
    // Trashed below, and so absent from the titles Bob inherits.
    const VaultEntry gone = runTask(vault.save(test::titledLogin(QStringLiteral("in the trash"))));
    runTask(vault.trash(gone));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("will.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my last will");
    file.close();
    runTask(vault.saveFile(path));

    runTask(ada.account->trust(bobSeen, 3));
    VaultTrusts mine = runTask(ada.account->trusts());
    ASSERT_EQ(mine.mine.size(), 1);
    // No opening time exists yet: the period starts with a claim, not with the trust.
    EXPECT_EQ(mine.mine[0], (VaultTrust {bobSeen, 3, VaultTrust::State::trusted, std::nullopt}));
    EXPECT_TRUE(mine.theirs.isEmpty());
    VaultTrusts theirs = runTask(bob.account->trusts());
    ASSERT_EQ(theirs.theirs.size(), 1);
    EXPECT_EQ(theirs.theirs[0].person, adaSeen);

    // Nothing opens before the waiting period, and the owner can say no meanwhile.
    EXPECT_EQ(test::errorOf(bob.account->inherit(adaSeen)).status(), 409);
    runTask(bob.account->claim(adaSeen));
    theirs = runTask(bob.account->trusts());
    EXPECT_EQ(theirs.theirs.value(0).state, VaultTrust::State::asked);
    ASSERT_TRUE(theirs.theirs.value(0).opens.has_value());
    // A claim that is still waiting cannot be made again, so asking twice does not move the
    // opening time.
    EXPECT_EQ(test::errorOf(bob.account->claim(adaSeen)).status(), 409);
    runTask(ada.account->refuse(bobSeen));
    EXPECT_EQ(runTask(ada.account->trusts()).mine.value(0).state, VaultTrust::State::refused);
    // Only a waiting claim can be refused; the first refusal has already ended it.
    EXPECT_EQ(test::errorOf(ada.account->refuse(bobSeen)).status(), 409);

    // Asking again starts the period over; once it has passed the vault opens to the trusted person.
    runTask(bob.account->claim(adaSeen));
    // Three days are 259200 seconds, so this stops a minute short, and the 120 seconds further
    // down end a minute past. The margins absorb the real seconds that the requests take.
    advanceClock(store, 3 * day - 60);
    EXPECT_EQ(runTask(bob.account->trusts()).theirs.value(0).state, VaultTrust::State::asked);
    EXPECT_EQ(test::errorOf(bob.account->inherit(adaSeen)).status(), 409);
    advanceClock(store, 120);
    // Nobody acts to make the claim ready; the passing of time is enough, and the owner sees it
    // too.
    EXPECT_EQ(runTask(ada.account->trusts()).mine.value(0).state, VaultTrust::State::ready);
    EXPECT_EQ(test::errorOf(bob.account->claim(adaSeen)).status(), 409);

    const QList<VaultEntry> inherited = runTask(bob.account->inherit(adaSeen));
    EXPECT_EQ(titles(inherited), (QStringList {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("will.txt")}));
    for (const VaultEntry& entry : inherited)
        EXPECT_EQ(entry.sharedBy, std::optional<VaultPerson>(adaSeen));
    // A file of the owner's comes back to the trusted person's computer through the usual restore.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("out")));
    // Index 2 is will.txt in the order checked above. If the list were shorter, value() would give
    // an empty entry instead of reading out of range.
    const QString written = runTask(bob.account->restore(inherited.value(2), folder.filePath(QStringLiteral("out"))));
    QFile back(written);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("my last will"));

    // Someone else sees none of it.
    const test::Signup carol = test::signUp(store, QStringLiteral("carol@example.org"), QStringLiteral("correct horse 3"));
    const VaultPerson adaByCarol = runTask(carol.account->findPerson(ada.email));
    // Without any trust the answer is 404, whereas a trust that is not open yet gives 409 as
    // above.
    EXPECT_EQ(test::errorOf(carol.account->inherit(adaByCarol)).status(), 404);
    EXPECT_EQ(test::errorOf(carol.account->claim(adaByCarol)).status(), 404);
    EXPECT_EQ(test::errorOf(carol.account->untrust(runTask(carol.account->findPerson(bob.email)))).status(), 404);

    // Removing the trust clears it from both sides, and Bob is then answered like a stranger
    // although his period had passed.
    runTask(ada.account->untrust(bobSeen));
    EXPECT_EQ(runTask(ada.account->trusts()), VaultTrusts {});
    EXPECT_EQ(runTask(bob.account->trusts()), VaultTrusts {});
    EXPECT_EQ(test::errorOf(bob.account->inherit(adaSeen)).status(), 404);
}

// Takes one genuine answer from the server, then hands altered copies of it straight to
// openInherited, so each case differs from a working answer in one known way.
TEST_F(TwoVaults, InheritChecksTheStatementBeforeOpeningAnything)
{
    const VaultSpace vault = runTask(ada.account->space(QStringLiteral("vault")));
    const VaultSpace other = runTask(ada.account->space(QStringLiteral("other")));
    const VaultEntry alpha = runTask(vault.save(test::titledLogin(QStringLiteral("alpha"))));
    const VaultEntry upper = runTask(vault.save(test::titledLogin(QStringLiteral("Alpha"))));
    const VaultEntry beta = runTask(vault.save(test::titledLogin(QStringLiteral("beta"))));
    const VaultEntry elsewhere = runTask(other.save(test::titledLogin(QStringLiteral("elsewhere"))));
    runTask(ada.account->trust(bobSeen, 1));
    runTask(bob.account->claim(adaSeen));
    advanceClock(store, day + 1);
    Json body = Json::object();
    body["owner"] = adaSeen.id.toStdString();
    // Called below the level of inherit() to get the answer as raw JSON, before anything in it is
    // opened.
    const Json good = runTask(bob.account->api().call(QStringLiteral("inherit"), body));
    auto open = [&](const Json& answer) {
        return VaultAccount::openInherited(answer, adaSeen, bob.account->id(), bob.account->agreeKey());
    };
    // True only for a VaultError of the damaged kind. An answer that opens, or fails with another
    // kind, gives false.
    auto damaged = [&](const Json& answer) {
        try {
            open(answer);
        } catch (const VaultError& e) {
            return e.kind() == VaultError::Case::damaged;
        }
        return false;
    };
    // Three entries from vault and one from other; the counts further down are measured against
    // these four.
    ASSERT_EQ(open(good).size(), 4);

    // By title; titles equal but for case keep the server's order, whatever the items' times
    // (alpha is older than Alpha here, so the second order is not newest first).
    const struct {
        // The order of the items in the answer. The entry from the other space is left out, so
        // three titles are expected.
        QList<QUuid> served;
        QStringList expected;
    } orders[] = {
        {{beta.id, upper.id, alpha.id}, {QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta")}},
        {{beta.id, alpha.id, upper.id}, {QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("beta")}},
    };
    for (const auto& order : orders) {
        Json ordered = good;
        ordered["items"] = Json::array();
        for (const QUuid& id : order.served)
            for (const Json& item : good["items"])
                if (item["id"] == VaultCrypto::idText(id).toStdString()) {
                    ordered["items"].push_back(item);
                    // Changing the time does not stop an item from opening, as the expected titles
                    // show.
                    ordered["items"].back()["updated"] = id == alpha.id ? "2025-01-01T00:00:00.000Z" : "2025-06-01T00:00:00.000Z";
                }
        EXPECT_EQ(titles(open(ordered)), order.expected);
    }

    Json tampered = good; // one character of the sealed key changed: the signature fails first
    std::string sealed = tampered["sealed"].get<std::string>();
    // Picks whichever of the two letters is not there already, so the text is sure to change.
    sealed[10] = sealed[10] == 'A' ? 'B' : 'A';
    tampered["sealed"] = sealed;
    Json wrapped = good;
    std::string signature = wrapped["signature"].get<std::string>();
    // A line break after 40 characters leaves every signature character in place, yet the answer
    // must be refused, not read leniently.
    wrapped["signature"] = signature.substr(0, 40) + "\n" + signature.substr(40);
    Json noSealed = good;
    noSealed.erase("sealed");
    Json someoneElse = good; // signed by another key: bob's own
    // The signature is well formed and covers the untouched sealed key, so only checking it
    // against Ada's own key tells it apart.
    someoneElse["signature"] = Codec::base64(Crypto::Ed25519::sign(bob.account->signKey(),
                                                 VaultCrypto::trustStatement(adaSeen.id, bob.account->id(), QString::fromStdString(good["sealed"]))))
                                   .toStdString();
    for (const Json* bad : {&tampered, &wrapped, &noSealed, &someoneElse})
        EXPECT_TRUE(damaged(*bad)) << bad->dump().substr(0, 80);

    // Spaces and items read whole: one bad value spoils its list; a key that does not open drops
    // its space's items only.
    Json oneBadSpace = good;
    // One number among the spaces leaves no space keys at all, so no item can open; the result is
    // an empty list, not an error.
    oneBadSpace["spaces"]["extra"] = 5;
    EXPECT_TRUE(open(oneBadSpace).isEmpty());
    Json oneBadItem = good;
    oneBadItem["items"].push_back("not an item");
    EXPECT_TRUE(open(oneBadItem).isEmpty());
    Json lostKey = good;
    // The other space now carries the vault's key, which does not open for it: its single entry
    // drops out and 4 - 1 = 3 remain.
    lostKey["spaces"]["other"] = lostKey["spaces"]["vault"];
    EXPECT_EQ(open(lostKey).size(), 3);
    // The sealed key and its signature are enough to pass the check, so missing spaces and items
    // count as empty, not as damage.
    Json bare = Json::object();
    bare["sealed"] = good["sealed"];
    bare["signature"] = good["signature"];
    EXPECT_TRUE(open(bare).isEmpty());
    (void)elsewhere;
}

TEST(Emergency, StatementAndReadersOfTrusts)
{
    // Both ids are lowered in case but the sealed key is kept as written, so the same id in
    // another case yields the same statement.
    EXPECT_EQ(VaultCrypto::trustStatement(QStringLiteral("ABC"), QStringLiteral("Def"), QStringLiteral("XyZ")),
        QByteArray("QV1 trust|abc|def|XyZ"));

    VaultPerson person {QStringLiteral("Def"), QStringLiteral("d@example.org"), QByteArray(32, 'a'), QByteArray(32, 's')};
    const Json who = personJson(person);
    const Json good {{"person", who}, {"days", 7}, {"state", "asked"}, {"opens", "2026-01-02T03:04:05.678Z"}};
    Json badState = good;
    // States are matched exactly, so a capital letter makes this one unreadable.
    badState["state"] = "Ready";
    Json textDays = good;
    // A number written as text is not accepted for the days.
    textDays["days"] = "7";
    Json noKeys = good;
    noKeys["person"].erase("publicKeys");
    Json noOpens = good;
    noOpens.erase("opens");
    Json wordOpens = good;
    wordOpens["opens"] = "soon";

    Json answer = Json::object();
    // Of these five only good and noOpens can be read. The others drop out one by one without
    // harming their neighbours, so noOpens lands at index 1.
    answer["mine"] = Json::array({badState, good, textDays, noKeys, noOpens});
    answer["theirs"] = Json::array({good, 5});
    const VaultTrusts read = VaultAccount::readTrusts(answer);
    ASSERT_EQ(read.mine.size(), 2);
    EXPECT_EQ(read.mine[0].person, person);
    EXPECT_EQ(read.mine[0].days, 7);
    EXPECT_EQ(read.mine[0].state, VaultTrust::State::asked);
    ASSERT_TRUE(read.mine[0].opens.has_value());
    // toSecsSinceEpoch drops the milliseconds, so 0.678 is added back to compare to a thousandth.
    EXPECT_NEAR(*read.mine[0].opens, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC).toSecsSinceEpoch()
            - 978307200.0 + 0.678,
        0.001);
    EXPECT_FALSE(read.mine[1].opens.has_value());
    EXPECT_TRUE(read.theirs.isEmpty()); // one element that is not an object spoils the list

    // A time that cannot be read becomes the present moment instead of losing the trust; the five
    // seconds allow for the gap between the two clock readings.
    const auto now = VaultTrust::read(wordOpens);
    ASSERT_TRUE(now && now->opens);
    EXPECT_NEAR(*now->opens, QDateTime::currentSecsSinceEpoch() - 978307200.0, 5);
}
