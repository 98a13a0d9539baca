/*
 * Checks how host names are cut down to the site they belong to, using the public suffix list. The
 * loaded rules are shared by the whole process: load, loadText and unloadForTesting change them,
 * and publicSuffix, registrable, siteKey and sameSite answer from them. Cleaning comes first, then
 * the suffix, then the registrable domain, which is the suffix plus one label, and from that the
 * site key. Tests that swap the rules rely on the fixture to put the bundled list back.
 */
#include "Logins.h"
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"

#include <gtest/gtest.h>

using namespace VaultDomains;

using test::text;

namespace {

class Domains : public ::testing::Test {
protected:
    void SetUp() override { load(QString::fromLatin1(bundledList)); }
    // Needed as well as SetUp, since tests outside this fixture would otherwise run with whatever
    // rules the last test left.
    void TearDown() override { load(QString::fromLatin1(bundledList)); }
};

} // namespace

TEST_F(Domains, BundledListLoadsWithBothSections)
{
    ASSERT_TRUE(isLoaded());
    const auto installed = rules();
    EXPECT_GT(installed->exact.size(), 5000);
    EXPECT_TRUE(installed->exact.contains("co.uk"));
    EXPECT_TRUE(installed->privateRules.contains("github.io"));
    EXPECT_FALSE(installed->privateRules.contains("co.uk"));
}

TEST_F(Domains, ReadingRules)
{
    // A rule ends at the first blank, so "COM extra words" gives com in lower case. A line may end
    // in CR LF or U+2028. "*." and "!" sort a rule into its own set, without the mark. Only
    // blogspot.com stands between the two markers, so it alone is private, and it still counts
    // among the exact rules.
    const Rules rules = parse(u"// comment\n\n   \nCOM extra words\r\n*.Ck\n!www.ck\u2028"
                              u"// ===BEGIN PRIVATE DOMAINS===\n\tblogspot.com\t\n// ===END PRIVATE DOMAINS===\nnet");
    EXPECT_EQ(rules.exact, (QSet<QString> {"com", "blogspot.com", "net"}));
    EXPECT_EQ(rules.wildcard, QSet<QString> {"ck"});
    EXPECT_EQ(rules.exception, QSet<QString> {"www.ck"});
    EXPECT_EQ(rules.privateRules, QSet<QString> {"blogspot.com"});
}

TEST_F(Domains, EmptyRuleTextStillCountsAsLoaded)
{
    loadText(u"// nothing here\n\n");
    EXPECT_TRUE(isLoaded());
    // With no rule to match, the last label is the suffix. The built-in fallback, which knows
    // co.uk, does not step in, because an empty list counts as loaded.
    EXPECT_EQ(publicSuffix(u"shop.example.co.uk"), text("uk"));
    EXPECT_EQ(registrable(u"shop.example.co.uk"), text("co.uk"));
}

TEST_F(Domains, MissingOrUnreadableFileKeepsRules)
{
    load(std::nullopt);
    load(QStringLiteral("/nonexistent/PublicSuffix.dat"));
    EXPECT_EQ(publicSuffix(u"a.b.co.uk"), text("co.uk"));
}

TEST_F(Domains, WildcardAndException)
{
    // The wildcard makes every name directly under z a suffix, so v.z is one and u.v.z is the
    // first registrable name below it. The exception takes w.z out again: its suffix is z, and
    // x.w.z belongs to w.z.
    loadText(u"*.z\n!w.z\n");
    EXPECT_EQ(publicSuffix(u"w.z"), text("z"));
    EXPECT_EQ(registrable(u"w.z"), text("w.z"));
    EXPECT_EQ(publicSuffix(u"v.z"), text("v.z"));
    EXPECT_EQ(registrable(u"v.z"), text("v.z"));
    EXPECT_EQ(registrable(u"u.v.z"), text("u.v.z"));
    EXPECT_EQ(registrable(u"t.u.v.z"), text("u.v.z"));
    EXPECT_EQ(registrable(u"x.w.z"), text("w.z"));
}

