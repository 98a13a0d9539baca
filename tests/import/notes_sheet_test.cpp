// The notes import sheet and the daily scan against the real test store: notes from files and
// folders, fingerprints and labelling, pages of rows, a failed bring-in and its retry, seen marks,
// the daily scan's due rule, its run and toast, and pictures in both languages and looks.
#include "app/views/WrapLabel.h"
#include "text/QNLanguage.h"
#include "text/Isolate.h"
#include "design/windows/OffScreen.h"
#include "design/controls/QNButton.h"
#include "import/ImportVault.h"
#include "import/NotesVault.h"
#include "import/daily/DailyScan.h"
#include "app/views/IconTile.h"
#include "design/display/QNOrbLoader.h"
#include "import/sheets/ActivityView.h"
#include "import/sheets/NextSteps.h"
#include "import/sheets/NotesImportSheet.h"
#include "platform/WaitFor.h"

#include <QCheckBox>
#include <QLabel>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Found = VaultNotes::Found;

// The folder must exist already, as opening a file does not create it. Bytes go out unconverted,
// which lets a test write text that is not UTF-8, and the file is closed on return, before the
// reader opens it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

using importtest::login;
using importtest::Notes;

} // namespace

TEST(NotesImportSheet, NotesOfFilesAndFolders)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("notes"));
    // A folder may itself be named like a note: Work.md is entered and its inner.md read. The
    // folder called other has no such name and is passed over with its contents.
    QDir().mkpath(folder + QStringLiteral("/Work.md"));
    QDir().mkpath(folder + QStringLiteral("/other"));
    // The ending is matched whatever its case, so .TXT counts as .txt.
    writeFile(folder + QStringLiteral("/Bank.TXT"), "PIN: 4821\n");
    writeFile(folder + QStringLiteral("/mail.markdown"), "password: hunter22\n");
    writeFile(folder + QStringLiteral("/picture.png"), "x");
    writeFile(folder + QStringLiteral("/Work.md/inner.md"), "code: 1234\n");
    writeFile(folder + QStringLiteral("/other/hidden.txt"), "password: never-read\n");
    writeFile(folder + QStringLiteral("/styled.rtf"), "{\\rtf1 password: rich-one\\par}");
    // A lone 0xE9 byte is é in Latin-1 but not valid UTF-8. The file has a note's ending, yet it
    // is absent from the titles expected below.
    writeFile(folder + QStringLiteral("/latin1.txt"), "caf\xe9");
    // One byte over the limit, and placed beside the folder rather than in it, so that it can be
    // asked for by its own path.
    writeFile(dir.filePath(QStringLiteral("big.txt")), QByteArray(NotesImportSheet::largestNote + 1, 'a'));

    QStringList titles;
    for (const VaultNotes::Note& note : NotesImportSheet::notes(folder))
        titles << note.title;
    // Titles are file names without their endings, compared in order: inner, from inside Work.md,
    // comes between Bank and mail.
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Bank"), QStringLiteral("inner"), QStringLiteral("mail"), QStringLiteral("styled")}));
    // Rich text is turned into plain text before it becomes a note's body, so no control words
    // with backslashes are left to be read as part of a password.
    EXPECT_FALSE(NotesImportSheet::notes(folder + QStringLiteral("/styled.rtf")).first().body.contains(u'\\'));
    EXPECT_TRUE(NotesImportSheet::notes(dir.filePath(QStringLiteral("big.txt"))).isEmpty());

    // Fingerprints: kind and secret values; none without a secret value.
    EXPECT_EQ(NotesImportSheet::fingerprint(login(QStringLiteral("A"), QStringLiteral("pw"))), QStringLiteral("login|pw"));
    // With no secret value nothing follows the bar, so all plain notes share this text. It cannot
    // tell two of them apart, which matters when finds are matched against the vault.
    EXPECT_EQ(NotesImportSheet::fingerprint(VaultRecord(VaultRecord::Kind::note, QStringLiteral("N"))), QStringLiteral("note|"));
    // The home folder is passed in, so the shortened path does not depend on who runs the test.
    // The part of the path equal to it becomes a tilde.
    const QList<Found> files = NotesImportSheet::findsInFiles(
        {{QStringLiteral("/home/me/Desktop/keys.txt"), {{login(QStringLiteral("A"), QStringLiteral("x")), {}, {}}}}},
        QStringLiteral("/home/me"));
    EXPECT_EQ(files.first().note, QStringLiteral("~/Desktop/keys.txt"));
}

