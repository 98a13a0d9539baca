// The Overview page on a seeded vault: which cards it shows in which order, the search field
// handing over to the main search, and pictures in both languages and looks.
#include "app/launch/AppConfig.h"
#include "app/views/UsageBar.h"
#include "design/controls/QNButton.h"
#include "app/views/WrapLabel.h"
#include "dashboard/CloudStorage.h"
#include "dashboard/DashboardView.h"
#include "dashboard/StorageCard.h"
#include "fill/engine/FillHelper.h"
#include "design/messages/QNAnnounce.h"
#include "platform/Appearance.h"
#include "detail/OpenedVault.h"
#include "platform/WaitFor.h"
#include "platform/Desktop.h"
#include "health/VaultHealth.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "core/import/VaultImport.h"
#include "text/VaultTime.h"
#include "import/daily/DailyScan.h"
#include "import/sheets/NotesImportSheet.h"
#include "app/views/Sheet.h"
#include "platform_gui/WebPages.h"
#include "support/English.h"
#include "support/Pictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using Kind = VaultRecord::Kind;
using P = VaultHealth::Problem;

// Gives the entry a space and a title as well as an id, since the page draws these entries.
// Without file information the record's file is left unset.
VaultEntry entry(Kind kind, const QString& title, std::optional<VaultRecord::FileInfo> file = std::nullopt)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.record = VaultRecord(kind, title);
    e.record.file = file;
    return e;
}

// What a page is drawn from. A full seed has a bit of everything; the other keeps the snapshot as
// it is built by default, with no entries and no findings.
struct Seed {
    VaultSession::Snapshot snap;
    // The findings turned round, from entry to problems. The page takes its score from the
    // findings and an entry's problems from here, so the two must agree.
    QHash<QUuid, QList<P>> problems;

    explicit Seed(bool full)
    {
        if (!full)
            return;
        QList<VaultEntry> logins;
        for (const char* name : {"GitHub", "Mail", "Bank", "Shop", "Forum", "News", "Cloud", "Chat"})
            logins << entry(Kind::login, QString::fromLatin1(name));
        // The logins are copied with their ids, so the findings below, built from the same list,
        // point at entries the snapshot really holds.
        snap.entries = logins;
        snap.entries << entry(Kind::card, "Visa") << entry(Kind::secret, "OpenAI") << entry(Kind::wifi, "Home")
                     << entry(Kind::note, "Safe")
                     << entry(Kind::file, "Contract.pdf", VaultRecord::FileInfo {"Contract.pdf", 3400000})
                     << entry(Kind::file, "Passport.jpg", VaultRecord::FileInfo {"Passport.jpg", 1800000})
                     << entry(Kind::file, "backup.zip", VaultRecord::FileInfo {"backup.zip", 42000000});
        // Four of the eight logins have a problem: the first two share a password, the third is
        // weak, the fourth leaked. The other four have none.
        snap.findings = {{P::reused, {logins[0], logins[1]}}, {P::weak, {logins[2]}}, {P::leaked, {logins[3]}}};
        // Derived from the findings instead of written out a second time, so a changed finding
        // carries over by itself.
        for (const auto& f : snap.findings)
            for (const auto& e : f.entries)
                problems[e.id] << f.problem;
        VaultUsage usage;
        usage.used = 2600000000;
        usage.allowance = 10000000000;
        // The three figures add up to the 2600000000 given as used; change them together.
        usage.byApp = {{"vault", 1400000000}, {"kadle", 900000000}, {"git", 300000000}};
        snap.usage = usage;
        // An incoming entry is held apart from the snapshot's own entries.
        snap.incoming << entry(Kind::login, "Family Netflix");
        // This app is connected but is not the one the page is told is installed. The family card
        // test needs that difference.
        snap.apps << SessionTypes::ConnectedApp {"g1", "kadle", 0};
    }
};

// A whole page in its own window, fed from a seed. The order of the members matters: storage is
// built from seed, so seed comes first, and window comes last, so it is destroyed first and takes
// the view with it while the things the view's callbacks read are still there.
struct Page {
    Seed seed;
    StorageOverview storage;
    QStringList searched;
    // Owned by the window once it is in the layout, so it is not deleted here.
    DashboardView* view;
    QWidget window;

