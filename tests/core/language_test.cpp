/*
 * Exercises the choice of interface language: how it is read, stored, announced and applied at
 * launch, and the words, numbers and spellings that follow from it. The fixture puts in-memory
 * stores and a notice centre behind the static QNLanguage and NoticeCenter functions, and takes
 * them out again after each test. VaultL works on the same choice through raw text, so tests mix
 * both and then look at the stores. The shared store holds the choice itself, while the own store
 * holds the language list and an older value that launch may carry over. The spelling test needs
 * none of this.
 */
#include "Interface.h"
#include "text/QNWords.h"
#include "platform/Notices.h"
#include "platform/SharedSettings.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Fresh in-memory stores and an in-process notice centre for each test, recording the notices.
class Language : public ::testing::Test {
protected:
    void SetUp() override
    {
        QNLanguage::setShared(shared);
        QNLanguage::setOwn(own);
        NoticeCenter::setShared(notices);
        watch = notices->observe(
            QNLanguage::changed, [this](const std::optional<QString>& o) { posted << o.value_or("<none>"); });
    }
    void TearDown() override
    {
        // The callback writes to posted through this, and posted is destroyed before watch because
        // it is declared after it. Cancelling here ends the observation while both still exist.
        watch.cancel();
        QNLanguage::setShared(nullptr);
        QNLanguage::setOwn(nullptr);
        NoticeCenter::setShared(nullptr);
        QNLanguage::setSystemLanguagesForTesting(std::nullopt);
        VaultL::setArabicForTesting(std::nullopt);
    }

    // Returns the raw value rather than the parsed choice, so a test can tell a stored "auto" from
    // a missing key.
    QVariant stored() const { return shared->value(QNLanguage::key); }
    QVariant ownLanguages() const { return own->value(QNLanguage::languagesKey); }

    std::shared_ptr<MemorySettingsStore> shared = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<MemorySettingsStore> own = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<InProcessNoticeCenter> notices = std::make_shared<InProcessNoticeCenter>();
    NoticeObservation watch;
    QStringList posted;
};

TEST_F(Language, ReadingTheChoice)
{
    EXPECT_EQ(QNLanguage::choice(), QNLanguage::Choice::automatic);
    for (const auto& [value, expected] :
        std::vector<std::pair<QVariant, QNLanguage::Choice>> {{"ar", QNLanguage::Choice::ar},
            {"en", QNLanguage::Choice::en}, {"fr", QNLanguage::Choice::automatic}, {"", QNLanguage::Choice::automatic},
            {"AR", QNLanguage::Choice::automatic}, {5, QNLanguage::Choice::automatic}}) {
        // Matching is exact, so "AR" falls back to automatic just as "fr" and the number 5 do. The
        // last case leaves 5 in the store, which the check after the loop needs.
        shared->setValue(QNLanguage::key, value);
        EXPECT_EQ(QNLanguage::choice(), expected) << qPrintable(value.toString());
    }
    EXPECT_EQ(stored(), 5); // an unknown value is not corrected
    // With no shared store there is nothing to read, and the choice falls back to automatic.
    QNLanguage::setShared(nullptr);
    EXPECT_EQ(QNLanguage::choice(), QNLanguage::Choice::automatic);
}

TEST_F(Language, SettingTheChoiceStoresWritesAndPosts)
{
    VaultL::setChoice("ar");
    EXPECT_EQ(stored(), "ar");
    EXPECT_EQ(ownLanguages(), QStringList {"ar"});
    VaultL::setChoice("AR"); // raw values match exactly
    // An unknown raw text counts as automatic. It is stored as "auto", not as it was given, and
    // the own language list is removed rather than left empty.
    EXPECT_EQ(stored(), "auto");
    EXPECT_FALSE(own->contains(QNLanguage::languagesKey));
    VaultL::setChoice("en");
    VaultL::setChoice("en"); // the same value again repeats every step
    EXPECT_EQ(posted, QStringList({"ar", "auto", "en", "en"}));
    EXPECT_EQ(VaultL::choice(), "en");

    // Without a shared domain nothing is stored, but the preference and the notice still happen.
    QNLanguage::setShared(nullptr);
    QNLanguage::setChoice(QNLanguage::Choice::ar);
    // The own list held "en" from the calls above, so finding "ar" proves that this call wrote it.
    EXPECT_EQ(ownLanguages(), QStringList {"ar"});
    EXPECT_EQ(posted.last(), "ar");
}

