// The close-unused-accounts sheet over the real test store: which logins it walks, keeping one
// (a use), closing one (to the Trash), the end state and its refreshes, the search question, and
// pictures.
#include "Vault.h"

#include "app/views/UsageBar.h"
#include "core/logins/VaultSmartList.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/windows/OffScreen.h"
#include "healthviews/CloseAccountsSheet.h"
#include "support/Pictures.h"

#include <QLabel>
#include <QUrlQuery>

namespace {

using healthtest::Vault;

// Two years on: every login saved now counts as not used, unless the test records a use.
double later()
{
    // Counted from the present, so a login saved a moment ago is about two years old by this time.
    // The clock is read again on each call, so two results can differ slightly.
    return HealthSheets::now() + 2 * VaultSmartList::yearOfDays;
}

// Replaces the sheet's shared seams with a map of uses held by the test. Both lambdas capture this
// object, so it must outlive any sheet that calls them: declare it before the sheet, which is then
// destroyed first.
struct Uses {
    QHash<QUuid, double> at;
    Uses()
    {
        CloseAccountsSheet::seams().lastUsed = [this](const VaultEntry& e) -> std::optional<double> {
            // A login missing from the map gives no value at all, rather than a time of 0 that
            // would read as a real use long ago.
            const auto found = at.constFind(e.id);
            return found == at.constEnd() ? std::nullopt : std::optional<double>(*found);
        };
        // Noted at later(), not at the real time, because the tests ask for unused logins as of
        // later(). A use noted at the real time would already be two years old there, and the kept
        // login would come back.
        CloseAccountsSheet::seams().noteUsed = [this](const VaultEntry& e) { at.insert(e.id, later()); };
    }
    // Clears the seams, whose lambdas would otherwise point at a destroyed object in the next
    // test.
    ~Uses() { CloseAccountsSheet::seams() = {}; }
};

} // namespace

TEST(CloseAccountsSheet, KeepsOneClosesOneAndEnds)
{
    Vault vault(QStringLiteral("close-unused@example.org"));
    Uses uses;
    const VaultEntry old = vault.login(QStringLiteral("https://old.example.com"), QStringLiteral("Old shop"),
        QStringLiteral("ada"), QStringLiteral("x1-Secret"));
    const VaultEntry used = vault.login(QStringLiteral("https://used.example.com"), QStringLiteral("Used"),
        QStringLiteral("ada"), QStringLiteral("x2-Secret"));
    const VaultEntry nosite = vault.login({}, QStringLiteral("Club"), QStringLiteral("ada"), QStringLiteral("x3-Secret"));
    // Used just before the time asked about, so this login is left out and two of the three
    // remain.
    uses.at.insert(used.id, later() - 100);

    const QList<VaultEntry> queue = CloseAccountsSheet::unused(*vault.session, later());
    ASSERT_EQ(queue.size(), 2);
    CloseAccountsSheet sheet(*vault.session, queue);
    EXPECT_EQ(sheet.progress()->text(), QStringLiteral("1 of 2 · 0 closed"));
    EXPECT_EQ(sheet.bar()->fraction(), 0);
    // The order of the two logins is not fixed here, so both are followed. With Old shop first it
    // is kept now to reach Club; with Club first it is kept after Club is closed. Either way one
    // is kept and one closed.
    const bool clubFirst = sheet.current()->id == nosite.id;
    // Step to the login without a site: only its user name shows and both site buttons are off.
    if (!clubFirst)
        sheet.keep();
    EXPECT_EQ(sheet.name()->text(), QStringLiteral("Club"));
    EXPECT_EQ(sheet.who()->text(), QStringLiteral("ada"));
    EXPECT_FALSE(sheet.openButton()->isEnabled());
    EXPECT_FALSE(sheet.howButton()->isEnabled());
    EXPECT_TRUE(sheet.when()->text().startsWith(QStringLiteral("Last used or changed ")));

    test::runTask(sheet.closedIt());
    EXPECT_EQ(sheet.closed(), 1);
    test::runTask(vault.session->refresh());
    EXPECT_TRUE(vault.find(nosite.id)->trashed);
    // Only when Club came first is Old shop still to be walked; otherwise closing Club has already
    // ended the run.
    if (clubFirst) {
        EXPECT_EQ(sheet.who()->text(), QStringLiteral("ada · old.example.com"));
        sheet.howTo();
        ASSERT_EQ(vault.opened.size(), 1);
        // Percent escapes are decoded before comparing. QUrlQuery leaves a plus sign as it is, so
        // a query with + for spaces would fail.
        EXPECT_EQ(QUrlQuery(vault.opened[0]).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
            QStringLiteral("how to delete my Old shop account"));
        sheet.keep();
    }
    EXPECT_TRUE(uses.at.contains(old.id));

    EXPECT_EQ(sheet.progress()->text(), QStringLiteral("All done"));
    EXPECT_EQ(sheet.bar()->fraction(), 1);
    EXPECT_EQ(sheet.name()->text(), QStringLiteral("1 closed."));
    EXPECT_EQ(sheet.who()->text(), QStringLiteral("Their logins are in the Trash for now, if you need one back."));
    EXPECT_EQ(sheet.closedButton()->title(), QStringLiteral("Done"));
    EXPECT_TRUE(sheet.keepButton()->isHidden());
    EXPECT_EQ(sheet.refreshes(), 1);
    // The kept login leaves the list for a year.
    EXPECT_TRUE(CloseAccountsSheet::unused(*vault.session, later()).isEmpty());
}

TEST(CloseAccountsSheet, KeepingEveryLoginAndRecentLogins)
{
    Vault vault(QStringLiteral("close-keep@example.org"));
    Uses uses;
    vault.login(QStringLiteral("https://a.example.com"), QStringLiteral("A"), {}, QStringLiteral("x1-Secret"));
    // Saved just now: nothing to walk, so only a notice.
    EXPECT_EQ(CloseAccountsSheet::openOver(nullptr, *vault.session), nullptr);

    // The same login now counts, because the time is passed in.
    CloseAccountsSheet sheet(*vault.session, CloseAccountsSheet::unused(*vault.session, later()));
    sheet.keep();
    EXPECT_EQ(sheet.name()->text(), QStringLiteral("Nothing closed this time."));
    EXPECT_EQ(sheet.who()->text(), QString());
    EXPECT_EQ(sheet.refreshes(), 1);
    sheet.dismiss();
    // Reaching the end has already refreshed, so dismissing must not do it a second time.
    EXPECT_EQ(sheet.refreshes(), 1);
}

TEST(CloseAccountsSheet, Pictures)
{
    Vault vault(QStringLiteral("close-pictures@example.org"));
    Uses uses;
    vault.login(QStringLiteral("https://old.example.com"), QStringLiteral("Old shop"), QStringLiteral("ada"),
        QStringLiteral("x1-Secret"));
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        auto* sheet = new CloseAccountsSheet(*vault.session, CloseAccountsSheet::unused(*vault.session, later()));
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(sheet, look);
        OffScreen::setOn(true);
        sheet->present(nullptr);
        OffScreen::setOn(false);
        sheet->show();
        sheet->fit();
        test::ViewCheck check;
        check.latin << QStringLiteral("Old shop") << QStringLiteral("ada");
        test::checkedPicture(sheet, QStringLiteral("close-accounts-sheet") + suffix, check);
        sheet->dismiss();
    });
}
