/*
 * Finds passwords and other secrets in notes or scanned files, lets the person tick them, and
 * saves them in the vault. Reading and scanning run on a worker pool and end in show(), which
 * sorts the finds into new ones, stored ones to label and ones left out. addRows() shows them page
 * by page, and bringIn() saves the ticked ones together with those not yet shown. Indexes into
 * m_found tie together the ticks, the updates and the saved marks, so these are reset together.
 * m_busy keeps a reading, a scan and a save from overlapping, and m_done turns the main button to
 * its closing job.
 */
#include "import/sheets/NotesImportSheet.h"

#include "app/launch/AppConfig.h"
#include "app/session/VaultSession.h"
#include "app/views/IconTile.h"
#include "app/views/InitialTile.h"
#include "app/views/UI.h"
#include "app/views/WrapLabel.h"
#include "design/controls/QNButton.h"
#include "design/motion/QNMotion.h"
#include "design/surfaces/QNSurface.h"
#include "design/surfaces/ScrollArea.h"
#include "import/daily/DailyScan.h"
#include "import/sheets/ActivityView.h"
#include "import/sheets/ImportViews.h"
#include "import/sheets/NextSteps.h"
#include "platform/BlockingPool.h"
#include "platform/apps/FileManager.h"
#include "platform/files/SafeRead.h"
#include "text/Isolate.h"
#include "text/VaultL.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

using VaultL::lt;

// Lower case only: noteName() lowers a suffix before it looks here.
const QStringList noteExtensions
    = {QStringLiteral("txt"), QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("rtf"), QStringLiteral("text")};

// Goes by what follows the last dot: "list.TXT" passes, "README" has no suffix and doesn't.
bool noteName(const QString& name)
{
    return noteExtensions.contains(QFileInfo(name).suffix().toLower());
}

// Looks for the opening words in both languages, so a label written under one interface language
// is still recognised under the other. They may stand anywhere in the notes.
bool hasOrigin(const QString& notes)
{
    return notes.contains(QStringLiteral("From “")) || notes.contains(QStringLiteral("من “"));
}

// The button is also the context of the connection, so `action` can't run once the button is gone.
QNCard* wayIn(const QString& symbol, const QString& title, const QString& detail, std::function<void()> action)
{
    auto* button = new QNButton(lt("Read", "اقرأ"), QNButton::Kind::secondary, QNButton::Size::large, symbol);
    button->setToolTip(detail);
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return ImportViews::glassRow({new IconTile(symbol, 36),
                                     UI::stack({UI::label(title, QNType::Role::body, QFont::DemiBold),
                                                   UI::label(detail, QNType::Role::caption, QFont::Normal, QN::text2(), 2)},
                                         2),
                                     spacer, button},
        QNRadius::card, QNSpace::m, QNSpace::m);
}

} // namespace

// Returns the pointer itself by reference, so a caller can put another DailyScan in place. While
// it is null, show() uses the shared one.
DailyScan*& NotesImportSheet::dailyScan()
{
    static DailyScan* scan = nullptr;
    return scan;
}

// Identity by kind and secrets alone: the kind, then the non-empty secret values in field order,
// joined with "|". Titles, user names and notes play no part, so two records of one kind with the
// same secrets match whatever they are called. The same secrets in another field order don't
// match.
QString NotesImportSheet::fingerprint(const VaultRecord& record)
{
    QStringList parts {rawValue(record.kind)};
    for (const VaultRecord::Field& field : record.fields)
        if (field.secret && !field.value.isEmpty())
            parts << field.value;
    // Keeps the separator in place when there is no secret, so the result is the kind followed by
    // "|". show() doesn't match on such a print: it asks hasSecret() first.
    if (parts.size() == 1)
        parts << QString();
    return parts.join(u'|');
}

bool NotesImportSheet::hasSecret(const VaultRecord& record)
{
    return std::any_of(record.fields.cbegin(), record.fields.cend(),
        [](const VaultRecord::Field& f) { return f.secret && !f.value.isEmpty(); });
}

QStringList NotesImportSheet::scanRoots()
{
    return VaultScan::defaultFolders();
}

// Flattens the finds of all files into one list, in file order, and names each by its file's path.
// With home "/home/me", a find in "/home/me/Desktop/a.txt" is shown as from "~/Desktop/a.txt".
QList<VaultNotes::Found> NotesImportSheet::findsInFiles(const QList<VaultScan::Exposed>& exposed, const QString& home)
{
    QList<VaultNotes::Found> out;
    for (const VaultScan::Exposed& file : exposed)
        for (VaultNotes::Found f : file.found) {
            // An empty home has to be caught: replacing an empty string would put "~" between the
            // characters of the path.
            f.note = home.isEmpty() ? file.file : QString(file.file).replace(home, QStringLiteral("~"));
            out.append(std::move(f));
        }
    return out;
}