TEST_F(Language, ApplyAtLaunchMovesAnOldValueOnce)
{
    own->setValue("appLanguage", "ar");
    VaultL::setArabicForTesting(false);
    // True means that the chosen language differs from the running one. The old value is copied to
    // the shared store and also stays where it was.
    EXPECT_TRUE(QNLanguage::applyAtLaunch()); // ar chosen, English running
    EXPECT_EQ(stored(), "ar");
    EXPECT_EQ(own->value("appLanguage"), "ar");
    EXPECT_EQ(ownLanguages(), QStringList {"ar"});
    EXPECT_FALSE(own->volatileValue(QNLanguage::rightToLeftKey).isValid());

    // Stands for the next launch, now running in Arabic. Choice and running language agree, so the
    // result is false, and the right-to-left flag is set as a volatile value.
    VaultL::setArabicForTesting(true);
    EXPECT_FALSE(QNLanguage::applyAtLaunch());
    EXPECT_EQ(own->volatileValue(QNLanguage::rightToLeftKey), true);
    EXPECT_EQ(QNLanguage::direction(), Qt::RightToLeft);
    EXPECT_EQ(QNLanguage::localeName(), "ar@numbers=arab");
    EXPECT_TRUE(posted.isEmpty()); // launching posts nothing
}

TEST_F(Language, ApplyAtLaunchLeavesOtherValuesAlone)
{
    VaultL::setArabicForTesting(false);
    shared->setValue(QNLanguage::key, "en");
    own->setValue("appLanguage", "ar");
    // A choice already in the shared store wins: "en" stays although the old value says "ar".
    EXPECT_FALSE(QNLanguage::applyAtLaunch());
    EXPECT_EQ(stored(), "en");
    EXPECT_EQ(QNLanguage::direction(), Qt::LeftToRight);
    EXPECT_EQ(QNLanguage::localeName(), "en_GB");

    shared->remove(QNLanguage::key);
    // "Arabic" is not one of the raw values, so it is not carried over and the shared key stays
    // absent.
    own->setValue("appLanguage", "Arabic");
    QNLanguage::applyAtLaunch();
    EXPECT_FALSE(shared->contains(QNLanguage::key));

    own->setValue("appLanguage", "ar");
    // Here the old value is a valid "ar", but passing nullopt turns the carrying over off.
    QNLanguage::applyAtLaunch(std::nullopt);
    EXPECT_FALSE(shared->contains(QNLanguage::key));

    // Automatic: the own preference goes, and the result is false whatever runs.
    own->setValue(QNLanguage::languagesKey, QStringList {"ar"});
    VaultL::setArabicForTesting(true);
    EXPECT_FALSE(QNLanguage::applyAtLaunch(std::nullopt));
    EXPECT_FALSE(own->contains(QNLanguage::languagesKey));
}

TEST_F(Language, WillBeArabic)
{
    shared->setValue(QNLanguage::key, "auto");
    // Under automatic the desktop's list decides, and "ar-SA" counts as Arabic despite its region.
    QNLanguage::setSystemLanguagesForTesting(QStringList {"ar-SA", "en"});
    EXPECT_TRUE(VaultL::willBeArabic());
    QNLanguage::setSystemLanguagesForTesting(QStringList {});
    EXPECT_FALSE(VaultL::willBeArabic());
    // The desktop list is still empty here, so the explicit choice alone gives the answer. The
    // last case is the reverse: the desktop says Arabic and the choice says English.
    shared->setValue(QNLanguage::key, "ar");
    EXPECT_TRUE(VaultL::willBeArabic());
    QNLanguage::setSystemLanguagesForTesting(QStringList {"ar"});
    shared->setValue(QNLanguage::key, "en");
    EXPECT_FALSE(VaultL::willBeArabic());
}

TEST_F(Language, PreferredLocalizationFollowsTheOwnListThenTheDesktop)
{
    // French is not offered, so "fr-FR" is passed over and "ar-EG", the next in order, gives "ar"
    // ahead of "en".
    QNLanguage::setSystemLanguagesForTesting(QStringList {"fr-FR", "ar-EG", "en"});
    EXPECT_EQ(QNLanguage::preferredLocalization(), "ar");
    own->setValue(QNLanguage::languagesKey, QStringList {"en"});
    EXPECT_EQ(QNLanguage::preferredLocalization(), "en");
    own->setValue(QNLanguage::languagesKey, "ar"); // INI files give a one-element list back as text
    EXPECT_EQ(QNLanguage::preferredLocalization(), "ar");
    // With no own list and only French on the desktop, nothing matches and the result is "en".
    QNLanguage::setSystemLanguagesForTesting(QStringList {"fr"});
    own->remove(QNLanguage::languagesKey);
    EXPECT_EQ(QNLanguage::preferredLocalization(), "en");
}

TEST_F(Language, TitlesAndRelaunchCommand)
{
    {
        // The block ends this object before the Arabic one is made, so the two never overlap.
        Interface english(false);
        EXPECT_EQ(QNLanguage::title(QNLanguage::Choice::automatic), "Same as my computer");
        EXPECT_EQ(QNLanguage::title(QNLanguage::Choice::ar), "العربية");
    }
    Interface arabic(true);
    EXPECT_EQ(QNLanguage::title(QNLanguage::Choice::automatic), "مثل لغة حاسوبي");
    EXPECT_EQ(QNLanguage::title(QNLanguage::Choice::en), "English");
    EXPECT_EQ(allCases<QNLanguage::Choice>().size(), 3);
    EXPECT_EQ(rawValue(QNLanguage::Choice::automatic), "auto");

    const QNLanguage::Command command = QNLanguage::relaunchCommand();
    EXPECT_EQ(command.program, QCoreApplication::applicationFilePath());
    // The first argument is the program itself, which the command carries separately, so it is
    // left out here.
    EXPECT_EQ(command.arguments, QCoreApplication::arguments().mid(1));
}