TEST(NotesImportSheet, ReadingNeverFollowsLinksAndStopsAtItsLimits)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("notes"));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/Bank.txt"), "PIN: 4821\n");
    // Links named like notes that lead back up: followed, two of them make about 2^40 paths.
    for (const char* name : {"/loop1.txt", "/loop2.txt"})
        ASSERT_EQ(::symlink(".", QFile::encodeName(folder + QString::fromLatin1(name)).constData()), 0);
    // This link points to a file that is read anyway. Following it would give the same PIN twice,
    // so the single note below covers file links as well as folder links.
    ASSERT_EQ(::symlink("Bank.txt", QFile::encodeName(folder + QStringLiteral("/again.txt")).constData()), 0);
    // Opening a pipe for reading waits until something opens it for writing. Nothing does here, so
    // a reader that tried would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    const QList<VaultNotes::Note> read = NotesImportSheet::notes(folder);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.first().title, QStringLiteral("Bank"));
    // A link the person chose is read as chosen.
    EXPECT_EQ(NotesImportSheet::notes(folder + QStringLiteral("/again.txt")).size(), 1);

    // Folders named like notes are entered four levels deep, a chosen folder being the first.
    QString deep = dir.filePath(QStringLiteral("deep"));
    // The path grows after each file is written, so level1 lies in the chosen folder and level6
    // five folders below it. Levels 5 and 6 exist on disk and must be missing from the result.
    for (int level = 1; level <= 6; ++level) {
        QDir().mkpath(deep);
        writeFile(deep + QStringLiteral("/level%1.txt").arg(level), "password: deep\n");
        deep += QStringLiteral("/more.md");
    }
    QStringList titles;
    for (const VaultNotes::Note& note : NotesImportSheet::notes(dir.filePath(QStringLiteral("deep"))))
        titles << note.title;
    EXPECT_EQ(titles, (QStringList {"level1", "level2", "level3", "level4"}));

    // A folder of more note files than one reading takes gives the first of them, in name order.
    const QString many = dir.filePath(QStringLiteral("many"));
    QDir().mkpath(many);
    // The numbers are padded to five digits so that name order equals number order; unpadded, n10
    // would come before n9. The last title expected is therefore the limit less one, counting from
    // zero.
    for (int i = 0; i < NotesImportSheet::notesLimit + 5; ++i)
        writeFile(many + QStringLiteral("/n%1.txt").arg(i, 5, 10, QLatin1Char('0')), "x");
    QStringList reported;
    // The empty second argument is the stop check, the third the progress callback. It is called
    // once per note taken, so the five files past the cap are not reported either.
    const QList<VaultNotes::Note> capped
        = NotesImportSheet::notes(QStringList {many}, {}, [&](int, const QString& file) { reported << file; });
    ASSERT_EQ(capped.size(), NotesImportSheet::notesLimit);
    EXPECT_EQ(capped.last().title, QStringLiteral("n%1").arg(NotesImportSheet::notesLimit - 1, 5, 10, QLatin1Char('0')));
    EXPECT_EQ(reported.size(), NotesImportSheet::notesLimit);
    // The cap holds whatever the caller passes: no callback, only a stop, or the files one by one.
    QStringList each;
    // The same files chosen one by one: the cap holds for the whole reading, not for each folder.
    for (int i = 0; i < NotesImportSheet::notesLimit + 5; ++i)
        each << many + QStringLiteral("/n%1.txt").arg(i, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(NotesImportSheet::notes(QStringList {many}).size(), NotesImportSheet::notesLimit);
    EXPECT_EQ(NotesImportSheet::notes(QStringList {many}, [] { return false; }).size(), NotesImportSheet::notesLimit);
    EXPECT_EQ(NotesImportSheet::notes(each).size(), NotesImportSheet::notesLimit);
    // Asked to stop, it stops.
    EXPECT_TRUE(NotesImportSheet::notes(QStringList {many}, [] { return true; }).isEmpty());
}

