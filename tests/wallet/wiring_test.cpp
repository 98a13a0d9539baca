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
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"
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
    // A tile makes its face again at the width it is given, so the face is looked up anew.
    ASSERT_FALSE(view.findChildren<CardFace*>().isEmpty());
    face = view.findChildren<CardFace*>().first();
    EXPECT_TRUE(face->isVisible());
    EXPECT_EQ(face->width(), 280);
    test::ViewCheck check;
    check.latin << QStringLiteral("Wired gym");
    test::checkedPicture(&view, QStringLiteral("wallet-card-tiles"), check);
    test::appLookForTesting(std::nullopt);
}

// The wallet in the main window at its narrowest (1040) and a wide (1400) width, in both languages
// and looks: every card face fits its tile, network logo and all, and a selected card shows its
// ring over the face.
TEST_F(Wiring, TheWalletsCardsFitTheirTilesAtEveryWidthAndShowTheirRing)
{
    WalletLaunch::install();
    for (const auto& [title, number] : {std::pair {QStringLiteral("Everyday Visa"), QStringLiteral("4242424242424242")},
             std::pair {QStringLiteral("Travel card"), QStringLiteral("5555555555554444")}}) {
        VaultRecord card = newRecord(VaultCardKind::bank);
        card.title = title;
        for (VaultRecord::Field& field : card.fields)
            if (field.label == QStringLiteral("Card number"))
                field.value = number;
        save(card);
    }
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        MainView view(session(), mainSeams());
        view.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        view.reload();
        view.choose(Shelf::ofKind(VaultRecord::Kind::card));
        test::asMainWindow(&view, look);
        view.show();
        for (const int width : {1040, 1400}) {
            view.resize(width, 780);
            test::settle(150);
            QList<WalletTile*> cards;
            for (WalletTile* tile : view.canvas()->findChildren<WalletTile*>())
                if (tile->isVisible() && tile->style() == WalletLook::Style::card)
                    cards << tile;
            ASSERT_GE(cards.size(), 2) << width;
            for (WalletTile* tile : cards) {
                auto* face = tile->findChild<CardFace*>();
                ASSERT_TRUE(face);
                EXPECT_TRUE(tile->rect().contains(face->geometry()))
                    << width << ": face " << face->width() << " in a tile " << tile->width();
                EXPECT_LE(face->width(), 280);
                EXPECT_GE(face->width(), tile->width() - 1) << "the face spans its tile";
            }
            // The ring lies over the face: the accent at the middle of the face's edge.
            view.selectKey(cards.first()->row().key());
            test::settle(50);
            WalletTile* chosen = cards.first();
            ASSERT_TRUE(chosen->isSelected());
            const QImage drawn = chosen->grab().toImage();
            const QRect face = chosen->findChild<CardFace*>()->geometry();
            const QColor edge = drawn.pixelColor(face.left() + 1, face.center().y());
            const QColor accent = QN::accent().resolve(look);
            EXPECT_LT(std::abs(edge.hue() - accent.hue()), 12) << width << " " << edge.name().toStdString();
            EXPECT_GT(edge.saturation(), 120);
            test::ViewCheck check;
            check.latin << QStringLiteral("Everyday Visa") << QStringLiteral("Travel card");
            test::checkedPicture(&view, QStringLiteral("wallet-%1").arg(width) + suffix, check);
        }
    });
}
