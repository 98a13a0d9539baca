#pragma once
// The Computer Trash place of the main window: the state of the Trash backup and the backups,
// newest first, with a search and, on every row, Put Back, Download and Delete Now. The rows are
// one list view over a model and drawn by a delegate, so thousands of backups cost no widgets;
// at most TrashRows::most are listed.
//
// It reloads when the main view reloads (every change of the session's snapshot), on every notice
// of the controller and on every change of the search text.
#include "core/records/VaultEntry.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class TrashBackupControl;
class QLabel;
class QLineEdit;
class QListView;
class QNButton;
class QNCard;
class QNEmptyState;
class QNOrbLoader;
class QTimer;
class WrapLabel;
class TrashListModel;
class TrashRowDelegate;

class TrashPlaceView : public QWidget {
    Q_OBJECT
public:
    enum class Action { putBack, download, deleteNow };
    // What the session holds of the backups.
    struct Backups {
        QList<VaultEntry> entries;
        std::optional<VaultUsage> usage;
    };

    // Over the shared controller and the open vault's snapshot.
    explicit TrashPlaceView(QWidget* parent = nullptr);
    TrashPlaceView(
        TrashBackupControl& controller, std::function<Backups()> source, Clock clock, QWidget* parent = nullptr);
    ~TrashPlaceView() override;

    // Brings everything up to date; the rows are rebuilt only when what they list changed.
    void reload();
    // Runs a row's action, as its button does.
    void act(const QUuid& id, Action action);

    // For tests and pictures.
    WrapLabel* status() const { return m_status; }
    QNOrbLoader* loader() const { return m_loader; }
    WrapLabel* usageLine() const { return m_usageLine; }
    QLineEdit* search() const { return m_search; }
    QListView* list() const { return m_list; }
    QNCard* notice() const { return m_notice; }
    WrapLabel* noticeWords() const { return m_noticeWords; }
    QNButton* noticeButton() const { return m_noticeButton; }
    QNButton* nowButton() const { return m_nowButton; }
    QNEmptyState* empty() const { return m_empty; }
    const QList<VaultEntry>& listed() const;
    // The line under the rows when more are kept than listed; empty otherwise.
    QString moreLine() const;
    bool isBusy(const QUuid& id) const { return m_busy.contains(id); }
    double now() const { return m_clock.since2001(); }
    int days() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();
    void place();
    void noticePressed();
    QCoro::Task<void> work(VaultEntry entry, Action action);
    std::optional<VaultEntry> entry(const QUuid& id) const;

    TrashBackupControl& m_controller;
    std::function<Backups()> m_source;
    Backups m_backups;
    Clock m_clock;
    WrapLabel* m_status = nullptr;
    QNOrbLoader* m_loader = nullptr;
    WrapLabel* m_usageLine = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    QNCard* m_notice = nullptr;
    WrapLabel* m_noticeWords = nullptr;
    QNButton* m_noticeButton = nullptr;
    QNButton* m_nowButton = nullptr;
    QNEmptyState* m_empty = nullptr;
    QWidget* m_column = nullptr;
    TrashListModel* m_model = nullptr;
    TrashRowDelegate* m_delegate = nullptr;
    QTimer* m_spin = nullptr;
    QSet<QUuid> m_busy;
    QString m_listed;
};