TEST(NotesImportSheet, ChosenFilesAreReadOffTheMainThread)
{
    Notes notes(QStringLiteral("notes-chosen@example.org"));
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Mail.txt")), "Username: me\nPassword: chosen-pw-81\n");
    // Both links lead back to the folder that is about to be chosen, so this repeats the loop case
    // through the sheet's own reading.
    ASSERT_EQ(::symlink(".", QFile::encodeName(dir.filePath(QStringLiteral("loop1.txt"))).constData()), 0);
    ASSERT_EQ(::symlink(".", QFile::encodeName(dir.filePath(QStringLiteral("loop2.txt"))).constData()), 0);
    NotesImportSheet* sheet = notes.sheet();
    // The reading is a task, so its result is there only once the task has run to its end; found()
    // and the summary are looked at after that.
    test::runTask(sheet->readFiles({dir.path()}));
    ASSERT_EQ(sheet->found().size(), 1);
    EXPECT_EQ(sheet->found().first().record.value(QStringLiteral("Password")), QStringLiteral("chosen-pw-81"));
    EXPECT_TRUE(sheet->summary()->text().startsWith(QStringLiteral("Read 1 note,"))) << sheet->summary()->text().toStdString();
    sheet->dismiss();
    OffScreen::setLastSheet(nullptr); // the next test starts with none
}

TEST(NotesImportSheet, MatchesLabelsPagesAndRetries)
{
    Notes notes(QStringLiteral("notes-sheet@example.org"));
    // Two stored logins differ in one point: Mail already says where it came from, Bank does not.
    // The first is to be left alone and the second to receive an origin line.
    notes.vault.save(login(QStringLiteral("Mail"), QStringLiteral("labelled-pw"), QStringLiteral("From “Mail”.")));
    notes.vault.save(login(QStringLiteral("Bank"), QStringLiteral("bare-pw")));
    notes.vault.save(VaultRecord(VaultRecord::Kind::note, QStringLiteral("Unrelated note")));

    NotesImportSheet* sheet = notes.sheet();
    // Mail and Bank match stored logins by their passwords. The shopping list has no secret, so
    // its fingerprint equals that of the stored unrelated note; it must still count as new, or
    // plain notes would vanish as repeats.
    QList<Found> finds {{login(QStringLiteral("Mail"), QStringLiteral("labelled-pw")), QStringLiteral("Passwords"), {}},
        {login(QStringLiteral("Bank"), QStringLiteral("bare-pw"), QStringLiteral("From “Passwords”.")), QStringLiteral("Passwords"), {}},
        {VaultRecord(VaultRecord::Kind::note, QStringLiteral("Shopping list")), QStringLiteral("Lists"), {}}};
    // Each login has its own password, as equal ones would share a fingerprint.
    for (int i = 0; i < 250; ++i)
        finds.append({login(QStringLiteral("Site %1").arg(i), QStringLiteral("pw-%1").arg(i)), QStringLiteral("Sites"), {}});
    sheet->show(finds, QStringLiteral("12 notes"));
    // The 253 finds split into three: 250 sites and the shopping list are new, Bank is to be
    // labelled, and Mail is complete already.
    EXPECT_EQ(sheet->summary()->text(), QStringLiteral("Read 12 notes, found 251 to bring in, 1 already in your Rariv to label "
                                                       "with where they came from, 1 already in your Rariv as they are."));
    ASSERT_EQ(sheet->found().size(), 252);
    // The keys are positions in found(), not in the list handed to show(). Mail was dropped, so
    // Bank has moved from place 1 to 0, and the shopping list is at 1.
    EXPECT_TRUE(sheet->updates().contains(0)); // the bank login, to label
    // Rows are built a hundred at a time. Of 252 finds 152 are then left, which is the number on
    // the button below; the main button still counts those without a row.
    EXPECT_EQ(sheet->built(), 100);
    ASSERT_TRUE(sheet->moreButton());
    EXPECT_EQ(sheet->moreButton()->title(), QStringLiteral("Show 100 more of 152"));
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Bring in 252"));
    sheet->ticks()[1]->setChecked(false); // the shopping list stays out
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Bring in 251"));

    // The reload fails: everything chosen was saved once, and the retry saves nothing twice.
    notes.vault.server->failures = 1;
    // The first attempt ends with a message and the same number on the button, so the choice
    // survives the failure and the person can simply press again.
    test::runTask(sheet->bringIn());
    EXPECT_FALSE(sheet->message()->isHidden());
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Bring in 251"));
    test::runTask(sheet->bringIn());
    EXPECT_EQ(sheet->mainButton()->title(), QStringLiteral("Done"));
    EXPECT_EQ(sheet->activity()->title()->text(), QStringLiteral("All locked in"));
    const QList<VaultEntry> logins = notes.vault.live(VaultRecord::Kind::login);
    // Two logins were stored and 250 are new. Bank got its label in place; had it been added, or
    // had the retry saved again, the number would be higher.
    EXPECT_EQ(logins.size(), 252);
    // Just the unrelated note from the start: the unticked shopping list was not saved.
    EXPECT_EQ(notes.vault.live(VaultRecord::Kind::note).size(), 1);
    for (const VaultEntry& e : logins)
        if (e.record.title == u"Bank") {
            EXPECT_EQ(e.record.notes, QStringLiteral("From “Passwords”."));
        }
    EXPECT_TRUE(AppConfig::defaults().value(QStringLiteral("setup.notes")).toBool());
    sheet->dismiss();
}

