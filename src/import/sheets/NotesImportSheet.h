#pragma once
// The sheet "Bring in from your notes": passwords, PINs, cards and keys written in note files or
// left in plain files on this computer, each shown as a ticked row and locked into the vault when
// the person says so. A find already in the vault is left out, or offered for labelling with where
// it came from when the stored entry lacks that. Everything shown is marked seen for the daily
// scan. A retry after a failure skips what the failed try saved. Main thread only.
#include "app/views/Sheet.h"
#include "import/VaultNotes.h"
#include "import/VaultScan.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

class ActivityView;
class DailyScan;
class QCheckBox;
class QNButton;
class QScrollArea;
class QVBoxLayout;
class VaultSession;
class WrapLabel;

class NotesImportSheet : public Sheet {
    Q_OBJECT
public:
    static constexpr int page = 100;
    static constexpr qint64 largestNote = 1999999; // bytes

    ~NotesImportSheet() override;
    static NotesImportSheet* openOver(QWidget* over, bool scan = false);
    static NotesImportSheet* openOver(QWidget* over, VaultSession& session, bool scan = false);
    // Opened on finds already made (the daily scan's), as read from `from`.
    static NotesImportSheet* openOver(QWidget* over, const QList<VaultNotes::Found>& found, const QString& from);

    // The daily scan whose seen marks the sheet writes; none: the shared one.
    static DailyScan*& dailyScan();

    // The kind's stored name, "|", then the record's non-empty secret values joined with "|".
    static QString fingerprint(const VaultRecord& record);
    static bool hasSecret(const VaultRecord& record);
    // Desktop, Documents and Downloads.
    static QStringList scanRoots();
    // The finds of the exposed files, each noted with its file's path, the home folder written "~".
    static QList<VaultNotes::Found> findsInFiles(const QList<VaultScan::Exposed>& exposed, const QString& home);
    // How deep folders named like note files are entered (a chosen folder is level 1), how many
    // files one reading reads and how many folder entries it looks at in all.
    static constexpr int notesDepth = 4;
    static constexpr int notesLimit = 3000;
    static constexpr int entriesLimit = 100000;
    // The notes of chosen files and folders, in order (a folder's direct note files; a subfolder
    // only when its own name ends like a note file). A chosen path is taken as chosen, but inside
    // a folder links are never followed and only regular files are read, so a link back to a
    // folder above can't make the walk go round. Runs on any thread; `stop` is asked between
    // entries, `progress` told of each file about to be read (1-based) on the walking thread.
    static QList<VaultNotes::Note> notes(
        const QStringList& paths, const VaultScan::Stop& stop = {}, const VaultScan::Progress& progress = {});
    static QList<VaultNotes::Note> notes(const QString& path) { return notes(QStringList {path}); }

    // The ways in: chosen files or folders, a scan of this computer, notes given as they are.
    // Chosen files are read on the thread pool; a reading that takes a while shows its progress.
    QCoro::Task<void> readFiles(QStringList paths);
    // The progress of a long reading: the file it is on (its `position` among those read so far).
    void showReading(int position, const QString& file);
    QCoro::Task<void> scanComputer();
    void readNotes(const QList<VaultNotes::Note>& notes);
    void show(const QList<VaultNotes::Found>& found, const QString& from);
    void addRows();
    QCoro::Task<void> bringIn();
    void showFiles();

    const QList<VaultNotes::Found>& found() const { return m_found; }
    const QHash<int, VaultEntry>& updates() const { return m_updates; }
    const QList<QCheckBox*>& ticks() const { return m_ticks; }
    int built() const { return m_built; }
    QNButton* moreButton() const { return m_more; }
    WrapLabel* summary() const { return m_summary; }
    QNButton* mainButton() const { return m_mainButton; }
    ActivityView* activity() const { return m_activity; }
    QWidget* nextSlot() const { return m_nextSlot; }
    const QStringList& scannedFiles() const { return m_scannedFiles; }

    // The demonstration: the locking progress shown at `done` of `of` on `title`, and whether the
    // finds are in.
    void demoLocking(int done, int of, const QString& title);
    bool demoDone() const { return m_done; }

private:
    explicit NotesImportSheet(VaultSession& session);
    void ticked();
    void startLocking();
    QWidget* row(int index);
    static QString noteCount(int count);

    VaultSession& m_session;
    QList<VaultNotes::Found> m_found;
    QHash<int, VaultEntry> m_updates;
    QList<QCheckBox*> m_ticks;
    int m_built = 0;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QNButton* m_more = nullptr;
    QScrollArea* m_scroll;
    WrapLabel* m_summary;
    ActivityView* m_activity;
    QWidget* m_nextSlot;
    QNButton* m_mainButton;
    bool m_done = false;
    bool m_busy = false;
    bool m_readingShown = false;
    QStringList m_scannedFiles;
    QSet<int> m_saved; // indices of `found` a failed try saved
};
