/*
 * Steers the glibc allocator and the kernel's huge pages; where these are not available the calls
 * have no effect on memory. The state shared between calls is the latest queued trim, kept under a
 * mutex so that a waiter can find it.
 */
#include "platform/Memory.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdint>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
        // The future is copied so that the wait happens outside the lock and does not hold up
        // giveBackFreedSoon(). If no trim was ever queued, the wait returns at once.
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

void preferHugePages(void* block, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = 2u << 20;
    constexpr std::size_t worthIt = 4 * hugePage;
    if (!block || bytes < worthIt)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // The start is rounded up and the end down to 2 MiB. A block of 10 MiB at address 5 MiB gives
    // 6 to 14 MiB, four whole huge pages.
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (start + bytes) & ~(hugePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace Memory
