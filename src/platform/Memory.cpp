#include "platform/Memory.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>

#include <cstdlib> // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Memory {

namespace {

std::mutex pendingLock;
QFuture<void> pending;

} // namespace

void giveBackFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void giveBackFreedSoon()
{
    QFuture<void> started = QtConcurrent::run(giveBackFreed);
    std::lock_guard guard(pendingLock);
    pending = std::move(started);
}

void waitForGiveBack()
{
    QFuture<void> last;
    {
        std::lock_guard guard(pendingLock);
        last = pending;
    }
    last.waitForFinished();
}

void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    static const bool done = [] { return mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1; }();
    (void)done;
#endif
}

} // namespace Memory