namespace {

// One reading of chosen notes: what is still allowed and who to tell.
struct NotesWalk {
    // These two are references to what notes() was given, so a walk must not outlive that call.
    const VaultScan::Stop& stop;
    const VaultScan::Progress& progress;
    int looked = 0;
    int files = 0;
    QList<VaultNotes::Note> out;

    bool over()
    {
        // An empty `stop` means nobody can stop the walk; the two limits still end it.
        return files >= NotesImportSheet::notesLimit || looked >= NotesImportSheet::entriesLimit || (stop && stop());
    }

    void file(const QString& path)
    {
        // Counted whether or not anyone hears of it: the cap holds for every caller.
        ++files;
        if (progress)
            progress(files, path);
        // The file has already used one of the notesLimit places, so one that can't be read still
        // counts. It is left out and the walk goes on.
        const std::optional<QByteArray> bytes = SafeRead::read(path, NotesImportSheet::largestNote + 1);
        if (!bytes)
            return;
        // Stateless makes a sequence broken off at the end an error instead of something kept for
        // a next call. A file that isn't valid UTF-8 is then left out whole, not taken in with
        // replacement characters.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(*bytes);
        if (utf8.hasError())
            return;
        const QFileInfo info(path);
        // Needs both the suffix and the RTF opening, so plain text saved under an .rtf name is
        // kept as it is.
        if (info.suffix().compare(QStringLiteral("rtf"), Qt::CaseInsensitive) == 0 && text.startsWith(QStringLiteral("{\\rtf")))
            text = VaultScan::stripRtf(text);
        // Only the last suffix goes: "bank.old.txt" becomes a note named "bank.old".
        out.append({info.completeBaseName(), text});
    }

    void folder(const QString& path, int level)
    {
        // A folder that can't be listed ends only its own part of the walk.
        std::optional<QList<SafeRead::Entry>> entries = SafeRead::list(path);
        if (!entries)
            return;
        // A fixed order, so which files come in before a limit is reached doesn't depend on how
        // the system lists the folder.
        std::sort(entries->begin(), entries->end(),
            [](const SafeRead::Entry& a, const SafeRead::Entry& b) { return a.name < b.name; });
        for (const SafeRead::Entry& entry : std::as_const(*entries)) {
            if (over())
                return;
            // Counted before the name is looked at, so a folder full of other files also runs into
            // entriesLimit.
            ++looked;
            if (!noteName(entry.name))
                continue;
            const QString child = QDir(path).filePath(entry.name);
            if (entry.type == SafeRead::Entry::Type::folder) {
                if (level < NotesImportSheet::notesDepth)
                    folder(child, level + 1);
            } else if (entry.type == SafeRead::Entry::Type::file) {
                file(child);
            }
        }
    }
};

} // namespace

// Runs on the calling thread and touches no sheet, which is why readFiles() can call it from a
// worker. The limits hold for all of `paths` together, not for each one.
QList<VaultNotes::Note> NotesImportSheet::notes(
    const QStringList& paths, const VaultScan::Stop& stop, const VaultScan::Progress& progress)
{
    NotesWalk walk {stop, progress};
    for (const QString& path : paths) {
        if (walk.over())
            break;
        ++walk.looked;
        // What the person chose is taken as chosen, a link included.
        const QFileInfo chosen(path);
        // Empty when the path doesn't exist, for instance for a link whose target is gone. Such a
        // path is skipped but has counted as looked at.
        const QString real = chosen.canonicalFilePath();
        if (real.isEmpty())
            continue;
        // A file chosen directly is read whatever its suffix: noteName() filters only what is
        // found inside a folder.
        if (chosen.isDir())
            walk.folder(real, 1);
        else
            walk.file(real);
    }
    return walk.out;
}

NotesImportSheet::~NotesImportSheet() = default;

NotesImportSheet* NotesImportSheet::openOver(QWidget* over, bool scan)
{
    return openOver(over, VaultSession::shared(), scan);
}

// Returns null while the vault is locked, so callers must check. The scan starts after the sheet
// is presented; its task isn't kept, since it runs by itself up to its first wait and is resumed
// from there.
NotesImportSheet* NotesImportSheet::openOver(QWidget* over, VaultSession& session, bool scan)
{
    if (!session.isUnlocked())
        return nullptr;
    auto* sheet = new NotesImportSheet(session);
    sheet->Sheet::present(over);
    if (scan)
        sheet->scanComputer();
    return sheet;
}

