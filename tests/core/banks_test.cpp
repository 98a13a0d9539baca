/*
 * Checks IBANs from typed text to verdict, then the banks and BICs found from them. Lookups depend
 * on a registry that VaultBanks holds for the whole process: some tests use only the built-in
 * banks, others first load JSON through the fixture. The texts follow a language override that is
 * just as global, so tests that set it clear it at the end. The last tests check that a bad file
 * leaves the loaded registry as it was and that the bundled one loads and answers lookups.
 */
#include "BankRegistry.h"
#include "core/banks/VaultBanks.h"
#include "text/VaultL.h"
#include "core/records/VaultRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using VaultBanks::Bank;

using Registry = test::BankRegistry;

// Both fields are present even when empty. The second can hold a BIC in place of a sort code,
// which one of the describe() cases relies on.
VaultRecord bankRecord(const QString& iban, const QString& sortCode = {})
{
    return VaultRecord(VaultRecord::Kind::bank, QStringLiteral("Account"),
        QList<VaultRecord::Field> {{"IBAN", iban}, {"Sort code or routing", sortCode}});
}

} // namespace

TEST(Ibans, CompactCheckAndGroups)
{
    // Each typed form must shrink to this text: letters are raised to capitals, blanks, hyphens
    // and the full stop go, Arabic-Indic digits become ASCII, and é is dropped rather than turned
    // into E.
    const QString clean = QStringLiteral("GB29NWBK60161331926819");
    for (const QString& typed :
        {QStringLiteral("gb29 nwbk 6016 1331 9268 19"), QStringLiteral("GB29-NWBK-6016-1331-9268-19."),
            QStringLiteral("GB\u0662\u0669 NWBK 6016 1331 9268 19"), QStringLiteral("GB29 NWBK 6016 1331 9268 19 é")})
        EXPECT_EQ(VaultBanks::compact(typed), clean) << typed.toStdString();

    // Validation compacts its input first, so callers may pass text as typed.
    EXPECT_TRUE(VaultBanks::ibanIsValid(QStringLiteral("gb29 nwbk 6016 1331 9268 19")));
    EXPECT_TRUE(VaultBanks::ibanIsValid(QStringLiteral("MT84MALT011000012345MTLCAST001S")));
    EXPECT_FALSE(VaultBanks::ibanIsValid(QStringLiteral("GB29NWBK60161331926818")));
    EXPECT_FALSE(VaultBanks::ibanIsValid(QStringLiteral("NO9386011117")) /* 12 characters */);
    // Fourteen and thirty-five characters are out of range whatever mod 97 says; so is a
    // text that starts with digits although its remainder is 1.
    EXPECT_FALSE(VaultBanks::ibanIsValid(QStringLiteral("AA10000000000X")));
    EXPECT_FALSE(VaultBanks::ibanIsValid(QStringLiteral("GB29NWBK60161331926819000000000000X")));
    EXPECT_FALSE(VaultBanks::ibanIsValid(QStringLiteral("1129NWBK60161331926819")));

    EXPECT_EQ(VaultBanks::formatIBAN(QStringLiteral("gb29nwbk60161331926819")), "GB29 NWBK 6016 1331 9268 19");
    // A null string has no groups and comes back empty, with no stray blank.
    EXPECT_EQ(VaultBanks::formatIBAN(QString()), QString());
}

