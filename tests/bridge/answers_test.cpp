// The gated read tools over a vault the test lays out, and the hand-out of a file from a real
// account on the test store.
#include "BridgeFixture.h"

#include "bridge/answers/VaultBridgeAnswers.h"
#include "core/VaultError.h"
#include "core/account/VaultAccount.h"
#include "core/logins/VaultOTP.h"
#include "support/Accounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace bridgetest;
namespace A = VaultBridgeAnswers;
using Kind = VaultRecord::Kind;

namespace {

// Builds one live entry from its parts. The project goes onto the record after construction, since
// the constructor used here takes just the kind, title and fields. A field's third value, true,
// marks it as secret: "Password" carries it and "Username" does not, which is what getGivesSecret
// is later tested on.
VaultEntry entry(Kind kind, const QString& title, QList<VaultRecord::Field> fields = {},
    std::optional<QString> project = std::nullopt)
{
    VaultEntry e;
    // A new random id per call means that two vaults laid out by vault() hold different entries
    // even though their rows read the same.
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.record = VaultRecord(kind, title, fields);
    e.record.project = project;
    return e;
}

// The contents and their order are part of the tests. "Bank" and "Bank 2" tell an exact title from
// a containing one, "Codes only" has a code setup but no password, and the projects "web" and "web
// app" tell a whole match from a partial one. The tab in the passport's name and the line break in
// the note's title would break the tab-separated rows if they were passed on unchanged.
QList<VaultEntry> vault()
{
    QList<VaultEntry> all {
        entry(Kind::login, QStringLiteral("Bank"),
            {{QStringLiteral("Website"), QStringLiteral("https://bank.example")},
                {QStringLiteral("Username"), QStringLiteral("ana")},
                {QStringLiteral("Password"), QStringLiteral("pw-bank"), true}}),
        entry(Kind::login, QStringLiteral("Bank 2"), {{QStringLiteral("Password"), QStringLiteral("pw-bank2"), true}}),
        entry(Kind::login, QStringLiteral("Codes only"),
            {{VaultOTP::oneTimeCode, QStringLiteral("JBSWY3DPEHPK3PXP"), true}}),
        entry(Kind::identity, QStringLiteral("Passport"),
            {{QStringLiteral("Type"), QStringLiteral("Passport")},
                {QStringLiteral("Number"), QStringLiteral("X123"), true},
                {QStringLiteral("Full name"), QStringLiteral("Ana\tB")},
                {QStringLiteral("Expires"), QStringLiteral("2030")}}),
        entry(Kind::secret, QStringLiteral("OpenAI"),
            {{QStringLiteral("Name"), QStringLiteral("OPENAI_KEY")},
                {QStringLiteral("Value"), QStringLiteral("sk-abc"), true}},
            QStringLiteral("web")),
        entry(Kind::secret, QStringLiteral("Other"), {{QStringLiteral("Value"), QStringLiteral("x"), true}},
            QStringLiteral("web app")),
        entry(Kind::note, QStringLiteral("Line\nbreak")),
    };
    // The trashed entry goes last because AKeptListingFollowsTheVault drops it with removeLast,
    // and there index 1 has to stay "Bank 2".
    VaultEntry trashed = entry(Kind::login, QStringLiteral("Old bank"));
    trashed.trashed = 5;
    all.append(trashed);
    return all;
}

} // namespace

