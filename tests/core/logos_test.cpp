/*
 * Checks which brand, logo file or badge stands for a record, and when there is none. The fixture
 * loads a small table of banks before each test, so a bank record holding just a BIC can be given
 * a name. A field, a title or that bank name is then searched for a known brand, and the brand
 * leads to a logo or a badge. Cards take one more step: the issuer is tried first, and the network
 * read from the card number is the fallback.
 */
#include "BankRegistry.h"
#include "core/sites/VaultLogos.h"

#include <gtest/gtest.h>

namespace {

using Field = VaultRecord::Field;
using Mark = VaultLogos::Mark;

VaultRecord logoRecord(VaultRecord::Kind kind, const QString& title, QList<Field> fields)
{
    return VaultRecord(kind, title, fields);
}

// A registry of banks by BIC, so bank records can be told apart by name.
class Logos : public test::BankRegistry {
protected:
    void SetUp() override
    {
        load(R"({"iban": {}, "bic": {"HSBCGB2L": "HSBC UK Bank plc", "ZEDBDEFF": "Zed Savings Bank",
                 "CHASUS33": "JPMorgan Chase and Bank of America Ltd"}})");
    }
};

TEST_F(Logos, TablesAreWholeAndApart)
{
    // The counts are exact, so adding or removing a logo or badge means changing them here too.
    EXPECT_EQ(VaultLogos::files().size(), 87);
    EXPECT_EQ(VaultLogos::badges().size(), 16);
    EXPECT_EQ(VaultLogos::file("Edge"), "microsoft-edge");
    EXPECT_EQ(VaultLogos::file("Starling Bank"), "si-starlingbank");
    EXPECT_EQ(VaultLogos::file("American Express"), "si-americanexpress");
    EXPECT_EQ(VaultLogos::badge("FAB")->name, "First Abu Dhabi Bank");
    // A name present in both tables would make the result depend on which one is searched first.
    for (const auto& [name, file] : VaultLogos::files())
        EXPECT_FALSE(VaultLogos::badge(name)) << name.toStdString();
    // The lookup is by brand name, not by file name: "Visa" is the name and "visa" its file.
    EXPECT_TRUE(VaultLogos::hasLogo("mada"));
    EXPECT_FALSE(VaultLogos::hasLogo("visa")); // exact case
    EXPECT_EQ(VaultLogos::named("Visa"), Mark::logo("visa"));
    EXPECT_EQ(VaultLogos::named("Maestro"), Mark::badge({ "Maestro", 0x0099DF, "M" }));
    EXPECT_EQ(VaultLogos::named("Nobody"), std::nullopt);
}

TEST_F(Logos, BrandInsideABankName)
{
    // The match comes back in the table's own spelling, so "hsbc" gives "HSBC". Length decides
    // between two matches, not position: Chase stands earlier in the third name, but Bank of
    // America has 15 characters to its 5.
    const struct {
        const char* bank;
        const char* brand; // nullptr: none
    } cases[] = {
        { "Emirates NBD PJSC", "Emirates NBD" }, // longer than the logo "Emirates"
        { "Emirates Islamic", "Emirates" },
        { "JPMorgan Chase and Bank of America Ltd", "Bank of America" },
        { "X Bank", nullptr }, // one-letter brands never match
        { "AWS Credit Union", "AWS" },
        { "hsbc uk bank", "HSBC" }, // any case
        { "Chasemore Savings", nullptr }, // inside a longer word
        { "Zed Savings Bank", nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultLogos::brandName(c.bank), c.brand ? std::optional<QString>(c.brand) : std::nullopt) << c.bank;
}

TEST_F(Logos, IssuerVersusNetwork)
{
    const QString visa = "4111 1111 1111 1111";
    // The issuer's brand wins over the network's logo.
    EXPECT_EQ(VaultLogos::issuer(logoRecord(VaultRecord::Kind::card, "Card", { { "Card number", visa }, { "Bank", "Monzo Bank" } })),
        "Monzo");
    const VaultRecord named = logoRecord(VaultRecord::Kind::card, "Visa Barclays", { { "Card number", visa }, { "Bank", "Visa" } });
    // A "Bank" that only names the network is passed over for the next candidate, the title.
    EXPECT_EQ(VaultLogos::issuer(named), "Barclays");
    EXPECT_EQ(VaultLogos::mark(named), Mark::logo("si-barclays"));
    // With no bank field and no brand in the title there is no issuer, so the mark falls back to
    // the network.
    const VaultRecord plain = logoRecord(VaultRecord::Kind::card, "My card", { { "Card number", visa } });
    EXPECT_EQ(VaultLogos::issuer(plain), std::nullopt);
    EXPECT_EQ(VaultLogos::network(plain), "Visa");
    EXPECT_EQ(VaultLogos::mark(plain), Mark::logo("visa"));
    EXPECT_EQ(VaultLogos::issuer(logoRecord(VaultRecord::Kind::login, "HSBC", {})), std::nullopt);
    // Networks without a file get their badge.
    EXPECT_EQ(VaultLogos::mark(logoRecord(VaultRecord::Kind::card, "Card", { { "Card number", "6759 6498 2643 8453" } })),
        VaultLogos::named("Maestro"));
}

TEST_F(Logos, BankAccountsAndKeys)
{
    // The IBAN stays blank, so the bank's name has to come from the BIC.
    const auto bank = [](const char* bic) {
        return logoRecord(VaultRecord::Kind::bank, "Account", { { "IBAN", "" }, { "BIC", bic }, { "Sort code or routing", bic } });
    };
    // Found by its BIC: a brand inside its name wins, else its own badge.
    EXPECT_EQ(VaultLogos::mark(bank("HSBCGB2L")), Mark::logo("si-hsbc"));
    EXPECT_EQ(VaultLogos::name(bank("HSBCGB2L")), "HSBC UK Bank plc");
    const std::optional<Mark> zed = VaultLogos::mark(bank("ZEDBDEFF"));
    // Stops the test here if there is no badge, because the next line dereferences both.
    ASSERT_TRUE(zed && zed->bank());
    EXPECT_EQ(zed->bank()->name, "Zed Savings Bank");
    // NWBK, the bank code inside the IBAN, is not in the table loaded by SetUp, yet the bank is
    // still recognised.
    EXPECT_EQ(VaultLogos::mark(logoRecord(VaultRecord::Kind::bank, "Account", { { "IBAN", "GB29 NWBK 6016 1331 9268 19" } })),
        VaultLogos::named("NatWest"));

    EXPECT_EQ(VaultLogos::name(logoRecord(VaultRecord::Kind::secret, "Key", { { "Service", "Stripe" } })), "Stripe");
    // An unknown service gives no name at all, not the text that was typed.
    EXPECT_EQ(VaultLogos::name(logoRecord(VaultRecord::Kind::secret, "Key", { { "Service", "Acme Cloud" } })), std::nullopt);
    EXPECT_EQ(VaultLogos::mark(logoRecord(VaultRecord::Kind::note, "GitHub notes", {})), std::nullopt);
}

TEST_F(Logos, Letters)
{
    // One letter for each of the first two words, in upper case. Small words count too, a hyphen
    // separates words, and digits give nothing, so "n26" has a single letter.
    EXPECT_EQ(VaultLogos::letters("bank of america"), "BO");
    EXPECT_EQ(VaultLogos::letters("  wells-fargo!"), "WF");
    EXPECT_EQ(VaultLogos::letters("n26"), "N");
    EXPECT_EQ(VaultLogos::letters("مصرف الراجحي"), "ما");
    EXPECT_EQ(VaultLogos::letters("-- !"), "");
}

} // namespace