NotesImportSheet* NotesImportSheet::openOver(QWidget* over, const QList<VaultNotes::Found>& found, const QString& from)
{
    // Opened without a scan, as the finds are already at hand and a scan's result would replace
    // them.
    NotesImportSheet* sheet = openOver(over, false);
    if (sheet)
        sheet->show(found, from);
    return sheet;
}

NotesImportSheet::NotesImportSheet(VaultSession& session)
    : Sheet(680, lt("Bring in from your notes", "استورد من ملاحظاتك"),
        lt("Passwords, PINs, cards and keys you've written down. Read on this computer. Your notes aren't changed.",
            "كلمات المرور والأرقام السرية والبطاقات والمفاتيح التي دوّنتها. تُقرأ على هذا الحاسوب. لا تتغيّر ملاحظاتك."))
    , m_session(session)
{
    // There is no Notes app here to read: the note files and the scan are the ways in.
    auto* ways = new QWidget;
    auto* row = new QHBoxLayout(ways);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(QNSpace::m));
    row->addWidget(wayIn(QStringLiteral("doc.text"), lt("Note files", "ملفات الملاحظات"),
                       lt("Text or Markdown files, or a whole folder", "ملفات نصية أو Markdown، أو مجلد كامل"),
                       [this] {
                           // open() returns at once, so the choice arrives through filesSelected.
                           // The panel deletes itself when closed, and being a child of the sheet
                           // it can't outlive it.
                           auto* panel = new QFileDialog(this);
                           panel->setAttribute(Qt::WA_DeleteOnClose);
                           panel->setFileMode(QFileDialog::ExistingFiles);
                           panel->setNameFilters({lt("Notes (*.txt *.md *.markdown *.rtf *.text)",
                                                      "ملاحظات (*.txt *.md *.markdown *.rtf *.text)"),
                               lt("All files (*)", "كل الملفات (*)")});
                           panel->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
                           panel->setLabelText(QFileDialog::Accept, lt("Read them", "اقرأها"));
                           panel->setWindowTitle(lt("Choose note files, or a folder of them.", "اختر ملفات ملاحظات، أو مجلداً يضمها."));
                           panel->setWindowModality(Qt::WindowModal);
                           connect(panel, &QFileDialog::filesSelected, this, [this](const QStringList& paths) { readFiles(paths); });
                           panel->open();
                       }),
        1);
    row->addWidget(wayIn(QStringLiteral("magnifyingglass"), lt("Scan this computer", "افحص هذا الحاسوب"),
                       lt("Finds passwords and keys left in plain files on your Desktop, in Documents and in Downloads",
                           "يجد كلمات المرور والمفاتيح المتروكة في ملفات عادية على سطح المكتب وفي المستندات والتنزيلات"),
                       [this] { scanComputer(); }),
        1);
    add(ways, std::nullopt, true);

    // The summary, the list and the activity view start hidden and take turns: show() brings up
    // the first two, while a reading, a scan or the locking brings up the third.
    m_summary = UI::label({}, QNType::Role::body, QFont::Normal, QN::text2(), 3);
    m_summary->hide();
    add(m_summary, std::nullopt, true);

    m_scroll = new QScrollArea;
    ScrollArea::setUp(m_scroll);
    m_scroll->setFixedHeight(300);
    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(6);
    m_listLayout->setAlignment(Qt::AlignTop);
    m_scroll->setWidget(m_list);
    m_scroll->hide();
    add(m_scroll, std::nullopt, true);

    m_activity = new ActivityView;
    m_activity->hide();
    add(m_activity, std::nullopt, true);

    // Stays empty until bringIn() is through. It gets its layout here because NextSteps::fill()
    // expects one.
    m_nextSlot = new QWidget;
    auto* next = new QVBoxLayout(m_nextSlot);
    next->setContentsMargins(0, 0, 0, 0);
    next->setSpacing(int(QNSpace::s));
    add(m_nextSlot, std::nullopt, true);

    m_mainButton = UI::button(lt("Bring them in", "استوردها"), true);
    m_mainButton->setEnabled(false);
    // One button with three jobs: bring in the finds, then show the scanned files if there are
    // any, otherwise close the sheet.
    connect(m_mainButton, &QAbstractButton::clicked, this, [this] {
        if (!m_done) {
            // This coroutine captures nothing and takes the sheet as a parameter: captures live in
            // the lambda object, which is gone when the click handler returns, while parameters
            // are kept in the coroutine's own frame.
            const auto start = [](QPointer<NotesImportSheet> self) -> QCoro::Task<void> {
                if (self)
                    co_await self->bringIn();
            };
            start(this);
        } else if (!m_scannedFiles.isEmpty()) {
            showFiles();
        } else {
            dismiss();
        }
    });
    addButtons({cancelButton(lt("Close", "أغلق")), m_mainButton});
}

