// The fix run over the real test store: which logins it offers and in what order, a login changed
// here (saved, old password in history, counted once), skipping to the end, a change noticed in the
// session, only web addresses handed to the browser, and pictures.
#include "Vault.h"

#include "app/views/UsageBar.h"
#include "core/sites/VaultSites.h"
#include "design/controls/QNButton.h"
#include "design/tokens/QNColor.h"
#include "design/windows/OffScreen.h"
#include "healthviews/FixRunSheet.h"
#include "platform/WaitFor.h"
#include "support/Entries.h"
#include "support/Pictures.h"

#include <QLabel>

using test::titles;

namespace {

using healthtest::Vault;

const QString shared = QStringLiteral("Shared-Password-4471!");

// Two logins reusing one password, one with an easy one, one that is fine, and one without a site.
void seedWeakAndReused(Vault& vault)
{
    vault.login(QStringLiteral("https://shop.example.com"), QStringLiteral("shop"), QStringLiteral("ada"), shared);
    vault.login(QStringLiteral("https://bank.example.net"), QStringLiteral("Bank"), QStringLiteral("ada"), shared);
    vault.login(QStringLiteral("https://forum.example.org"), QStringLiteral("Forum"), {}, QStringLiteral("password"));
    vault.login(QStringLiteral("https://fine.example.com"), QStringLiteral("Fine"), QStringLiteral("ada"),
        QStringLiteral("q8#Lw!e2Zr$9tYu@1"));
    vault.login({}, QStringLiteral("No site"), QStringLiteral("ada"), QStringLiteral("letmein"));
}

} // namespace

TEST(FixRunSheet, ChangesHereSkipsAndEnds)
{
    Vault vault(QStringLiteral("fix-run@example.org"));
    seedWeakAndReused(vault);
    // Reused before weak; within a rank by title without regard to case.
    ASSERT_EQ(titles(FixRunSheet::fixable(*vault.session)),
        (QStringList {QStringLiteral("Bank"), QStringLiteral("shop"), QStringLiteral("Forum")}));

    FixRunSheet sheet(*vault.session, FixRunSheet::fixable(*vault.session));
    EXPECT_EQ(sheet.progress()->text(), QStringLiteral("1 of 3 · 0 fixed"));
    EXPECT_EQ(sheet.bar()->fraction(), 0);
    EXPECT_EQ(sheet.name()->text(), QStringLiteral("Bank"));
    EXPECT_EQ(sheet.who()->text(), QStringLiteral("ada · bank.example.net"));
    EXPECT_EQ(sheet.why()->text(), VaultHealth::title(VaultHealth::Problem::reused));

    sheet.openPage();
    ASSERT_EQ(vault.opened.size(), 1);
    EXPECT_EQ(vault.opened[0].toString(), QStringLiteral("https://bank.example.net/.well-known/change-password"));
    EXPECT_FALSE(sheet.openButton()->isEnabled());
    EXPECT_EQ(sheet.openButton()->title(), QStringLiteral("Waiting for the site…"));

    // Changed here: saved with the old password in the history, counted once though the refresh
    // announces the change too.
    const QUuid bank = sheet.current()->id;
    test::runTask(sheet.changeHere());
    const VaultRecord saved = vault.find(bank)->record;
    EXPECT_NE(saved.value(QStringLiteral("Password")), shared);
    ASSERT_TRUE(saved.history);
    EXPECT_EQ(saved.history->first().value, shared);
    EXPECT_EQ(sheet.fixed(), 1);
    EXPECT_EQ(sheet.progress()->text(), QStringLiteral("Fixed. 1 done."));
    // The next account follows a moment after.
    EXPECT_TRUE(test::waitFor([&] { return sheet.index() == 1; }, 10000));
    EXPECT_EQ(sheet.progress()->text(), QStringLiteral("2 of 3 · 1 fixed"));
    EXPECT_NEAR(sheet.bar()->fraction(), 1.0 / 3.0, 1e-9);

    // A change saved elsewhere (the browser's) is noticed through the session.
    const VaultEntry shop = *sheet.current();
    const VaultSpace space = test::runTask(vault.session->space());
    test::runTask(space.save(VaultSites::withPassword(shop.record, QStringLiteral("Brand-New-Pass-88#")), shop));
    test::runTask(vault.session->refresh());
    EXPECT_EQ(sheet.fixed(), 2);
    EXPECT_TRUE(test::waitFor([&] { return sheet.index() == 2; }, 10000));

    sheet.skip();
    EXPECT_FALSE(sheet.current());
    EXPECT_EQ(sheet.progress()->text(), QStringLiteral("All done"));
    EXPECT_EQ(sheet.name()->text(), QStringLiteral("2 of 3 fixed."));
    EXPECT_EQ(sheet.bar()->fraction(), 1);
    EXPECT_EQ(sheet.openButton()->title(), QStringLiteral("Done"));
    EXPECT_TRUE(sheet.skipButton()->isHidden());
    EXPECT_TRUE(sheet.hereButton()->isHidden());
}

TEST(FixRunSheet, NothingFixedAndNothingToFix)
{
    Vault vault(QStringLiteral("fix-none@example.org"));
    EXPECT_EQ(FixRunSheet::openOver(nullptr, *vault.session), nullptr);
    seedWeakAndReused(vault);
    FixRunSheet sheet(*vault.session, FixRunSheet::fixable(*vault.session));
    for (int i = 0; i < 3; ++i)
        sheet.skip();
    EXPECT_EQ(sheet.name()->text(), QStringLiteral("Nothing changed this time."));
}

TEST(FixRunSheet, OnlyWebAddressesReachTheBrowser)
{
    QList<QUrl> opened;
    HealthSheets::browser() = [&](const QUrl& address) { opened.append(address); };
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/.well-known/change-password", true},
        {"http://example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"steam://run/1", false},
        {"https:///no-host", false},
    };
    for (const auto& [address, opens] : cases)
        EXPECT_EQ(HealthSheets::open(QUrl(QString::fromLatin1(address))), opens) << address;
    EXPECT_EQ(opened.size(), 2);
    HealthSheets::browser() = {};
}

TEST(FixRunSheet, Pictures)
{
    Vault vault(QStringLiteral("fix-pictures@example.org"));
    seedWeakAndReused(vault);
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        auto* sheet = new FixRunSheet(*vault.session, FixRunSheet::fixable(*vault.session));
        sheet->setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(sheet, look);
        OffScreen::setOn(true);
        sheet->present(nullptr);
        OffScreen::setOn(false);
        sheet->show();
        sheet->fit();
        test::ViewCheck check;
        check.latin << QStringLiteral("Bank") << QStringLiteral("ada");
        test::checkedPicture(sheet, QStringLiteral("fix-run-sheet") + suffix, check);
        sheet->dismiss();
    });
}
