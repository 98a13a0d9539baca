// What the detail pane shows for each kind and state, its layout helpers, its action area, the
// reveal and copy rules and the payment parser, from a vault written in memory.
#include "DetailFixture.h"

#include "app/session/CardUseNote.h"
#include "app/session/SafeClipboard.h"
#include "design/messages/QNToast.h"
#include "support/RunTask.h"
#include "core/apikeys/VaultKeys.h"
#include "core/logins/VaultOTP.h"
#include "design/controls/QNButton.h"

#include <QClipboard>
#include <QMimeData>

using namespace detailtest;

namespace {

// The session is a function static, built on the first call and then shared by the tests here that
// ask for it. It outlives the panes that take it by reference. No test opens it, and one that did
// would change what later tests find.
VaultSession& quietSession()
{
    static VaultSession session {VaultSession::Hooks {}};
    return session;
}

// The order inside the braces is problem, then entries. One entry may stand in several findings:
// the login test below puts the same item under both old and duplicate.
VaultHealth::Finding finding(Problem problem, QList<VaultEntry> entries)
{
    return {problem, std::move(entries)};
}

} // namespace

using DetailPane = English;

TEST_F(DetailPane, FlowWrapsAtTheWidthAndBulletsStayWithinEightAndSixteen)
{
    // The gap counts: 60 + 8 + 40 = 108 is over 100, so the second view starts row 1, where 40 + 8
    // + 30 = 78 fits. Without the gap, 60 + 40 would just fit in row 0 and the answer would
    // differ.
    EXPECT_EQ(DetailView::flowRows({60, 40, 30}, 100, 8), (QList<int> {0, 1, 1}));
    EXPECT_EQ(DetailView::flowRows({120, 10}, 100, 8), (QList<int> {0, 1})) << "too wide: a row of its own";
    EXPECT_TRUE(DetailView::flowRows({}, 100, 8).isEmpty());
    // The rows come back without a parent given here, so the test deletes them itself below.
    const QList<QWidget*> rows = DetailView::flow({}, 100);
    EXPECT_EQ(rows.size(), 1) << "one empty row for no views";
    qDeleteAll(rows);
    // The count is the length held between 8 and 16: 3 is raised to 8, 12 stays, 40 is cut to 16.
    // At either end the bullets no longer tell the real length of the password.
    for (const auto& [length, bullets] : {std::pair {3, 8}, {8, 8}, {12, 12}, {16, 16}, {40, 16}})
        EXPECT_EQ(DetailView::bulletCount(length), bullets) << length;
    EXPECT_EQ(DetailView::shownLabel(QStringLiteral("Size")), QStringLiteral("Size"));
    EXPECT_EQ(DetailView::shownLabel(QStringLiteral("My own label")), QStringLiteral("My own label"));
}

TEST_F(DetailPane, SiblingsByProjectThenServiceSortedByCodePoint)
{
    // The entries differ in one respect each: letter case of the title, being in the Trash, or a
    // project spelled "shop". Project names are compared with their case, so that last one is no
    // sibling by project.
    VaultEntry key = apiKey(QStringLiteral("Main"), QStringLiteral("Shop"));
    VaultEntry b = apiKey(QStringLiteral("beta"), QStringLiteral("Shop"));
    VaultEntry A = apiKey(QStringLiteral("Alpha"), QStringLiteral("Shop"));
    VaultEntry a = apiKey(QStringLiteral("alpha"), QStringLiteral("Shop"));
    VaultEntry gone = apiKey(QStringLiteral("Gone"), QStringLiteral("Shop"));
    gone.trashed = 1;
    VaultEntry elsewhere = apiKey(QStringLiteral("Other project"), QStringLiteral("shop"));
    const QList<VaultEntry> all {key, b, A, gone, a, elsewhere};

    DetailView::Siblings s = DetailView::siblings(key, all);
    EXPECT_EQ(s.title, QStringLiteral("Also in Shop"));
    QStringList titles;
    for (const VaultEntry& e : s.list)
        titles.append(e.record.title);
    // The input order is beta, Alpha, alpha, so the sort has work to do. By code point "A" (65)
    // comes before "a" (97) and "a" before "b" (98). The shown key itself and the trashed one are
    // left out.
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("beta")}));

    // Without a project the service decides, whatever the others' projects.
    VaultEntry loose = apiKey(QStringLiteral("Loose"));
    s = DetailView::siblings(loose, all);
    EXPECT_EQ(s.title, QStringLiteral("Other Anthropic keys"));
    EXPECT_EQ(s.list.size(), 5) << "the four Shop keys and the other project's";
    // With no project and a key text that names no known service there is nothing to group by, so
    // both title and list stay empty.
    VaultEntry unknown = apiKey(QStringLiteral("Thing"), std::nullopt, QStringLiteral("zzz"));
    s = DetailView::siblings(unknown, all);
    EXPECT_TRUE(s.title.isEmpty());
    EXPECT_TRUE(s.list.isEmpty());
}

