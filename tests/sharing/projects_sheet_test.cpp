// Sorting into projects: the matching rules as a table, filing on the real store and its Undo.
#include "SharingFixture.h"
#include "app/main/MainViewHost.h"
#include "sharing/ProjectsSheet.h"

#include <QLineEdit>

using namespace sharingtest;
using test::runTask;

namespace {

// Makes an item in the user's own vault with no fields, so that matches come from its title or
// notes unless a test adds more.
VaultEntry projectEntry(const QString& title, const QString& notes = {}, std::optional<QString> project = std::nullopt)
{
    VaultEntry e;
    e.id = QUuid::createUuid();
    e.space = QStringLiteral("vault");
    e.record = VaultRecord(VaultRecord::Kind::login, title, QList<VaultRecord::Field> {}, notes, std::nullopt);
    e.record.project = std::move(project);
    return e;
}

// Writes each planned move as "title → project", so one list comparison covers the items, their
// targets and their order.
QStringList planned(const QList<ProjectsSheet::Planned>& plan)
{
    QStringList out;
    for (const ProjectsSheet::Planned& p : plan)
        out << p.entry.record.title + QStringLiteral(" → ") + p.project;
    return out;
}

// Stands in for the main view and records the message and Undo it is offered. The remaining
// overrides do nothing or claim that rows exist.
class Host : public QObject, public MainViewHost {
public:
    QString message;
    Undo undo;
    void select(const QUuid&) override { }
    void selectKey(const QString&) override { }
    void offerUndo(const QString& text, Undo back) override
    {
        message = text;
        // Kept so that the test can run the Undo later, well after filing has ended.
        undo = std::move(back);
    }
    void choose(const Shelf&) override { }
    void startSearch(const QString&) override { }
    bool hasRows() const override { return true; }
    bool hasRow(const QUuid&) const override { return true; }
};

} // namespace