TEST(Ibans, ProblemTextsInBothLanguages)
{
    // The cases follow the order of the checks, and the first failure decides the text: shape,
    // then country, then length, then checksum. "US12 3456" has a good shape but stops at the
    // country, and the German one stops at 21 of 22 characters before any sum is done. A country
    // without a known name is shown by its code, as MT is.
    const struct {
        const char* iban;
        const char* en; // nullptr: no problem
        const char* ar;
    } cases[] = {
        {"GB29 NWBK 6016 1331 9268 19", nullptr, nullptr},
        {"", "An IBAN starts with two letters for the country, then two digits.", "يبدأ IBAN بحرفين للبلد، ثم رقمين."},
        {"GBA", "An IBAN starts with two letters for the country, then two digits.",
            "يبدأ IBAN بحرفين للبلد، ثم رقمين."},
        {"GBX9NWBK", "An IBAN starts with two letters for the country, then two digits.",
            "يبدأ IBAN بحرفين للبلد، ثم رقمين."},
        {"US12 3456", "US isn't a country that uses IBANs.", "US ليس بلداً يستخدم IBAN."},
        {"DE89 3704 0044 0532 0130 0",
            "Germany IBANs have 22 characters; this has 21. Check for a missing or extra character.",
            "IBAN في Germany من 22 خانة، وهذا من 21. تحقّق من خانة ناقصة أو زائدة."},
        {"MT84MALT011000012345MTLCAST001",
            "MT IBANs have 31 characters; this has 30. Check for a missing or extra character.",
            "IBAN في MT من 31 خانة، وهذا من 30. تحقّق من خانة ناقصة أو زائدة."},
        {"SA03800000006080101675190",
            "Saudi Arabia IBANs have 24 characters; this has 25. Check for a missing or extra character.",
            "IBAN في Saudi Arabia من 24 خانة، وهذا من 25. تحقّق من خانة ناقصة أو زائدة."},
        {"GB29 NWBK 6016 1331 9268 91", "This IBAN doesn't add up: a character may be wrong or two swapped.",
            "رقم IBAN هذا غير صحيح: قد تكون خانة خاطئة أو خانتان متبادلتين."},
    };
    for (const auto& c : cases) {
        for (const bool arabic : {false, true}) {
            // The override must be set before ibanProblem() runs, since the text is built in the
            // language of that moment.
            VaultL::setArabicForTesting(arabic);
            const char* expected = arabic ? c.ar : c.en;
            EXPECT_EQ(VaultBanks::ibanProblem(QString::fromUtf8(c.iban)),
                expected ? std::optional<QString>(QString::fromUtf8(expected)) : std::nullopt)
                << c.iban;
        }
    }
    // Hands the choice of language back, or later tests in this process would get Arabic texts.
    // The loop uses EXPECT, which carries on after a failure, so this line is still reached.
    VaultL::setArabicForTesting(std::nullopt);
    // Pins the size of the table, so adding or removing a country means changing this number too.
    EXPECT_EQ(VaultBanks::ibanLengths().size(), 76);
}

TEST(Ibans, UnitedKingdomAccountsAndCountries)
{
    EXPECT_EQ(VaultBanks::ukAccount(QStringLiteral("GB29 NWBK 6016 1331 9268 19")),
        (VaultBanks::UKAccount {"60-16-13", "31926819"}));
    // Only a valid GB IBAN is split. These fail by a wrong last digit, one character too few, one
    // too many, and another country.
    for (const char* other : {"GB29 NWBK 6016 1331 9268 18", "GB29 NWBK 6016 1331 9268 1",
             "GB29 NWBK 6016 1331 9268 190", "DE89 3704 0044 0532 0130 00"})
        EXPECT_EQ(VaultBanks::ukAccount(QString::fromLatin1(other)), std::nullopt) << other;
    EXPECT_EQ(VaultBanks::country(QStringLiteral("TR33 0006 1005 1978 6457 8413 26")), QStringLiteral("Türkiye"));
    // A valid IBAN whose country has a length in the table but no name: the result is nothing, not
    // the code "MT".
    EXPECT_EQ(VaultBanks::country(QStringLiteral("MT84MALT011000012345MTLCAST001S")), std::nullopt);
}

TEST_F(Registry, BuiltInBanksBeforeAnyRegistry)
{
    // Compares the whole look, colour and letters included, as the built-in banks have looks of
    // their own.
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("GB29 NWBK 6016 1331 9268 19"), std::nullopt),
        (Bank {"NatWest", 0x42145F, "NW"}));
    // The IBAN is valid, but no built-in bank fits it and there is no BIC to fall back on.
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("DE89 3704 0044 0532 0130 00"), std::nullopt), std::nullopt);
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("SA03 8000 0000 6080 1016 7519"), std::nullopt)->name, "Al Rajhi Bank");
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("AE07 0331 2345 6789 0123 456"), std::nullopt)->name, "Mashreq");
    // Too short an IBAN is passed over and the BIC decides; a BIC needs eight characters.
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("GB29NWB"), QStringLiteral("CITIUS33"))->name, "Citibank");
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("GB29NWB"), QStringLiteral("CITIUS3")), std::nullopt);
    // BICs are compacted like IBANs, so case and blanks don't matter. Together with CITIUS33 above
    // it shows that the country part does not decide the bank.
    EXPECT_EQ(VaultBanks::bank(std::nullopt, QStringLiteral("citi de ff xxx"))->name, "Citibank");
}