TEST_F(DetailPane, PaymentsTypedByHand)
{
    // An unset amount, currency or note means that the parser found none, which the comparisons
    // below keep apart from an empty string.
    struct Case {
        QString text;
        QString site;
        std::optional<QString> amount, currency, note;
    };
    // The text is cut at commas: the site first, then amount and currency, and the rest is the
    // note with its own commas kept. "about eur" has a currency but no number, so the amount stays
    // unset. In "Cafe,  , 3 usd" the blank piece is dropped and "3 usd" moves up to second place.
    // When no piece holds text, as in " , ", the whole input becomes the site unchanged.
    const QList<Case> cases {
        {QStringLiteral("Corner Shop, 12.50 gbp, lunch, with Sam"), QStringLiteral("Corner Shop"), QStringLiteral("12.50"),
            QStringLiteral("GBP"), QStringLiteral("lunch, with Sam")},
        {QStringLiteral("Just a shop"), QStringLiteral("Just a shop"), {}, {}, {}},
        {QStringLiteral("Cafe, about eur"), QStringLiteral("Cafe"), {}, QStringLiteral("EUR"), {}},
        {QStringLiteral("Cafe,  , 3 usd"), QStringLiteral("Cafe"), QStringLiteral("3"), QStringLiteral("USD"), {}},
        {QStringLiteral(" , "), QStringLiteral(" , "), {}, {}, {}},
    };
    for (const Case& c : cases) {
        const VaultCardUse use = DetailView::payment(c.text, 100);
        EXPECT_EQ(use.site, c.site) << c.text.toStdString();
        EXPECT_EQ(use.amount, c.amount) << c.text.toStdString();
        EXPECT_EQ(use.currency, c.currency) << c.text.toStdString();
        EXPECT_EQ(use.note, c.note) << c.text.toStdString();
        // What was typed cannot set these: a payment entered this way is marked as by hand and not
        // refused, and its time is the one passed in.
        EXPECT_EQ(use.byHand, true);
        EXPECT_FALSE(use.refused);
        EXPECT_EQ(use.at, 100);
    }
}

TEST_F(DetailPane, DotenvQuotesSoNothingStaysLive)
{
    // The titles become names in capitals with underscores, and "A key" comes out first though it
    // is passed second. The trashed key must not appear at all. A plain value stands in single
    // quotes, where nothing is expanded. The tricky one holds a single quote itself, so it goes in
    // double quotes with the dollar sign, backticks, backslash and double quotes escaped, and its
    // line break is written as \n to keep the entry on one line.
    VaultEntry plain = apiKey(QStringLiteral("B key"), QStringLiteral("P"), QStringLiteral("abc def"));
    VaultEntry tricky = apiKey(QStringLiteral("A key"), QStringLiteral("P"), QStringLiteral("it's $HOME `x` \\ \"q\"\nend"));
    VaultEntry gone = apiKey(QStringLiteral("C key"), QStringLiteral("P"), QStringLiteral("x"));
    gone.trashed = 1;
    EXPECT_EQ(VaultKeys::dotenv({plain, tricky, gone}),
        QStringLiteral("A_KEY=\"it's \\$HOME \\`x\\` \\\\ \\\"q\\\"\\nend\"\nB_KEY='abc def'\n"));
}