// Runs a table of calls through A::answer, then checks the cases that don't fit a table: one-time
// codes, whose digits depend on the time, and "grant", which is deferred instead of answered.
TEST(BridgeAnswers, ReadToolsAnswerFromTheVault)
{
    const QList<VaultEntry> all = vault();
    // A row expects either out or error. The loop picks which one to compare by whether error is
    // empty, so a row that expects an error says nothing about out.
    struct Case {
        const char* name;
        QString tool;
        QStringList args;
        QString out; // when error is empty
        QString error;
    };
    // The lookup ignores case and outer blanks: "bank" equals the title "Bank", so "Bank 2" is not
    // considered, while "ban" equals no title and takes the first one that contains it. In the
    // passport's fields the secret number is left out, and the tab in "Ana\tB" becomes a blank
    // because a tab parts label from value. "Web" takes the project "web" but not "web app", so
    // one key comes back, as NAME=value with a line end. "box" does not pass for dropbox.
    const QList<Case> cases {
        {"exact title wins", QStringLiteral("get"), {QStringLiteral("bank")}, QStringLiteral("pw-bank"), {}},
        {"first containing", QStringLiteral("get"), {QStringLiteral("ban")}, QStringLiteral("pw-bank"), {}},
        {"label in any case", QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("USERNAME")},
            QStringLiteral("ana"), {}},
        {"missing label", QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("PIN")}, {},
            QStringLiteral("That has no such field.")},
        {"code setup is no secret to get", QStringLiteral("get"), {QStringLiteral("Codes only")}, {},
            QStringLiteral("That has no such field.")},
        {"nothing", QStringLiteral("get"), {QStringLiteral("zzz")}, {},
            QStringLiteral("Nothing called that in your Rariv.")},
        {"trashed is gone", QStringLiteral("get"), {QStringLiteral("Old bank")}, {},
            QStringLiteral("Nothing called that in your Rariv.")},
        {"id fields, no number", QStringLiteral("fields"), {QStringLiteral(" passport ")},
            QStringLiteral("Type\tPassport\nFull name\tAna B\nExpires\t2030"), {}},
        {"no document", QStringLiteral("fields"), {QStringLiteral("Bank")}, {},
            QStringLiteral("No ID document called that in your Rariv.")},
        {"several files? none here", QStringLiteral("file"), {QStringLiteral("x")}, {},
            QStringLiteral("No file called that in your Rariv.")},
        {"env matches whole project", QStringLiteral("env"), {QStringLiteral("Web")},
            QStringLiteral("OPENAI_KEY=sk-abc\n"), {}},
        {"env none", QStringLiteral("env"), {QStringLiteral("mobile")}, {},
            QStringLiteral("No keys in a project called mobile.")},
        {"grant is case-sensitive", QStringLiteral("grant"), {QStringLiteral("Git")}, {},
            QStringLiteral("Only the git space can be granted this way.")},
        {"drive by name", QStringLiteral("drive-token"), {QStringLiteral("box")}, {},
            QStringLiteral("Say which drive: google, microsoft or dropbox.")},
        {"logins without a site", QStringLiteral("logins"), {}, {}, QStringLiteral("Say which site.")},
        {"logins of a site without any", QStringLiteral("logins"), {QStringLiteral("nowhere.example")},
            QStringLiteral("[]"), {}},
        {"otp without setup", QStringLiteral("otp"), {QStringLiteral("Bank")}, {},
            QStringLiteral("No one-time codes are set up for that.")},
        {"unknown", QStringLiteral("items"), {}, {}, QStringLiteral("Unknown command.")},
    };
    for (const Case& c : cases) {
        // The rows share one pair of checks, so the trace is what names the row that failed.
        SCOPED_TRACE(c.name);
        const A::Answer a = A::answer(c.tool, c.args, all, 0);
        // An out that was never set does not equal any text, not even an empty one, so a row
        // without an error also proves that an answer was given.
        if (c.error.isEmpty())
            EXPECT_EQ(a.out, c.out);
        else
            EXPECT_EQ(a.error, c.error);
    }
    // The title "Codes only" is found by the word "codes" inside it. Just the length is checked
    // here, six digits, because the digits themselves change with the time passed in.
    EXPECT_EQ(A::answer(QStringLiteral("otp"), {QStringLiteral("codes")}, all, 0).out->size(), 6);
    // "get" of the code field hands out the current code, as "otp" does, never the setup key;
    // the label is matched in any case, and it counts as a secret.
    for (const QString& label : {QStringLiteral("One-time code"), QStringLiteral("one-time CODE")}) {
        // The second label differs from the field's own spelling in case alone, so both rounds
        // have to reach the same field.
        const QStringList args {QStringLiteral("codes"), label};
        // Both calls get the same 90, so they work out the code for the same moment and have to
        // agree digit for digit. Different times could give different codes.
        EXPECT_EQ(A::answer(QStringLiteral("get"), args, all, 90).out,
            A::answer(QStringLiteral("otp"), {QStringLiteral("codes")}, all, 90).out);
        EXPECT_TRUE(A::getGivesSecret(args, all));
    }
    // Asking "get" for a code that isn't set up gives the same error as "otp", not "That has no
    // such field.": the label is handled as a code before the plain field lookup can fail.
    EXPECT_EQ(A::answer(QStringLiteral("get"), {QStringLiteral("Bank"), QStringLiteral("One-time code")}, all, 0).error,
        QStringLiteral("No one-time codes are set up for that."));
    // The lower-case "git" passes where "Git" was turned down in the table. The answer then holds
    // no text but a mark that the rest is done elsewhere; DeferredGrantAndDriveTokens follows that
    // path through the bridge.
    EXPECT_EQ(A::answer(QStringLiteral("grant"), {QStringLiteral("git")}, all, 0).defer, A::Answer::Defer::grant);
}

