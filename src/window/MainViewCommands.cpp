/*
 * Carries out the main view's commands for adding, importing, uploading and merging. Most commands
 * hand the window to an optional function in m_seams and do nothing when it is unset. Editors and
 * the bank import call back when done, and afterSave then moves the list to a shelf and selects
 * the new entry. Callbacks and coroutines hold a QPointer to the view, because it can be destroyed
 * before they run. Uploading and merging save through a space obtained from the session, one item
 * at a time, and then refresh the session.
 */
#include "window/MainView.h"

#include "app/session/SecretKeyStore.h"
#include "app/session/TavioStatus.h"
#include "app/session/VaultSession.h"
#include "app/views/UI.h"
#include "core/crypto/SecretKey.h"
#include "core/cards/VaultCardKinds.h"
#include "text/VaultL.h"
#include "core/records/VaultTemplate.h"
#include "text/VaultTime.h"
#include "design/messages/QNToast.h"
#include "fill/desktop/PageFields.h"
#include "platform/Desktop.h"
#include "window/EmergencyKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>

using namespace MainList;
using VaultL::lt;

// --- Commands ---

void MainView::showNew()
{
    // The button is looked up by object name, so renaming "newButton" elsewhere silently stops
    // this command. A hidden button gets no menu, as there would be nothing to place it under.
    QWidget* found = UI::firstDescendant(
        this, [](QWidget* w) { return w->objectName() == QStringLiteral("newButton"); });
    if (auto* button = qobject_cast<QAbstractButton*>(found); button && !button->isHidden())
        popUnder(m_newMenu, button);
}

void MainView::newRecord(const QString& raw)
{
    // A raw value that matches no kind is ignored.
    if (const auto kind = fromRaw<Kind>(raw))
        add(*kind);
}

void MainView::addOfKind(Kind kind)
{
    // Files must branch off here: add() has no case for them and would open the record editor
    // instead.
    if (kind == Kind::file)
        addFiles();
    else
        add(kind);
}

void MainView::afterSave(const Shelf& shelf, std::optional<Kind> filter, const std::optional<QUuid>& id)
{
    // Shelf and filter are both set before the one reload, so the list is built once for the new
    // state. Selecting comes last, because the entry may not be in the list until that reload.
    // Without an id the list still moves, but the selection is left to the reload.
    m_shelf = shelf;
    m_kindFilter = filter;
    reload(false);
    if (id)
        select(*id);
}

void MainView::add(Kind kind)
{
    QPointer<MainView> self(this);
    switch (kind) {
    case Kind::card:
        addCard(VaultCardKind::bank);
        return;
    case Kind::identity:
        addCard(VaultCardKind::idCard);
        return;
    case Kind::membership:
        addCard(VaultCardKind::membership);
        return;
    case Kind::bank:
        // The import may report back without an id; the list then shows bank records with none
        // picked out.
        if (m_seams.bankImport)
            m_seams.bankImport(window(), [self](std::optional<QUuid> id) {
                if (self)
                    self->afterSave(Shelf::fixed(Shelf::Case::everything), Kind::bank, id);
            });
        return;
    default:
        // Every kind without a case above starts in the editor as a record with only its kind
        // filled in.
        if (m_seams.editRecord)
            m_seams.editRecord(VaultRecord(kind, QString(), std::nullopt, QString(), std::nullopt), window(),
                [self, kind](const VaultEntry& saved) {
                    if (self)
                        self->afterSave(Shelf::fixed(Shelf::Case::everything), kind, saved.id);
                });
    }
}

void MainView::newCard(const QString& raw)
{
    if (const auto kind = fromRaw<VaultCardKind>(raw))
        addCard(*kind);
}

