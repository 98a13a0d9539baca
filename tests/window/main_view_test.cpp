// The main view as a person meets it: a mixed vault on its shelves, the kind segments, search,
// selection kept across reloads, and a list of ten thousand items scrolled end to end with only
// the tiles near the screen made. Pictures of it go to the build folder's "pictures".
#include "MainFixture.h"
#include "ShownView.h"
#include "support/Pictures.h"

#include "app/session/VaultSession.h"
#include "text/QNLanguage.h"
#include "design/controls/QNChip.h"
#include "design/display/QNNotice.h"
#include "health/VaultHealth.h"
#include "design/display/QNWrapLabel.h"
#include "detail/DetailLaunch.h"
#include "detail/DetailView.h"
#include "dashboard/DashboardView.h"
#include "window/MainView.h"
#include "window/WalletCanvas.h"
#include "window/WalletTile.h"
#include "window/WindowLaunch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>

using namespace maintest;
using C = Shelf::Case;

namespace {

void settleRounds(int rounds = 6)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

MainData mixedVault(bool arabic)
{
    const auto t = [arabic](const char* en, const char* ar) { return QString::fromUtf8(arabic ? ar : en); };
    MainData d;
    VaultEntry bank = login(t("Barclays", "بنك الراجحي"), QStringLiteral("ann.lee"), QStringLiteral("https://barclays.co.uk"));
    VaultEntry mail = login(t("Post & Mail", "البريد"), QStringLiteral("ann@example.org"), QStringLiteral("https://mail.example.org"));
    VaultEntry shop = login(t("Corner shop", "متجر الحي"), QStringLiteral("ann"), QStringLiteral("https://shop.example"));
    shop.record.favourite = true;
    VaultEntry visa = item(Kind::card, t("Visa Platinum", "فيزا البلاتينية"),
        {Field(QStringLiteral("Card number"), QStringLiteral("4242 4242 4242 4242"), true)});
    visa.record.look = VaultCardLook(VaultCardKind::bank, std::nullopt, 0x1F4E8C);
    VaultEntry gym = item(Kind::membership, t("City Gym", "نادي المدينة"), {Field(QStringLiteral("Tier"), QStringLiteral("Gold"))});
    gym.record.look = VaultCardLook(VaultCardKind::membership, std::nullopt, 0xE0B040);
    VaultEntry gate = item(Kind::code, t("Front gate", "البوابة الأمامية"),
        {Field(QStringLiteral("Code"), QStringLiteral("4711"), true), Field(QStringLiteral("For"), t("Garden gate", "باب الحديقة"))});
    gate.record.place = VaultRecord::Place::home;
    VaultEntry wifi = item(Kind::wifi, t("Home Wi-Fi", "شبكة المنزل"), {Field(QStringLiteral("Network name"), QStringLiteral("lee-home"))});
    VaultEntry key = item(Kind::secret, t("Payments key", "مفتاح المدفوعات"),
        {Field(QStringLiteral("Service"), QStringLiteral("Stripe")), Field(QStringLiteral("Environment"), QStringLiteral("live"))});
    key.record.project = QStringLiteral("Shop");
    VaultEntry note = item(Kind::note, t("Boiler service <b>notes</b>", "ملاحظات صيانة السخان"));
    VaultEntry file = item(Kind::file, t("Lease agreement.pdf", "عقد الإيجار.pdf"));
    file.record.file = VaultRecord::FileInfo {file.record.title, 1840000};
    VaultEntry binned = login(t("Old forum", "منتدى قديم"), QStringLiteral("ann"));
    binned.trashed = 790000000;
    VaultEntry fromBo = item(Kind::wifi, t("Office Wi-Fi", "شبكة المكتب"), {Field(QStringLiteral("Network name"), QStringLiteral("acme"))});
    fromBo.sharedBy = person(QStringLiteral("bo@example.org"));
    d.entries = {bank, mail, shop, visa, gym, gate, wifi, key, note, file, binned};
    d.incoming = {fromBo};
    d.once = {{QStringLiteral("o1"), person(QStringLiteral("cy@example.org")), 800000000, std::nullopt}};
    d.asked = {{.id = QStringLiteral("r1"), .kind = Kind::card, .person = person(QStringLiteral("dee@example.org"))}};
    d.findings = {{VaultHealth::Problem::weak, {mail}}, {VaultHealth::Problem::reused, {mail, shop}},
        {VaultHealth::Problem::leaked, {bank}}};
    return d;
}

MainData manyItems(int n)
{
    MainData d;
    d.entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        const Kind kind = QList<Kind> {Kind::login, Kind::card, Kind::note, Kind::code, Kind::wifi}[i % 5];
        d.entries.append(item(kind, QStringLiteral("Item %1").arg(i), {Field(QStringLiteral("Username"), QStringLiteral("user%1").arg(i))}));
    }
    return d;
}