    // The callbacks below keep this object's address, so a page has to stay where it was built. A
    // scan passed in is not owned and must outlive the page.
    Page(bool full, bool arabic = false, QNLook look = QNLook::light, DailyScan* scan = nullptr)
        : seed(full)
        , storage(sources(seed))
    {
        DashboardView::Vault vault;
        // The return type is spelled out because a lambda would otherwise return a copy. With the
        // reference, a test can change seed.snap and see the change after a reload.
        vault.snapshot = [this]() -> const VaultSession::Snapshot& { return seed.snap; };
        vault.problems = [this](const VaultEntry& e) { return seed.problems.value(e.id); };
        vault.score = [](const QList<VaultEntry>& entries, const QList<VaultHealth::Finding>& findings) {
            return VaultHealth::score(entries, findings);
        };
        vault.steps = [this] {
            SetupGuide::State state;
            state.entries = seed.snap.entries;
            // One flag is set; the remaining steps have to be earned by the entries or by filling
            // being allowed.
            state.flag = [](const QString& key) { return key == QLatin1String("setup.kit"); };
            // Asked anew for every list of steps, not stored, so an answer that arrives after the
            // page was built shows at the next reload.
            state.fillingAllowed = SetupGuide::fillingAllowed();
            return SetupGuide::steps(state);
        };
        // A fixed time keeps the greeting and relative dates the same on every run. The emergency
        // test writes out this same moment for its expected text, so the two change together.
        vault.clock = TestClock::at(QDateTime(QDate(2026, 12, 16), QTime(9, 30)));
        vault.phoneLinked = [] { return false; };
        vault.trashWanted = [] { return false; };
        vault.storage = [this]() -> StorageOverview& { return storage; };
        vault.installed = [](const QString& id) { return id == QLatin1String("drisk"); };
        vault.dailyScan = [scan] { return scan; };
        DashboardView::Actions actions;
        actions.startSearch = [this](const QString& text) { searched << text; };
        view = new DashboardView(vault, actions);
        // This turns the layout round but does not switch the texts; the language is set
        // separately through VaultL.
        window.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QN::setLook(&window, look);
        // The window paints its own ground from the palette, so the colour is resolved for the
        // look asked for. Otherwise a picture in one look could stand on the ground of another.
        QPalette ground = window.palette();
        ground.setColor(QPalette::Window, QN::background().resolve(look));
        window.setPalette(ground);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(1100, 2300);
        window.show();
        // Loaded after everything is wired and shown, then left to settle, so a test finds a
        // finished page.
        view->reload();
        test::settle();
    }

    // Static, so a storage card can be tested without a page. The usage is copied into the
    // callback: a temporary seed will do as the argument, but changing a page's seed.snap.usage
    // later does not reach its storage.
    static StorageOverview::Sources sources(const Seed& seed)
    {
        StorageOverview::Sources s;
        s.usage = [usage = seed.snap.usage] { return usage; };
        s.token = [] { return QStringLiteral("token"); };
        s.server = [] { return QUrl("http://127.0.0.1:9"); };
        s.unlocked = [] { return true; };
        // Awaits nothing, so the answer is there as soon as it is asked for, and no request goes
        // to the address given above.
        s.web = [](QNetworkRequest, QByteArray) -> QCoro::Task<std::optional<CloudStorage::Answer>> {
            co_return CloudStorage::Answer {200, QByteArrayLiteral("{\"repos\":3}")};
        };
        return s;
    }

    // The page's parts from the top, by name.
    QStringList order() const
    {
        QStringList names;
        // The direct children come in the order of the page's child list, not by their position on
        // the screen. isHidden asks whether the part itself was hidden, so the answer does not
        // depend on the window being shown.
        for (QWidget* w : view->page()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden())
                names << (w == view->find() ? QStringLiteral("search") : w->objectName());
        return names;
    }
};

class Dashboard : public test::English { };

TEST_F(Dashboard, SeededVaultReadsGreetingSearchGuidePhoneUpkeepThenFigures)
{
    Page page(true);
    const QStringList order = page.order();
    ASSERT_GE(order.size(), 8);
    // The first eight parts are fixed here; what comes after the storage card is left open.
    EXPECT_EQ(order.mid(0, 8),
        (QStringList {"greeting", "search", "guide", "phone", "upkeep", "figures", "security", "storage"}))
        << order.join(" | ").toStdString();
    // The storage card learned the backups' figure from the overview.
    EXPECT_EQ(page.storage.repos(), 3);
}