QString NotesImportSheet::noteCount(int count)
{
    return VaultL::count(count, QStringLiteral("note"), QStringLiteral("notes"),
        {QStringLiteral("ملاحظة واحدة"), QStringLiteral("ملاحظتان"), QStringLiteral("ملاحظات"), QStringLiteral("ملاحظة")});
}

// Reads the chosen paths on a worker and shows the result. `paths` is taken by value, since a
// reference could dangle once the coroutine has been suspended. A call while something else is
// running is dropped, not queued.
QCoro::Task<void> NotesImportSheet::readFiles(QStringList paths)
{
    if (m_busy)
        co_return;
    m_busy = true;
    m_readingShown = false;
    QPointer<NotesImportSheet> self(this);
    // Shared and atomic: the worker may still be reading after the sheet is gone, and the flag is
    // set on one thread and read on another.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    connect(this, &QObject::destroyed, [stop] { *stop = true; });
    // A quick reading shows nothing; one that takes longer shows the file it is on.
    constexpr qint64 quietMs = 300;
    using Read = std::pair<QList<VaultNotes::Note>, QList<VaultNotes::Found>>;
    // The worker gets copies and never follows `self`; it only passes it on to the main thread,
    // where the sheet can be checked and used.
    QFuture<Read> work = QtConcurrent::run(&BlockingPool::shared(), [paths, stop, self] {
        QElapsedTimer clock;
        clock.start();
        const VaultScan::Stop stopped = [stop] { return stop->load(); };
        const VaultScan::Progress progress = [&](int position, const QString& file) {
            // Nothing is posted in the first 300 ms. A reading done in 200 ms never changes the
            // sheet until its result; one of two seconds starts to show files after 0.3.
            if (clock.elapsed() < quietMs)
                return;
            // Queued to the application's thread, because widgets may only be touched there. The
            // sheet may close before the call arrives, so it is checked on arrival.
            QMetaObject::invokeMethod(qApp, [self, position, file] {
                if (self)
                    self->showReading(position, file);
            });
        };
        QList<VaultNotes::Note> read = notes(paths, stopped, progress);
        // A stopped reading skips the search for secrets, as nobody is left to see it.
        QList<VaultNotes::Found> found = stop->load() ? QList<VaultNotes::Found>() : VaultNotes::read(read);
        return Read {std::move(read), std::move(found)};
    });
    const Read read = co_await work;
    // The sheet may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Must come before show(), which ends in ticked(): that leaves the main button disabled while
    // m_busy is set.
    m_busy = false;
    show(read.second, noteCount(int(read.first.size())));
}

void NotesImportSheet::showReading(int position, const QString& file)
{
    // True from the first call on, so the switch to the activity view happens once per reading;
    // readFiles() resets the flag. Later calls only update the line.
    if (!std::exchange(m_readingShown, true)) {
        m_summary->hide();
        m_scroll->hide();
        m_activity->start(lt("Reading your notes", "جارٍ قراءة ملاحظاتك"),
            lt("The files and folders you chose, read on this computer only.",
                "الملفات والمجلدات التي اخترتها، تُقرأ على هذا الحاسوب فقط."));
        fit();
    }
    // A path keeps its own order inside an Arabic line.
    m_activity->update(position, 0, VaultL::isolated(QString(file).replace(QDir::homePath(), QStringLiteral("~"))),
        lt("Reading file", "جارٍ قراءة الملف"));
}

// The same path as readFiles() for notes already in memory, done at once on the calling thread.
void NotesImportSheet::readNotes(const QList<VaultNotes::Note>& notes)
{
    show(VaultNotes::read(notes), noteCount(int(notes.size())));
}