TEST(DailyScan, DueRuleMarksRunsAndToasts)
{
    // With no earlier run the scan is due. Otherwise the gap must be greater than 82800, so
    // exactly 82800 is still too early and 82801 is enough.
    EXPECT_TRUE(DailyScan::due(std::nullopt, 100));
    EXPECT_FALSE(DailyScan::due(1000, 1000 + 82800));
    EXPECT_TRUE(DailyScan::due(1000, 1000 + 82801));

    Notes notes(QStringLiteral("daily-scan@example.org"));
    QTemporaryDir desktop;
    // The scan looks in this folder alone, so the finds do not depend on the files of the person
    // running the test. The blank line in the file makes two blocks and so two finds.
    notes.roots = {desktop.path()};
    writeFile(desktop.filePath(QStringLiteral("passwords.txt")), "Mail\npassword: Tr0ub4dor-&3\n\nBank\npassword: correct-horse-9\n");

    // Seen marks: 32 hex digits, keyed to the account (never the bare digest of the secret).
    const VaultRecord pin(VaultRecord::Kind::code, QStringLiteral("Door"), QList<VaultRecord::Field> {{QStringLiteral("PIN"), QStringLiteral("4821"), true}});
    // The mark has to come out the same each time, or a find shown earlier would not be recognised
    // by a later scan.
    const QString mark = notes.scan.mark(pin);
    EXPECT_EQ(mark.size(), 32);
    EXPECT_EQ(mark, notes.scan.mark(pin));
    // A four-digit PIN has just 10,000 possible values, so a plain digest could be turned back by
    // hashing them all. Mixing in something of the account's is what must make the two differ.
    EXPECT_NE(mark, QString::fromLatin1(QCryptographicHash::hash("seen|code|4821", QCryptographicHash::Sha256).toHex().left(32)));

    // A timed run with no source allowed reads nothing, yet stores the time.
    EXPECT_TRUE(notes.scan.runIfDue());
    // runIfDue() reports that a run was started, not that it is finished, so the test waits before
    // looking at the stored time.
    test::settle(50);
    EXPECT_EQ(notes.scan.lastRun(), notes.clock.since1970());
    EXPECT_TRUE(notes.scan.waiting().isEmpty());
    // Exactly the gap that is not yet due, measured from the run above. The source-less run
    // counted as a run, otherwise the scan would start here.
    notes.clock.advance(82800);
    EXPECT_FALSE(notes.scan.runIfDue());

    // The person's look: files read, two finds wait, no toast; a timed run later toasts.
    test::runTask(notes.scan.run(false, true));
    EXPECT_EQ(notes.scan.waiting().size(), 2);
    EXPECT_TRUE(notes.toasts.isEmpty());
    notes.clock.advance(82801);
    // Both finds were already waiting, yet the toast counts them: being found by an earlier look
    // does not make them seen. Being shown in the sheet does, as the next step checks.
    test::runTask(notes.scan.run(true));
    EXPECT_EQ(notes.toasts,
        QStringList {QStringLiteral("Found 2 new passwords and keys in your files. Open the overview to bring them in.")});
    // One find takes the singular wording. The first 35 characters are compared, which ends the
    // text at "your".
    EXPECT_EQ(DailyScan::toastText(1, {QStringLiteral("your files")}).left(35), QStringLiteral("Found 1 new password or key in your"));

    // Shown once in the sheet, a find never waits again.
    NotesImportSheet* sheet = notes.sheet();
    // Showing the row is enough to mark the find as seen; nothing is brought in here. The next
    // scan reads the same file, finds both again and keeps the shown one out.
    sheet->show({notes.scan.waiting().first()}, QStringLiteral("1 note"));
    EXPECT_EQ(notes.scan.waiting().size(), 1);
    test::runTask(notes.scan.run(false, true));
    EXPECT_EQ(notes.scan.waiting().size(), 1);
    sheet->dismiss();

    // Locked: no run, the time unchanged.
    const std::optional<double> before = notes.scan.lastRun();
    notes.vault.session->lock();
    // Well past the gap, so the lock is the one thing that can hold the run back. The stored time
    // must not move, or the locked attempt would use up the turn.
    notes.clock.advance(90000);
    EXPECT_FALSE(notes.scan.runIfDue());
    EXPECT_EQ(notes.scan.lastRun(), before);
}