TEST_F(Dashboard, EmptyVaultOffersTheFirstImportWithoutSecurityOrUpkeep)
{
    // Hiding the guide makes room for the first-import card. The setting has to be there before
    // the page is built.
    AppConfig::defaults().setValue("setup.hidden", true);
    Page page(false);
    const QStringList order = page.order();
    // Taken away as soon as the order is read and before any check, so a failing check cannot
    // leave the guide hidden for later tests.
    AppConfig::defaults().remove("setup.hidden");
    EXPECT_EQ(order.mid(0, 5), (QStringList {"greeting", "search", "firstImport", "figures", "storage"}))
        << order.join(" | ").toStdString();
    EXPECT_FALSE(order.contains("security"));
    EXPECT_FALSE(order.contains("phone"));
    EXPECT_FALSE(order.contains("upkeep"));
    // One tile for each place passwords come in from, but "another app".
    QWidget* sources = page.view->page()->findChild<QWidget*>("sources");
    // Needed before the tiles are looked up through this pointer.
    ASSERT_TRUE(sources);
    QStringList tips;
    for (auto* tile : sources->findChildren<InitialTile*>())
        tips << tile->toolTip();
    ASSERT_EQ(tips.size(), 7);
    // The first and last tile together with the count of seven pin both ends of the list without
    // writing out all the names.
    EXPECT_EQ(tips.first(), "Bring in from " + VaultImport::name(VaultImport::Source::apple));
    EXPECT_EQ(tips.last(), "Bring in from " + VaultImport::name(VaultImport::Source::lastPass));
}

TEST_F(Dashboard, EmergencyNoticeSaysWhenAccessOpens)
{
    Page page(true);
    // Access has been asked for, but no opening time is set yet. The first text below covers that
    // state.
    VaultTrust asked;
    asked.person.email = "ann@example.org";
    asked.state = VaultTrust::State::asked;
    // Looks the notice up again at every call, as a reload may have replaced it. The line wanted
    // is the second label; value(1) gives an empty text if it is missing, so the check fails with
    // a message instead of reading past the end.
    const auto opensLine = [&page] {
        QWidget* notice = page.view->page()->findChild<QWidget*>("emergency");
        QStringList texts;
        for (auto* label : notice ? notice->findChildren<WrapLabel*>() : QList<WrapLabel*> {})
            texts << label->text();
        return texts.value(1);
    };
    // Reaches the page because it reads the snapshot by reference; the reload makes it look again.
    page.seed.snap.trustsMine = {asked};
    page.view->reload();
    EXPECT_EQ(opensLine(), "It opens for them soon unless you say no.");
    const QDateTime opens(QDate(2026, 12, 20), QTime(8, 0));
    page.seed.snap.trustsMine[0].opens = VaultTime::fromDateTime(opens);
    page.view->reload();
    // The expected date is worded from the same now as the page's clock. With another now, the two
    // texts could differ although the card is right.
    EXPECT_EQ(opensLine(), "It opens for them " + UI::when(opens, QDateTime(QDate(2026, 12, 16), QTime(9, 30)))
            + " unless you say no.");
}

TEST_F(Dashboard, FamilyCardSaysWhichAppsSaveHereAndOffersOpenOrGetIt)
{
    Page page(true);
    QWidget* family = page.view->page()->findChild<QWidget*>("family");
    ASSERT_TRUE(family);
    QStringList texts;
    // Collects every line in the card, since the checks ask whether a text is there and not where
    // it stands.
    for (auto* label : family->findChildren<WrapLabel*>())
        texts << label->text();
    QStringList buttons;
    for (auto* b : family->findChildren<QNButton*>())
        buttons << b->title();
    // Connected but not installed: saving, with Get it; installed: its with-vault line and Open.
    EXPECT_TRUE(texts.contains("Saving to your Rariv"));
    EXPECT_TRUE(texts.contains("Keeps every version of your projects here, locked."));
    // One of the four apps is reported as installed, so there is one Open, in second place. The
    // connected app still gets the offer to install it.
    EXPECT_EQ(buttons, (QStringList {"Get it", "Open", "Get it", "Get it"}));
    // The store link names the app in its query. The storage card's button is checked for the same
    // query further down.
    EXPECT_EQ(QuenorFamily::storeLink("kadle").query(), "add=kadle");
}