// Lists the candidate files, then scans them, both on a worker. It leaves early without a result
// when the sheet closes or the vault locks, and otherwise hands the finds to show().
QCoro::Task<void> NotesImportSheet::scanComputer()
{
    if (m_busy)
        co_return;
    m_busy = true;
    QPointer<NotesImportSheet> self(this);
    m_summary->hide();
    m_summary->setColor(QN::text());
    m_scroll->hide();
    m_activity->start(lt("Scanning this computer", "جارٍ فحص هذا الحاسوب"),
        lt("Your Desktop, Documents and Downloads.", "سطح المكتب والمستندات والتنزيلات."));
    fit();
    // Written before the scan begins, so it stays set even when the scan is stopped halfway.
    AppConfig::defaults().setValue(DailyScan::filesAllowedKey, true);
    const QStringList roots = scanRoots();
    const QString home = QDir::homePath();
    // The scan stops between files once the sheet is gone or the vault locks.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    connect(this, &QObject::destroyed, [stop] { *stop = true; });
    // Once set, the flag stays set: locking and unlocking again during the scan doesn't revive it.
    connect(&m_session, &VaultSession::VaultSessionChanged, this, [this, stop] { *stop = *stop || !m_session.isUnlocked(); });
    const QString verb = lt("Reading file", "جارٍ قراءة الملف");
    // Built in one statement and awaited in the next: GCC 12 mishandles temporaries in the awaited expression.
    QFuture<QList<VaultScan::Exposed>> work
        = QtConcurrent::run(&BlockingPool::shared(), [roots, stop, home, self, verb] {
              const VaultScan::Stop stopped = [stop] { return stop->load(); };
              // The files are listed first, so the progress can say how many there are in all.
              const QStringList files
                  = VaultScan::candidates(roots, VaultScan::defaultDepth, VaultScan::defaultLimit, stopped);
              const int total = int(files.size());
              return VaultScan::scan(
                  files,
                  [self, home, total, verb](int position, const QString& file) {
                      const QString shown = VaultL::isolated(QString(file).replace(home, QStringLiteral("~")));
                      // `self` is followed only inside the queued call, on the application's
                      // thread.
                      QMetaObject::invokeMethod(qApp, [self, position, total, shown, verb] {
                          if (self)
                              self->m_activity->update(position, total, shown, verb);
                      });
                  },
                  stopped);
          });
    const QList<VaultScan::Exposed> exposed = co_await work;
    if (!self)
        co_return;
    m_busy = false;
    // Reached with the sheet still open, so the vault was locked meanwhile. What was found so far
    // is dropped, and m_scannedFiles keeps its earlier content.
    if (*stop) {
        m_activity->stop();
        co_return;
    }
    // Kept for the end: when this isn't empty, the main button offers to show these files after
    // the saving.
    m_scannedFiles.clear();
    for (const VaultScan::Exposed& file : exposed)
        m_scannedFiles << file.file;
    const int files = int(exposed.size());
    show(findsInFiles(exposed, home),
        VaultL::t(QStringLiteral("%1 %2 holding passwords or keys").arg(files).arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files")),
            VaultL::count(files, QString(), QString(),
                {QStringLiteral("ملف واحد"), QStringLiteral("ملفين"), QStringLiteral("ملفات"), QStringLiteral("ملفاً")})
                + QStringLiteral(" تحتوي على كلمات مرور أو مفاتيح")));
}

// Takes a new set of finds, replacing the one before. A find matching no stored secret is new; a
// match lacking a project or an origin note becomes an update; other matches are only counted.
// Calling it after a finished import sets m_done back, so the main button brings in again.
void NotesImportSheet::show(const QList<VaultNotes::Found>& given, const QString& from)
{
    m_activity->stop();
    (dailyScan() ? *dailyScan() : DailyScan::shared()).markSeen(given);
    // Trashed entries stay out, so a find whose only stored copy is in the trash counts as new.
    // When several entries share a print, the one inserted last is the one matched.
    QHash<QString, VaultEntry> byPrint;
    for (const VaultEntry& entry : m_session.snapshot().entries)
        if (!entry.trashed && hasSecret(entry.record))
            byPrint.insert(fingerprint(entry.record), entry);

    m_updates.clear();
    m_found.clear();
    m_saved.clear();
    m_done = false;
    int leftOut = 0;
    for (const VaultNotes::Found& f : given) {
        // A find without a secret value could be any entry of its kind: it is always new.
        const auto match = hasSecret(f.record) ? byPrint.constFind(fingerprint(f.record)) : byPrint.cend();
        if (match == byPrint.cend()) {
            m_found.append(f);
            continue;
        }
        const VaultRecord& stored = match->record;
        // True only when the find has a project to give. A stored entry without a project that
        // already carries its origin is then still updated if the find names one, and left out if
        // it doesn't.
        const bool lacksProject = stored.project.value_or(QString()).isEmpty() && !f.record.project.value_or(QString()).isEmpty();
        if (lacksProject || !hasOrigin(stored.notes)) {
            // The key is the index the find is about to get, so this has to come before the
            // append.
            m_updates.insert(int(m_found.size()), *match);
            m_found.append(f);
        } else {
            ++leftOut;
        }
    }
    // This deletes the rows and the "more" button, so the pointers to them are dropped right
    // after, before addRows() and ticked() use them.
    ImportViews::clear(m_listLayout);
    m_ticks.clear();
    m_more = nullptr;

    // Updates are also in m_found: 10 finds with 3 updates leave 7 new. With 2 left out as well,
    // the summary gives 7 to bring in, 3 to label and 2 as they are.
    const int fresh = int(m_found.size() - m_updates.size());
    QStringList en {QStringLiteral("Read ") + from};
    QStringList ar {QStringLiteral("قُرئت ") + from};
    if (fresh > 0) {
        en << QStringLiteral("found %1 to bring in").arg(fresh);
        ar << QStringLiteral("وُجد %1 للاستيراد").arg(fresh);
    } else {
        en << QStringLiteral("nothing new to bring in");
        ar << QStringLiteral("لا جديد للاستيراد");
    }
    if (!m_updates.isEmpty()) {
        en << QStringLiteral("%1 already in your Rariv to label with where they came from").arg(m_updates.size());
        ar << QStringLiteral("%1 موجودة في خزنتك ستُوسم بمصدرها").arg(m_updates.size());
    }
    if (leftOut > 0) {
        en << QStringLiteral("%1 already in your Rariv as they are").arg(leftOut);
        ar << QStringLiteral("%1 موجودة في خزنتك كما هي").arg(leftOut);
    }
    m_summary->setText(VaultL::t(en.join(QStringLiteral(", ")) + u'.', ar.join(QStringLiteral("، ")) + u'.'));
    m_summary->setColor(QN::text());
    m_summary->setVisible(true);
    // addRows() goes on from here, so 0 makes it start with the first find.
    m_built = 0;
    addRows();
    m_scroll->setVisible(!m_found.isEmpty());
    ticked();
    fit();
}

