/*
 * Covers what happens when a browser offers a login: finding saved logins for a site, choosing
 * between new, same and update, building the record to write, and honouring the list of sites
 * never to save for. The same is done for sign-ins through a provider, whose name is kept as a
 * field of the record. Smart lists then group entries by use, findings and provider. Entries come
 * from shared test helpers, and the suffix list is loaded before each test because matching sites
 * depends on it.
 */
#include "Logins.h"
#include "core/logins/VaultSaveLogin.h"
#include "core/logins/VaultSignInWith.h"
#include "core/logins/VaultSmartList.h"
#include "support/Entries.h"

#include <gtest/gtest.h>

using SignInProvider = VaultSignInWith::Provider;
using ChangeKind = VaultSignInWith::Change::Kind;
using test::titles;

namespace {

// Takes the entry by value, so the caller's entry stays unmarked. The provider text is stored as
// given, which lets a test plant an odd spelling.
VaultEntry withProvider(VaultEntry entry, const QString& provider)
{
    VaultSignInWith::set(entry.record, VaultSignInWith::label, provider);
    return entry;
}

class SaveLogin : public ::testing::Test {
protected:
    // Without the suffix list there is no telling that co.uk or github.io is a shared ending and
    // not a site of its own.
    void SetUp() override { test::loadSuffixList(); }
};

} // namespace

TEST_F(SaveLogin, LoginsOfASite)
{
    const VaultEntry apex = test::login("example.com", "apex", 30);
    const VaultEntry sub = test::login("login.example.com", "sub", 10);
    const VaultEntry sub2 = test::login("https://login.example.com/a", "sub2", 20);
    VaultEntry trashed = test::login("login.example.com", "trashed", 40);
    trashed.trashed = 1;
    VaultEntry shared = test::login("login.example.com", "shared", 50);
    shared.sharedBy = test::someone();
    // An empty field list means no website at all; such a login must be passed over for each host.
    const VaultEntry bare
        = test::entry(VaultRecord(VaultRecord::Kind::login, "no website", QList<VaultRecord::Field> {}));
    const VaultEntry tenant = test::login("alice.github.io", "alice");
    const QList<VaultEntry> all {apex, sub, sub2, trashed, shared, bare, tenant};

    // Logins for the exact host come first, the higher time leading: sub2 (20) before sub (10).
    // The apex login follows although its time is 30, because its host only shares the domain.
    // Trashed and shared entries are left out.
    EXPECT_EQ(titles(VaultSaveLogin::logins(all, "login.example.com")), (QStringList {"sub2", "sub", "apex"}));
    // The extra argument lets shared entries in, and they're sorted like the others, so 50 puts
    // this one first. The host is matched without regard to case.
    EXPECT_EQ(titles(VaultSaveLogin::logins(all, "LOGIN.example.com", true)),
        (QStringList {"shared", "sub2", "sub", "apex"}));
    // www is treated as the bare domain, so the apex login now counts as the exact match and
    // leads.
    EXPECT_EQ(titles(VaultSaveLogin::logins(all, "www.example.com")), (QStringList {"apex", "sub2", "sub"}));
    EXPECT_TRUE(VaultSaveLogin::logins(all, "bad host").isEmpty());
    // github.io is a public suffix, so alice and bob are separate sites and one never sees the
    // other's login.
    EXPECT_TRUE(VaultSaveLogin::logins(all, "bob.github.io").isEmpty());
}