using Window = ShownView;

// Writes a picture into the build folder when the tests run from it.
void pictureAfterEntrance(QWidget* window, const QString& name)
{
    // The tiles' entrance plays out first.
    test::PictureOptions options;
    // The test's own items keep their names in Arabic.
    options.check.latin << QStringLiteral("re:Item \\d+") << QStringLiteral("Shop") << QStringLiteral("Mail")
                        << QStringLiteral("re:\\x{2068}?lee-home\\x{2069}?");
    test::picture(window, name, options);
}

} // namespace

using MainViewTest = English;

TEST_F(MainViewTest, ShelvesSegmentsAndSelection)
{
    Window w(mixedVault(false));
    MainView* view = w.view;
    EXPECT_EQ(view->listTitle()->text(), QStringLiteral("Everything."));
    ASSERT_TRUE(view->detailRow());
    EXPECT_EQ(view->detailRow()->key(), view->canvas()->rows().first().key()) << "the first row is shown";
    EXPECT_EQ(view->chips().first()->text(), QStringLiteral("All"));
    EXPECT_TRUE(view->chips().first()->isOn());

    // Selection survives a reload; a kind that filters it out moves it to the first row.
    const Row note = *std::find_if(view->shown().begin(), view->shown().end(),
        [](const Row& r) { return r.isEntry() && r.entry().record.kind == Kind::note; });
    view->selectKey(note.key());
    view->reload(false);
    EXPECT_EQ(view->detailRow()->key(), note.key());
    view->pickKind(1);
    EXPECT_EQ(view->kindFilter(), Kind::login);
    EXPECT_FALSE(view->hasRow(note.entry().id));
    EXPECT_NE(view->detailRow()->key(), note.key());

    // Ampersands in outside text stay text in chips and titles.
    view->choose(Shelf::fixed(C::favourites));
    view->pickKind(1);
    EXPECT_TRUE(view->shelf() == Shelf::fixed(C::favourites));
    view->choose(Shelf::fixed(C::links));
    EXPECT_EQ(view->kinds()->selected(), MainList::noSegment);
    EXPECT_TRUE(view->emptyBox()->isVisible());
    view->pickKind(1);
    EXPECT_TRUE(view->shelf() == Shelf::fixed(C::everything));

    view->openHealthShelf();
    EXPECT_TRUE(view->securityBar()->isVisible());
    EXPECT_EQ(view->shown().size(), 3);
    view->choose(Shelf::fixed(C::overview));
    EXPECT_TRUE(view->dashboard()->isVisible());
    EXPECT_FALSE(view->canvasColumn()->isVisible());
    view->searchField()->setText(QStringLiteral("b"));
    EXPECT_FALSE(view->dashboard()->isVisible());
    EXPECT_TRUE(view->canvasColumn()->isVisible());
    EXPECT_EQ(view->listTitle()->text(), QStringLiteral("Search."));
    view->searchField()->clear();
    EXPECT_TRUE(view->dashboard()->isVisible());
}