// Builds the next page of rows and, if finds remain, a button that calls this again. Rows are made
// in pages so that a long list of finds doesn't build all its widgets at once.
void NotesImportSheet::addRows()
{
    // The old button goes first so that the new rows don't land below it. It is deleted later
    // because its own click may be what is calling.
    if (m_more) {
        m_listLayout->removeWidget(m_more);
        m_more->hide();
        m_more->deleteLater();
        m_more = nullptr;
    }
    // Were `page` 40, then 100 finds would come as 40, 40 and 20 rows.
    const int end = std::min(int(m_found.size()), m_built + page);
    for (int i = m_built; i < end; ++i) {
        QWidget* made = row(i);
        m_listLayout->addWidget(made);
        // Its labels were made before they had the sheet above them: paint them under its look.
        QN::setLook(made, std::nullopt);
        // The entrance is only a look: the row is there at once.
        QTimer::singleShot(std::min(1600, (i - m_built) * 40), made, [made] { QNMotion::enter(made, 0, -8); });
    }
    // Moved only after the loop, since the delays above count from the old value.
    m_built = end;
    if (m_built < m_found.size()) {
        const int rest = int(m_found.size()) - m_built;
        const int next = std::min(rest, page);
        m_more = new QNButton(VaultL::t(QStringLiteral("Show %1 more of %2").arg(next).arg(rest),
                                  QStringLiteral("أظهر %1 أخرى من %2").arg(next).arg(rest)),
            QNButton::Kind::quiet, QNButton::Size::small);
        m_more->setToolTip(lt("Show the next ones found. Those not shown yet are brought in too.",
            "أظهر ما وُجد بعدها. ما لم يظهر بعد يُستورد أيضاً."));
        connect(m_more, &QAbstractButton::clicked, this, &NotesImportSheet::addRows);
        m_listLayout->addWidget(m_more, 0, Qt::AlignLeading);
    }
    // The main button's number relies on m_built, so it is worked out again after each page.
    ticked();
}

