// The floating button, the tray item's menu and the hot keys' dispatch, over an in-memory desktop.
#include "FillDesk.h"

#include "fill/reach/FillReach.h"

#include <QMenu>

using namespace test;

namespace {

// Builds a FillReach over the sign-in desk and turns its callbacks into counters the tests can
// read. The callbacks hold this, so a Reach has to stay where it was built. The reach member comes
// last because it refers to the desk's engine and settings: members are destroyed in reverse
// order, so it goes first, while both still exist.
struct Reach {
    SignInDesk desk;
    int shownMain = 0, locks = 0, quickFinds = 0;
    bool dockHere = false; // the side column's edge answers for every drop
    int docks = 0;
    std::function<void(bool, std::optional<QPointF>)> linkSays;
    std::unique_ptr<FillReach> reach;

    explicit Reach(bool withDock = false)
    {
        FillReach::Services s;
        s.tray = false;
        s.floater.settings = &desk.settings;
        // A fixed main screen makes the button's first place predictable: x is 1440 − 70 = 1370
        // and the top is 900 / 2 − 44 = 406.
        s.floater.mainScreen = [] { return std::optional<QRect>(QRect(0, 0, 1440, 900)); };
        s.menu.showMain = [this] { ++shownMain; };
        s.menu.lock = [this] { ++locks; };
        s.toggleQuickFind = [this] { ++quickFinds; };
        // Without withDock the dock services stay unset, and a drop near the edge is then an
        // ordinary move.
        if (withDock) {
            s.dock.shouldDock = [this](QPointF) { return dockHere; };
            s.dock.dock = [this] { ++docks; };
            // The callback handed over here is kept so that a test can play the side column: true
            // reports a docking, false with a point reports that the button was let go there.
            s.dock.watch = [this](auto says) { linkSays = says; };
        }
        reach = std::make_unique<FillReach>(*desk.engine, s);
    }
    Floater& button() { return reach->floater(); }
    QString place() { return desk.settings.value(Floater::placeKey).toString(); }
    // Rebuilds the menu, waits for it and flattens it to texts that one comparison can check. A
    // separator becomes a dash and a ticked item gets a tick at its end. An unticked switch reads
    // like a plain item, so the missing tick is the sole sign of its state.
    QStringList menuTexts(QMenu& menu)
    {
        desk.await(reach->menu().rebuild(&menu));
        QStringList out;
        for (QAction* a : menu.actions())
            out.append(a->isSeparator() ? QStringLiteral("—")
                                        : a->text() + (a->isCheckable() && a->isChecked() ? QStringLiteral(" ✓") : QString()));
        return out;
    }
};

} // namespace

TEST(Floater, ShowsOnlyWhileTheEngineRunsWithTheSettingOn)
{
    Reach r;
    EXPECT_FALSE(r.button().onScreen());
    r.desk.engine->start();
    EXPECT_TRUE(r.button().onScreen());
    // First place: 70 points in from the right edge, the lower edge at the middle.
    EXPECT_EQ(r.button().geometry(), QRect(1370, 450 - 44, 44, 44));
    r.desk.engine->setShowsFloater(false);
    EXPECT_FALSE(r.button().onScreen());
    EXPECT_EQ(r.desk.settings.value(FillHelper::floaterKey), QVariant(false));
    r.desk.engine->setShowsFloater(true);
    EXPECT_TRUE(r.button().onScreen());
    r.desk.engine->stop();
    EXPECT_FALSE(r.button().onScreen());
    // Turning the setting on must not bring the button back after the engine has stopped.
    r.desk.engine->setShowsFloater(true);
    EXPECT_FALSE(r.button().onScreen()) << "only while the engine runs";
}

TEST(Floater, APressUnderThreePointsIsAClickAndADragIsRemembered)
{
    Reach r;
    // With no page in front a click on the button leaves a notice, so the number of notices tells
    // whether a click ran.
    r.desk.page = std::nullopt;
    r.button().show(QPointF(522, 322)); // centred there: origin 500, 300
    EXPECT_EQ(r.place(), QStringLiteral("{500, 300}"));
    r.button().pressAt({510, 310});
    r.button().dragTo({512, 312}); // 2.8 points: still a click
    r.button().releaseAt();
    EXPECT_EQ(r.button().pos(), QPoint(500, 300));
    EXPECT_EQ(r.desk.notices.size(), 1) << "the click ran the button's action";

    // The whole way from the press counts: 560 − 510 and 330 − 310 shift the origin by 50 and 20,
    // from 500, 300 to 550, 320.
    r.button().pressAt({510, 310});
    r.button().dragTo({520, 310});
    r.button().dragTo({560, 330});
    r.button().releaseAt();
    EXPECT_EQ(r.button().pos(), QPoint(550, 320));
    EXPECT_EQ(r.place(), QStringLiteral("{550, 320}"));
    EXPECT_EQ(r.desk.notices.size(), 1) << "a drag is not a click";
    // The next start takes the remembered place, off every screen as well.
    r.desk.settings.setValue(Floater::placeKey, QStringLiteral("{-900, 4000}"));
    r.button().show(std::nullopt);
    EXPECT_EQ(r.button().pos(), QPoint(-900, 4000));
}