TEST_F(DetailPane, LoginWithProblemsShowsChipsFixesAndMaskedFields)
{
    Table t;
    VaultEntry weak = login(QStringLiteral("Weak & Co"), QStringLiteral("abc"));
    VaultEntry old = login(QStringLiteral("Old"), QStringLiteral("t7#Kq2v!Lm9@Xw4$Rp8z"));
    // Short: weak to the strength rule, though no finding says so.
    VaultEntry winter = login(QStringLiteral("Winter"), QStringLiteral("Winter2020!"));
    // This entry collects what can add a chip: a strong password, two findings, a one-time code, a
    // project and the favourite mark. The list compared further down therefore fixes the order of
    // the chips as well as their presence.
    old.record.favourite = true;
    old.record.project = QStringLiteral("Home things");
    old.record.fields.append(Field(QStringLiteral("One-time code"), QStringLiteral("JBSWY3DPEHPK3PXP"), true));
    VaultEntry twoStep = login(QStringLiteral("No two-step"));
    t.entries = {weak, old, winter, twoStep};
    // The old entry has two findings but neither is weak, so it may still be called Strong. The
    // winter entry has none and still may not, so the chip cannot rest on the findings alone.
    t.findings = {finding(Problem::weak, {weak}), finding(Problem::old, {old}), finding(Problem::duplicate, {old}),
        finding(Problem::noTwoStep, {twoStep})};
    Pane p(quietSession(), t);

    p.show(weak);
    EXPECT_EQ(p.chips(), (QStringList {QStringLiteral("Easy to guess")})) << "weak withholds Strong";
    // The fix buttons and the look of Edit belong together: when a problem is shown its fix takes
    // the primary place, and Edit, though still first among the actions, steps back to secondary.
    EXPECT_TRUE(p.find(QStringLiteral("fixButtons"))->findChild<QNButton*>());
    EXPECT_EQ(p.actions().first(), QStringLiteral("edit"));
    EXPECT_EQ(p.view->body()->findChild<QNButton*>(QStringLiteral("edit"))->kind(), QNButton::Kind::secondary)
        << "a problem makes Edit secondary";
    // Masked: 8 bullets for a 3-character password, never the value, also for accessibility.
    QWidget* password = p.find(QStringLiteral("field:Password"));
    auto* value = password->findChild<QLabel*>(QStringLiteral("value"));
    EXPECT_EQ(value->text(), QString(8, QChar(0x2022)));
    EXPECT_EQ(value->accessibleName(), QString(8, QChar(0x2022)));
    // Reading the Qt property avoids needing the widget's type. The "&" has to come back single,
    // as in the record.
    EXPECT_EQ(p.find(QStringLiteral("detailTitle"))->property("text").toString(), QStringLiteral("Weak & Co"));

    p.show(old);
    EXPECT_EQ(p.chips(),
        (QStringList {QStringLiteral("Strong"), VaultHealth::title(Problem::old), VaultHealth::title(Problem::duplicate),
            QStringLiteral("One-time code"), QStringLiteral("Home things"), QStringLiteral("Favourite")}));
    EXPECT_TRUE(p.find(QStringLiteral("oneTimeCode")));
    EXPECT_FALSE(p.find(QStringLiteral("field:One-time code"))) << "the setup field never gets a row";

    p.show(winter);
    EXPECT_FALSE(p.chips().contains(QStringLiteral("Strong"))) << "the strength rule rates it weak";

    p.show(twoStep);
    QStringList fixes;
    // The comparison below depends on the order in which findChildren returns the buttons, and the
    // first of them is the one that must be primary.
    for (QNButton* b : p.find(QStringLiteral("fixButtons"))->findChildren<QNButton*>())
        fixes.append(b->title());
    EXPECT_EQ(fixes, (QStringList {QStringLiteral("Scan the QR code on screen"), QStringLiteral("Add the setup key"),
                         QStringLiteral("How to turn it on")}));
    EXPECT_EQ(p.find(QStringLiteral("fixButtons"))->findChildren<QNButton*>().first()->kind(), QNButton::Kind::primary);

    // An unreadable setup gives neither chip nor row; an empty value no row.
    VaultEntry broken = login(QStringLiteral("Broken"));
    // "!!" is not base32, so no code can be made from it. The field is present all the same, which
    // shows that the chip and the row depend on a usable setup and not on the label.
    broken.record.fields.append(Field(QStringLiteral("One-time code"), QStringLiteral("!!"), true));
    broken.record.fields.append(Field(QStringLiteral("Notes field"), QString()));
    p.show(broken);
    EXPECT_FALSE(p.find(QStringLiteral("oneTimeCode")));
    EXPECT_FALSE(p.find(QStringLiteral("field:Notes field")));
    EXPECT_FALSE(p.chips().contains(QStringLiteral("One-time code")));
}