TEST(NextSteps, RowsForTheVault)
{
    using P = VaultHealth::Problem;
    const auto entry = [](VaultRecord::Kind kind, const QString& space, bool trashed, std::optional<QString> project) {
        VaultEntry e;
        e.id = QUuid::createUuid();
        e.space = space;
        e.record = VaultRecord(kind, QStringLiteral("x"));
        e.record.project = project;
        if (trashed)
            e.trashed = 1;
        return e;
    };
    const VaultEntry a = entry(VaultRecord::Kind::login, QStringLiteral("vault"), false, std::nullopt);
    const VaultEntry b = entry(VaultRecord::Kind::login, QStringLiteral("vault"), false, QStringLiteral("Home"));
    const VaultEntry c = entry(VaultRecord::Kind::login, QStringLiteral("vault"), false, QStringLiteral("Home"));
    // Four of these have no project besides those in Home, but just the first login counts as
    // unsorted: the file, the trashed login and the one in the sibling space are left out.
    const QList<VaultEntry> vault {a, b, c, entry(VaultRecord::Kind::file, QStringLiteral("vault"), false, std::nullopt),
        entry(VaultRecord::Kind::login, QStringLiteral("vault"), true, std::nullopt),
        entry(VaultRecord::Kind::login, QStringLiteral("sibling"), false, std::nullopt)};
    // The duplicate finding is one group of two entries and counts as one login. The weak and
    // leaked findings name four entries, but the first login is in two of them, so the row says 3.
    const QList<VaultHealth::Finding> findings {{P::duplicate, {b, c}}, {P::weak, {a, b}}, {P::leaked, {a}}, {P::weak, {c}}};

    struct Case {
        bool arabic;
        bool canSort;
        QStringList texts;
    };
    // Without canSort the project row is dropped and the other two stay. The Arabic case checks
    // the wording for one and for three.
    const QList<Case> cases {
        {false, true, {QStringLiteral("1 login is saved more than once"), QStringLiteral("3 passwords are weak, reused or leaked"),
                          QStringLiteral("1 not in a project yet")}},
        {false, false, {QStringLiteral("1 login is saved more than once"), QStringLiteral("3 passwords are weak, reused or leaked")}},
        {true, false, {QStringLiteral("حُفظ تسجيل دخول واحد أكثر من مرة"), QStringLiteral("3 كلمات مرور ضعيفة أو مكررة أو مسرّبة")}},
    };
    for (const Case& c : cases) {
        VaultL::setArabicForTesting(c.arabic);
        QStringList texts;
        for (const NextSteps::Row& row : NextSteps::rows(vault, findings, c.canSort))
            texts << row.text;
        EXPECT_EQ(texts, c.texts);
    }
    // The language setting is global, so it is cleared before the last check and for the tests
    // that follow.
    VaultL::setArabicForTesting(std::nullopt);
    EXPECT_TRUE(NextSteps::rows({}, {}, true).isEmpty());
}

