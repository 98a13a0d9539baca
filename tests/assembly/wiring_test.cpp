// The application as main() puts it together: after the real install sequence every slot of every
// seam struct is filled, unless it stands on the reviewed list below with its reason.
#include "Assembled.h"
#include "SlotWalk.h"

#include "app/account/AccountSignIn.h"
#include "app/launch/AppDelegate.h"
#include "app/views/InitialTile.h"
#include "app/launch/AppLinksHost.h"
#include "app/main/MainSeams.h"
#include "app/session/TavioStatus.h"
#include "app/session/VaultSession.h"
#include "bridge/BridgeLaunch.h"
#include "bridge/commands/BridgeShares.h"
#include "bridge/commands/CardFill.h"
#include "bridge/commands/PasskeyBridge.h"
#include "bridge/commands/agent/AgentBridge.h"
#include "bridge/commands/inline/InlineBridge.h"
#include "bridge/route/DriveOffer.h"
#include "detail/DetailSeams.h"
#include "fill/card/FillPill.h"
#include "fill/engine/FillHelper.h"
#include "fill/reach/FillReach.h"
#include "fill/reach/QuickFind.h"
#include "healthviews/CloseAccountsSheet.h"
#include "import/KeysSheet.h"
#include "import/daily/DailyScan.h"
#include "import/sheets/ImportSheet.h"
#include "import/sheets/NextSteps.h"
#include "settings/SettingsWindow.h"
#include "settings/QuenorSignInSheet.h"
#include "settings/SettingsPages.h"
#include "siblings/SiblingsLaunch.h"
#include "siblings/connect/ConnectParts.h"
#include "trash/control/TrashBackupControl.h"
#include "window/WelcomeView.h"

#include <QMap>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Slots the running application leaves empty, each with the reason. Keep it short: a slot belongs
// here only while a stated reason leaves its feature off (or its folder's install step lands in
// another change).
const QMap<QString, QString>& allowedEmpty()
{
    static const QMap<QString, QString> allowed = {};
    return allowed;
}

// Every seam struct the application has, as main() leaves it. Structs that a folder hands out as
// a fresh value (the live hooks of a service) are walked as that value.
SlotWalk::Found walkEverything()
{
    SlotWalk::Found found;
    SlotWalk::walk(QStringLiteral("MainSeams"), mainSeams(), found);
    SlotWalk::walk(QStringLiteral("DetailSeams"), detailSeams(), found);
    SlotWalk::walk(QStringLiteral("AppShell::Features"), AppShell::features(), found);
    SlotWalk::walk(QStringLiteral("AppDelegate::LaunchSteps"), AppDelegate::launchSteps(), found);
    SlotWalk::walk(QStringLiteral("SettingsPages::Seams"), SettingsPages::seams(), found);
    SlotWalk::walk(QStringLiteral("SettingsWindow::Seams"), SettingsWindow::seams(), found);
    SlotWalk::walk(QStringLiteral("SettingsWindow::Services"), SettingsWindow::services(), found);
    FillHelper::Services fill = FillHelper::liveServices();
    SlotWalk::walk(QStringLiteral("FillHelper::Services"), fill, found);
    SlotWalk::walk(QStringLiteral("FillReach::Services"), FillReach::liveServices(), found);
    SlotWalk::walk(QStringLiteral("FillPill::Logos"), FillPill::logos(), found);
    QuickFind::Services quickFind = QuickFind::liveServices();
    SlotWalk::walk(QStringLiteral("QuickFind::Services"), quickFind, found);
    SlotWalk::walk(QStringLiteral("CloseAccountsSheet::Seams"), CloseAccountsSheet::seams(), found);
    SlotWalk::walk(QStringLiteral("KeysSheet::Seams"), KeysSheet::seams(), found);
    SlotWalk::walk(QStringLiteral("ImportSheet::Seams"), ImportSheet::seams(), found);
    SlotWalk::walk(QStringLiteral("NextSteps::Seams"), NextSteps::seams(), found);
    SlotWalk::walk(QStringLiteral("ConnectParts::Hooks"), ConnectParts::hooks(), found);
    SlotWalk::walk(QStringLiteral("DriveOffer::Hooks"), DriveOffer::hooks(), found);
    SlotWalk::walk(QStringLiteral("AgentHooks"), AgentBridge::appHooks(), found);
    InlineHooks inlineHooks = InlineBridge::appHooks();
    SlotWalk::walk(QStringLiteral("InlineHooks"), inlineHooks, found);
    BrowserHooks browser = BridgeLaunch::browserHooks();
    SlotWalk::walk(QStringLiteral("BrowserHooks"), browser, found);
    PasskeyHooks passkeys = PasskeyBridge::liveHooks();
    SlotWalk::walk(QStringLiteral("PasskeyHooks"), passkeys, found);
    CardFillHooks card = CardUseNote::appHooks();
    SlotWalk::walk(QStringLiteral("CardFillHooks"), card, found);
    ShareHooks shares = BridgeShares::appHooks();
    SlotWalk::walk(QStringLiteral("ShareHooks"), shares, found);
    VaultSession::Hooks session = VaultSession::liveHooks();
    SlotWalk::walk(QStringLiteral("VaultSession::Hooks"), session, found);
    LocalBridge::Hooks bridge = BridgeLaunch::appHooks();
    SlotWalk::walk(QStringLiteral("LocalBridge::Hooks"), bridge, found);
    TrashBackupControl::Hooks trash = TrashBackupControl::liveHooks();
    SlotWalk::walk(QStringLiteral("TrashBackupControl::Hooks"), trash, found);
    AccountSignIn::Hooks account = AccountSignIn::shared().tavioHooks();
    SlotWalk::walk(QStringLiteral("AccountSignIn::Hooks"), account, found);
    AccountSignIn::Sibling sibling = SiblingsLaunch::sibling();
    SlotWalk::walk(QStringLiteral("AccountSignIn::Sibling"), sibling, found);
    QuenorTavioSSO::Hooks singleSignOn = SiblingsLaunch::hooksFor(AccountSignIn::shared());
    SlotWalk::walk(QStringLiteral("QuenorTavioSSO::Hooks"), singleSignOn, found);
    DailyScan::Hooks daily = DailyScan::Hooks::live();
    SlotWalk::walk(QStringLiteral("DailyScan::Hooks"), daily, found);

    // Slots that stand alone rather than in a struct.
    const auto lone = [&found](const QString& name, bool filled) {
        found.visited << name;
        if (!filled)
            found.empty << name;
    };
    lone(QStringLiteral("WelcomeView::makerEmail"), bool(WelcomeView::makerEmail()));
    lone(QStringLiteral("FillHelper::adoptUnlocked"), bool(FillHelper::adoptUnlocked()));
    lone(QStringLiteral("QuenorSignInSheet::makePane"), bool(QuenorSignInSheet::makePane()));
    lone(QStringLiteral("BridgeLaunch::drives"), bool(BridgeLaunch::drives()));
    lone(QStringLiteral("TavioStatus::writer"), bool(TavioStatus::writer()));
    lone(QStringLiteral("InitialTile::pictures"), bool(InitialTile::pictures()));
    return found;
}