// Checks the helpers beneath the tools directly: the listing and its search words, the lookup used
// for documents, and the question whether a "get" would hand out a secret.
TEST(BridgeAnswers, ListFindAndSecrets)
{
    const QList<VaultEntry> all = vault();
    // Every live entry, sorted by row; a line break in a title becomes a blank.
    EXPECT_EQ(A::list(all, {}),
        QStringLiteral("Bank\tPassword\nBank 2\tPassword\nCodes only\tPassword\nLine break\tSecure note\nOpenAI\tAPI "
                       "key\tweb\nOther\tAPI key\tweb app\nPassport\tID document"));
    // Words may sit in the title, the project or the key's service.
    EXPECT_EQ(
        A::list(all, {QStringLiteral("other"), QStringLiteral("APP")}), QStringLiteral("Other\tAPI key\tweb app"));
    // All the words have to match, though in different places: "openai" is in the title and "web"
    // in the project. "web" alone would also bring "Other", whose project is "web app".
    EXPECT_EQ(A::list(all, {QStringLiteral("openai"), QStringLiteral("web")}), QStringLiteral("OpenAI\tAPI key\tweb"));
    // No match gives an empty text, just as an empty vault does on the next line, and no error.
    EXPECT_EQ(A::list(all, {QStringLiteral("nowhere")}), QString());
    EXPECT_EQ(A::list({}, {}), QString());

    // Both titles contain "passport", but one equals it once case is ignored, so the lookup
    // settles on that one instead of reporting several.
    const QList<VaultEntry> passports {
        entry(Kind::identity, QStringLiteral("Passport")), entry(Kind::identity, QStringLiteral("Passport copy"))};
    EXPECT_EQ(A::find(QStringLiteral("passport"), passports, {}).entry->record.title, QStringLiteral("Passport"));
    // Here neither title equals the word and both contain it. The lookup reports several, where
    // "get" in the table above takes the first that contains the word.
    const QList<VaultEntry> twins {
        entry(Kind::identity, QStringLiteral("Passport A")), entry(Kind::identity, QStringLiteral("Passport B"))};
    EXPECT_EQ(A::find(QStringLiteral("passport"), twins, {}).kind, A::Found::Case::several);
    // Blanks trim down to nothing, and an empty word is contained in every title. Without a rule
    // of its own this would report several, not none.
    EXPECT_EQ(A::find(QStringLiteral("  \t"), twins, {}).kind, A::Found::Case::none);

    // The answer follows the field that "get" would hand out: a username is no secret, while
    // without a label it is the password. When nothing is found there is nothing to give, so the
    // answer is no.
    EXPECT_FALSE(A::getGivesSecret({QStringLiteral("Bank"), QStringLiteral("Username")}, all));
    EXPECT_TRUE(A::getGivesSecret({QStringLiteral("Bank")}, all));
    EXPECT_TRUE(A::getGivesSecret({QStringLiteral("Bank"), QStringLiteral("password")}, all));
    EXPECT_FALSE(A::getGivesSecret({QStringLiteral("nothing")}, all));
    // Times count in seconds from the start of 2001, not from 1970, so zero is a valid date and
    // not an unset one.
    EXPECT_EQ(A::isoDate(0), QStringLiteral("2001-01-01T00:00:00Z"));
}

// A kept listing is given again only for the very same entries and words: a vault that changed its
// own list in place, a new list, other words or a forgotten listing are listed afresh.
TEST(BridgeAnswers, AKeptListingFollowsTheVault)
{
    // The test edits this one list step by step and compares the kept listing with a fresh A::list
    // after the changes, so a stale answer shows up as a difference.
    QList<VaultEntry> vaultList = vault();
    A::Listing listing;
    const QString first = listing.of(vaultList, {});
    EXPECT_EQ(first, A::list(vaultList, {}));
    EXPECT_EQ(listing.of(vaultList, {}), first);

    // The list object and its length stay the same here, so a listing that recognised its vault by
    // either of those would give the old rows again.
    vaultList[0].record.title = QStringLiteral("Zoo");
    EXPECT_EQ(listing.of(vaultList, {}), A::list(vaultList, {}));
    // "Zoo" sorts behind "Passport", so the row has to move from the top to the end as well as
    // change its text.
    EXPECT_TRUE(listing.of(vaultList, {}).endsWith(QStringLiteral("Zoo\tPassword")));

    vaultList.removeLast(); // the trashed entry: the same rows from a list of its own
    // No listing is asked for between the removal and this change, so the next call has to notice
    // both at once. Index 1 is "Bank 2", since sorting the rows leaves the vault's own order
    // alone.
    vaultList[1].trashed = 3;
    EXPECT_FALSE(listing.of(vaultList, {}).contains(QStringLiteral("Bank 2")));

    EXPECT_EQ(listing.of(vaultList, {QStringLiteral("web")}), A::list(vaultList, {QStringLiteral("web")}));
    // The two vaults have different ids but the same rows, and "Zoo" is "Bank" again. A row left
    // over from the edited list would show here.
    EXPECT_EQ(listing.of(vault(), {}), A::list(vault(), {}));
    listing.forget();
    EXPECT_EQ(listing.of({}, {}), QString());
    // The listing handed in was last used for an empty vault, so the "list" tool must list afresh
    // through it and not return that empty text.
    EXPECT_EQ(A::answer(QStringLiteral("list"), {}, vaultList, 0, &listing).out, A::list(vaultList, {}));
}