void MainView::addCard(VaultCardKind kind)
{
    if (!m_seams.editCard)
        return;
    QPointer<MainView> self(this);
    m_seams.editCard(kind, window(), [self](const VaultEntry& saved) {
        // The filter is taken from the saved record, not from the card kind asked for: the two are
        // different enums, and the record's own kind is the one that keeps the new entry in the
        // filtered list.
        if (self)
            self->afterSave(Shelf::fixed(Shelf::Case::everything), saved.record.kind, saved.id);
    });
}

void MainView::newFromTemplate(const QString& id)
{
    const auto found = VaultTemplate::find(id);
    if (!found || !m_seams.editRecord)
        return;
    QPointer<MainView> self(this);
    // Copied out because found is gone by the time the editor calls back. The list then opens on
    // the template's place with no kind filter.
    const VaultRecord::Place place = found->place;
    m_seams.editRecord(found->make(), window(), [self, place](const VaultEntry& saved) {
        if (self)
            self->afterSave(Shelf::ofPlace(place), std::nullopt, saved.id);
    });
}

// Defines a method that passes the window to one m_seams function, or does nothing when that is
// unset. Method and slot names mostly match, but showPlansFromGuide calls plans and openSettings
// calls settings.
#define MAIN_SHEET(name, slot)                                                                                         \
    void MainView::name()                                                                                              \
    {                                                                                                                  \
        if (m_seams.slot)                                                                                              \
            m_seams.slot(window());                                                                                    \
    }
MAIN_SHEET(bringIn, bringIn)
MAIN_SHEET(bringInKeys, bringInKeys)
MAIN_SHEET(bringInNotes, bringInNotes)
MAIN_SHEET(scanComputer, scanComputer)
MAIN_SHEET(checkAll, checkAll)
MAIN_SHEET(tidyUp, tidyUp)
MAIN_SHEET(sortProjects, sortProjects)
MAIN_SHEET(askSomeone, askSomeone)
MAIN_SHEET(showPlansFromGuide, plans)
MAIN_SHEET(openSettings, settings)
#undef MAIN_SHEET

namespace {
// Both parameters are taken by value, so the coroutine keeps its own copies while it is suspended;
// a reference to the caller's email would dangle after the first co_await.
QCoro::Task<void> saveKitTask(QPointer<MainView> view, QString email)
{
    const std::optional<QByteArray> bytes = co_await SecretKeyStore::shared().load(email);
    // The view is checked only after the wait, since it may have closed meanwhile. A missing key
    // ends the task without a message, as do bytes that make no valid key below.
    if (!view || !bytes || !view->window())
        co_return;
    if (const auto key = SecretKey::fromBytes(*bytes))
        EmergencyKit::save(email, *key, view->window());
}
} // namespace

void MainView::saveKit()
{
    const auto email = VaultSession::email();
    if (!window() || !email)
        return;
    // The task is not awaited: it starts at once and finishes on its own after this method has
    // returned.
    saveKitTask(QPointer<MainView>(this), *email);
}

void MainView::allowFilling()
{
    QPointer<MainView> self(this);
    // Either answer goes on to fillOn and the reload; a "no" only adds the toast before them.
    const auto answered = [self](bool on) {
        if (!self)
            return;
        // Filling reads other apps through the accessibility bus; only the person turns it on.
        if (!on)
            Toast::show(PageFields::turnOnAssistiveText(), QStringLiteral("checkmark.circle.fill"), self->window());
        if (self->m_seams.fillOn)
            self->m_seams.fillOn();
        // The set-up step is done now: the notice and the overview show it.
        self->reload(false);
    };
    if (m_seams.assistiveOn)
        m_seams.assistiveOn(answered);
}

// --- Files ---

void MainView::addFiles()
{
    if (!window())
        return;
    auto* dialog = new QFileDialog(window());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setLabelText(QFileDialog::Accept, lt("Lock and add", "اقفل وأضِف"));
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the dialog lives on the heap and frees itself on closing. The
    // chosen files arrive later through the signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MainView> self(this);
    connect(dialog, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (self)
            self->upload(files);
    });
    dialog->open();
}