TEST_F(Language, KitHelpers)
{
    {
        Interface english(false);
        // Digit grouping follows the default locale, so it is fixed here to keep the machine's
        // settings out of the results. It is set back to the system's at the end of the block.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        EXPECT_EQ(QNLanguage::n(1234567), "1,234,567");
        EXPECT_EQ(QNLanguage::count(1000, "file", "files", "", "", "", ""), "1,000 files");
        EXPECT_EQ(QNLanguage::t("en", "ar"), "en");
        // Both times are in seconds, the event first and the present second: 7200 seconds later
        // reads as 2 hours ago, and an event after the present reads as "in".
        EXPECT_EQ(QNLanguage::ago(0, 7200), "2 hours ago");
        EXPECT_EQ(QNLanguage::ago(3 * 86400, 0), "in 3 days");
        QLocale::setDefault(QLocale::system());
    }
    Interface arabic(true);
    EXPECT_EQ(QNLanguage::n(1234), arabicDigits("1234"));
    // U+0663 is the Arabic-Indic digit three. Looking for the digit alone leaves the wording
    // around it free.
    EXPECT_TRUE(QNLanguage::ago(0, 3 * 3600).contains(QChar(0x0663))) << qPrintable(QNLanguage::ago(0, 3 * 3600));
}

TEST_F(Language, SharedWords)
{
    {
        Interface english(false);
        EXPECT_EQ(QNWords::synced(1), "Synced 1 document");
        EXPECT_EQ(QNWords::synced(2), "Synced 2 documents");
        EXPECT_EQ(QNWords::signedIn("Sara"), "Signed in as Sara");
        EXPECT_EQ(QNLanguage::lookup("Not in any table"), "Not in any table");
    }
    {
        Interface arabic(true);
        EXPECT_EQ(QNWords::synced(11), QStringLiteral("تمت مزامنة ") + arabicDigits("11") + " مستندًا");
        EXPECT_EQ(QNWords::synced(5), QStringLiteral("تمت مزامنة ") + arabicDigits("5") + " مستندات");
        EXPECT_EQ(QNWords::synced(103), QStringLiteral("تمت مزامنة ") + arabicDigits("103") + " مستندًا");
        // Two takes the dual noun, which already says the number, so no digit appears.
        EXPECT_EQ(QNWords::synced(2), QStringLiteral("تمت مزامنة مستندين"));
        EXPECT_EQ(QNWords::continueAs("Sara"), QStringLiteral("المتابعة باسم Sara"));
        EXPECT_EQ(QNLanguage::lookup("Not in any table"), "Not in any table");
    }
    // Without a plural of its own a word gets an "s"; an irregular one is passed in, and zero
    // takes the plural.
    EXPECT_EQ(QNWords::count(1, "file"), QStringLiteral("1 file"));
    EXPECT_EQ(QNWords::count(3, "file"), QStringLiteral("3 files"));
    EXPECT_EQ(QNWords::count(0, "person", QString("people")), QStringLiteral("0 people"));
    // Pins the size of the table, so adding or removing an entry means changing this number.
    EXPECT_EQ(QNWords::british().size(), 53);
}

TEST(Spelling, Americanisms)
{
    using QNWords::Americanism;
    // Whole words are matched in any case, so "recolored" is not reported. Each find keeps the
    // spelling of the text, comes in text order and is paired with a lower-case British form.
    EXPECT_EQ(QNWords::americanisms("Pick a Color. Your FAVORITE colors, recolored."),
        QList<Americanism>({{"Color", "colour"}, {"FAVORITE", "favourite"}, {"colors", "colours"}}));
    // "program" passes by default because of the second argument's default value; the empty one in
    // the next check lifts that exception.
    EXPECT_TRUE(QNWords::americanisms("Open the program dialog").isEmpty());
    EXPECT_EQ(QNWords::americanisms("Open the program", {}), QList<Americanism>({{"program", "programme"}}));
    EXPECT_EQ(QNWords::americanisms("utilize, utilise").size(), 2);

    // The text must end in the ellipsis character or in three dots. Two dots, or a space after the
    // ellipsis, do not count.
    EXPECT_TRUE(QNWords::isCutShort("Loading…"));
    EXPECT_TRUE(QNWords::isCutShort("Loading..."));
    EXPECT_FALSE(QNWords::isCutShort("Loading.."));
    EXPECT_FALSE(QNWords::isCutShort("Loading… "));
}

} // namespace