class Wiring : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::assembled(); }
};

} // namespace

TEST_F(Wiring, EverySlotIsFilledOrOnTheReviewedList)
{
    const SlotWalk::Found found = walkEverything();
    EXPECT_TRUE(found.uncovered.isEmpty())
        << "RARIV_SLOTS leaves members out of: " << found.uncovered.join(QStringLiteral(", ")).toStdString();
    for (const QString& slot : found.empty)
        EXPECT_TRUE(allowedEmpty().contains(slot)) << slot.toStdString() << " is empty after the install sequence";
    // The list holds nothing stale: each allowed slot exists and is still empty.
    for (auto it = allowedEmpty().cbegin(); it != allowedEmpty().cend(); ++it) {
        EXPECT_TRUE(found.visited.contains(it.key())) << it.key().toStdString() << " is no slot any more";
        EXPECT_TRUE(!found.visited.contains(it.key()) || found.empty.contains(it.key()))
            << it.key().toStdString() << " is filled now: take it off the list";
    }
}

// The walk itself: a slot nobody fills is named, and a member left off the list is noticed.
namespace {
struct Fixture {
    std::function<void()> filled = [] {};
    std::function<void()> forgotten;
    struct Inner {
        std::function<int()> deep;
        RARIV_SLOTS(deep)
    } inner;
    bool plain = false;
    RARIV_SLOTS(filled, forgotten, inner, plain)
};
struct Unlisted {
    std::function<void()> listed = [] {};
    std::function<void()> added = [] {};
    RARIV_SLOTS(listed)
};
} // namespace

TEST(SlotWalk, NamesEmptySlotsAndNoticesMembersLeftOffTheList)
{
    SlotWalk::Found found;
    Fixture fixture;
    SlotWalk::walk(QStringLiteral("Fixture"), fixture, found);
    EXPECT_EQ(found.empty, (QStringList {QStringLiteral("Fixture.forgotten"), QStringLiteral("Fixture.inner.deep")}));
    EXPECT_TRUE(found.uncovered.isEmpty());

    Unlisted unlisted;
    SlotWalk::walk(QStringLiteral("Unlisted"), unlisted, found);
    EXPECT_EQ(found.uncovered, QStringList {QStringLiteral("Unlisted")});
}

// Item tiles wherever they stand (quick find, the tidy-up and import sheets) show a brand's logo
// filled and named by the brand, and a login without one its letters under its title.
TEST_F(Wiring, ItemTilesShowTheBrandsLogoNamedByTheBrand)
{
    const VaultRecord github(VaultRecord::Kind::login, QStringLiteral("Work code"),
        QList<VaultRecord::Field> {VaultRecord::Field(QStringLiteral("Website"), QStringLiteral("https://github.com/login"))});
    std::unique_ptr<InitialTile> tile(InitialTile::forRecord(github, 32));
    EXPECT_FALSE(tile->showsLetters());
    EXPECT_EQ(tile->toolTip(), QStringLiteral("GitHub"));
    EXPECT_EQ(tile->layerStyle().background.alpha(), 0) << "a logo fills its tile";
    VaultRecord plain(VaultRecord::Kind::login, QStringLiteral("Corner shop"));
    std::unique_ptr<InitialTile> letters(InitialTile::forRecord(plain, 32));
    EXPECT_EQ(letters->shownLetters(), QStringLiteral("CO"));
    EXPECT_EQ(letters->toolTip(), QStringLiteral("Corner shop"));
}