TEST_F(Domains, FallbackWithoutRules)
{
    // Without rules a small fallback decides: co before uk is taken as part of the suffix, xy is
    // not.
    unloadForTesting();
    EXPECT_FALSE(isLoaded());
    EXPECT_EQ(publicSuffix(u"shop.co.uk"), text("co.uk"));
    EXPECT_EQ(registrable(u"shop.co.uk"), text("shop.co.uk"));
    EXPECT_EQ(publicSuffix(u"shop.xy.uk"), text("uk"));
    EXPECT_EQ(registrable(u"shop.xy.uk"), text("xy.uk"));
    EXPECT_EQ(publicSuffix(u"example.com"), text("com"));
    EXPECT_EQ(publicSuffix(u"com"), text("com"));
}

TEST_F(Domains, Cleaning)
{
    // A null out means that the text gives no host.
    const struct {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u"  Example.COM..  ", "example.com"},
        {u"https://Login.Example.com:8443/path?q=1", "login.example.com"},
        {u"example.com/login", "example.com"},
        {u"example.com:8080", "example.com:8080"}, // a port after a bare host stays
        {u"exa mple.com", nullptr},
        {u"", nullptr},
        {u"   ", nullptr},
        {u"...", nullptr},
        {u"https://intranet/", nullptr}, // the address reader wants a "." in the host
        {u"localhost", "localhost"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean(QStringView(c.in)), text(c.out)) << QString::fromUtf16(c.in).toStdString();
}

TEST_F(Domains, RegistrableDomains)
{
    // Addresses are kept whole, port included, since cutting labels off them would mean nothing.
    // Empty labels are dropped: a..example..com is read as a.example.com.
    const struct {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u"www.shop.example.co.uk", "example.co.uk"},
        {u"a.b.example.com", "example.com"},
        {u"co.uk", "co.uk"}, // a public suffix is its own registrable domain
        {u"192.168.1.20", "192.168.1.20"},
        {u"[::1]:8080", "[::1]:8080"},
        {u"Intranet", "intranet"},
        {u"alice.github.io", "alice.github.io"}, // private section: each tenant is a site
        {u"x.y.alice.github.io", "alice.github.io"},
        {u"a..example..com", "example.com"},
        {u"bad host", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registrable(QStringView(c.in)), text(c.out)) << QString::fromUtf16(c.in).toStdString();
}

TEST_F(Domains, SiteKeys)
{
    // A key that starts with "=" names a group of domains run by one company. A group matches by
    // listed domain, as youtube.com does, or by the label right before a public suffix, as in
    // google.co.uk. Other hosts get their registrable domain as key.
    const struct {
        const char16_t* in;
        const char* key;
    } cases[] = {
        {u"mail.google.com", "=google"},
        {u"youtube.com", "=google"},
        {u"www.google.co.uk", "=google"},
        {u"accounts.google.de", "=google"},
        {u"amazon.co.uk", "=amazon"},
        {u"me.com", "=apple"},
        {u"login.live.com", "=microsoft"},
        {u"googleplex.com", "googleplex.com"}, // only begins with the label
        {u"google.github.io", "google.github.io"}, // a tenant of a shared host, not the company
        {u"amazon.blogspot.com", "amazon.blogspot.com"},
        {u"github.com", "github.com"},
        {u"10.0.0.1", "10.0.0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siteKey(QStringView(c.in)), text(c.key)) << QString::fromUtf16(c.in).toStdString();
}

TEST_F(Domains, SameSite)
{
    EXPECT_TRUE(sameSite(u"accounts.google.com", u"youtube.com"));
    EXPECT_TRUE(sameSite(u"https://shop.example.co.uk/x", u"example.co.uk"));
    EXPECT_FALSE(sameSite(u"alice.github.io", u"bob.github.io"));
    EXPECT_FALSE(sameSite(u"example.co.uk", u"other.co.uk"));
    // Hosts that cannot be read have no key, and two missing keys do not count as equal, even for
    // the same text.
    EXPECT_FALSE(sameSite(u"bad host", u"bad host"));
    EXPECT_FALSE(sameSite(u"", u""));
}

TEST_F(Domains, EquivalenceGroupsHoldDistinctTwoLabelDomains)
{
    QSet<QString> seen;
    for (const Group& group : equivalents())
        for (const QString& domain : group.domains) {
            // A domain in two groups would have two possible site keys.
            EXPECT_FALSE(seen.contains(domain)) << domain.toStdString();
            seen.insert(domain);
            // A listed domain must be its own registrable domain, or a lookup that starts from the
            // registrable domain would not find it.
            EXPECT_EQ(registrable(domain), domain);
        }
    // Counts the domains over all groups, so a change to the table has to change this number too.
    EXPECT_EQ(seen.size(), 19);
}