// A real account with a file on the test store.
class HandOut : public BridgeTest {
protected:
    // Leaves the bridge with one real file to hand out: the account is signed up, Will.txt is
    // written and saved into its "vault" space, and the entry that comes back becomes the whole
    // vault the bridge sees.
    void SetUp() override
    {
        BridgeTest::SetUp();
        account
            = test::signUp(server, QStringLiteral("handout@example.org"), QStringLiteral("correct horse 12")).account;
        QFile source(dir.filePath(QStringLiteral("Will.txt")));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write("the plain will");
        // The file is closed before it is saved by name, so that no written bytes are still
        // waiting in a buffer when it is read.
        source.close();
        const VaultSpace space = test::runTask(account->space(QStringLiteral("vault")));
        entries = {test::runTask(space.saveFile(source.fileName()))};
        // The hooks are fetched, changed in one place and put back, which keeps the others the
        // fixture has set.
        LocalBridge::Hooks hooks = bridge->hooks();
        // The lambda looks at open on every call, so a closed Rariv has no account to fetch a file
        // from.
        hooks.account = [this] { return open ? account : nullptr; };
        bridge->setHooks(hooks);
        answers = {BridgeGate::Choice::once};
    }
    // Declared ahead of account, so it is destroyed after it: members go in reverse order.
    test::TestStore server;
    std::shared_ptr<VaultAccount> account;
};

// Follows one file from the request to its removal: the reply's path, the contents, the rights on
// the file and its folder, and the end of its lifetime.
TEST_F(HandOut, APlainCopyInAPrivateFolderThatGoesAway)
{
    // Makes the parent folder but not "handout" itself, which leaves the base for the hand-out to
    // create.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("data")));
    const QString base = dir.filePath(QStringLiteral("data/handout"));
    // Set before the request, with a lifetime of 1, so that the removal falls within the 3000 ms
    // waited for below.
    bridge->handout() = VaultHandout(base, 1);
    const Json reply = send(QStringLiteral("file"), {QStringLiteral("will")});
    // A field the reply doesn't have reads as an empty text, so this means that there is no error.
    ASSERT_EQ(text(reply, "error"), "");
    EXPECT_EQ(reply.size(), 3u); // out, name, removedAfter
    const QString path = QString::fromStdString(text(reply, "out"));
    EXPECT_EQ(QString::fromStdString(text(reply, "name")), QFileInfo(path).fileName());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the plain will");
    // The mask keeps the owner, group and others digits (0x7000, 0x0070, 0x0007) and drops Qt's
    // 0x0700 digit, which repeats the rights of the current user. What is left must be 0x6000 for
    // the file and 0x7000 for its folder, so a single right for group or others fails the check.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x7077,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The file lies two levels below the base, base/folder/name, so it has a folder of its own
    // that can be closed to others and removed with it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), base);
    // Gone after its lifetime.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(path); }, 3000));
    EXPECT_TRUE(QFileInfo::exists(base));
}