TEST(Floater, PlaceTexts)
{
    EXPECT_EQ(Floater::placeText({12.5, -3}), QStringLiteral("{12.5, -3}"));
    // Blanks outside the braces and a missing blank after the comma are accepted. A missing or
    // non-numeric coordinate, missing braces and an empty text give no point, rather than one
    // filled up with zeros.
    for (const auto& [text, point] : std::initializer_list<std::pair<QString, std::optional<QPointF>>> {
             {QStringLiteral("{12.5, -3}"), QPointF(12.5, -3)}, {QStringLiteral(" {1,2} "), QPointF(1, 2)},
             {QStringLiteral("{1, }"), std::nullopt}, {QStringLiteral("1, 2"), std::nullopt},
             {QString(), std::nullopt}, {QStringLiteral("{a, 2}"), std::nullopt}})
        EXPECT_EQ(Floater::placeFrom(text), point) << text.toStdString();
}

TEST(Floater, DroppedOnTheSideColumnItIsHandedOver)
{
    Reach r(true);
    r.desk.engine->start();
    r.button().show(QPointF(522, 322));
    // From here shouldDock says yes wherever the drop is, so the release asks for a dock instead
    // of storing a new place.
    r.dockHere = true;
    r.button().pressAt({510, 310});
    r.button().dragTo({900, 310});
    r.button().releaseAt();
    EXPECT_EQ(r.docks, 1);
    EXPECT_EQ(r.place(), QStringLiteral("{500, 300}")) << "a dock leaves the remembered place";
    // The dock callback merely counts, so the test makes the link's report itself. After it the
    // button is gone, and switching the setting on can't bring it back while it is docked.
    r.linkSays(true, std::nullopt);
    EXPECT_TRUE(r.reach->dockedInBar());
    EXPECT_FALSE(r.button().onScreen());
    r.desk.engine->setShowsFloater(true);
    EXPECT_FALSE(r.button().onScreen());
    // Let go at a point: centred there and remembered.
    r.linkSays(false, QPointF(122, 122));
    EXPECT_FALSE(r.reach->dockedInBar());
    EXPECT_TRUE(r.button().onScreen());
    EXPECT_EQ(r.place(), QStringLiteral("{100, 100}"));

    // Without the link nothing docks: the drop only moves the button.
    Reach alone;
    alone.button().show(QPointF(522, 322));
    alone.button().pressAt({510, 310});
    alone.button().dragTo({1430, 310});
    // The drop moves x by 1430 − 510 = 920, to 1420. The button is 44 points wide and now reaches
    // to 1464, past the 1440-point screen, and the place is stored like that all the same.
    alone.button().releaseAt();
    EXPECT_EQ(alone.place(), QStringLiteral("{1420, 300}"));
}