// Must be called once for each index, in order: it appends the row's tick to m_ticks, and
// bringIn() takes m_ticks[i] as the tick of m_found[i].
QWidget* NotesImportSheet::row(int index)
{
    const VaultNotes::Found& f = m_found[index];
    const VaultRecord& record = f.record;
    auto* tick = new QCheckBox;
    // Stands in for an empty title in the tooltip and the accessible name, so the box is never
    // announced without an object.
    const QString title = record.title.isEmpty() ? lt("this one", "هذا") : record.title;
    tick->setToolTip(VaultL::t(QStringLiteral("Bring in ") + title, QStringLiteral("استورد ") + title));
    tick->setAccessibleName(tick->toolTip());
    // Checked before the signal is connected, so building a page doesn't run ticked() for each
    // row.
    tick->setChecked(true);
    connect(tick, &QCheckBox::toggled, this, &NotesImportSheet::ticked);
    m_ticks << tick;

    InitialTile* tile = InitialTile::forRecord(record);
    tile->setFixedSize(26, 26);
    QStringList line {VaultRecord::shown(record.kind)};
    if (!record.project.value_or(QString()).isEmpty())
        line << VaultL::t(QStringLiteral("in ") + *record.project, QStringLiteral("في ") + *record.project);
    // The hint (a user name and the masked password) is one left-to-right piece in Arabic, so the
    // bullets stay beside the letters they follow.
    if (!f.hint.isEmpty())
        line << (VaultL::isArabic() ? VaultL::isolated(f.hint) : f.hint);
    QWidget* words = UI::stack({UI::label(record.title, QNType::Role::body, QFont::DemiBold),
                                   UI::label(VaultL::joined(line), QNType::Role::caption, QFont::Normal, QN::text3())},
        1);
    // A find that matches a stored entry says what will be added to it; a new one says which note
    // it is from.
    const bool labels = m_updates.contains(index);
    WrapLabel* right = labels ? UI::label(lt("add where it came from", "أضف مصدره"), QNType::Role::caption, QFont::Normal, QN::cyanText())
                              : UI::label(VaultL::t(QStringLiteral("from “%1”").arg(f.note), QStringLiteral("من “%1”").arg(f.note)),
                                  QNType::Role::caption, QFont::Normal, QN::text3());
    UI::wrap(right, true);
    right->setMaximumWidth(190);
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QWidget* made = UI::stack({tick, tile, words, spacer, right}, 10, false, Qt::AlignVCenter);
    made->setContentsMargins(int(QNSpace::s), int(QNSpace::xs), int(QNSpace::s), int(QNSpace::xs));
    return made;
}

void NotesImportSheet::ticked()
{
    // After the import the main button has another title and job, which a late tick must not undo.
    if (m_done)
        return;
    const int on = int(std::count_if(m_ticks.cbegin(), m_ticks.cend(), [](QCheckBox* c) { return c->isChecked(); }));
    // Finds without a row yet count as ticked, as they are brought in too. With 100 finds, 40 rows
    // built and 3 of them unticked, this is 37 + 60 = 97.
    const int n = on + std::max(0, int(m_found.size()) - m_built);
    m_mainButton->setEnabled(n > 0 && !m_busy);
    m_mainButton->setTitle(n > 0 ? VaultL::t(QStringLiteral("Bring in %1").arg(n), QStringLiteral("استورد %1").arg(n))
                                 : lt("Bring them in", "استوردها"));
}

// Switches the sheet to its locking look. It changes no state flags: bringIn() sets m_busy itself,
// and its undo step gives the list and the button back after a failure.
void NotesImportSheet::startLocking()
{
    m_mainButton->setEnabled(false);
    m_mainButton->setTitle(lt("Locking…", "جارٍ القفل…"));
    m_scroll->hide();
    m_summary->hide();
    message()->hide();
    m_activity->start(lt("Locking it all away", "جارٍ قفل كل شيء"),
        lt("Each one is locked on this computer before it's saved.", "يُقفل كل منها على هذا الحاسوب قبل حفظه."));
}

// Draws the progress only: nothing is saved and m_busy stays unset. It does nothing during or
// after a real import, so it can't write over that one's progress.
void NotesImportSheet::demoLocking(int done, int of, const QString& title)
{
    if (m_busy || m_done)
        return;
    // The activity view being hidden marks the first call; later ones only move the progress on.
    if (m_activity->isHidden())
        startLocking();
    m_activity->update(done, of, title, lt("Locking", "جارٍ القفل"));
    fit();
}