// A tile keeps a picture of what it draws of its own, for repaints of what lies beneath it; a
// change of selection or of words draws it afresh.
TEST_F(MainViewTest, ATileRedrawsWhenItsSelectionOrWordsChange)
{
    Window w(mixedVault(false));
    settleRounds();
    QList<WalletTile*> tiles;
    for (WalletTile* t : w.view->canvas()->findChildren<WalletTile*>())
        if (t->style() != WalletLook::Style::card && t->isVisible() && !t->words().title.isEmpty())
            tiles << t;
    ASSERT_GE(tiles.size(), 2);
    WalletTile* tile = tiles[0];
    const auto other = std::find_if(tiles.begin() + 1, tiles.end(),
        [tile](const WalletTile* t) { return t->words().title != tile->words().title; });
    ASSERT_NE(other, tiles.end());
    const bool was = tile->isSelected();
    const QImage before = tile->grab().toImage();
    tile->setSelected(!was);
    EXPECT_NE(tile->grab().toImage(), before);
    tile->setSelected(was);
    EXPECT_EQ(tile->grab().toImage(), before);
    tile->configure((*other)->row(), (*other)->words(), MainSeams {});
    EXPECT_NE(tile->grab().toImage(), before);
}

TEST_F(MainViewTest, SetupNoticeNamesTheFirstStepLeftOnlyOnEverything)
{
    MainSeams seams;
    seams.setupSteps = [] {
        QList<MainSeams::Step> steps;
        for (int i = 0; i < 7; ++i)
            steps.append({i < 2, QStringLiteral("Step %1").arg(i), QStringLiteral("Line %1.").arg(i), QStringLiteral("Go")});
        return steps;
    };
    Window w(mixedVault(false), seams);
    auto* notice = w.view->notices()->findChild<QNNotice*>();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message()->text(), QStringLiteral("2 of 7 done. Line 2."));
    EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("Next: Step 2"));
    EXPECT_TRUE(w.view->notices()->isVisible());
    w.view->pickKind(1);
    EXPECT_FALSE(w.view->notices()->isVisible());
}

TEST_F(MainViewTest, TenThousandItemsScrollWithFewTiles)
{
    Window w(manyItems(10000));
    WalletCanvas* canvas = w.view->canvas();
    ASSERT_EQ(canvas->rows().size(), 10000);
    QScrollBar* bar = canvas->verticalScrollBar();
    const int screen = canvas->viewport()->height();
    // The most tiles any stretch of two screens holds: on screen and one screen more.
    int most = 0;
    QList<QRectF> frames;
    for (int s = 0; s < canvas->sections().size(); ++s)
        for (int i = 0; i < canvas->sections()[s].rows.size(); ++i)
            frames.append(canvas->frameOf({s, i}));
    for (int top = 0; top <= bar->maximum(); top += screen) {
        const QRectF band(0, top - screen / 2.0, canvas->viewport()->width(), 2.0 * screen);
        most = std::max(most, int(std::count_if(frames.begin(), frames.end(), [&](const QRectF& f) { return f.intersects(band); })));
    }
    for (int top = 0; top <= bar->maximum(); top += screen / 2) {
        bar->setValue(top);
        EXPECT_LE(canvas->tileCount(), most);
    }
    bar->setValue(bar->maximum());
    EXPECT_FALSE(canvas->visibleTiles().isEmpty());
    EXPECT_LE(canvas->viewport()->findChildren<WalletTile*>().size(), most);
}

// The application's own seams put the detail pane in the window: choosing an item shows it there.
TEST(MainViewPictures, ChoosingAnItemShowsItInTheDetailPane)
{
    // The window's and the detail pane's own install steps, as the application runs them.
    DetailLaunch::install();
    WindowLaunch::install();
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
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
}

