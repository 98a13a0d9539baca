#include "trash/services/TrashWatcher.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <cmath>

TrashWatcher::TrashWatcher(QString folder, double quiet, std::function<void()> onBatch, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_quietMs(int(std::lround(quiet * 1000)))
    , m_onBatch(std::move(onBatch))
    , m_pending(new QTimer(this))
{
    m_pending->setSingleShot(true);
    connect(m_pending, &QTimer::timeout, this, [this] {
        if (m_onBatch)
            m_onBatch();
    });
}

TrashWatcher::~TrashWatcher()
{
    stop();
}

void TrashWatcher::start()
{
    if (m_watcher)
        return;
    auto* watcher = new QFileSystemWatcher(this);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &TrashWatcher::changed);
    m_watcher = watcher;
    if (watcher->addPath(m_folder))
        return;
    // No Trash yet: the first trashing makes it. Until then the nearest folder above that exists
    // is watched, and the Trash from the moment it appears.
    if (!QFileInfo(m_folder).exists() && watchAbove()) {
        return;
    }
    delete watcher;
}

bool TrashWatcher::watchAbove()
{
    QString above = QFileInfo(m_folder).absolutePath();
    while (!QFileInfo(above).isDir()) {
        const QString up = QFileInfo(above).absolutePath();
        if (up == above)
            return false;
        above = up;
    }
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    return m_watcher->addPath(above);
}

void TrashWatcher::stop()
{
    if (!m_watcher)
        return;
    delete m_watcher.data();
    m_pending->stop();
}

void TrashWatcher::changed()
{
    if (m_watcher && !m_watcher->directories().contains(m_folder)) {
        if (!QFileInfo(m_folder).isDir()) {
            // Something above changed: watch the folder now nearest to the Trash.
            watchAbove();
            return;
        }
        m_watcher->removePaths(m_watcher->directories());
        m_watcher->addPath(m_folder);
    }
    m_pending->start(m_quietMs);
}