TEST_F(Dashboard, TypingInTheSearchFieldMovesTheTextToTheMainSearch)
{
    Page page(true);
    // Setting the text from code stands in for typing, so the page has to react to any change of
    // the text and not just to key presses.
    page.view->find()->setText("g");
    // The page empties the field after handing the text over. Exactly one search here shows that
    // the emptying did not start a second one with no text.
    EXPECT_EQ(page.searched, QStringList {"g"});
    EXPECT_TRUE(page.view->find()->text().isEmpty());
}

TEST_F(Dashboard, BackupLinesCountProjectsInBothLanguages)
{
    // Arabic has a form for one, a dual for two, a plural for three to ten and another form from
    // eleven on. The counts 1, 2, 5 and 11 take one from each; English needs just two.
    const std::tuple<int, const char*, const char*> cases[] = {
        {1, "Quenor Drisk keeps 1 project backed up in this space.",
            "يحتفظ Quenor Drisk بنسخ احتياطية من مشروع واحد في هذه المساحة."},
        {2, "Quenor Drisk keeps 2 projects backed up in this space.",
            "يحتفظ Quenor Drisk بنسخ احتياطية من مشروعين في هذه المساحة."},
        {5, "Quenor Drisk keeps 5 projects backed up in this space.",
            "يحتفظ Quenor Drisk بنسخ احتياطية من 5 مشاريع في هذه المساحة."},
        {11, "Quenor Drisk keeps 11 projects backed up in this space.",
            "يحتفظ Quenor Drisk بنسخ احتياطية من 11 مشروعاً في هذه المساحة."},
    };
    for (const auto& [repos, en, ar] : cases) {
        // Set at the start of every round, because the round before ended in Arabic.
        VaultL::setArabicForTesting(false);
        EXPECT_EQ(StorageCard::backupLine(repos), QString::fromUtf8(en));
        VaultL::setArabicForTesting(true);
        EXPECT_EQ(StorageCard::backupLine(repos).toStdString(), ar);
    }
}

// The texts a storage card shows, its button's title, and what pressing the button opens.
struct StorageSeen {
    QStringList texts;
    // Stays empty if the card has no such button.
    QString button;
    QList<QUrl> opened;
};

// Builds a card on its own, reads its labels and presses its button once. The card is given the
// overview and not the figures, so the overview is made first and outlives it.
StorageSeen seeStorage(std::optional<VaultUsage> usage, bool filesInstalled)
{
    StorageOverview::Sources sources = Page::sources(Seed(false));
    // Replaces the empty seed's usage. No value stands for a vault that has not loaded, which is
    // not the same as zero bytes used.
    sources.usage = [usage] { return usage; };
    StorageOverview overview(sources);
    StorageCard card(overview, [filesInstalled] { return filesInstalled; });
    StorageSeen seen;
    for (auto* label : card.findChildren<QLabel*>())
        seen.texts << label->text();
    auto* open = card.findChild<QNButton*>("openFiles");
    // The texts are still worth returning without a button, and there is nothing to press.
    if (!open)
        return seen;
    seen.button = open->title();
    // Set before the click so the link lands in the list instead of being opened. It writes to a
    // local variable, so it is removed again before the function returns.
    WebPages::setOpenerForTesting([&seen](const QUrl& url) { seen.opened << url; });
    open->click();
    WebPages::setOpenerForTesting(std::nullopt);
    return seen;
}