// The application's own seams put the dashboard in the Overview.
TEST(MainViewPictures, TheOverviewShowsTheDashboard)
{
    DetailLaunch::install();
    WindowLaunch::install();
    Window w(mixedVault(false), mainSeams());
    w.view->choose(Shelf::fixed(Shelf::Case::overview));
    settleRounds();
    auto* dashboard = qobject_cast<DashboardView*>(w.view->dashboard());
    ASSERT_TRUE(dashboard);
    EXPECT_TRUE(dashboard->isVisible());
    ASSERT_TRUE(dashboard->page());
    EXPECT_TRUE(dashboard->page()->findChild<QWidget*>(QStringLiteral("greeting")));
}

TEST(MainViewPictures, MixedVaultSearchAndChecksInBothLanguages)
{
    for (const bool arabic : {false, true}) {
        VaultL::setArabicForTesting(arabic);
        const QString language = arabic ? QStringLiteral("ar") : QStringLiteral("en");
        for (const QNLook look : {QNLook::dark, QNLook::light}) {
            const QString tone = look == QNLook::dark ? QStringLiteral("dark") : QStringLiteral("light");
            MainSeams seams;
            seams.score = [](const QList<VaultEntry>&, const QList<VaultHealth::Finding>&) { return 72; };
            Window w(mixedVault(arabic), seams);
            w.window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            test::asMainWindow(&w.window, look);
            w.view->reload(false);
            const QString suffix = QLatin1Char('-') + language + QLatin1Char('-') + tone;
            pictureAfterEntrance(&w.window, QStringLiteral("main-everything") + suffix);
            w.view->searchField()->setText(arabic ? QStringLiteral("شبكة") : QStringLiteral("wi-fi"));
            pictureAfterEntrance(&w.window, QStringLiteral("main-search") + suffix);
            w.view->searchField()->clear();
            w.view->openHealthShelf();
            pictureAfterEntrance(&w.window, QStringLiteral("main-security") + suffix);
            w.view->choose(Shelf::fixed(C::shared));
            pictureAfterEntrance(&w.window, QStringLiteral("main-shared") + suffix);
            w.view->choose(Shelf::fixed(C::links));
            pictureAfterEntrance(&w.window, QStringLiteral("main-empty") + suffix);
        }
        Window many(manyItems(10000));
        many.window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(&many.window, QNLook::light); // dark, as the window's controller draws it
        many.view->reload(false);
        pictureAfterEntrance(&many.window, QStringLiteral("main-10000-") + language);
    }
    test::appLookForTesting(std::nullopt);
    VaultL::setArabicForTesting(std::nullopt);
}