// Returns whether an upload was started, not whether it succeeded. Folders and other paths that
// are not regular files are left out: dropping two files and a folder uploads the two files, and a
// folder alone returns false.
bool MainView::dropFiles(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths)
        if (Desktop::isRegularFile(path))
            files.append(path);
    if (files.isEmpty())
        return false;
    upload(files);
    return true;
}

void MainView::dragEnterEvent(QDragEnterEvent* e)
{
    // Any URLs are welcome at this point; whether they are local, regular files is settled on the
    // drop.
    if (e->mimeData()->hasUrls()) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }
}

void MainView::dropEvent(QDropEvent* e)
{
    QStringList paths;
    // Web links are skipped. If nothing local remains, dropFiles gets an empty list, returns
    // false, and the drop is ignored.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (dropFiles(paths)) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// Saves the files strictly one after another. The first failure ends the loop and shows a warning;
// files after it are not tried, and the closing toast and refresh are skipped. The list is taken
// by value because callers do not wait and their own list may be gone at the first suspension.
QCoro::Task<void> MainView::upload(QStringList files)
{
    QPointer<MainView> self(this);
    // Taken before the first suspension, so that later steps need not read a member of a view that
    // may be gone. The upload carries on without the view; only the toasts and the shelf change
    // look at self.
    VaultSession* session = &m_session;
    QWidget* over = window();
    const int n = int(files.size());
    try {
        const VaultSpace space = co_await session->space(QStringLiteral("vault"));
        for (int i = 0; i < n; ++i) {
            const QString name = QFileInfo(files[i]).fileName();
            Toast::show(VaultL::t(QStringLiteral("Locking ") + name + QStringLiteral(" on this computer…"),
                            QStringLiteral("جارٍ قفل ") + name + QStringLiteral(" على هذا الحاسوب…")),
                QStringLiteral("lock.fill"), self ? self->window() : nullptr);
            const QString title = n != 1
                ? VaultL::t(QStringLiteral("Syncing %1 files").arg(n),
                    QStringLiteral("مزامنة ")
                        + VaultL::count(n, {}, {},
                            {QStringLiteral("ملف واحد"), QStringLiteral("ملفين"), QStringLiteral("ملفات"),
                                QStringLiteral("ملفًا")}))
                : VaultL::t(QStringLiteral("Syncing ") + name, QStringLiteral("مزامنة ") + name);
            // Shared, so that copies of the callback keep one common mark. Starting at -1 lets the
            // first report of each file through whatever its value.
            auto last = std::make_shared<double>(-1.0);
            const auto progress = [last, i, n, title](double f) {
                // Overall progress across all files: halfway through the second of four, i is 1
                // and f is 0.5, which gives 0.375. Steps under 0.05 are dropped to keep reports
                // few, but the end of a file always passes. With 40 files each spans only 0.025,
                // so just its first and last calls report.
                const double total = (i + f) / n;
                if (total - *last < 0.05 && f < 1.0)
                    return;
                *last = total;
                // Queued to the application object, so the report runs on the main thread
                // whichever thread calls progress.
                QMetaObject::invokeMethod(
                    qApp,
                    [title, total] {
                        TavioStatus::report({TavioStatus::State::syncing, title, total}, VaultTime::now());
                    },
                    Qt::QueuedConnection);
            };
            co_await space.saveFile(files[i], std::nullopt, QString(), progress);
        }
        // The Arabic forms for two differ on purpose from those in the syncing title: the files
        // are the subject here (ملفان), while there they follow the noun for syncing (ملفين).
        const QString closing = n == 1
            ? VaultL::t(QFileInfo(files.first()).fileName() + QStringLiteral(" is locked in your Rariv."),
                QFileInfo(files.first()).fileName() + QStringLiteral(" مقفل في Rariv."))
            : VaultL::t(QStringLiteral("%1 files are locked in your Rariv.").arg(n),
                VaultL::count(n, {}, {},
                    {QStringLiteral("ملف واحد"), QStringLiteral("ملفان"), QStringLiteral("ملفات"), QStringLiteral("ملفًا")})
                    + QStringLiteral(" مقفلة في Rariv."));
        Toast::show(closing, QStringLiteral("lock.fill"), self ? self->window() : nullptr);
        if (self) {
            self->m_shelf = Shelf::fixed(Shelf::Case::everything);
            self->m_kindFilter = Kind::file;
        }
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), self ? self->window() : over);
    }
    // Outside the try block, so it runs after a failure as well as after success.
    session->reportToTavio();
}