TEST_F(Registry, LookupsAfterLoading)
{
    // Under "iban" each country maps bank codes to names, and codes of one country may differ in
    // length. Here 370 is also the start of 37040044, so both fit the first IBAN looked up below.
    load(R"({"iban": {"DE": {"370": "Short Code Bank", "37040044": "Commerzbank"},
                      "IT": {"05428": "Banca Italiana"},
                      "GB": {"ZZZZ": "Zed Bank", "601613": "Sorted Bank"}},
             "bic": {"ABCDDEFF": "Bic Bank", "ABCDDEFFXXX": "Long Bic Bank"}})");
    // A null pointer becomes a missing argument, and no bank found becomes an empty string, so a
    // miss can be compared like any other name.
    const auto name = [](const char* iban, const char* bic = nullptr) {
        const auto found = VaultBanks::bank(iban ? std::optional<QString>(QString::fromLatin1(iban)) : std::nullopt,
            bic ? std::optional<QString>(QString::fromLatin1(bic)) : std::nullopt);
        return found ? found->name : QString();
    };
    EXPECT_EQ(name("DE89370400440532013000"), "Commerzbank"); // the longer code wins
    // Here 370 is followed by 00000, so the eight-digit code does not fit and the short one is
    // used.
    EXPECT_EQ(name("DE72370000000532013000"), "Short Code Bank");
    EXPECT_EQ(name("IT60X0542811101000000123456"), "Banca Italiana"); // after the check letter
    EXPECT_EQ(name("GB38ZZZZ20000012345678"), "Zed Bank");
    // ABCD is not in the registry, so the six digits after it, 601613, are tried next.
    EXPECT_EQ(name("GB68ABCD60161331926819"), "Sorted Bank"); // by sort code
    // The registry also lists all eleven characters under "Long Bic Bank", yet the eight-character
    // entry answers.
    EXPECT_EQ(name(nullptr, "ABCDDEFFXXX"), "Bic Bank"); // by its first eight characters
    EXPECT_EQ(name(nullptr, "ABCDDEF"), QString());
    // A registry bank always gets a made-up look.
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("GB38ZZZZ20000012345678"), std::nullopt), VaultBanks::made("Zed Bank"));
}

// Letters are the initials of up to three words, passing over words such as "Bank", "of" and
// "The": "Bank of Somewhere" gives S. When no word is left, as in "The Bank", the first two
// letters serve. An empty name has no letters but still gets a colour.
TEST(BankLooks, MadeUpLooksFollowTheSharedRule)
{
    // These colours and letters are what the maker's other apps draw for the same names.
    const struct {
        const char* name;
        quint32 colour;
        const char* letters;
    } cases[] = {
        {"Al Rajhi Capital", 0x0E7490, "ARC"},
        {"Bank of Somewhere", 0x0F766E, "S"},
        {"The Bank", 0x7C3AED, "TH"},
        {"", 0x0F766E, ""},
        {"Société Générale", 0x9D174D, "SG"},
        {"\U0001F3E6 Emoji Bank", 0x0F766E, "E"},
        {"A Very Long Bank Name Indeed To Overflow The Hash Many Times Over", 0x4D7C0F, "AVL"},
    };
    for (const auto& c : cases) {
        // The names must be decoded as UTF-8: é or the emoji read as Latin-1 would be other
        // characters, and the colour depends on the text.
        const Bank made = VaultBanks::made(QString::fromUtf8(c.name));
        EXPECT_EQ(made.colour, c.colour) << c.name;
        EXPECT_EQ(made.shortName, QString::fromUtf8(c.letters)) << c.name;
        EXPECT_EQ(made.name, QString::fromUtf8(c.name));
    }
}

TEST_F(Registry, GuessingTheBic)
{
    load(R"({"iban": {"DE": {"37040044": "Commerzbank"}},
             "bic": {"NWBKGB2LXXX": "NatWest", "BARCGB22": "Barclays", "BARCGB2L": "Barclays", "BARCGB21": "Barclays",
                     "BUKBGB22": "Barclays", "COBADEFFXXX": "Commerzbank", "COBADEBB": "Commerzbank",
                     "RJHISARI": "Al Rajhi Bank"}})");
    // The registry lists this BIC with XXX at the end; the guess is given as its first eight
    // characters.
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("GB29NWBK60161331926819")), QStringLiteral("NWBKGB2L"));
    // Three Barclays BICs start with the BARC of the IBAN, and the one ending in 22 is chosen.
    // BUKBGB22 has the right name but other letters.
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("GB74BARC20000012345678")), QStringLiteral("BARCGB22"));
    // The registry has no Saudi bank codes here. The built-in table names the bank, and that name
    // leads to the BIC.
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("SA0380000000608010167519")), QStringLiteral("RJHISARI"));
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("DE89370400440532013000")), std::nullopt); // two BICs, not GB
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("GB29NWBK60161331926818")), std::nullopt); // invalid IBAN
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("GB62MONZ04000412345678")), std::nullopt); // no registry BIC
}