TEST(ActivityView, CountsProgressAndTotal)
{
    ActivityView view;
    view.start(QStringLiteral("Locking it all away"), QStringLiteral("Each one is locked."));
    EXPECT_EQ(view.orb()->mode(), QNOrbLoader::Mode::assemble);
    EXPECT_TRUE(view.tile()->isHidden());

    // A total of zero means the total is not known: the label stands without numbers, the loader
    // stays in its first mode, and no share is worked out from a division by zero.
    view.update(3, 0, QStringLiteral("Mail"), QStringLiteral("Locking"));
    EXPECT_EQ(view.count()->text(), QStringLiteral("Locking"));
    EXPECT_EQ(view.orb()->mode(), QNOrbLoader::Mode::assemble);
    view.update(1, 4, QStringLiteral("Mail"), QStringLiteral("Locking"));
    EXPECT_EQ(view.count()->text(), QStringLiteral("Locking 1 of 4"));
    EXPECT_EQ(view.orb()->mode(), QNOrbLoader::Mode::progress);
    // One of four done is a quarter; the loader takes a share from 0 to 1.
    EXPECT_DOUBLE_EQ(view.orb()->progress(), 0.25);

    // A missing count and a count of zero are treated alike: no big number is shown.
    for (const std::optional<int> count : {std::optional<int>(), std::optional<int>(0)}) {
        view.finish(QStringLiteral("All locked in"), count, QStringLiteral("Done."));
        EXPECT_TRUE(view.total()->isHidden());
    }
    view.finish(QStringLiteral("All locked in"), 12, QStringLiteral("Done."));
    EXPECT_FALSE(view.total()->isHidden());
    EXPECT_TRUE(view.orb()->isHidden());
    // The big count counts up to the total.
    EXPECT_TRUE(test::waitFor([&] { return view.total()->text() == QStringLiteral("12"); }, 10000))
        << view.total()->text().toStdString();

    // In Arabic the big count is written in Arabic-Indic digits, as every other number there.
    VaultL::setArabicForTesting(true);
    // The language and the digit shaping are two separate global settings. Both are needed for ١٢
    // to appear, and both are put back at the end.
    VaultL::setShape(&QNLanguage::digits);
    view.finish(QStringLiteral("All locked in"), 12, QStringLiteral("Done."));
    EXPECT_TRUE(test::waitFor([&] { return view.total()->text() == QStringLiteral("١٢"); }, 10000))
        << view.total()->text().toStdString();
    VaultL::setShape(nullptr);
    VaultL::setArabicForTesting(std::nullopt);
}
