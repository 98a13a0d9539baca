// The application as main() puts it together: after the real install sequence and the launch,
// every slot and service of every seam struct the application holds is filled, unless it stands on
// the reviewed list below with its reason.
#include "Assembled.h"
#include "SlotWalk.h"

#include "app/main/MainSeams.h"
#include "app/views/InitialTile.h"

#include <QMap>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Slots the running application leaves empty, each with the reason. Keep it short: a slot belongs
// here only while a stated reason leaves its feature off (or its folder's install step lands in
// another change).
const QMap<QString, QString>& allowedEmpty()
{
    const auto offX11
        = QStringLiteral("the desktop's sides for filling are made only on X11; the suite runs off screen");
    static const QMap<QString, QString> allowed = {
        {QStringLiteral("FillHelper::liveDesktop"), offX11},
        {QStringLiteral("PageFields::Services.access"), offX11},
        {QStringLiteral("PageFields::Services.windows"), offX11},
        {QStringLiteral("PageFields::Services.input"), offX11},
        {QStringLiteral("PageFields::Services.screens"), QStringLiteral("ScreenSpace::current serves when empty")},
        {QStringLiteral("PageFields::Services.walkClock"), QStringLiteral("a steady clock serves when empty")},
        {QStringLiteral("PageFields::Services.sleep"), QStringLiteral("a timer serves when empty")},
        {QStringLiteral("FillReach::Services.floater.settings"),
            QStringLiteral("the application's settings serve when none (they are made after the install sequence)")},
    };
    return allowed;
}

// Where a declared struct comes from: the application's own code, not this file's fixtures.
bool application(const SeamSlots::Declared& declared)
{
    return declared.file != __FILE__;
}

class Wiring : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The delegate stays, as the running application's does (it is the shared one from now on).
        test::launchedQuietly();
        // The pages the main view makes through its slots hold seams of their own while they live.
        dashboard.reset(mainSeams().makeDashboard(nullptr));
        detail.reset(mainSeams().makeDetail(nullptr));
    }
    static void TearDownTestSuite()
    {
        detail.reset();
        dashboard.reset();
    }
    static inline std::unique_ptr<QWidget> dashboard;
    static inline std::unique_ptr<QWidget> detail;
};

} // namespace

TEST_F(Wiring, EverySlotIsFilledOrOnTheReviewedList)
{
    ASSERT_TRUE(dashboard && detail) << "the main view's page slots made nothing";
    const SlotWalk::Found found = SlotWalk::walkInstalled();
    EXPECT_TRUE(found.uncovered.isEmpty())
        << "RARIV_SLOTS leaves members out of: " << found.uncovered.join(QStringLiteral(", ")).toStdString();
    for (qsizetype i = 0; i < found.empty.size(); ++i)
        EXPECT_TRUE(allowedEmpty().contains(found.empty[i]))
            << found.empty[i].toStdString() << " (in " << found.where[i].toStdString()
            << ") is empty after the install sequence";
    // Every struct that lists its slots is held somewhere the walk reaches.
    for (const SeamSlots::Declared& declared : SeamSlots::declared()) {
        if (!application(declared))
            continue;
        EXPECT_TRUE(found.owners.contains(QString::fromStdString(declared.owner)))
            << declared.owner << " (" << declared.file
            << ") lists its slots, but no instance the application holds is named with RARIV_INSTALLED";
    }
    // The list holds nothing stale: each allowed slot exists and is still empty.
    for (auto it = allowedEmpty().cbegin(); it != allowedEmpty().cend(); ++it) {
        EXPECT_TRUE(found.visited.contains(it.key())) << it.key().toStdString() << " is no slot any more";
        EXPECT_TRUE(!found.visited.contains(it.key()) || found.empty.contains(it.key()))
            << it.key().toStdString() << " is filled now: take it off the list";
    }
}

// The walk itself: an empty slot and a null service are named, a member left off the list is
// noticed, and a held instance is walked only while its holder lives.
namespace {
struct Fixture {
    std::function<void()> filled = [] {};
    std::function<void()> forgotten;
    struct Inner {
        std::function<int()> deep;
        RARIV_SLOTS(deep)
    } inner;
    int* service = nullptr;
    std::shared_ptr<int> shared = std::make_shared<int>(1);
    bool plain = false;
    RARIV_SLOTS(filled, forgotten, inner, service, shared, plain)
};
struct Unlisted {
    std::function<void()> listed = [] {};
    std::function<void()> added = [] {};
    RARIV_SLOTS(listed)
};
} // namespace

TEST(SlotWalk, NamesEmptySlotsAndNullServicesAndNoticesMembersLeftOffTheList)
{
    SlotWalk::Found found;
    Fixture fixture;
    SlotWalk::walk(QStringLiteral("here"), SeamSlots::shape(fixture), found);
    const QString name = QStringLiteral("{anonymous}::Fixture");
    EXPECT_EQ(found.empty,
        (QStringList {name + QStringLiteral(".forgotten"), name + QStringLiteral(".inner.deep"),
            name + QStringLiteral(".service")}));
    EXPECT_TRUE(found.uncovered.isEmpty());
    EXPECT_TRUE(found.owners.contains(QStringLiteral("{anonymous}::Fixture::Inner")));

    Unlisted unlisted;
    SlotWalk::walk(QStringLiteral("here"), SeamSlots::shape(unlisted), found);
    EXPECT_EQ(found.uncovered, QStringList {QStringLiteral("{anonymous}::Unlisted")});

    const auto named = [] { return SlotWalk::walkInstalled().owners.contains(QStringLiteral("{anonymous}::Fixture")); };
    {
        SeamSlots::Held held;
        held.hold("fixture", fixture);
        EXPECT_TRUE(named());
    }
    EXPECT_FALSE(named()) << "a holder that is gone leaves nothing behind to walk";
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