TEST_F(SaveLogin, ExistingAndDecide)
{
    const VaultEntry sam = test::login("example.com", "sam", 1, "Sam", "pw");
    const VaultEntry blank = test::login("example.com", "blank", 2, "", "pw");
    const VaultEntry kim = test::login("example.com", "kim", 3, "kim", "pw");
    // User names are compared trimmed and without regard to case, and a missing name equals a
    // blank one.
    EXPECT_TRUE(VaultSaveLogin::sameUser(QString(" SAM\n"), "sam"));
    EXPECT_TRUE(VaultSaveLogin::sameUser(std::nullopt, "  "));

    // With no user name given, a single saved login is taken as the match. With several, one that
    // has a blank name is preferred; if none has, as in the sam and kim case, the choice is
    // unclear and nothing is returned.
    EXPECT_EQ(VaultSaveLogin::existing({sam}, "example.com", "")->record.title, "sam");
    EXPECT_EQ(VaultSaveLogin::existing({sam, blank}, "example.com", "")->record.title, "blank");
    EXPECT_EQ(VaultSaveLogin::existing({sam, kim}, "example.com", ""), std::nullopt);
    EXPECT_EQ(VaultSaveLogin::existing({sam, kim}, "example.com", " sam ")->record.title, "sam");

    const QString hash = VaultSaveLogin::sha256("pw");
    EXPECT_EQ(VaultSaveLogin::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The caller passes a hash of the password, not the password, and upper-case hex must match
    // too.
    EXPECT_EQ(VaultSaveLogin::decide({sam}, "example.com", "sam", hash.toUpper()).first, VaultSaveLogin::State::same);
    EXPECT_EQ(VaultSaveLogin::decide({sam}, "example.com", "sam", VaultSaveLogin::sha256("new")).first,
        VaultSaveLogin::State::update);
    EXPECT_EQ(VaultSaveLogin::decide({sam}, "other.com", "sam", hash).first, VaultSaveLogin::State::newLogin);
    // A login with no Password field is treated as having an empty password, so the hash of empty
    // text counts as the same.
    const VaultEntry noPassword = test::entry(
        VaultRecord(VaultRecord::Kind::login, "np", QList<VaultRecord::Field> {{"Website", "example.com"}}));
    EXPECT_EQ(VaultSaveLogin::decide({noPassword}, "example.com", "", VaultSaveLogin::sha256("")).first,
        VaultSaveLogin::State::same);
    EXPECT_EQ(rawValue(VaultSaveLogin::State::newLogin), "new");
}

TEST_F(SaveLogin, RecordsAndPlans)
{
    // The host is put in lower case for both the Website field and the savedFrom stamp, and www
    // stays in both.
    const VaultRecord made = VaultSaveLogin::record("WWW.GitHub.com", "sam", "pw", "Firefox", 100);
    EXPECT_EQ(made.title, "GitHub");
    EXPECT_EQ(made.fields,
        (QList<VaultRecord::Field> {
            {"Website", "https://www.github.com"}, {"Username", "sam"}, {"Password", "pw", true}}));
    EXPECT_EQ(made.savedFrom, VaultSavedFrom("Firefox", "www.github.com", 100));
    // The title comes from the label before the public suffix: co.uk is the suffix and shop a
    // subdomain, which leaves "Example".
    EXPECT_EQ(VaultSaveLogin::record("shop.example.co.uk", "", "", "x", 0).title, "Example");

    const VaultEntry blankUser = test::login("example.com", "e", 1, "", "old");
    // The saved login has a blank user name and none is given, so they match, and the different
    // password makes it an update. The plan carries the entry to change and the full record to
    // write, with the old password moved into its history.
    const VaultSaveLogin::Plan update = VaultSaveLogin::plan({blankUser}, "Example.com", "", "new", "Firefox", 5);
    EXPECT_EQ(update.state, VaultSaveLogin::State::update);
    EXPECT_EQ(update.entry->id, blankUser.id);
    EXPECT_EQ(update.write->value("Password"), "new");
    // A blank user name is filled in during an update; one that is already there stays, as shown
    // further down.
    EXPECT_EQ(VaultSaveLogin::updated(blankUser, "new", QString("sam"), "F", "x", 0).value("Username"), "sam");
    EXPECT_EQ(update.write->history->first().value, "old");
    EXPECT_EQ(update.write->savedFrom, VaultSavedFrom("Firefox", "example.com", 5));

    const VaultEntry kept = test::login("example.com", "e", 1, "Sam", "pw");
    const VaultSaveLogin::Plan same = VaultSaveLogin::plan({kept}, "example.com", " SAM ", "pw", "Firefox", 5);
    EXPECT_EQ(same.state, VaultSaveLogin::State::same);
    // When nothing changed there is no record to write, so callers must check the optional before
    // using it.
    EXPECT_EQ(same.write, std::nullopt);
    const VaultRecord changed = VaultSaveLogin::updated(kept, "pw2", QString("other"), "Firefox", "Example.com", 6);
    EXPECT_EQ(changed.value("Username"), "Sam"); // a user name already there is never replaced

    EXPECT_EQ(
        VaultSaveLogin::plan({}, "example.com", "sam", "pw", "Firefox", 5).state, VaultSaveLogin::State::newLogin);
}

TEST_F(SaveLogin, NeverSaveList)
{
    // Sites are trimmed, put in lower case, sorted and stripped of blanks and duplicates, so four
    // inputs leave two.
    VaultNeverSave list({"b.com", "  A.COM ", "a.com", "   "});
    EXPECT_EQ(list.sites, (QStringList {"a.com", "b.com"}));
    EXPECT_TRUE(list.contains("shop.a.com"));
    EXPECT_TRUE(list.contains("https://www.a.com/login"));
    // A site covers its subdomains only at a dot, so b.com doesn't cover notb.com.
    EXPECT_FALSE(list.contains("notb.com"));
    // An address keeps its host: its parent domain and the domain's other hosts are not covered.
    list.add("https://login.shop.c.co.uk/path?x=1");
    EXPECT_EQ(list.sites, (QStringList {"a.com", "b.com", "login.shop.c.co.uk"}));
    EXPECT_TRUE(list.contains("a.login.shop.c.co.uk"));
    EXPECT_FALSE(list.contains("shop.c.co.uk"));
    EXPECT_FALSE(list.contains("dismiss.c.co.uk"));
    // Removing a subdomain leaves the parent that covers it.
    list.remove("shop.a.com");
    EXPECT_EQ(list.sites, (QStringList {"a.com", "b.com", "login.shop.c.co.uk"}));
    // The subdomain is stored although a.com covers it already. That shows once a.com is removed,
    // in the next line by its www address: shop.a.com remains.
    list.add("shop.a.com");
    list.remove("https://www.a.com/");
    EXPECT_EQ(list.sites, (QStringList {"b.com", "login.shop.c.co.uk", "shop.a.com"}));
    // A single-label host, such as a machine on a local network, can be listed as well.
    list.add("NAS");
    EXPECT_TRUE(list.contains("nas"));
    EXPECT_EQ(VaultNeverSave::normalise("exa mple.com"), std::nullopt);
}

TEST_F(SaveLogin, SignInWithChanges)
{
    // The spaces around the name are deliberate: the user name must still match "SAM" below.
    const VaultEntry google = withProvider(test::login("example.com", "e", 1, " Sam "), "Google");
    const VaultEntry googleBlank = withProvider(test::login("example.com", "e", 1, ""), "Google");
    const VaultEntry plain = test::login("example.com", "p", 1, "sam");
    // The mark differs from the provider's name only in case, so change has to rewrite it as
    // "Google".
    const VaultEntry oddMark = withProvider(test::login("example.com", "o", 1, "sam"), "google");
    const VaultEntry apple = withProvider(test::login("example.com", "a", 1, "sam"), "Apple");
    VaultEntry trashed = test::login("example.com", "t", 1, "sam");
    trashed.trashed = 1;

    using VaultSignInWith::change;
    // Already marked with this provider and the same user, so nothing is to be done. The same goes
    // when the caller knows no user name.
    EXPECT_EQ(change({google}, "example.com", SignInProvider::google, "SAM", "Firefox", 0).kind, ChangeKind::none);
    EXPECT_EQ(change({google}, "example.com", SignInProvider::google, "", "Firefox", 0).kind, ChangeKind::none);

    // An entry marked with the provider but with a blank user name gets the new name, trimmed, and
    // isn't duplicated.
    const auto filled = change({googleBlank}, "example.com", SignInProvider::google, " sam@x.com ", "Firefox", 0);
    EXPECT_EQ(filled.kind, ChangeKind::update);
    EXPECT_EQ(filled.record->value("Username"), "sam@x.com");

    // A password login of the same user isn't doubled either: it gains the provider mark and keeps
    // its entry id.
    const auto marked = change({plain}, "example.com", SignInProvider::google, "Sam", "Firefox", 0);
    EXPECT_EQ(marked.kind, ChangeKind::update);
    EXPECT_EQ(marked.entry->id, plain.id);
    EXPECT_EQ(marked.record->value(VaultSignInWith::label), "Google");
    EXPECT_EQ(
        change({oddMark}, "example.com", SignInProvider::google, "sam", "F", 0).record->value(VaultSignInWith::label),
        "Google");

    // A login marked for another provider isn't taken over, and a trashed one doesn't count, so a
    // new record is added. It has no Password field.
    const auto added = change({apple, trashed}, "example.com", SignInProvider::google, "sam", "Firefox", 7);
    EXPECT_EQ(added.kind, ChangeKind::add);
    EXPECT_EQ(added.record->fields,
        (QList<VaultRecord::Field> {
            {"Website", "https://example.com"}, {"Username", "sam"}, {"Signs in with", "Google"}}));
    EXPECT_EQ(change({}, "example.com", SignInProvider::github, "", "F", 0).record->value("Username"), "");

    // Same site and provider but another user: a second account, so a new entry is added.
    const auto other = change({google}, "example.com", SignInProvider::google, "kim", "F", 0);
    EXPECT_EQ(other.kind, ChangeKind::add);
}

TEST_F(SaveLogin, ProvidersNamedInCaptions)
{
    // A caption needs a sign-in phrase as well as a provider, so "Google" alone names none. X must
    // stand as a whole word, which rules out Xbox, and a very long caption is refused even if it
    // starts like a button.
    const struct {
        const char* caption;
        std::optional<SignInProvider> provider;
    } cases[] = {
        {"Continue with Google", SignInProvider::google},
        {"Sign up with Twitter", SignInProvider::x},
        {"Sign in", std::nullopt},
        {"Google", std::nullopt},
        {"Sign in with Apple or Google", SignInProvider::google},
        {"Log in with Metamask", SignInProvider::facebook},
        {"Login via X", SignInProvider::x},
        {"Sign in with Xbox", std::nullopt},
        {"Sign in with Google and a very long explanation that goes on and on", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultSignInWith::named(c.caption), c.provider) << c.caption;
}

TEST_F(SaveLogin, SmartLists)
{
    // Any fixed time would do. Times below are set relative to it, so the test doesn't depend on
    // the clock.
    const double now = 1000000000;
    const double year = VaultSmartList::yearOfDays;
    const VaultEntry fresh = test::login("a.com", "fresh", now - 10);
    const VaultEntry stale = test::login("b.com", "stale", now - year - 100);
    const VaultEntry staleUsed = test::login("c.com", "stale but used", now - year - 100);
    // Exactly one year old. It is missing from the expected members, so the limit itself doesn't
    // count as unused.
    const VaultEntry edge = test::login("d.com", "edge", now - year);
    VaultEntry staleShared = test::login("e.com", "stale shared", 0);
    staleShared.sharedBy = test::someone();
    const VaultEntry older = test::login("f.com", "older", now - 2 * year);
    const VaultEntry zeta = withProvider(test::login("g.com", "zeta", now), "GitHub");
    const VaultEntry alpha = withProvider(test::login("h.com", "Alpha", now), "GitHub");
    VaultEntry trashedGit = withProvider(test::login("i.com", "trashed", now), "GitHub");
    trashedGit.trashed = now;
    const QList<VaultEntry> all {fresh, stale, staleUsed, edge, staleShared, older, zeta, alpha, trashedGit};
    // Only this entry has a recorded use, five seconds ago, which must keep it off the unused list
    // in spite of its old time.
    const VaultSmartList::LastUsed lastUsed = [&](const QUuid& id) -> std::optional<double> {
        return id == staleUsed.id ? std::optional<double>(now - 5) : std::nullopt;
    };
    // zeta appears in two findings and must be listed once, trashedGit must be dropped, and the
    // weak finding must not bring in older.
    const QList<VaultHealth::Finding> findings {{VaultHealth::Problem::noTwoStep, {zeta, fresh, trashedGit}},
        {VaultHealth::Problem::noTwoStep, {zeta}}, {VaultHealth::Problem::weak, {older}}};

    EXPECT_EQ(
        titles(VaultSmartList::notUsed().members(all, lastUsed, findings, now)), (QStringList {"older", "stale"}));
    EXPECT_EQ(
        titles(VaultSmartList::canUseCodes().members(all, lastUsed, findings, now)), (QStringList {"fresh", "zeta"}));
    EXPECT_EQ(titles(VaultSmartList::signsInWith(SignInProvider::github).members(all, lastUsed, findings, now)),
        (QStringList {"Alpha", "zeta"}));
    // With entries in each, the provider list comes first, with a count of 2 because the trashed
    // GitHub login is left out. Lists without members are not returned, so no entries means no
    // lists.
    const auto lists = VaultSmartList::lists(all, lastUsed, findings, now);
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(lists[0], std::make_pair(VaultSmartList::signsInWith(SignInProvider::github), 2));
    EXPECT_EQ(lists[1].first, VaultSmartList::notUsed());
    EXPECT_TRUE(VaultSmartList::lists({}, lastUsed, findings, now).isEmpty());
    // Membership here comes from the findings alone; without them the list is empty.
    EXPECT_TRUE(VaultSmartList::canUseCodes().members(all, lastUsed, {}, now).isEmpty());
}

// A key must lead back to the same list. Provider keys are "with:" plus the provider's name,
// matched by exact case, so "with:linkedin" and a bare "with:" give no list instead of a near
// match.
TEST_F(SaveLogin, SmartListKeys)
{
    for (const VaultSmartList& list : {VaultSmartList::notUsed(), VaultSmartList::canUseCodes(),
             VaultSmartList::signsInWith(SignInProvider::linkedin)})
        EXPECT_EQ(VaultSmartList::fromKey(list.key()), list);
    EXPECT_EQ(VaultSmartList::signsInWith(SignInProvider::linkedin).key(), "with:LinkedIn");
    for (const char* key : {"with:linkedin", "with:", "NotUsed", ""})
        EXPECT_EQ(VaultSmartList::fromKey(key), std::nullopt) << key;
}
