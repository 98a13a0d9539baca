#include "platform/BlockingPool.h"

#include <QString>
#include <QThreadPool>

QThreadPool& BlockingPool::shared()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // never deleted: see the header
        made->setObjectName(QStringLiteral("rariv-blocking")); // Qt names the pool's threads after it
        made->setMaxThreadCount(threads);
        // An idle thread waits a minute for the next job: refreshes and scans come in runs.
        made->setExpiryTimeout(60'000);
        return made;
    }();
    return *pool;
}