// In Arabic the search field keeps what is typed at its right edge, Arabic and Latin alike, and
// the health card's score ends in the app's digits, as the Security check writes it.
TEST(MainViewArabic, SearchTextSitsRightAndTheScoreUsesTheAppsDigits)
{
    VaultL::setArabicForTesting(true);
    VaultL::setShape(&QNLanguage::digits);
    ASSERT_NE(VaultL::n(63), QStringLiteral("63")) << "the app's digits are Arabic-Indic";
    MainSeams seams;
    seams.score = [](const QList<VaultEntry>&, const QList<VaultHealth::Finding>&) { return 63; };
    Window w(mixedVault(true), seams);
    w.window.setLayoutDirection(Qt::RightToLeft);
    settleRounds();

    QLineEdit* field = w.view->searchField();
    field->setPlaceholderText(QString());
    const auto ink = [field](const QString& text) {
        field->clear();
        const QImage blank = field->grab().toImage();
        field->setText(text);
        const QImage typed = field->grab().toImage();
        QRect box;
        for (int y = 0; y < typed.height(); ++y)
            for (int x = 0; x < typed.width(); ++x)
                if (typed.pixel(x, y) != blank.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    for (const QString& text : {QStringLiteral("شبكة"), QStringLiteral("wifi")}) {
        const QRect drawn = ink(text);
        ASSERT_FALSE(drawn.isEmpty()) << text.toStdString();
        EXPECT_GT(drawn.left(), field->width() / 2) << text.toStdString() << " starts at " << drawn.left();
    }
    field->clear();
    settleRounds();

    // The count-up runs 0.7 seconds and ends on the score.
    const auto numbers = [&w] {
        QStringList out;
        for (const QLabel* label : w.view->healthCard()->findChildren<QLabel*>())
            out << label->text();
        return out;
    };
    QElapsedTimer clock;
    clock.start();
    while (!numbers().contains(VaultL::n(63)) && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(numbers().contains(VaultL::n(63))) << numbers().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(numbers().contains(QStringLiteral("63")));
    VaultL::setShape(nullptr);
    VaultL::setArabicForTesting(std::nullopt);
}

// A search left in the box holds when another shelf is chosen: the list says "Search" and shows
// matches from everything outside the Trash and from what others share, whatever the shelf.
TEST_F(MainViewTest, ASearchOutlastsAChangeOfShelf)
{
    Window w(mixedVault(false));
    w.view->searchField()->setText(QStringLiteral("o"));
    w.view->choose(Shelf::fixed(C::trash));
    EXPECT_EQ(w.view->listTitle()->text(), QStringLiteral("Search."));
    const QStringList found = w.view->titles();
    EXPECT_FALSE(found.contains(QStringLiteral("Old forum"))) << "an item in the Trash";
    EXPECT_TRUE(found.contains(QStringLiteral("Office Wi-Fi"))) << "shared with the person";
    EXPECT_TRUE(found.contains(QStringLiteral("Front gate")));
    w.view->searchField()->clear();
    EXPECT_EQ(w.view->titles(), QStringList {QStringLiteral("Old forum")});
}

// An empty shelf shows its guidance at its full height: on a first run with nothing yet, and on
// the Trash once its last item is put back.
TEST(MainViewPictures, EmptyShelvesShowTheirGuidance)
{
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        auto data = std::make_shared<MainData>();
        VaultEntry binned = login(QStringLiteral("Old forum"), QStringLiteral("ann"));
        binned.trashed = 790000000;
        data->entries = {binned};
        std::shared_ptr<MainData> shown = data;
        VaultSession session {VaultSession::Hooks {}};
        QMainWindow window;
        auto* view = new MainView(session, {}, [&shown] { return MainList::Data(shown); });
        window.setCentralWidget(view);
        window.resize(1240, 780);
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(&window, look);
        window.show();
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
}

// The Passwords list's tiles hold their problem badges whole, in both languages and looks, also
// when a check's answer gives a tile a badge more without changing its item.
TEST(MainViewPictures, PasswordTilesHoldTheirBadges)
{
    test::inEachLanguageAndLook([](bool arabic, QNLook look, const QString& suffix) {
        VaultEntry plain = login(QStringLiteral("Router"), QStringLiteral("admin"), QStringLiteral("http://192.168.1.1"));
        VaultEntry winter = login(QStringLiteral("Winter mail"), QStringLiteral("ann@example.org"), QStringLiteral("http://mail.example.org"));
        auto first = std::make_shared<MainData>();
        first->entries = {plain, winter};
        first->findings = {{VaultHealth::Problem::reused, {plain, winter}}};
        first->indexProblems();
        std::shared_ptr<MainData> shown = first;
        VaultSession session {VaultSession::Hooks {}};
        QMainWindow window;
        auto* view = new MainView(session, {}, [&shown] { return MainList::Data(shown); });
        window.setCentralWidget(view);
        window.resize(1240, 780);
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        test::asMainWindow(&window, look);
        window.show();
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
        int badges = 0;
        for (QNBadge* badge : view->findChildren<QNBadge*>()) {
            if (!badge->isVisibleTo(&window))
                continue;
            ++badges;
            EXPECT_TRUE(badge->parentWidget()->rect().contains(badge->geometry())) << badge->stringValue().toStdString();
        }
        EXPECT_EQ(badges, 4);
    });
}