TEST_F(Registry, DescribingABankAccount)
{
    // The sentences are compared word for word, so the language must not depend on the machine.
    VaultL::setArabicForTesting(false);
    EXPECT_EQ(VaultBanks::describe(bankRecord("GB29 NWBK 6016 1331 9268 19")),
        (VaultBanks::Check {true, QStringLiteral("IBAN checked \u00B7 NatWest \u00B7 United Kingdom")}));
    // Neither bank nor country is known, and both parts are left out along with their separators.
    EXPECT_EQ(VaultBanks::describe(bankRecord("MT84MALT011000012345MTLCAST001S")),
        (VaultBanks::Check {true, QStringLiteral("IBAN checked")}));
    // The bank comes from the BIC in the second field, because no built-in bank fits this IBAN.
    // This needs the registry to be unloaded: the bundled one would name Commerzbank.
    EXPECT_EQ(VaultBanks::describe(bankRecord("DE89370400440532013000", "CITIDEFF")),
        (VaultBanks::Check {true, QStringLiteral("IBAN checked \u00B7 Citibank \u00B7 Germany")}));
    // With a failed check the problem text stands alone, although NWBK could still be read from
    // the IBAN.
    EXPECT_EQ(VaultBanks::describe(bankRecord("GB29 NWBK 6016 1331 9268 91")),
        (VaultBanks::Check {
            false, QStringLiteral("This IBAN doesn't add up: a character may be wrong or two swapped.")}));
    // An empty field is simply not filled in yet, so there is no verdict, whereas ibanProblem()
    // does return a text for an empty string.
    EXPECT_EQ(VaultBanks::describe(bankRecord("")), std::nullopt);
    VaultRecord login = bankRecord("GB29 NWBK 6016 1331 9268 19");
    login.kind = VaultRecord::Kind::login;
    EXPECT_EQ(VaultBanks::describe(login), std::nullopt);
    // Only the sentence is translated; the names of bank and country stay as they are.
    VaultL::setArabicForTesting(true);
    EXPECT_EQ(VaultBanks::describe(bankRecord("GB29 NWBK 6016 1331 9268 19"))->text,
        QStringLiteral("تم التحقق من IBAN \u00B7 NatWest \u00B7 United Kingdom"));
    VaultL::setArabicForTesting(std::nullopt);
}

TEST_F(Registry, ABadFileChangesNothing)
{
    // Starts from a registry with a known entry. Several of the bad files have an empty "iban"
    // part, so accepting one would lose ZZZZ and show up in the comparison.
    load(R"({"iban": {"GB": {"ZZZZ": "Zed Bank"}}, "bic": {}})");
    // Must be a copy: a reference would compare the registry with itself after each load.
    const VaultBanks::Registry before = VaultBanks::registry();
    ASSERT_EQ(before.iban.value("GB").value("ZZZZ"), "Zed Bank");
    const QByteArray bad[] = {
        R"({"iban": {"GB": {"YYYY": "Other"}}})", // no "bic"
        R"({"bic": {}})", // no "iban"
        R"({"iban": {"gb": {}}, "bic": {}})", // lower-case country
        R"({"iban": {"GB": {"yy yy": "Other"}}, "bic": {}})", // not a compact code
        R"({"iban": {}, "bic": {"NWBKGB2": "Short"}})", // seven-character BIC
        R"({"iban": {}, "bic": {"NWBKGB2L": 7}})", // a name that is no text
        R"({"iban": {}, "bic": {"NWBKGB2L": "  "}})", // an empty name
        R"({"iban": [], "bic": {}})",
        R"(not json)",
        QByteArray(),
    };
    for (const QByteArray& json : bad) {
        load(json);
        EXPECT_EQ(VaultBanks::registry(), before) << json.toStdString();
    }
    // Too large a file is not read at all, even when it is valid JSON.
    QByteArray big = R"({"iban": {}, "bic": {}, "padding": ")";
    // The padding alone fills the limit and the JSON around it takes the file over. If it were
    // read, its empty parts would replace the registry.
    big += QByteArray(VaultBanks::registryLimit, 'x') + "\"}";
    load(big);
    EXPECT_EQ(VaultBanks::registry(), before);
    // A file that can't be found and no path at all are both ignored, and neither clears what is
    // loaded.
    VaultBanks::load(m_dir.filePath(QStringLiteral("missing.json")));
    VaultBanks::load(std::nullopt);
    EXPECT_EQ(VaultBanks::registry(), before);
}

TEST_F(Registry, TheShippedRegistryLoads)
{
    QFile file(QString::fromLatin1(VaultBanks::bundledRegistry));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decoded directly first, so that the load below can be compared with the full contents and
    // not just with a few names.
    const std::optional<VaultBanks::Registry> shipped = VaultBanks::decode(file.readAll());
    ASSERT_TRUE(shipped);
    // Lower bounds only, so the bundled data can grow or change without breaking the test.
    EXPECT_GT(shipped->iban.size(), 10);
    EXPECT_GT(shipped->bic.size(), 50);
    VaultBanks::load(QString::fromLatin1(VaultBanks::bundledRegistry));
    EXPECT_EQ(VaultBanks::registry(), *shipped);
    EXPECT_EQ(VaultBanks::bank(QStringLiteral("DE89370400440532013000"), std::nullopt)->name, "Commerzbank");
    EXPECT_EQ(VaultBanks::bic(QStringLiteral("GB29NWBK60161331926819")), QStringLiteral("NWBKGB2L"));
}
