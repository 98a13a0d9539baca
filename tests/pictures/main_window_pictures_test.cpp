// The main window as a person sees it: every folder's install step runs first, as in main(), so the
// detail pane, the dashboard, the check's score, the logos and the wallet's card faces are the
// ones the application puts in. The window is drawn at its smallest size and wide, in English and
// Arabic, under the dark and the light look, and the view check holds at both sizes.
#include "app/session/SessionFixture.h"
#include "assembly/Assembled.h"
#include "support/Pictures.h"
#include "window/MixedVault.h"
#include "window/ShownView.h"

#include "app/launch/AppConfig.h"
#include "app/main/MainSeams.h"
#include "app/session/VaultSession.h"
#include "dashboard/DashboardView.h"
#include "design/display/QNNotice.h"
#include "design/windows/QNWindowStyle.h"
#include "detail/DetailView.h"
#include "wallet/CardFace.h"
#include "window/MainView.h"
#include "window/MainWindowSizes.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <map>
#include <memory>

// A namespace of this file's own: the suite's files may be compiled as one unit.
namespace mainpictures {

using namespace maintest;
using C = Shelf::Case;
using Window = ShownView;

namespace {

void settleRounds(int rounds = 6)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window's smallest size, and a wide one on a large screen.
struct Size {
    QSize size;
    QString name;
};
const QList<Size>& sizes()
{
    static const QList<Size> both {{MainWindowSizes::minSize.toSize(), QStringLiteral("smallest")},
        {QSize(1600, 960), QStringLiteral("wide")}};
    return both;
}

// Writes a picture once the tiles' entrance has played out, and checks what it shows.
void pictureAfterEntrance(QWidget* window, const QString& name)
{
    test::PictureOptions options;
    // The test's own items keep their names in Arabic.
    options.check.latin << QStringLiteral("re:Item \\d+") << QStringLiteral("Shop") << QStringLiteral("Mail")
                        << QStringLiteral("re:\\x{2068}?lee-home\\x{2069}?") << QStringLiteral("re:user\\d+");
    test::picture(window, name, options);
}

// The wallet's tiles draw their cards with the wallet's own face, not a plain rectangle.
int cardFaces(MainView* view)
{
    // Faces on screen: spare tiles wait with theirs just above it.
    QWidget* screen = view->canvas()->viewport();
    int faces = 0;
    for (CardFace* face : view->canvas()->findChildren<CardFace*>())
        faces += face->isVisibleTo(view) && QRect(face->mapTo(screen, QPoint(0, 0)), face->size()).intersects(screen->rect());
    return faces;
}

// Shows `view` in `window` as the window's controller does (styled, never below its smallest size),
// at `size`, in the language's direction and under the look.
void showInWindow(QMainWindow& window, MainView* view, QSize size, bool arabic, QNLook look)
{
    QNWindow::style(&window);
    window.setMinimumSize(MainWindowSizes::minSize.toSize());
    window.setCentralWidget(view);
    window.resize(size);
    window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    test::asMainWindow(&window, look);
    window.show();
}

// The language's direction is the application's before any view is made, as at launch.
void inDirectionOf(bool arabic)
{
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace

// Choosing an item shows it in the detail pane the application puts in the window.
TEST(MainViewPictures, ChoosingAnItemShowsItInTheDetailPane)
{
    test::assembled();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        inDirectionOf(arabic);
        Window w(mixedVault(arabic), mainSeams());
        w.window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(&w.window, QNLook::dark); // as the window's controller draws it
        auto* pane = qobject_cast<DetailView*>(w.view->detail());
        ASSERT_TRUE(pane);
        const Row card = *std::find_if(w.view->shown().begin(), w.view->shown().end(),
            [](const Row& r) { return r.isEntry() && r.entry().record.kind == Kind::card; });
        w.view->selectKey(card.key());
        ASSERT_TRUE(pane->entry());
        EXPECT_EQ(pane->entry()->id, card.entry().id);
        pictureAfterEntrance(
            &w.window, QStringLiteral("main-detail-") + (arabic ? QStringLiteral("ar") : QStringLiteral("en")));
    }
    VaultL::setArabicForTesting(std::nullopt);
    inDirectionOf(false);
}

// A card's tile built again for another card shows that card's face as a tile made for it does,
// with its face kept.
TEST(MainViewPictures, ACardTileBuiltAgainShowsTheNextCard)
{
    test::assembled();
    Window w(mixedVault(false), mainSeams());
    QList<Row> cards;
    for (const Row& row : w.view->shown())
        if (WalletLook::style(row) == WalletLook::Style::card)
            cards << row;
    ASSERT_GE(cards.size(), 2);
    const auto words = [](const Row& row) { return WalletLook::words(row, false, {}, 0); };
    for (const Row& from : cards)
        for (const Row& to : cards) {
            const QSize size = WalletLook::size(to, WalletLook::upright(to) ? WalletLook::cardWidth : WalletLook::cardHeight).toSize();
            WalletTile made(w.view->canvas()->viewport());
            made.resize(size);
            made.configure(to, words(to), mainSeams());
            WalletTile again(w.view->canvas()->viewport());
            again.resize(size);
            again.configure(from, words(from), mainSeams());
            CardFace* kept = again.findChild<CardFace*>();
            again.configure(to, words(to), mainSeams());
            const QString when = from.entry().record.title + QStringLiteral(" then ") + to.entry().record.title;
            const QList<CardFace*> faces = again.findChildren<CardFace*>();
            ASSERT_EQ(faces.size(), 1) << when.toStdString();
            EXPECT_EQ(faces.first(), kept) << when.toStdString();
            CardFace* face = made.findChild<CardFace*>();
            ASSERT_TRUE(face);
            EXPECT_EQ(faces.first()->accessibleName(), face->accessibleName()) << when.toStdString();
            EXPECT_EQ(faces.first()->size(), face->size()) << when.toStdString();
            EXPECT_TRUE(faces.first()->grab().toImage() == face->grab().toImage()) << when.toStdString();
        }
}

// The Overview shows the dashboard the application puts in.
TEST(MainViewPictures, TheOverviewShowsTheDashboard)
{
    test::assembled();
    Window w(mixedVault(false), mainSeams());
    w.view->choose(Shelf::fixed(Shelf::Case::overview));
    settleRounds();
    auto* dashboard = qobject_cast<DashboardView*>(w.view->dashboard());
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(dashboard->isVisible());
    ASSERT_TRUE(dashboard->page());
    EXPECT_TRUE(dashboard->page()->findChild<QWidget*>(QStringLiteral("greeting")));
}

// The mixed vault on its shelves, at the window's smallest size and wide: the view check (nothing
// cut, overlapping or sticking out) holds at both.
TEST(MainViewPictures, MixedVaultSearchAndChecksAtBothWidths)
{
    test::assembled();
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        inDirectionOf(arabic);
        for (const Size& size : sizes()) {
            Window w(mixedVault(arabic), mainSeams(), size.size);
            w.window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            test::asMainWindow(&w.window, look);
            w.view->reload(false);
            settleRounds();
            EXPECT_EQ(w.window.size(), size.size) << "the window keeps the size it is given";
            const QString at = suffix + QLatin1Char('-') + size.name;
            pictureAfterEntrance(&w.window, QStringLiteral("main-everything") + at);
            w.view->pickKind(2);
            EXPECT_EQ(w.view->kindFilter(), Kind::card);
            pictureAfterEntrance(&w.window, QStringLiteral("main-cards") + at);
            EXPECT_EQ(cardFaces(w.view), 1) << "the bank card";
            w.view->pickKind(0);
            w.view->searchField()->setText(arabic ? QStringLiteral("شبكة") : QStringLiteral("wi-fi"));
            pictureAfterEntrance(&w.window, QStringLiteral("main-search") + at);
            w.view->searchField()->clear();
            w.view->openHealthShelf();
            pictureAfterEntrance(&w.window, QStringLiteral("main-security") + at);
            w.view->choose(Shelf::fixed(C::shared));
            pictureAfterEntrance(&w.window, QStringLiteral("main-shared") + at);
            w.view->choose(Shelf::fixed(C::links));
            pictureAfterEntrance(&w.window, QStringLiteral("main-empty") + at);
            w.view->choose(Shelf::fixed(C::macTrash));
            pictureAfterEntrance(&w.window, QStringLiteral("main-computer-trash") + at);
        }
    });
    inDirectionOf(false);
}