TEST_F(Dashboard, StorageCardReadsItsFiguresAndLeadsToTheFilesApp)
{
    VaultUsage usage;
    usage.used = 4000000000;
    usage.allowance = 10000000000;
    // One space holds everything used: 4 of 10 GB, which leaves the 6.0 GB free expected below.
    usage.byApp = {{"vault", 4000000000}};

    StorageSeen seen = seeStorage(usage, true);
    EXPECT_TRUE(seen.texts.contains("4.0 GB of 10.0 GB used")) << seen.texts.join(" | ").toStdString();
    EXPECT_TRUE(seen.texts.contains("6.0 GB free"));
    EXPECT_TRUE(seen.texts.contains("This computer and your drives"));
    EXPECT_EQ(seen.button, "Open Storage in Quenor Morrel");
    EXPECT_EQ(seen.opened, QList<QUrl> {QUrl("quenor-kadle://storage")});

    // Without the files app the button leads to its store page; before the vault has loaded the
    // card says where its figures will show.
    seen = seeStorage(std::nullopt, false);
    EXPECT_EQ(seen.button, "Get Quenor Morrel");
    // Exactly one link, and a stop here if there is none, since the next line reads the first.
    ASSERT_EQ(seen.opened.size(), 1);
    EXPECT_EQ(seen.opened[0].query(), "add=kadle");
    EXPECT_TRUE(seen.texts.contains("Your Quenor Cloud space shows here once your Rariv has loaded."));

    VaultL::setArabicForTesting(true);
    seen = seeStorage(usage, true);
    EXPECT_TRUE(seen.texts.contains(QString::fromUtf8("4.0 غ.ب. مستخدمة من 10.0 غ.ب.")))
        << seen.texts.join(" | ").toStdString();
    EXPECT_TRUE(seen.texts.contains(QString::fromUtf8("6.0 غ.ب. متاحة")));
    EXPECT_EQ(seen.button, QString::fromUtf8("افتح المساحة في Quenor Morrel"));
}

// The bar's layout and tooltips by the figures: a segment's share, the three-point floor, the free
// part after them, and all of it read from the right in a right-to-left layout.
TEST_F(Dashboard, StorageBarPlacesSegmentsAndFreeAndNamesThem)
{
    StoragePlace place;
    place.name = QStringLiteral("Quenor Cloud");
    place.total = 10000000000;
    place.used = 4000000000;
    // In order: the space's key, the name shown, its bytes, its slot, whether it counts, and its
    // note.
    place.segments = {{"vault", "Rariv", 4000000000, 0, true, std::nullopt}};
    auto rects = StorageBar::layout(place, 300, 16);
    ASSERT_EQ(rects.size(), 1);
    // 4 of 10 GB is 0.4 of the 300 wide bar, so 120.
    EXPECT_EQ(rects[0].first, QRectF(0, 0, 120, 16));
    // The free part starts at 123, after the segment's 120 and a gap of 3.
    EXPECT_EQ(StorageBar::freeStart(place, 300), 123);

    StoragePlace tiny = place;
    // One byte of 10 GB would be far too thin to see or point at.
    tiny.segments = {{"git", "Git", 1, 7, true, std::nullopt}, {"vault", "Rariv", 4000000000, 0, true, std::nullopt}};
    rects = StorageBar::layout(tiny, 300, 16);
    ASSERT_EQ(rects.size(), 2);
    // Raised to the floor of 3. With the gap of 3 after it, the next segment starts at 6.
    EXPECT_EQ(rects[0].first.width(), 3);
    EXPECT_EQ(rects[1].first.left(), 6);

    StorageBar bar(place);
    EXPECT_EQ(bar.sizeHint().height(), 16);
    bar.resize(300, 16);
    // 60 lies inside the segment's 0 to 120. The exact figure and the percentage come from the
    // same helpers the card's texts are made with, so this checks how the tip is put together and
    // not how they word a number.
    EXPECT_EQ(bar.tipAt(QPointF(60, 8)), QStringLiteral("Rariv: 4.0 GB, ") + StorageText::exact(4000000000)
            + QStringLiteral(", ") + StorageText::percent(4000000000, 10000000000) + QStringLiteral(" of 10.0 GB"));
    EXPECT_EQ(bar.tipAt(QPointF(200, 8)), QStringLiteral("Free: 6.0 GB (") + StorageText::exact(6000000000) + u')');
    // 121 lies between the segment's end at 120 and the free part's start at 123.
    EXPECT_EQ(bar.tipAt(QPointF(121, 8)), QStringLiteral("Quenor Cloud")) << "the gap belongs to the place";
    bar.setLayoutDirection(Qt::RightToLeft);
    // Read from the right, 250 of 300 is 50 from the start and inside the segment; 60 is 240 from
    // the start and in the free part.
    EXPECT_TRUE(bar.tipAt(QPointF(250, 8)).startsWith(QStringLiteral("Rariv:")));
    EXPECT_TRUE(bar.tipAt(QPointF(60, 8)).startsWith(QStringLiteral("Free:")));
    // One image to a screen reader, naming every space.
    EXPECT_EQ(QNAccessibility::role(&bar), QAccessible::Graphic);
    StoragePlace two = tiny;
    // Trash that does not count against the allowance is still named to a screen reader.
    two.segments.append({"mac-trash", "Trash", 2000000000, 1, false, QStringLiteral("No limit, not counted")});
    EXPECT_EQ(StorageBar(two).accessibleName(), QStringLiteral("Git <0.1 GB, Rariv 4.0 GB, Trash 2.0 GB"))
        << StorageBar(two).accessibleName().toStdString();
}

