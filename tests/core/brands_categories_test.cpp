/*
 * Builds login records from a website and a title and checks which brand and category they are
 * given. A website is first reduced to its site by means of the public suffix list, which is
 * loaded once for the whole process, as is the language override. The fixture therefore sets up
 * the list before each test and restores both afterwards. The category tests also cover a field in
 * which the user names the category, which comes before any guess.
 */
#include "Logins.h"
#include "core/sites/VaultBrands.h"
#include "core/sites/VaultCategory.h"
#include "text/VaultL.h"

#include <gtest/gtest.h>

using test::text;

namespace {

class BrandsCategories : public ::testing::Test {
protected:
    void SetUp() override { test::loadSuffixList(); }
    // Reloads the list because the brand test unloads it halfway, and clears the override that the
    // Arabic test sets, even when a test stops early.
    void TearDown() override
    {
        test::loadSuffixList();
        VaultL::setArabicForTesting(std::nullopt);
    }
};

} // namespace

TEST_F(BrandsCategories, Brands)
{
    // nullptr means no brand. A brand in the title must match a whole token, so "deutsche-bank" is
    // found but "deutsche bank", two tokens, is not. An unknown site lends its own name:
    // accounts.shopname.co.uk gives Shopname, as co.uk is a suffix.
    const struct {
        const char* website;
        const char* title;
        const char* brand;
    } cases[] = {
        {"https://eu-west-1.console.aws.amazon.com", "", "AWS"}, // both labels: the earlier brand
        {"deep.a.github.com", "", "GitHub"},
        {"login.live.com", "", "Microsoft"}, // full domain
        {"notlive.com", "", "Notlive"}, // ends the same, without a dot before
        {"me.com", "", "Apple"}, // through the site key
        {"mail.google.de", "", "Google"},
        {"", "My deutsche-bank login", "Deutsche Bank"},
        {"", "deutsche bank", nullptr},
        {"", "Work GitHub", "GitHub"},
        {"", "githubber", nullptr}, // inside a longer word
        {"intranet", "Payroll", nullptr},
        {"accounts.shopname.co.uk", "", "Shopname"},
    };
    for (const auto& c : cases) {
        const VaultRecord record = test::loginRecord(c.website, c.title);
        EXPECT_EQ(VaultBrands::brand(record), text(c.brand)) << c.website << " / " << c.title;
    }
    // As a login this record would give GitHub twice over, so the kind alone rules it out.
    VaultRecord card = test::loginRecord("github.com", "GitHub");
    card.kind = VaultRecord::Kind::card;
    EXPECT_EQ(VaultBrands::brand(card), std::nullopt);
    EXPECT_EQ(VaultBrands::known().size(), 75);

    VaultDomains::unloadForTesting();
    EXPECT_EQ(VaultBrands::brand(test::loginRecord("accounts.shopname.co.uk")), "Shopname");
    EXPECT_EQ(VaultBrands::brand(test::loginRecord("www.co.uk")), std::nullopt);
}

TEST_F(BrandsCategories, CategoryTables)
{
    // The total is one more than the size of known(), since a map keeps a repeated name once. A
    // name added to the lists changes these numbers.
    int names = 0;
    for (const auto& [category, list] : VaultCategories::lists())
        names += int(list.size());
    EXPECT_EQ(names, 375);
    EXPECT_EQ(VaultCategories::known().size(), 374);
    EXPECT_EQ(VaultCategories::known().value("sky.com"), VaultCategory::entertainment);
    // The raw value is the English text, not the enumerator's name, so "utilities" does not
    // convert back.
    EXPECT_EQ(rawValue(VaultCategory::utilities), "Bills and utilities");
    EXPECT_EQ(fromRaw<VaultCategory>(u"Bills and utilities"), VaultCategory::utilities);
    EXPECT_EQ(fromRaw<VaultCategory>(u"utilities"), std::nullopt);
}

TEST_F(BrandsCategories, Categories)
{
    // Runs through the order of precedence: the user's own field in any letter case, then the
    // site, then a bank's name in the title, then keywords. "Other" is a real choice and stops the
    // search, while the unknown "Stuff" is passed over and github.com decides.
    const struct {
        const char* website;
        const char* title;
        const char* own; // the "Category" field, when there is one
        VaultCategory expected;
    } cases[] = {
        {"github.com", "", "sHoPpInG", VaultCategory::shopping},
        {"github.com", "", "Other", VaultCategory::other},
        {"github.com", "", "Stuff", VaultCategory::developer},
        {"eu.accounts.bankfab.com", "", nullptr, VaultCategory::banking}, // under a listed domain
        {"classroom.google.com", "", nullptr, VaultCategory::education}, // a listed full host
        {"mail.google.com", "", nullptr, VaultCategory::email},
        {"example.com", "HSBC savings", nullptr, VaultCategory::banking}, // a bank's name
        {"github.com", "HSBC", nullptr, VaultCategory::developer}, // a listed site wins
        {"", "mailbox", nullptr, VaultCategory::other}, // short keywords: whole tokens
        {"", "mail", nullptr, VaultCategory::email},
        {"", "mycreditunion", nullptr, VaultCategory::banking}, // long keywords: inside tokens
        {"", "tax pay", nullptr, VaultCategory::government},
        {"", "Cheap car hire", nullptr, VaultCategory::travel},
        {"portal.city.gov", "", nullptr, VaultCategory::government},
        {"student.uni.ac.uk", "", nullptr, VaultCategory::education},
        {"", "Notes", nullptr, VaultCategory::other},
    };
    for (const auto& c : cases) {
        VaultRecord record = test::loginRecord(c.website, c.title);
        // nullptr leaves the field out altogether, which differs from a field with an unknown
        // text.
        if (c.own)
            record.fields.append(VaultRecord::Field("Category", c.own));
        EXPECT_EQ(VaultCategories::of(record), c.expected) << c.website << " / " << c.title;
    }
}

TEST_F(BrandsCategories, CategoryFieldInArabic)
{
    // One record is read twice with only the language changed: the Arabic name counts only while
    // Arabic is shown. Title and website give no hint, so the first reading falls to other.
    VaultRecord record = test::loginRecord("", "x");
    record.fields.append(VaultRecord::Field("Category", QStringLiteral("السفر")));
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(VaultCategories::of(record), VaultCategory::other);
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(VaultCategories::of(record), VaultCategory::travel);
    EXPECT_EQ(shown(VaultCategory::travel), QStringLiteral("السفر"));
}