// The Overview's page reads the session its main view reads: a vault opened on the test store, one
// for each language so that its items' names are in the language's words, drawn at both sizes.
TEST(MainViewPictures, TheOverviewAtBothWidths)
{
    test::assembled();
    test::TestStore store;
    AppConfig::setArgumentsForTesting(QStringList {QStringLiteral("--server"), store.url().toString()});
    std::map<bool, std::unique_ptr<VaultSession>> sessions;
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        inDirectionOf(arabic);
        std::unique_ptr<VaultSession>& session = sessions[arabic];
        if (!session) {
            session = std::make_unique<VaultSession>(VaultSession::Hooks {});
            session->open(sessiontest::signUp(
                store, arabic ? QStringLiteral("overview-ar@example.org") : QStringLiteral("overview-en@example.org")));
            const VaultSpace space = test::runTask(session->space());
            for (const VaultEntry& entry : mixedVault(arabic).entries)
                if (!entry.trashed)
                    test::runTask(space.save(entry.record));
            test::runTask(session->refresh());
        }
        for (const Size& size : sizes()) {
            QMainWindow window;
            auto* view = new MainView(*session, mainSeams());
            showInWindow(window, view, size.size, arabic, look);
            view->choose(Shelf::fixed(C::overview));
            settleRounds();
            auto* dashboard = qobject_cast<DashboardView*>(view->dashboard());
            ASSERT_TRUE(dashboard);
            EXPECT_TRUE(dashboard->isVisible());
            pictureAfterEntrance(&window, QStringLiteral("main-overview") + suffix + QLatin1Char('-') + size.name);
        }
    });
    for (auto& [arabic, session] : sessions)
        session->lock();
    AppConfig::setArgumentsForTesting(std::nullopt);
    inDirectionOf(false);
}