// The legend gives each counted space and the free room their share; the free row and its swatch
// say the exact figure in a tooltip.
TEST_F(Dashboard, StorageLegendSharesIncludeFree)
{
    StorageOverview::Sources sources = Page::sources(Seed(false));
    VaultUsage usage;
    usage.used = 4000000000;
    usage.allowance = 10000000000;
    usage.byApp = {{"vault", 4000000000}};
    sources.usage = [usage] { return usage; };
    StorageOverview overview(sources);
    StorageCard card(overview, [] { return false; });
    QStringList texts;
    for (auto* label : card.findChildren<QLabel*>())
        texts << label->text();
    const QString dot = VaultL::dot();
    // 4 of 10 GB used and 6 free: both shares are taken of the same total, so they make up the
    // whole.
    EXPECT_TRUE(texts.contains(QStringLiteral("4.0 GB") + dot + StorageText::percent(4000000000, 10000000000)))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("6.0 GB") + dot + StorageText::percent(6000000000, 10000000000)));
    // Worded with a comma where the bar's own tip for the free part uses brackets.
    const QString freeTip = QStringLiteral("Free: 6.0 GB, ") + StorageText::exact(6000000000);
    int tipped = 0;
    // The card is not shown on screen, so isVisible would be false for everything in it.
    // isVisibleTo asks whether a part would show if the card did.
    for (QWidget* w : card.findChildren<QWidget*>())
        tipped += w->isVisibleTo(&card) && w->toolTip() == freeTip; // not the rows of the build before
    EXPECT_EQ(tipped, 2) << "the free row and its swatch";
}

// The first bar of a run fills in from its start over 0.7 seconds; every later one is full at once.
TEST_F(Dashboard, OnlyTheFirstStorageBarFillsIn)
{
    // The fill is a movement, so the test asks for movement whatever the setting was before.
    Appearance::shared().setReduceMotion(false);
    // Bars made by earlier tests in the same run may have used up the first fill already.
    StorageBar::resetFillForTesting();
    StoragePlace place;
    place.total = 10;
    place.used = 4;
    place.segments = {{"vault", "Rariv", 4, 0, true, std::nullopt}};
    StorageBar first(place);
    first.resize(300, 16);
    first.show();
    // Read straight after showing, before the movement has had time to finish.
    EXPECT_LT(first.reveal(), 1);
    // Allows far more than the 0.7 seconds, so a slow machine does not fail it.
    EXPECT_TRUE(test::waitFor([&] { return first.reveal() == 1; }, 5000));
    StorageBar second(place);
    second.resize(300, 16);
    second.show();
    // No waiting here: the second bar must be full at the moment it is shown.
    EXPECT_EQ(second.reveal(), 1);
}

// The scan card's line and button, as the page shows them now.
std::pair<QString, QNButton*> scanCard(const Page& page)
{
    // Finds the card afresh on every call. A test asks again after each change, because a button
    // kept from before may belong to a card that has since been replaced.
    QWidget* card = page.view->page()->findChild<QWidget*>("upkeepScan");
    // Without a card the result is an empty line and a null button.
    if (!card)
        return {};
    QStringList texts;
    for (auto* label : card->findChildren<WrapLabel*>())
        texts << label->text();
    return {texts.value(1), card->findChild<QNButton*>("scanButton")};
}

