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
    // The folder itself too: its being moved or deleted counts as a change.
    if (!watcher->addPath(m_folder)) {
        delete watcher;
        return;
    }
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &TrashWatcher::changed);
    m_watcher = watcher;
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
    m_pending->start(m_quietMs);
}
