#pragma once
// Watches the Trash's items folder (inotify through QFileSystemWatcher) and calls `onBatch` once
// the folder has been quiet for `quiet` seconds after the last change, so a burst of events
// (emptying many files, a large move into the Trash) becomes one backup run. Lives on the thread
// that made it; `onBatch` runs there and should hand its work on.
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;

class TrashWatcher : public QObject {
    Q_OBJECT
public:
    static inline constexpr double defaultQuiet = 20.0;

    TrashWatcher(QString folder, double quiet, std::function<void()> onBatch, QObject* parent = nullptr);
    explicit TrashWatcher(QString folder, std::function<void()> onBatch, QObject* parent = nullptr)
        : TrashWatcher(std::move(folder), defaultQuiet, std::move(onBatch), parent)
    { }
    ~TrashWatcher() override;

    // Watches from now on; a second start does nothing. A folder that does not exist yet is waited
    // for (its appearing counts as a change); one that can't be watched leaves the watcher stopped,
    // silently: the backup still runs when it starts and when asked by hand.
    void start();
    // Stops watching and drops a pending batch; after it returns no batch runs.
    void stop();
    bool isRunning() const { return m_watcher != nullptr; }

private:
    void changed();
    bool watchAbove();

    QString m_folder;
    int m_quietMs;
    std::function<void()> m_onBatch;
    QPointer<QFileSystemWatcher> m_watcher;
    QTimer* m_pending;
};