TEST_F(Dashboard, ScanCardFollowsTheDailyScanFromLookNowToTheReview)
{
    detailtest::OpenedVault vault(QStringLiteral("dashboard-scan@example.org"));
    QTemporaryDir desktop;
    // Read through a reference, so the scan and the page can be built with no folders and be
    // pointed at one later.
    QStringList roots;
    TestClock clock = TestClock::at(QDateTime::fromSecsSinceEpoch(1800000000));
    DailyScan scan(vault.session, {clock, [&roots] { return roots; }, [](const QString&) {}});
    // Settings left from an earlier run would change the first line, which must read as if no look
    // had ever been made.
    for (const QString& key : {DailyScan::lastKey, DailyScan::seenKey, DailyScan::filesAllowedKey, DailyScan::dailyKey})
        AppConfig::defaults().remove(key);
    // Declared after the scan, so the page goes away first and does not outlast the scan it points
    // to.
    Page page(true, false, QNLook::light, &scan);
    auto [line, button] = scanCard(page);
    EXPECT_EQ(line, "Looks in your files once a day for passwords that aren't in your Rariv.");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title(), "Look now");

    // Look now over an empty folder: the card shows the run, then nothing new with the time.
    roots = {desktop.path()};
    QStringList seen; // the card's line at each change notice, and whether its button could be pressed
    // Slots run in the order they were connected. The page is built first, so the card can already
    // show the new state when this reads it. With page.view as the context, the connection ends
    // with the view.
    QObject::connect(&scan, &DailyScan::DailyScanChanged, page.view, [&] {
        const auto [shown, pressable] = scanCard(page);
        seen << shown + (pressable && pressable->isEnabled() ? " [on]" : " [off]");
    });
    button->click();
    // Two notices make one run: one when it starts and one when it is done.
    ASSERT_TRUE(test::waitFor([&] { return seen.size() == 2; }, 30000));
    EXPECT_EQ(seen.value(0), QString::fromUtf8("Looking in your files now… [off]"));
    // Fetched again, since the run may have replaced the card's widgets.
    std::tie(line, button) = scanCard(page);
    EXPECT_TRUE(line.startsWith("Nothing new. Last looked ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(", and looks again every day.")) << line.toStdString();
    EXPECT_TRUE(button->isEnabled());

    // With the daily look off, the line ends at the date; never run, it says how to turn it on.
    AppConfig::defaults().setValue(DailyScan::dailyKey, false);
    // The reload makes the card read the changed setting.
    page.view->reload();
    std::tie(line, button) = scanCard(page);
    EXPECT_FALSE(line.contains("every day")) << line.toStdString();
    // Without the time of the last look, the card is back to never having looked, now with the
    // daily look off.
    AppConfig::defaults().remove(DailyScan::lastKey);
    page.view->reload();
    EXPECT_EQ(scanCard(page).first, "The daily look is off. Turn it on in Settings, or look now.");
    // Back to the default before the next part.
    AppConfig::defaults().remove(DailyScan::dailyKey);

    // A password written in a file: one find waits, and Review opens the notes sheet on it.
    QFile file(desktop.filePath("passwords.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Mail\npassword: Tr0ub4dor-&3\n");
    file.close();
    // Emptied so that the wait for two notices counts this run and not the one before.
    seen.clear();
    scanCard(page).second->click();
    ASSERT_TRUE(test::waitFor([&] { return seen.size() == 2; }, 30000));
    std::tie(line, button) = scanCard(page);
    EXPECT_EQ(line, "1 new password or key found that isn't in your Rariv yet.");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->title(), "Review 1");
    button->click();
    NotesImportSheet* sheet = nullptr;
    // Other sheets may be open too; the cast gives null for those, and the first notes sheet is
    // kept.
    for (Sheet* open : Sheet::openSheets())
        sheet = sheet ? sheet : qobject_cast<NotesImportSheet*>(open);
    ASSERT_TRUE(sheet);
    // The same number the card and its button gave.
    EXPECT_EQ(sheet->found().size(), 1);
    // Closed so that it does not stay among the open sheets for later tests.
    sheet->dismiss();
    // The look has written its own settings; the daily one was removed above.
    for (const QString& key : {DailyScan::lastKey, DailyScan::seenKey, DailyScan::filesAllowedKey})
        AppConfig::defaults().remove(key);
}

TEST(DashboardPictures, SeededVaultInBothLanguagesAndLooks)
{
    // A scan that never ran, over a vault that stays locked: the card says what it will do.
    VaultSession locked {VaultSession::Hooks {}};
    DailyScan scan(locked, {});
    // With no last look stored, the card takes the wording for a scan that has not run.
    AppConfig::defaults().remove(DailyScan::lastKey);
    test::inEachLanguageAndLook([&scan](bool arabic, QNLook look, const QString& suffix) {
        // Each picture waits for the page's entrance to play out.
        Page page(true, arabic, look, &scan);
        // The suffix sets the files apart; without it each round would write over the picture of
        // the one before.
        test::picture(&page.window, "dashboard" + suffix);
        Page empty(false, arabic, look);
        empty.window.resize(1100, 900);
        test::picture(&empty.window, "dashboard-empty" + suffix);
        // With the guide hidden, the empty vault's first-import card and its source tiles.
        AppConfig::defaults().setValue("setup.hidden", true);
        // The setting is read while the page is being built, so it can be removed right after and
        // before the picture. The next round's pages then show their guide again.
        Page first(false, arabic, look);
        AppConfig::defaults().remove("setup.hidden");
        first.window.resize(1100, 700);
        test::picture(&first.window, "dashboard-first-import" + suffix);
    });
}

} // namespace