TEST_F(DetailPane, RevealKeepsOnTheSameItemAndHidesOnAnother)
{
    Table t;
    // The password has 10 + 26 + 5 = 41 characters, well past the cap, so its mask is 16 bullets
    // long.
    VaultEntry a = login(QStringLiteral("A"), QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz01234"));
    VaultEntry b = login(QStringLiteral("B"));
    t.entries = {a, b};
    Pane p(quietSession(), t);
    p.show(a);
    EXPECT_TRUE(p.view->slidIn());
    EXPECT_EQ(p.find(QStringLiteral("field:Password"))->findChild<QLabel*>(QStringLiteral("value"))->text().size(), 16);
    p.view->toggle(QStringLiteral("Password"));
    EXPECT_FALSE(p.view->slidIn()) << "the same item redraws in place";
    // The accessible name follows the reveal: bullets while masked, the whole value once shown. A
    // screen reader therefore gets no more than the eye does.
    EXPECT_EQ(p.find(QStringLiteral("field:Password"))->findChild<QLabel*>(QStringLiteral("value"))->accessibleName(),
        a.record.value(QStringLiteral("Password")));
    // Showing the same item again must not hide what was revealed, or a refresh would mask a
    // password while it is being read.
    p.show(a);
    EXPECT_TRUE(p.view->revealed().contains(QStringLiteral("Password")));
    p.view->toggle(QStringLiteral("Password"));
    EXPECT_TRUE(p.view->revealed().isEmpty());
    // Revealed once more so that there is something to lose: moving to the other item empties the
    // set, and coming back to the first finds it masked, since the pane does not remember reveals
    // per item.
    p.view->toggle(QStringLiteral("Password"));
    p.show(b);
    EXPECT_TRUE(p.view->revealed().isEmpty());
    p.show(a);
    EXPECT_EQ(p.find(QStringLiteral("field:Password"))->findChild<QLabel*>(QStringLiteral("value"))->accessibleName(),
        QString(16, QChar(0x2022)));
}

TEST_F(DetailPane, TrashSharedAndOtherSpacesShapeTheActions)
{
    Table t;
    VaultEntry trashed = login(QStringLiteral("Gone"));
    trashed.trashed = 5;
    VaultEntry shared = login(QStringLiteral("From Sam"));
    VaultPerson sam;
    sam.id = QStringLiteral("sam");
    sam.email = QStringLiteral("sam@example.org");
    shared.sharedBy = sam;
    VaultEntry sharedFile = item(Kind::file, QStringLiteral("Plans.pdf"));
    sharedFile.record.file = VaultRecord::FileInfo {QStringLiteral("Plans.pdf"), 2048};
    sharedFile.sharedBy = sam;
    // A copy of the shared file with the sender removed, so any difference in the actions between
    // the two comes from sharedBy alone.
    VaultEntry ownFile = sharedFile;
    ownFile.sharedBy.reset();
    VaultEntry appItem = item(Kind::note, QStringLiteral("From an app"));
    // An item in a space other than the person's own vault can be edited and trashed, but not
    // shared or given to the family.
    appItem.space = QStringLiteral("notes-app");
    VaultEntry empty = login(QStringLiteral("Empty"), QString());
    t.entries = {trashed, shared, sharedFile, ownFile, appItem, empty};
    // The finding names a trashed entry on purpose: the pane has to withhold its chip and problem
    // card although the health table still reports it.
    t.findings = {finding(Problem::weak, {trashed})};

    DetailSeams family;
    // The family action depends on this list having somebody in it. setFamily hands the entry back
    // unchanged, as these checks look at which actions are offered and not at their effect.
    family.familyEmails = [] { return QStringList {QStringLiteral("mum@example.org")}; };
    family.setFamily = [](VaultEntry e, bool) -> QCoro::Task<VaultEntry> { co_return e; };
    Pane p(quietSession(), t, family);

    p.show(trashed);
    EXPECT_EQ(p.actions(), (QStringList {QStringLiteral("putBack")}));
    EXPECT_TRUE(p.chips().isEmpty()) << "no problems and no Strong in the Trash";
    EXPECT_FALSE(p.find(QStringLiteral("problemCard")));

    p.show(shared);
    EXPECT_TRUE(p.actions().isEmpty());
    EXPECT_EQ(p.texts(QStringLiteral("lockedToYou")).size(), 1);
    // A file from somebody else can still be saved out, so it keeps the restore action, while the
    // shared login above has no actions.
    p.show(sharedFile);
    EXPECT_EQ(p.actions(), (QStringList {QStringLiteral("restore")}));

    p.show(ownFile);
    EXPECT_EQ(p.actions(), (QStringList {QStringLiteral("restore"), QStringLiteral("share"), QStringLiteral("favourite"),
                               QStringLiteral("travel"), QStringLiteral("family"), QStringLiteral("trash")}));
    EXPECT_TRUE(p.find(QStringLiteral("field:File")));
    EXPECT_EQ(p.find(QStringLiteral("field:Size"))->findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("2 KB"));

    p.show(appItem);
    EXPECT_EQ(p.actions(), (QStringList {QStringLiteral("edit"), QStringLiteral("favourite"), QStringLiteral("travel"),
                               QStringLiteral("trash")}))
        << "no Share and no family outside the own vault";
    EXPECT_EQ(p.view->body()->findChild<QNButton*>(QStringLiteral("edit"))->kind(), QNButton::Kind::primary);

    // An empty password leaves nothing to check, so that action is not offered.
    p.show(empty);
    EXPECT_FALSE(p.actions().contains(QStringLiteral("checkPassword")));

    // Without family members there is no family switch, even for an item still marked.
    Pane lonely(quietSession(), t);
    // The mark is set after the table was filled, on the local copy, which is then passed to show
    // directly.
    ownFile.record.family = true;
    lonely.show(ownFile);
    EXPECT_FALSE(lonely.actions().contains(QStringLiteral("family")));
}

TEST_F(DetailPane, ApiKeyListsSixSiblingsAndOpensOneTheListDoesNotShow)
{
    Table t;
    VaultEntry key = apiKey(QStringLiteral("Main"), QStringLiteral("Shop"));
    // The key and seven others of its project make eight entries, so seven siblings: six get rows
    // and the last is counted in "and 1 more".
    t.entries = {key};
    for (int i = 0; i < 7; ++i)
        t.entries.append(apiKey(QStringLiteral("Key %1").arg(i), QStringLiteral("Shop")));
    DetailSeams seams;
    // The provider handed to this seam is worked out from the key, and the check action appears
    // because the answer for it is true.
    seams.canCheck = [](const QString& provider, const QString&) { return provider == QLatin1String("Anthropic"); };
    seams.checkKey = [](QString, QString) -> QCoro::Task<KeyCheck> { co_return KeyCheck {}; };
    Pane p(quietSession(), t, seams);
    p.show(key);
    EXPECT_EQ(p.find(QStringLiteral("siblings"))->findChildren<QWidget*>(QStringLiteral("sibling")).size(), 6);
    EXPECT_EQ(p.texts(QStringLiteral("siblingsMore")), (QStringList {QStringLiteral("and 1 more")}));
    EXPECT_TRUE(p.actions().contains(QStringLiteral("dotenv")));
    EXPECT_TRUE(p.actions().contains(QStringLiteral("checkKey")));

    // The host's list stands in for the one beside the pane. Here it holds just entries[2], which
    // is "Key 1", as entries[0] is the key itself.
    p.host.listed = {t.entries[2].id};
    p.view->openSibling(t.entries[2].id);
    EXPECT_EQ(p.host.selected, (QList<QUuid> {t.entries[2].id})) << "a listed sibling is selected in the list";
    // entries[3] is not in the list, so the pane shows it without asking the host to select it.
    // The count of selections stays at 1 while the pane's own entry changes.
    p.view->openSibling(t.entries[3].id);
    EXPECT_EQ(p.host.selected.size(), 1) << "an unlisted one opens here only";
    EXPECT_EQ(p.view->entry()->id, t.entries[3].id);
    // An id that belongs to no entry is ignored, and the pane stays on what it had.
    p.view->openSibling(QUuid::createUuid());
    EXPECT_EQ(p.view->entry()->id, t.entries[3].id);

    // In the Trash: no siblings.
    VaultEntry gone = key;
    gone.trashed = 1;
    p.show(gone);
    EXPECT_FALSE(p.find(QStringLiteral("siblings")));
}

TEST_F(DetailPane, CardPaymentsSection)
{
    Table t;
    VaultEntry card = item(Kind::card, QStringLiteral("Visa"), {Field(QStringLiteral("Card number"), QStringLiteral("4111111111111111"), true)});
    QList<VaultCardUse> uses;
    // Twelve payments, each 3600 earlier than the one before, so the newest is first. The
    // remainder by 9 gives nine different sites, with shop0 to shop2 coming twice.
    for (int i = 0; i < 12; ++i) {
        VaultCardUse use(QStringLiteral("shop%1.example").arg(i % 9), QUuid::createUuid(), 800000000 - i * 3600.0);
        use.amount = QStringLiteral("%1.50").arg(i);
        use.currency = QStringLiteral("GBP");
        uses.append(use);
    }
    // The first two payments are the newest and so sit in rows 0 and 1, where the checks below
    // look for the refusal and the missing currency.
    uses[0].refused = true;
    uses[1].currency.reset();
    card.record.uses = uses;
    t.entries = {card};
    Pane p(quietSession(), t);
    p.show(card);
    // The section stops at eight of the twelve payments. The sites are counted without repeats:
    // nine of them, eight named and one left for "and 1 more".
    EXPECT_EQ(p.find(QStringLiteral("uses"))->findChildren<QLabel*>(QStringLiteral("useTitle")).size(), 8);
    const QStringList titles = p.texts(QStringLiteral("useTitle"));
    EXPECT_EQ(titles[1], QStringLiteral("shop1.example ·  1.50")) << "no currency: a space before the amount";
    EXPECT_TRUE(p.texts(QStringLiteral("useDetail"))[0].contains(QStringLiteral("you said No")));
    // value(0) gives an empty string when there is no such text, so a missing line fails the
    // checks below instead of reading past the end of the list.
    const QString sites = p.texts(QStringLiteral("sites")).value(0);
    EXPECT_TRUE(sites.startsWith(QStringLiteral("Filled at: "))) << sites.toStdString();
    EXPECT_TRUE(sites.contains(QStringLiteral("، ")));
    EXPECT_TRUE(sites.contains(QStringLiteral(" and 1 more."))) << sites.toStdString();

    VaultEntry fresh = card;
    // A card with no payments has no history and nothing to export, but a first payment can still
    // be added.
    fresh.record.uses.reset();
    p.show(fresh);
    EXPECT_FALSE(p.find(QStringLiteral("uses")));
    EXPECT_TRUE(p.find(QStringLiteral("addPayment")));
    EXPECT_FALSE(p.find(QStringLiteral("exportPayments")));
}

TEST_F(DetailPane, SecretCopiesClearAndPlainCopiesLast)
{
    Table t;
    VaultEntry a = login(QStringLiteral("A"));
    VaultEntry file = item(Kind::file, QStringLiteral("Scan"));
    file.record.file = VaultRecord::FileInfo {QStringLiteral("scan.png"), 1500000};
    t.entries = {a, file};
    QList<QUuid> used;
    DetailSeams seams;
    // The lambda holds a reference to the list, which is declared before the pane so that it
    // outlives it. Each of the four copies below, secret or plain, has to report one use.
    seams.noteUse = [&used](const VaultEntry& e) { used.append(e.id); };
    Pane p(quietSession(), t, seams);
    QClipboard* clipboard = QApplication::clipboard();
    p.show(a);
    p.view->copyField(QStringLiteral("Password"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("hunter2!"));
    // The hint format marks the copy as a secret. The plain copy that follows must be without it,
    // so it has to replace the clipboard's whole data and not just the text.
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(QString::fromLatin1(SafeClipboard::hintType)));
    p.view->copyField(QStringLiteral("Username"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("sam@example.org"));
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(QString::fromLatin1(SafeClipboard::hintType)));
    p.show(file);
    p.view->copyField(QStringLiteral("File"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("scan.png"));
    p.view->copyField(QStringLiteral("Size"));
    // The units are decimal: 1500000 / 1000000 = 1.5, where dividing by 1024 twice would give
    // about 1.4.
    EXPECT_EQ(clipboard->text(), QStringLiteral("1.5 MB"));
    EXPECT_EQ(used.size(), 4);
}

TEST_F(DetailPane, HintFollowsTheList)
{
    Table t;
    Pane p(quietSession(), t);
    // With nothing chosen the hint depends on whether the list has rows. The host lists none at
    // this point.
    p.view->show(std::nullopt);
    EXPECT_EQ(p.texts(QStringLiteral("hintText")),
        (QStringList {QStringLiteral("When there's something in this list, choose it to see it here.")}));
    p.host.listed = {QUuid::createUuid()};
    // Going through an item first shows that the hint returns after one, and that the list is
    // asked again then: the wording differs from the first time.
    p.show(login(QStringLiteral("x")));
    p.view->show(std::nullopt);
    EXPECT_EQ(p.texts(QStringLiteral("hintText")), (QStringList {QStringLiteral("Choose something on the left to see it here.")}));
}

TEST_F(DetailPane, ACardLogThatCannotBeSavedWarnsAndStillFinishes)
{
    // This session is never opened, so saving the log has to fail. It is a local one, apart from
    // the shared session.
    VaultSession locked {VaultSession::Hooks {}};
    bool done = false;
    test::runTask(CardUseNote::log(VaultCardUse(QStringLiteral("shop.example")),
        item(Kind::card, QStringLiteral("Visa")), [&done] { done = true; }, locked));
    // The callback must run although the save failed, or whatever waits for the filling to finish
    // would hang on a log entry.
    EXPECT_TRUE(done);
    // An assertion that ends the test, because the next lines use the toast's pointer.
    ASSERT_TRUE(Toast::current());
    QStringList shown;
    for (QLabel* label : Toast::current()->findChildren<QLabel*>())
        shown.append(label->text());
    // The message ends with a colon and a reason after it. The check stops before the reason, so
    // its wording may change freely.
    EXPECT_TRUE(shown.join(QLatin1Char('|')).contains(QStringLiteral("The card was filled, but its log couldn't be saved: ")))
        << shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(DetailPane, KeyCheckShowsItsAnswerAndEnablesTheButtonAgain)
{
    Table t;
    VaultEntry key = apiKey(QStringLiteral("Prod"));
    t.entries = {key};
    // The seam reads this variable by reference at the time of each check, so the loop below can
    // change the answer without building a new pane. It has to outlive the pane.
    KeyCheck answer;
    DetailSeams seams;
    seams.canCheck = [](const QString&, const QString&) { return true; };
    seams.checkKey = [&answer](QString, QString) -> QCoro::Task<KeyCheck> { co_return answer; };
    Pane p(quietSession(), t, seams);
    p.show(key);
    // Over a window on screen the toast is a card inside it.
    const auto shown = [&p] {
        // The texts are gathered afresh on each call and may include a toast from an earlier
        // round, so the expected strings have to differ from one another.
        QStringList texts;
        for (QWidget* card : p.host.findChildren<QWidget*>(QNToast::cardID()))
            for (QLabel* label : card->findChildren<QLabel*>())
                texts.append(label->text());
        return texts.join(QLatin1Char('|'));
    };
    for (const auto& [outcome, text, expected] :
        {std::tuple {KeyCheck::Outcome::works, QStringLiteral("Works with Anthropic (it's busy right now, but it knows the key)."),
             QStringLiteral("Works with Anthropic (it's busy")},
            std::tuple {KeyCheck::Outcome::unknown, QStringLiteral("Anthropic couldn't be reached. Check your connection."),
                QStringLiteral("couldn't be reached")},
            std::tuple {KeyCheck::Outcome::refused, QString(), QStringLiteral("Anthropic refused this key: it was revoked")}}) {
        // The refused case comes with no text of its own, and the pane must then supply the
        // sentence about the key being revoked.
        answer = {outcome, text};
        // The button is looked up again in each round, and the guarded pointer turns null if a
        // redraw deletes it, so it never dangles across the check.
        QPointer<QWidget> button = p.view->body()->findChild<QNButton*>(QStringLiteral("checkKey"));
        ASSERT_TRUE(button);
        test::runTask(p.view->checkKey(button));
        // Whatever the outcome, the button must be usable again once the task has ended, or the
        // key could not be checked a second time.
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(shown().contains(expected)) << shown().toStdString();
    }
}
