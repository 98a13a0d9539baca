// The wallet as a person reaches it in the running application: the slots are filled by the
// wallet's own install step, called as start-up calls it, and pressed from the main view.
#include "WalletVault.h"

#include "detail/DetailSeams.h"
#include "wallet/BankImportSheet.h"
#include "wallet/CardEditorSheet.h"
#include "wallet/CardFace.h"
#include "wallet/WalletLaunch.h"
#include "app/main/MainSeams.h"
#include "window/MainView.h"
#include "app/main/Shelf.h"

#include <QMenu>

using namespace wallettest;

namespace {

using Wiring = WalletVault;

QAction* action(QMenu* menu, const QString& text)
{
    for (QAction* each : menu->actions()) {
        if (QString(each->text()).remove(QLatin1Char('&')) == text)
            return each;
        if (each->menu())
            if (QAction* inner = action(each->menu(), text))
                return inner;
    }
    return nullptr;
}

} // namespace

TEST_F(Wiring, TheMainViewAndTheDetailPaneOpenTheWalletsSheets)
{
    WalletLaunch::install();
    MainView view(session(), mainSeams());

    ASSERT_TRUE(action(view.newMenu(), QStringLiteral("Bank card")));
    action(view.newMenu(), QStringLiteral("Bank card"))->trigger();
    CardEditorSheet* card = lastSheet<CardEditorSheet>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->kind(), VaultCardKind::bank);
    card->dismiss();

    // Every kind of the card submenu opens the editor on that kind.
    action(view.newMenu(), QStringLiteral("Passport"))->trigger();
    CardEditorSheet* passport = lastSheet<CardEditorSheet>();
    ASSERT_TRUE(passport);
    EXPECT_EQ(passport->kind(), VaultCardKind::passport);
    passport->dismiss();

    ASSERT_TRUE(action(view.newMenu(), QStringLiteral("Bank account")));
    action(view.newMenu(), QStringLiteral("Bank account"))->trigger();
    BankImportSheet* bank = lastSheet<BankImportSheet>();
    ASSERT_TRUE(bank);
    bank->dismiss();

    // Edit on a card opens the card editor; on a login, the item editor.
    VaultRecord gym = newRecord(VaultCardKind::membership);
    gym.title = QStringLiteral("Wired gym");
    const VaultEntry saved = save(gym);
    detailSeams().edit(saved, nullptr);
    CardEditorSheet* editing = lastSheet<CardEditorSheet>();
    ASSERT_TRUE(editing);
    EXPECT_EQ(editing->record().title, QStringLiteral("Wired gym"));
    editing->dismiss();

    // The wallet's tiles draw the card itself, masked.
    view.reload();
    view.choose(Shelf::ofKind(VaultRecord::Kind::membership));
    ASSERT_TRUE(test::waitFor([&] { return !view.findChildren<CardFace*>().isEmpty(); }, 10000));
    CardFace* face = view.findChildren<CardFace*>().first();
    EXPECT_FALSE(face->reveal());
    EXPECT_EQ(face->record().title, QStringLiteral("Wired gym"));
    // On screen, the tile holds the card at the wallet's width.
    view.resize(1100, 720);
    test::asMainWindow(&view, QNLook::dark); // dark, as the application draws its window
    view.show();
    test::settle(100);
    EXPECT_TRUE(face->isVisible());
    EXPECT_EQ(face->width(), 280);
    test::ViewCheck check;
    check.latin << QStringLiteral("Wired gym");
    test::checkedPicture(&view, QStringLiteral("wallet-card-tiles"), check);
    test::appLookForTesting(std::nullopt);
}