TEST_F(HandOut, ALinkedBaseIsRefused)
{
    // The link's target exists and can be written to, so the link itself is what makes the request
    // fail.
    const QString real = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString base = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(real, base));
    bridge->handout() = VaultHandout(base);
    EXPECT_EQ(text(send(QStringLiteral("file"), {QStringLiteral("Will")}), "error"),
        "Couldn't make a private folder for the file.");
    // An error alone would not show whether something had been written through the link first, so
    // the target is looked at too.
    EXPECT_TRUE(QDir(real).isEmpty());

    // A base others can read is set back to 0700; removal never reaches outside the base.
    const QString loose = dir.filePath(QStringLiteral("loose"));
    ASSERT_TRUE(QDir().mkpath(loose));
    QFile::setPermissions(loose,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    VaultHandout handout(loose, 0);
    // Making a folder is the step that tightens the base, so the rights are read after it.
    const QString folder = handout.newFolder();
    EXPECT_EQ(QFileInfo(loose).permissions() & 0x7077,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QObject context;
    // The folder named here is not below the handout's base "loose", so the call must leave it
    // alone.
    handout.removeLater(real, &context, 0);
    // The condition never holds; the call is there to run the event loop for 100 ms, long enough
    // for a removal with no delay to happen if one had been planned.
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(QFileInfo::exists(real));
    // A lifetime of 0 removes nothing by itself: this folder was never passed to removeLater.
    EXPECT_TRUE(QFileInfo::exists(folder));
}

// The tools that A::answer can't finish go through hooks. The test first sends "grant" with no
// hook set, then sets the hooks and follows success, a lock on the way, a missing sign-in and the
// limit on tries.
TEST_F(BridgeTest, DeferredGrantAndDriveTokens)
{
    caller.known = KnownCaller::git;
    answers = {BridgeGate::Choice::once};
    // Nothing serves grants yet: not known, and nothing recorded.
    EXPECT_EQ(text(send(QStringLiteral("grant"), {QStringLiteral("git")}), "error"), "Unknown command.");
    EXPECT_TRUE(BridgeAccess::log().all().isEmpty());

    int refreshed = 0;
    // Lets the Rariv lock while the payload is being made, after the request itself has been let
    // through. A check at the start of the request would not catch that.
    bool lockedMeanwhile = false;
    LocalBridge::Hooks hooks = bridge->hooks();
    hooks.grantPayload = [&](QString space) -> QCoro::Task<QByteArray> {
        // Thrown inside a coroutine, the error stays in the task and comes out where the task is
        // awaited. The bridge has to turn it into a reply there.
        if (lockedMeanwhile)
            throw VaultError::locked();
        co_return QByteArray("{\"space\":\"") + space.toUtf8() + "\"}";
    };
    hooks.refresh = [&]() -> QCoro::Task<void> {
        ++refreshed;
        co_return;
    };
    DriveConfig config;
    // All the providers get a client ID, so that "isn't signed in" is the reason for the refusal
    // and not an app that was never set up. The new memory store holds no accounts.
    for (DriveProvider provider : allCases<DriveProvider>())
        config.apps[provider].clientID = QStringLiteral("client");
    hooks.drives = std::make_shared<VaultDrives>(config, std::make_shared<MemoryDriveStore>());
    // Stays unset until the hook runs, which tells "never offered" from an offer with an empty
    // name.
    std::optional<QString> offeredTo;
    hooks.offerSignIn = [&](DriveProvider, QString name) { offeredTo = name; };
    bridge->setHooks(hooks);

    EXPECT_EQ(text(send(QStringLiteral("grant"), {QStringLiteral("git")}), "out"), R"({"space":"git"})");
    // The payload hook's text went out unchanged, and one grant brought one refresh.
    EXPECT_EQ(refreshed, 1);
    lockedMeanwhile = true;
    EXPECT_EQ(text(send(QStringLiteral("grant"), {QStringLiteral("git")}), "error"), "Your Rariv is locked.");

    const Json drive = send(QStringLiteral("drive-token"), {QStringLiteral("google")});
    EXPECT_EQ(text(drive, "error"),
        "Quenor Rariv isn't signed in to Google Drive. Sign in from Quenor Rariv: Settings, Apps and tools, Drives.");
    // The reply holds the error for the person and, beside it, where to sign in.
    EXPECT_EQ(text(drive, "signIn"), "settings");
    EXPECT_EQ(offeredTo, QStringLiteral("Quenor Drisk"));

    // Trying out accounts one after another: thirty a minute from one caller, then no more.
    for (int i = 1; i < 30; ++i)
        ASSERT_EQ(text(send(QStringLiteral("drive-token"), {QStringLiteral("google"), QString::number(i)}), "signIn"),
            "settings") << i;
    EXPECT_EQ(text(send(QStringLiteral("drive-token"), {QStringLiteral("google"), QStringLiteral("ada@example.org")}),
                  "error"),
        "Too many tries. Try again in a minute.");
    clock.advance(60);
    EXPECT_EQ(text(send(QStringLiteral("drive-token"), {QStringLiteral("google")}), "signIn"), "settings");
}