TEST(Floater, LightsUpWhileTheLastOfferFoundLogins)
{
    Reach r;
    r.desk.entries = {login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"))};
    r.desk.access->setFocused(r.desk.user);
    r.desk.await(r.desk.engine->offer(QUrl(mailPage), true, r.desk.user, std::nullopt, false, std::nullopt));
    EXPECT_TRUE(r.button().ready());
    EXPECT_EQ(r.button().toolTip(), QStringLiteral("Sign in with Quenor Rariv"));
    EXPECT_EQ(r.button().tint(), QN::accentText().resolve(QN::effectiveLook(&r.button())));
    // The same page is offered again with an empty vault: a result without logins has to undo the
    // light and the tooltip that the offer before it set.
    r.desk.entries.clear();
    r.desk.await(r.desk.engine->offer(QUrl(mailPage), true, r.desk.user, std::nullopt, false, std::nullopt));
    EXPECT_FALSE(r.button().ready());
    EXPECT_EQ(r.button().toolTip(), QStringLiteral("Quenor Rariv"));
    EXPECT_EQ(r.button().wash(), QColor(Qt::transparent));
}

TEST(StatusMenu, RebuiltForThePageInFront)
{
    Reach r;
    const VaultEntry best = login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("mail.example.com"));
    // Same user name and password as the best match, but saved for the parent domain: the menu
    // lists this account once, under the title of the best match. The entry for bob differs and
    // gets a row of its own.
    const VaultEntry same = login(QStringLiteral("Mail old"), QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("example.com"));
    const VaultEntry other = login(QStringLiteral("Mail 2"), QStringLiteral("bob"), QStringLiteral("pw2"), QStringLiteral("mail.example.com"));
    r.desk.entries = {best, same, other};
    QMenu menu;
    EXPECT_EQ(r.menuTexts(menu),
        (QStringList {QStringLiteral("Fill on mail.example.com"), QStringLiteral("Mail · ann"),
            QStringLiteral("Mail 2 · bob"), QStringLiteral("—"), QStringLiteral("Open Quenor Rariv"),
            QStringLiteral("Lock Now"), QStringLiteral("Show the Floating Rariv Button ✓"),
            QStringLiteral("Sign In After Filling ✓")}));
    // The first row is a heading and can't be chosen, so the logins start at index 1.
    EXPECT_FALSE(menu.actions().first()->isEnabled());

    r.desk.entries.clear();
    EXPECT_EQ(r.menuTexts(menu).first(), QStringLiteral("No login for mail.example.com"));

    r.desk.page = std::nullopt;
    EXPECT_EQ(r.menuTexts(menu),
        (QStringList {QStringLiteral("Open Quenor Rariv"), QStringLiteral("Lock Now"),
            QStringLiteral("Show the Floating Rariv Button ✓"), QStringLiteral("Sign In After Filling ✓")}));

    // The page and its login are both there again, so the missing login rows come from the locked
    // vault alone. Lock Now goes too, and Open turns into Unlock.
    r.desk.open = false;
    r.desk.page = QUrl(mailPage);
    r.desk.entries = {best};
    EXPECT_EQ(r.menuTexts(menu),
        (QStringList {QStringLiteral("Unlock Quenor Rariv…"), QStringLiteral("Show the Floating Rariv Button ✓"),
            QStringLiteral("Sign In After Filling ✓")}));
}

TEST(StatusMenu, ActionsAndSwitches)
{
    Reach r;
    r.desk.entries = {login(QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("pw!"), QStringLiteral("mail.example.com"))};
    r.desk.access->setFocused(r.desk.user);
    QMenu menu;
    r.menuTexts(menu);
    // The vault locks between opening the menu and choosing: nothing is typed, the list empties.
    r.desk.open = false;
    // Index 1 is the login under the heading. The item was built while the vault was open, so the
    // choice itself has to look at the vault again.
    menu.actions().at(1)->trigger();
    EXPECT_TRUE(r.reach->menu().logins().isEmpty());
    EXPECT_TRUE(r.desk.typed().isEmpty());

    r.desk.open = true;
    r.menuTexts(menu);
    menu.actions().at(1)->trigger();
    EXPECT_EQ(r.desk.typed(), QStringLiteral("annpw!"));

    r.menuTexts(menu);
    // The indices used below are 3 for Open, 4 for Lock Now, 5 for the floating button's switch
    // and 6 for signing in; 2 is the separator after the single login.
    const QList<QAction*> items = menu.actions();
    items.at(3)->trigger(); // Open
    items.at(4)->trigger(); // Lock Now
    EXPECT_EQ(r.shownMain, 1);
    EXPECT_EQ(r.locks, 1);
    items.at(6)->trigger(); // Sign In After Filling, never stored: on
    EXPECT_EQ(r.desk.settings.value(FillHelper::signsInKey), QVariant(false));
    items.at(5)->trigger();
    EXPECT_EQ(r.desk.settings.value(FillHelper::floaterKey), QVariant(false));
}

TEST(HotKeys, SpaceTogglesQuickFindAndEveryOtherIdFills)
{
    Reach r;
    r.desk.page = std::nullopt;
    r.reach->hotKeyPressed(FillReach::quickFindKey);
    EXPECT_EQ(r.quickFinds, 1);
    EXPECT_TRUE(r.desk.notices.isEmpty());
    // With no page in front each fill press leaves the away notice, so the two ids must give two
    // equal notices. Zero is there to check that an id needn't be fillKey to fill.
    for (const int id : {FillReach::fillKey, 0})
        r.reach->hotKeyPressed(id);
    EXPECT_EQ(r.desk.notices, (QStringList(2, FillHelper::awayPressText())));
}