// --- Merging duplicates ---

QCoro::Task<void> MainView::mergeDuplicates()
{
    if (!m_seams.duplicates || !m_seams.merge)
        co_return;
    const QList<QList<VaultEntry>> groups = m_seams.duplicates(m_session.snapshot().entries);
    if (groups.isEmpty())
        co_return;
    QPointer<MainView> self(this);
    VaultSession* session = &m_session;
    // Copied out of m_seams so that merging can go on if the view closes during a wait.
    const auto merge = m_seams.merge;
    QList<std::pair<VaultEntry, VaultEntry>> replaced;
    QList<VaultEntry> trashed;
    try {
        for (const QList<VaultEntry>& group : groups) {
            const auto [keep, record] = merge(group);
            const VaultSpace space = co_await session->space(keep.space);
            // A kept entry that already equals the merged record is not saved again, and is not
            // listed in replaced, so undo leaves it alone.
            if (!(record == keep.record)) {
                const VaultEntry saved = co_await space.save(record, keep);
                replaced.append({keep, saved});
            }
            // The copies go to the Trash only after the merged record is saved: if that save
            // throws, this group still has all its entries.
            for (const VaultEntry& entry : group) {
                if (entry.id == keep.id)
                    continue;
                co_await space.trash(entry);
                trashed.append(entry);
            }
        }
        co_await session->refresh();
    } catch (const std::exception& error) {
        Toast::warn(UI::failure(error), self ? self->window() : nullptr);
        co_return;
    }
    // The merge itself is complete without the view; only the undo offer needs it.
    if (!self)
        co_return;
    // Groups of three and two logins give g = 2 and t = 2 + 1 = 3: "Merged 2 logins. 3 extra
    // copies are in the Trash."
    const int g = int(groups.size());
    const int t = int(trashed.size());
    const QString message = VaultL::t(QStringLiteral("Merged %1 %2. %3 extra %4 in the Trash.")
                                          .arg(g)
                                          .arg(g == 1 ? QStringLiteral("login") : QStringLiteral("logins"))
                                          .arg(t)
                                          .arg(t == 1 ? QStringLiteral("copy is") : QStringLiteral("copies are")),
        QStringLiteral("دُمج ")
            + VaultL::count(g, {}, {},
                {QStringLiteral("تسجيل دخول واحد"), QStringLiteral("تسجيلا دخول"), QStringLiteral("تسجيلات دخول"),
                    QStringLiteral("تسجيل دخول")})
            + QStringLiteral(". ")
            + VaultL::count(t, {}, {},
                {QStringLiteral("نسخة زائدة واحدة"), QStringLiteral("نسختان زائدتان"), QStringLiteral("نسخ زائدة"),
                    QStringLiteral("نسخة زائدة")})
            + QStringLiteral(" في المهملات."));
    // Undo brings back the copies first, then saves each earlier record over the entry that the
    // merge's save returned, not over the one from before it. The lists are captured by value, as
    // this method has ended by then.
    self->offerUndo(message, [session, replaced, trashed]() -> QCoro::Task<void> {
        for (const VaultEntry& entry : trashed) {
            const VaultSpace space = co_await session->space(entry.space);
            co_await space.untrash(entry);
        }
        for (const auto& [before, after] : replaced) {
            const VaultSpace space = co_await session->space(before.space);
            co_await space.save(before.record, after);
        }
    });
}