// Saves the chosen finds one after another, new ones as new records and matched ones as additions
// to their entry. If something fails while the sheet is open, the list comes back and another
// click goes on with what isn't saved yet.
QCoro::Task<void> NotesImportSheet::bringIn()
{
    if (m_busy || m_done)
        co_return;
    QList<int> chosen;
    for (int i = 0; i < m_ticks.size(); ++i)
        if (m_ticks[i]->isChecked())
            chosen << i;
    // Finds beyond the last built row have no tick to ask, so they are taken, as the "more"
    // button's tooltip says.
    for (int i = m_built; i < m_found.size(); ++i)
        chosen << i;
    QPointer<NotesImportSheet> self(this);
    // The saving goes on through this reference after the sheet is gone, so the session has to
    // outlive the sheet.
    VaultSession& session = m_session;
    m_busy = true;
    startLocking();
    // The work below reads only copies: the sheet may close while it awaits.
    const QList<VaultNotes::Found> found = m_found;
    const QHash<int, VaultEntry> updates = m_updates;
    // The first callback may capture locals by reference because this coroutine's frame stays
    // suspended until save() returns. It reaches the sheet only through `self`, never through
    // `this`.
    const bool saved = co_await ImportViews::save(this, session, [&]() -> QCoro::Task<void> {
        const VaultSpace own = co_await session.space();
        int position = 0;
        for (const int i : std::as_const(chosen)) {
            // Raised for finds skipped below as well, so on a second try the progress still ends
            // at the full number.
            ++position;
            const VaultRecord& record = found[i].record;
            if (self) {
                const QString label = record.project.value_or(QString()).isEmpty()
                    ? record.title
                    : record.title + VaultL::dot() + *record.project;
                self->m_activity->update(position, int(chosen.size()), label,
                    updates.contains(i) ? lt("Labelling", "جارٍ الوسم") : lt("Locking", "جارٍ القفل"));
                // Set by an earlier try that failed later on. If the third of five failed, the
                // first two are marked and the next click begins its saving with the third, so
                // nothing is stored twice.
                if (self->m_saved.contains(i))
                    continue;
            }
            if (!updates.contains(i)) {
                co_await own.save(record);
            } else {
                // An update only fills gaps in a copy of the stored record: project, website and
                // origin. What the entry already holds there is kept, and its title isn't touched.
                const VaultEntry& entry = updates[i];
                VaultRecord copy = entry.record;
                if (copy.project.value_or(QString()).isEmpty())
                    copy.project = record.project;
                const QString website = record.value(QStringLiteral("Website")).value_or(QString());
                if (!website.isEmpty() && copy.value(QStringLiteral("Website")).value_or(QString()).isEmpty())
                    copy.fields.append({QStringLiteral("Website"), website, false});
                // The find's notes go after the person's own, with an empty line between: "old
                // card" becomes "old card", a blank line, then the note of origin. An entry
                // already labelled isn't labelled again.
                if (!hasOrigin(copy.notes))
                    copy.notes = copy.notes.isEmpty() ? record.notes : copy.notes + QStringLiteral("\n\n") + record.notes;
                // An entry is saved back to the space it came from, which need not be the one new
                // records go to.
                const VaultSpace space = co_await session.space(entry.space);
                co_await space.save(copy, entry);
            }
            // Marked only once the save has returned, so a save that throws leaves its find to be
            // tried again.
            if (self)
                self->m_saved.insert(i);
        }
    }, [this] {
        // Cleared first, since ticked() below would otherwise leave the main button disabled.
        m_busy = false;
        m_activity->stop();
        m_scroll->show();
        ticked();
    });
    // After a failure the undo step has already restored the controls. When the sheet closed
    // meanwhile, the saves stand but the settings below aren't written.
    if (!saved || !self)
        co_return;
    m_busy = false;
    m_done = true;
    m_saved.clear();
    AppConfig::defaults().setValue(QStringLiteral("setup.notes"), true);
    if (!m_scannedFiles.isEmpty())
        AppConfig::defaults().setValue(QStringLiteral("setup.scan"), true);
    // The rows go, so their pointers must go with them. m_done is already set, so ticked() no
    // longer reads them.
    ImportViews::clear(m_listLayout);
    m_ticks.clear();
    m_more = nullptr;
    // Counts new records and updated entries alike, including those saved by an earlier try.
    const int n = int(chosen.size());
    m_activity->finish(lt("All locked in", "قُفل كل شيء"), n,
        m_scannedFiles.isEmpty()
            ? VaultL::t(QStringLiteral("%1 in your Rariv, sorted by project. Your notes still hold them in plain words: tidy "
                                       "them when you're ready.")
                            .arg(n),
                QStringLiteral("%1 في خزنتك، مرتبة حسب المشروع. لا تزال ملاحظاتك تحتويها كنص عادي: رتّبها حين تكون جاهزاً.").arg(n))
            : VaultL::t(QStringLiteral("%1 in your Rariv, sorted by project. The files still hold them in plain words: Show the "
                                       "files to tidy them.")
                            .arg(n),
                QStringLiteral("%1 في خزنتك، مرتبة حسب المشروع. لا تزال الملفات تحتويها كنص عادي: اعرض الملفات لترتيبها.").arg(n)));
    // Has to come after save(), which reloads the vault and runs the leak check, so the rows count
    // what was just brought in.
    NextSteps::fill(m_nextSlot, this, session.snapshot().entries, session.snapshot().findings);
    m_summary->hide();
    // Enabled directly, because ticked() returns at once when m_done is set.
    m_mainButton->setEnabled(true);
    // No Notes app to open here: without scanned files the sheet is done.
    m_mainButton->setTitle(m_scannedFiles.isEmpty() ? lt("Done", "تم") : lt("Show the files", "اعرض الملفات"));
    fit();
}

// Asks for each scanned file separately, then closes the sheet. The files themselves aren't
// changed here.
void NotesImportSheet::showFiles()
{
    for (const QString& file : std::as_const(m_scannedFiles))
        FileManager::showItem(file);
    dismiss();
}
