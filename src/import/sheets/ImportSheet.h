#pragma once
// The sheet "Bring in your passwords": the person picks a source, the sheet opens that source's
// browser or app (or its web page), the coach keeps the export steps in view, and the sheet
// watches Downloads and the Desktop until the export turns up. The file goes to the review sheet;
// afterwards it is erased (or offered to the Trash) and the next steps show. "All of them, one by
// one" runs the same for every installed source in turn. Main thread only.
#include "app/views/Sheet.h"
#include "core/import/VaultImport.h"
#include "platform/Clock.h"
#include "platform/SeamSlots.h"

#include <QCoroTask>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class ExportWatch;
class QAbstractButton;
class QCheckBox;
class QNButton;
class VaultSession;
class WrapLabel;

class ImportSheet : public Sheet {
    Q_OBJECT
public:
    using Source = VaultImport::Source;

    // What the sheet reaches outside itself. Empty slots: letter tiles, no app found, nothing
    // started or opened, the notes sheet not offered.
    struct Seams {
        std::function<std::optional<QPixmap>(Source source, int side)> sourceLogo;
        // The program of an installed application by its desktop id, or none.
        std::function<std::optional<QString>(const QString& desktopId)> findApp;
        std::function<void(const QString& program, const QStringList& arguments)> start;
        std::function<void(const QUrl& page)> openPage;
        std::function<QStringList()> folders; // watched, in order
        Clock clock;
        std::function<void(QWidget* over)> openNotes;
        RARIV_SLOTS(sourceLogo, findApp, start, openPage, folders, clock, openNotes)
    };
    static Seams& seams();

    // The erase setting "eraseExports": on unless stored as false.
    static bool erases();
    static void setErases(bool on);

    // The desktop ids looked for, per source, in order; none for apple, lastPass and other.
    static QStringList desktopIds(Source source);
    // Settings holding the pages opened inside the apps, and the two web pages.
    static QString page(Source source);
    static QUrl webPage(Source source);

    ~ImportSheet() override;
    static ImportSheet* openOver(QWidget* over);
    static ImportSheet* openOver(QWidget* over, VaultSession& session);

    void pickSource(Source source);
    void openForMe();
    void everywhere();
    void fromNotes();
    // Reads an export file as if the watcher had found it.
    void read(const QString& path);
    void read(const QString& path, QString text);
    // One look of the watcher (the timer's tick).
    void watchTick();
    void reviewed(int count, const QString& path);
    void trashExport();
    void dismiss() override;

    Source source() const { return m_source; }
    bool watching() const { return m_timer.isActive(); }
    const QList<Source>& queue() const { return m_queue; }
    const QStringList& exports() const { return m_exports; }
    WrapLabel* steps() const { return m_steps; }
    WrapLabel* summary() const { return m_summary; }
    QNButton* mainButton() const { return m_mainButton; }
    QCheckBox* eraseBox() const { return m_erase; }
    QWidget* nextSlot() const { return m_nextSlot; }
    QList<QAbstractButton*> tiles() const { return m_tiles; }

private:
    enum class Press { open, done, trash };
    explicit ImportSheet(VaultSession& session);
    void paintTiles();
    void setMain(const QString& title, Press press);
    void nextInQueue();
    void failWith(const char* en, const char* ar);

    VaultSession& m_session;
    Source m_source = Source::apple;
    WrapLabel* m_steps;
    WrapLabel* m_summary;
    QNButton* m_mainButton;
    Press m_press = Press::open;
    QList<QAbstractButton*> m_tiles;
    QWidget* m_nextSlot;
    QCheckBox* m_erase;
    QList<Source> m_queue;
    int m_queueTotal = 0;
    QStringList m_exports;
    QTimer m_timer;
    std::unique_ptr<ExportWatch> m_watch;
};