// A long list draws only its tiles near the screen; drawn in both languages.
TEST(MainViewPictures, TenThousandItems)
{
    test::assembled();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        inDirectionOf(arabic);
        Window many(manyItems(10000), mainSeams());
        many.window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(&many.window, QNLook::light); // dark, as the window's controller draws it
        many.view->reload(false);
        pictureAfterEntrance(&many.window, QStringLiteral("main-10000-") + (arabic ? QStringLiteral("ar") : QStringLiteral("en")));
    }
    test::appLookForTesting(std::nullopt);
    VaultL::setArabicForTesting(std::nullopt);
    inDirectionOf(false);
}

// An empty shelf shows its guidance at its full height: on a first run with nothing yet, and on
// the Trash once its last item is put back.
TEST(MainViewPictures, EmptyShelvesShowTheirGuidance)
{
    test::assembled();
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        inDirectionOf(arabic);
        auto data = std::make_shared<MainData>();
        VaultEntry binned = login(QStringLiteral("Old forum"), QStringLiteral("ann"));
        binned.trashed = 790000000;
        data->entries = {binned};
        std::shared_ptr<MainData> shown = data;
        VaultSession session {VaultSession::Hooks {}};
        QMainWindow window;
        auto* view = new MainView(session, mainSeams(), [&shown] { return MainList::Data(shown); });
        showInWindow(window, view, MainWindowSizes::defaultSize.toSize(), arabic, look);
        settleRounds();
        const auto guidance = [&](const QString& title) {
            const QList<QLabel*> labels = view->emptyBox()->findChildren<QLabel*>();
            const auto it = std::find_if(labels.cbegin(), labels.cend(), [&](QLabel* l) { return l->isVisibleTo(&window) && l->text() == title; });
            ASSERT_NE(it, labels.cend()) << title.toStdString();
            EXPECT_GT((*it)->height(), 10) << title.toStdString();
        };
        // The first run: nothing outside the Trash.
        view->reload(false);
        settleRounds();
        guidance(VaultL::t(QStringLiteral("Nothing here yet"), QStringLiteral("لا شيء هنا بعد")));
        pictureAfterEntrance(&window, QStringLiteral("main-first-run") + suffix);
        // The Trash after its last item is put back.
        view->choose(Shelf::fixed(C::trash));
        settleRounds();
        auto back = std::make_shared<MainData>();
        back->entries = {binned};
        back->entries.first().trashed.reset();
        shown = back;
        view->reload(false);
        settleRounds();
        guidance(VaultL::t(QStringLiteral("The Trash is empty"), QStringLiteral("المهملات فارغة")));
        pictureAfterEntrance(&window, QStringLiteral("main-trash-empty") + suffix);
    });
    inDirectionOf(false);
}

// The Passwords list's tiles hold their problem badges whole, in both languages and looks, also
// when a check's answer gives a tile a badge more without changing its item.
TEST(MainViewPictures, PasswordTilesHoldTheirBadges)
{
    test::assembled();
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        inDirectionOf(arabic);
        VaultEntry plain = login(QStringLiteral("Router"), QStringLiteral("admin"), QStringLiteral("http://192.168.1.1"));
        VaultEntry winter = login(QStringLiteral("Winter mail"), QStringLiteral("ann@example.org"), QStringLiteral("http://mail.example.org"));
        auto first = std::make_shared<MainData>();
        first->entries = {plain, winter};
        first->findings = {{VaultHealth::Problem::reused, {plain, winter}}};
        first->indexProblems();
        std::shared_ptr<MainData> shown = first;
        VaultSession session {VaultSession::Hooks {}};
        QMainWindow window;
        auto* view = new MainView(session, mainSeams(), [&shown] { return MainList::Data(shown); });
        showInWindow(window, view, MainWindowSizes::defaultSize.toSize(), arabic, look);
        view->pickKind(1);
        settleRounds();
        // The leak check answers: both sites are reached without encryption too.
        auto second = std::make_shared<MainData>(*first);
        second->findings.append({VaultHealth::Problem::notSecure, {plain, winter}});
        second->indexProblems();
        shown = second;
        view->reload(false);
        settleRounds();
        test::PictureOptions options;
        options.check.latin << QStringLiteral("Router") << QStringLiteral("re:Winter mail") << QStringLiteral("admin")
                            << QStringLiteral("re:.*example\\.org.*");
        test::picture(&window, QStringLiteral("main-passwords-badges") + suffix, options);
        // Badges on screen: spare tiles wait just above it.
        QWidget* screen = view->canvas()->viewport();
        int badges = 0;
        for (QNBadge* badge : view->findChildren<QNBadge*>()) {
            if (!badge->isVisibleTo(&window)
                || (screen->isAncestorOf(badge)
                    && !QRect(badge->mapTo(screen, QPoint(0, 0)), badge->size()).intersects(screen->rect())))
                continue;
            ++badges;
            EXPECT_TRUE(badge->parentWidget()->rect().contains(badge->geometry())) << badge->stringValue().toStdString();
        }
        EXPECT_EQ(badges, 4);
    });
    inDirectionOf(false);
}

} // namespace mainpictures