namespace {

// Filling allowed, as the desktop answers after the page's first build on a fresh start.
TEST(DashboardPictures, TheGuideAfterARelaunchKeepsItsDoneSteps)
{
    // Holds the answer back until the test gives it, the way a slow reply from the desktop would
    // come.
    std::function<void(bool)> pending;
    // Stands in for the question to the desktop. It writes to a local variable, so the real one is
    // put back before the test ends.
    SetupGuide::askAssistive() = [&pending](std::function<void(bool)> answer) { pending = std::move(answer); };
    // The person allowed filling before the relaunch.
    AppConfig::defaults().setValue(FillHelper::onKey, true);
    test::inEachLanguageAndLook([&pending](bool arabic, QNLook look, const QString& suffix) {
        Page page(true, arabic, look);
        page.window.resize(1100, 900);
        // Refers to this round's page, so it is cleared before the page goes away.
        SetupGuide::onLateAnswer() = [&page] { page.view->reload(); };
        // Finds the guide's count by its wording in either language. Labels that would not show
        // are passed over, and no match gives an empty text.
        const auto progress = [&page]() -> QString {
            for (QLabel* label : page.view->findChildren<QLabel*>())
                if (label->isVisibleTo(&page.window)
                    && (label->text().contains(QStringLiteral(" of 6 done")) || label->text().startsWith(QStringLiteral("تم "))))
                    return label->text();
            return {};
        };
        // The page's own steps read filling as the live state does.
        page.view->reload();
        const QString before = progress();
        // The page must have asked by now. Calling an empty function below would throw.
        ASSERT_TRUE(pending);
        // The late answer: it goes through onLateAnswer, which reloads the page and so rebuilds
        // the steps.
        pending(true);
        test::settle();
        const QString after = progress();
        // The count has to move, which shows that the answer itself changed the guide and that 4
        // was not there from the start.
        EXPECT_NE(before, after);
        EXPECT_TRUE(after.startsWith(arabic ? QStringLiteral("تم ") + VaultL::n(4) : QStringLiteral("4 of 6"))) << after.toStdString();
        test::picture(&page.window, "dashboard-guide-relaunch" + suffix);
        // The Security tile's word stands on the figures' line: the lines below it meet those of
        // the Records tile beside it.
        const auto topOf = [&page](const QString& part) {
            // The label may have at most three characters before the words, enough for a small
            // number. Longer sentences ending in the same words are left out.
            for (QLabel* label : page.view->findChildren<QLabel*>())
                if (label->isVisibleTo(&page.window) && label->text().endsWith(part) && label->text().size() < part.size() + 4)
                    return label->mapTo(&page.window, QPoint(0, 0)).y();
            return -1;
        };
        const int security = topOf(arabic ? QStringLiteral("للمراجعة") : QStringLiteral(" to look at"));
        // A missing label gives -1. Without this check two missing labels would pass as standing
        // on the same line.
        EXPECT_GT(security, 0);
        EXPECT_EQ(security, topOf(arabic ? QStringLiteral("كلمات مرور") : QStringLiteral(" passwords")));
        // Cleared before the answer below, so that one does not reload the page.
        SetupGuide::onLateAnswer() = nullptr;
        // Takes the permission back, so the next round starts with the step not done and can see
        // it change again.
        pending(false);
    });
    SetupGuide::askAssistive() = Desktop::assistiveOn;
    AppConfig::defaults().remove(FillHelper::onKey);
}

} // namespace
