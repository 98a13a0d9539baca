/*
 * Checks how a login's website text is turned into an address, host and site, and how those decide
 * which logins a page is offered. The address tests compare the three readings, including the
 * quick host reading against the full parse. The matching tests then build entries around one page
 * and check both who is left out and the order of the rest. The last two tests cover what is
 * derived from a login record: its comparison key, its change-password page and its password
 * history.
 */
#include "Logins.h"
#include "core/sites/VaultSites.h"
#include "support/Entries.h"

#include <gtest/gtest.h>

using namespace VaultSites;
using namespace Qt::StringLiterals;
using test::titles;

using test::text;

namespace {

class Sites : public ::testing::Test {
protected:
    void SetUp() override { test::loadSuffixList(); }
};

} // namespace

TEST_F(Sites, AddressesHostsAndSites)
{
    const struct {
        const char16_t* website;
        const char* url;
        const char* host;
        const char* site;
    } cases[] = {
        {u"example.com", "https://example.com", "example.com", "example.com"},
        {u"  http://WWW.Example.com:8080/login  ", "http://www.example.com:8080/login", "example.com", "example.com"},
        {u"www.www.example.com", "https://www.www.example.com", "www.example.com", "example.com"},
        {u"accounts.shop.co.uk", "https://accounts.shop.co.uk", "accounts.shop.co.uk", "shop.co.uk"},
        {u"a.b.example.org", "https://a.b.example.org", "a.b.example.org", "example.org"},
        {u"user:pw@login.example.com", "https://user:pw@login.example.com", "login.example.com", "example.com"},
        {u"intranet", nullptr, nullptr, nullptr},
        {u"exa mple.com", nullptr, nullptr, nullptr},
        {u"", nullptr, nullptr, nullptr},
        {u"https://", nullptr, nullptr, nullptr},
        // An address of "www." alone has no host left once the "www." goes.
        {u"www.", "https://www.", nullptr, nullptr},
        {u"http://WWW./login", "http://www./login", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const QString website = QString::fromUtf16(c.website);
        const auto address = url(website);
        EXPECT_EQ(address ? std::optional<QString>(address->toString()) : std::nullopt, text(c.url))
            << website.toStdString();
        EXPECT_EQ(host(website), text(c.host)) << website.toStdString();
        EXPECT_EQ(site(website), text(c.site)) << website.toStdString();
    }
}

// host() reads plain addresses without a full parse; whatever it reads must be what the full
// parse (url()) gives, lower-cased without one leading "www.", for plain and awkward addresses.
TEST_F(Sites, HostAgreesWithTheFullParse)
{
    // One character more than the 63 that DNS allows in a label.
    const QString longLabel(64, u'a');
    const QStringList websites {u"example.com"_s, u"https://www.site12.com/login"_s, u"HTTPS://WWW.Example.COM/A?b=1#c"_s,
        u"ftp://files.example.org/pub/"_s, u"x.org?q=1&r=2;s=(3)*!$'+,"_s, u"x.org/%41%7e"_s, u"x.org/%4"_s,
        u"x.org/%zz"_s, u"x.org/%"_s, u"x.org#a#b"_s, u"x.org/pa|th"_s, u"x.org/<b>"_s, u"x.org/[1]"_s,
        u"x.org/\\path"_s, u"x.org/a^b"_s, u"x.org/`"_s, u"x.org/{}"_s, u"x.org/\"q\""_s, u"1.2.3.4"_s,
        u"127.1"_s, u"http://0x7f.1/"_s, u"10.0.0.1.example.com"_s, u"xn--bcher-kva.de"_s, u"XN--BCHER-KVA.de"_s,
        u"ab--cd.com"_s, u"-a.com"_s, u"a-.com"_s, u"a..com"_s, u"a.com."_s, u".a.com"_s, longLabel + u".com"_s,
        u"h1ttp://x.org"_s, u"a:b://x.org"_s, u"://x.org"_s, u"x_y.com"_s, u"x.org/\u00fc"_s,
        u"b\u00fccher.de"_s, u"www.com"_s, u"WWW.X.COM"_s, u"x.org:443/a"_s, u"user@x.org"_s, u"[::1]"_s,
        u"https://[2001:db8::1]/"_s, u"x.org\t"_s, u"\tx.org/a"_s, u"intranet/login"_s, u"www"_s,
        u"x.org/a:b"_s, u"x.org/?next=https://y.org"_s, u"x.org/a:b?c=d://e"_s, u"x.org:"_s, u"x.org:/"_s};
    // The test doesn't say which of these are valid. It asks that both readings agree, including
    // on having no host.
    for (const QString& website : websites) {
        std::optional<QString> full;
        if (const std::optional<QUrl> address = url(website)) {
            QString name = address->host().toLower();
            if (name.startsWith(u"www."_s))
                name.remove(0, 4);
            if (!name.isEmpty())
                full = name;
        }
        EXPECT_EQ(host(website), full) << website.toStdString();
    }
}

TEST_F(Sites, MatchesOrderByClosenessFavouriteAndUpdate)
{
    // The numbers are update times. The entries are given out of order below, so the result can't
    // simply be the input order.
    VaultEntry exactOld = test::login("login.example.com", "exact old", 10);
    VaultEntry exactNew = test::login("https://login.example.com/x", "exact new", 20);
    VaultEntry siteFav = test::login("www.example.com", "site favourite", 5);
    siteFav.record.favourite = true;
    VaultEntry siteNew = test::login("example.com", "site new", 30);
    VaultEntry siteTwin = test::login("example.com", "site twin", 30);
    VaultEntry trashed = test::login("login.example.com", "trashed", 50);
    // With an update time of 50 this would lead the exact matches if trashed entries weren't left
    // out.
    trashed.trashed = 40;
    // The website matches the page, but the entry is a note and not a login, so it is not offered.
    VaultEntry note = test::entry(
        VaultRecord(VaultRecord::Kind::note, "note", QList<VaultRecord::Field> {{"Website", "login.example.com"}}));
    VaultEntry shared = test::login("login.example.com", "shared", 1);
    shared.sharedBy = test::someone();
    VaultEntry other = test::login("example.org", "other");

    const QList<VaultEntry> found
        = matches({exactOld, other, siteNew, trashed, siteFav, exactNew, note, siteTwin, shared},
            QUrl("https://login.example.com/signin"));
    // Closeness comes first: the three entries for the exact host precede the site's, even
    // "shared" with time 1. Within the site group the favourite leads in spite of its time of 5.
    // The two with time 30 follow in the order given, which is also their title order.
    EXPECT_EQ(
        titles(found), (QStringList {"exact new", "exact old", "shared", "site favourite", "site new", "site twin"}));
}

TEST_F(Sites, MatchesJoinFamiliesButNeverOtherTenants)
{
    const VaultEntry youtube = test::login("youtube.com", "youtube");
    const VaultEntry google = test::login("accounts.google.com", "google");
    const VaultEntry alice = test::login("alice.github.io", "alice");
    const VaultEntry aliceDeep = test::login("blog.alice.github.io", "alice deep");
    const VaultEntry shop = test::login("shop.co.uk", "shop");
    const QList<VaultEntry> all {youtube, google, alice, aliceDeep, shop};

    // Google and YouTube count as one family. The google.com login shares the page's site and
    // comes before the one that is merely family, so a lower closeness number is nearer: 1 for the
    // same site, 2 for the family.
    EXPECT_EQ(titles(matches(all, QUrl("https://mail.google.com"))), (QStringList {"google", "youtube"}));
    EXPECT_EQ(closeness(u"youtube.com", *Page::of(QUrl("https://mail.google.com"))), 2);
    // A shared host's tenants are sites of their own: bob's page is offered nothing of alice's.
    EXPECT_TRUE(matches(all, QUrl("https://bob.github.io")).isEmpty());
    // github.io is itself a suffix, so alice.github.io is a whole site and blog.alice.github.io
    // lies within it.
    EXPECT_EQ(titles(matches(all, QUrl("https://alice.github.io/post"))), (QStringList {"alice", "alice deep"}));
    EXPECT_EQ(closeness(u"blog.alice.github.io", *Page::of(QUrl("https://alice.github.io"))), 1);
    // shop.co.uk and other.co.uk have nothing but the suffix in common, which is no match. The
    // file address after it has no host to compare.
    EXPECT_TRUE(matches(all, QUrl("https://other.co.uk")).isEmpty());
    EXPECT_TRUE(matches(all, QUrl("file:///etc/passwd")).isEmpty());
    // Letter case and Google's country sites do not hide a login from the page.
    const QList<VaultEntry> more {
        test::login("HTTPS://WWW.GOOGLE.DE/", "de"), test::login("MAIL.Example.COM", "upper")};
    EXPECT_EQ(titles(matches(more, QUrl("https://accounts.google.com"))), QStringList {"de"});
    EXPECT_EQ(titles(matches(more, QUrl("https://example.com"))), QStringList {"upper"});
}

TEST_F(Sites, LoginKeysAndChangePasswordPages)
{
    // The key is the website's name and the user name, lower-cased and joined by a bar. Without a
    // website the title takes its place, and without a user name the bar stays with nothing after
    // it.
    EXPECT_EQ(loginKey(test::loginRecord("https://www.Example.com/a", "T", "Sam")), "example.com|sam");
    EXPECT_EQ(loginKey(test::loginRecord("", "My Bank", "SAM")), "my bank|sam");
    EXPECT_EQ(loginKey(VaultRecord(VaultRecord::Kind::login, "Only", QList<VaultRecord::Field> {})), "only|");
    EXPECT_EQ(changePasswordPage(test::loginRecord("http://www.example.com:81/x")),
        QUrl("https://www.example.com/.well-known/change-password"));
    EXPECT_EQ(changePasswordPage(test::loginRecord("")), std::nullopt);
}

TEST_F(Sites, ReplacingPasswordsKeepsTenEarlierValues)
{
    VaultRecord record = test::loginRecord("example.com", "t", "u", "");
    record = withPassword(record, "first", 1); // an empty old value is not kept
    EXPECT_EQ(record.history, std::nullopt);
    record = withPassword(record, "first", 2); // nor an unchanged one
    EXPECT_EQ(record.history, std::nullopt);
    // The eleven changes push out "first" and then p0 to p9, eleven old values for ten places, so
    // "first" is the one lost.
    for (int i = 0; i < 11; ++i)
        record = withPassword(record, QString("p%1").arg(i), 10 + i);
    ASSERT_TRUE(record.history);
    ASSERT_EQ(record.history->size(), 10);
    EXPECT_EQ(record.history->first().value, "p9");
    // The time stored with an old value is when it was replaced: p9 gave way to p10 in the last
    // round, at 10 + 10.
    EXPECT_EQ(record.history->first().changed, 20);
    EXPECT_EQ(record.history->last().value, "p0");
    EXPECT_EQ(record.value("Password"), "p10");

    const VaultRecord note(VaultRecord::Kind::note, "n");
    // A record that isn't a login comes back unchanged, without a password field added.
    EXPECT_EQ(withPassword(note, "x", 1), note);
}