TEST(ProjectsMatching, FirstTypedNameWinsOverOwnUntrashedUnsharedItems)
{
    // This item and the next two all mention Acme, yet must appear in no plan: one is trashed, one
    // lies in another space and one was shared by someone else.
    VaultEntry trashed = projectEntry(QStringLiteral("Acme trashed"));
    trashed.trashed = 1;
    VaultEntry otherSpace = projectEntry(QStringLiteral("Acme in an app"));
    otherSpace.space = QStringLiteral("tavio");
    VaultEntry sharedIn = projectEntry(QStringLiteral("Acme from Sam"));
    sharedIn.sharedBy = VaultPerson {QStringLiteral("1"), QStringLiteral("sam@example.org"), {}, {}};
    // The name occurs solely in the Website value, so finding this item shows that field values
    // are searched too.
    VaultEntry site = projectEntry(QStringLiteral("Portal"));
    site.record.fields = {{QStringLiteral("Website"), QStringLiteral("https://lumsy.example"), false}};
    // Letter case and spaces are ignored when searching, so "Quenor Pellan" finds both
    // "quenorpellan" in the notes and the title in capitals.
    const QList<VaultEntry> entries {projectEntry(QStringLiteral("Invoices"), QStringLiteral("the quenorpellan contract")),
        projectEntry(QStringLiteral("QUENOR PELLAN admin")), projectEntry(QStringLiteral("Pardexia mail")),
        projectEntry(QStringLiteral("Acme and Pardex")), projectEntry(QStringLiteral("Filed"), QStringLiteral("Acme tools"), QStringLiteral("Acme")),
        projectEntry(QStringLiteral("Filed lower"), QStringLiteral("acme"), QStringLiteral("acme")), trashed, otherSpace, sharedIn, site};

    struct Case {
        QString typed;
        QStringList plan;
    };
    // "Acme and Pardex" goes to Pardex in the third case because that name was typed first. An
    // item already in the named project is skipped, but that comparison is exact: typing Acme
    // skips "Filed" and moves "Filed lower" from acme, while typing acme does the reverse. The
    // fifth case uses the Arabic comma and shows that the plan follows the order of the entries,
    // as Portal comes last although lumsy was typed first.
    const Case cases[] {
        {QStringLiteral("Quenor Pellan"),
            {QStringLiteral("Invoices → Quenor Pellan"), QStringLiteral("QUENOR PELLAN admin → Quenor Pellan")}},
        {QStringLiteral("Par"), {QStringLiteral("Pardexia mail → Par"), QStringLiteral("Acme and Pardex → Par")}},
        {QStringLiteral("Pardex, Acme"),
            {QStringLiteral("Pardexia mail → Pardex"), QStringLiteral("Acme and Pardex → Pardex"), QStringLiteral("Filed lower → Acme")}},
        {QStringLiteral("acme"), {QStringLiteral("Acme and Pardex → acme"), QStringLiteral("Filed → acme")}},
        {QStringLiteral("lumsy\u060C Acme"),
            {QStringLiteral("Acme and Pardex → Acme"), QStringLiteral("Filed lower → Acme"), QStringLiteral("Portal → lumsy")}},
        {QStringLiteral(" , ,\t"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(planned(ProjectsSheet::match(entries, ProjectsSheet::names(c.typed))), c.plan) << c.typed.toStdString();
    // Names are trimmed and split at both kinds of comma, but a repeated name is kept.
    EXPECT_EQ(ProjectsSheet::names(QStringLiteral(" Acme ,Pix\u060C  Acme")),
        (QStringList {QStringLiteral("Acme"), QStringLiteral("Pix"), QStringLiteral("Acme")}));
    // The suggestion lists the projects already in use and treats the two spellings as different
    // ones.
    EXPECT_EQ(ProjectsSheet::prefill(entries), QStringLiteral("Acme, acme"));
}

TEST_F(TwoVaults, FilingFiveItemsAndUndoingIt)
{
    const VaultSpace adaVault = vault(ada);
    // Nine matching items, two of them already in "Old" and seven in no project. The counts after
    // the Undo go back to this split.
    for (int i = 0; i < 9; ++i) {
        VaultRecord r = test::titledLogin(QStringLiteral("Acme %1").arg(i));
        if (i < 2)
            r.project = QStringLiteral("Old");
        runTask(adaVault.save(r));
    }
    as(ada);
    Host owner;
    auto* sheet = new ProjectsSheet(&owner);
    EXPECT_EQ(sheet->namesField()->text(), QStringLiteral("Old"));
    // Separators alone give no names, so the sheet shows its hint and there is nothing to file.
    sheet->namesField()->setText(QStringLiteral(", ,"));
    sheet->findMatches();
    EXPECT_TRUE(texts(sheet->list()).contains(QStringLiteral("Type your projects above, separated by commas.")));
    EXPECT_FALSE(sheet->mainButton()->isEnabled());

    sheet->namesField()->setText(QStringLiteral("Acme"));
    sheet->findMatches();
    // The two items in Old are planned as well, since being filed elsewhere does not protect an
    // item from a typed name.
    ASSERT_EQ(sheet->plan().size(), 9);
    EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("File 9"));
    EXPECT_TRUE(sheet->mainButton()->isEnabled());
    // Nine planned items with three counted as "more" leaves six to be named.
    EXPECT_TRUE(anyContains(texts(sheet->list()), QStringLiteral(" and 3 more")));
    EXPECT_TRUE(texts(sheet->list()).contains(QStringLiteral("Acme · 9")));
    // The pictures use sheets of their own, so the first sheet keeps the plan that is applied
    // further down.
    test::inEachLanguageAndLook([&](bool arabic, QNLook look, const QString& suffix) {
        auto* picture = new ProjectsSheet(&owner);
        picture->namesField()->setText(QStringLiteral("Acme, Old"));
        picture->findMatches();
        shown(picture, arabic, look);
        test::ViewCheck check;
        check.latin << QStringLiteral("Acme") << QStringLiteral("Old");
        test::checkedPicture(picture, QStringLiteral("projects") + suffix, check);
        picture->dismiss();
    });
    // The loop above switches languages, and the texts compared from here on are English.
    VaultL::setArabicForTesting(false);

    // With the vault locked filing stops at the first item, says why and offers no Undo.
    VaultSession::shared().lock();
    runTask(sheet->apply());
    EXPECT_EQ(sheet->message()->text(), QStringLiteral("Your Rariv is locked."));
    EXPECT_TRUE(owner.message.isEmpty());
    EXPECT_FALSE(sheet->mainButton()->isEnabled());
    as(ada);

    // The first sheet is used again without a new search: its plan outlasted the failed attempt
    // and all nine items are filed.
    runTask(sheet->apply());
    EXPECT_EQ(owner.message, QStringLiteral("Filed 9 into 1 project."));
    for (const VaultEntry& e : VaultSession::shared().snapshot().entries)
        EXPECT_EQ(e.record.project, std::optional<QString>(QStringLiteral("Acme")));

    // Nothing new once everything is in place.
    auto* again = new ProjectsSheet(&owner);
    // There is no call to findMatches() here: a new sheet searches by itself with the suggested
    // names, now just Acme.
    EXPECT_TRUE(texts(again->list()).contains(
        QStringLiteral("Nothing new to file: everything that mentions them is already in place.")));
    again->dismiss();

    // The Undo has to give each item its earlier project back, not merely clear it. The refresh
    // comes before the snapshot is read, so that the counts reflect the stored state.
    runTask(owner.undo());
    runTask(VaultSession::shared().refresh());
    int old = 0, none = 0;
    for (const VaultEntry& e : VaultSession::shared().snapshot().entries) {
        // An item without a project compares unequal to "Old", so it is counted in none alone.
        old += e.record.project == QStringLiteral("Old");
        none += !e.record.project.has_value();
    }
    EXPECT_EQ(old, 2);
    EXPECT_EQ(none, 7);
}
