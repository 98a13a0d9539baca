#include "platform/IoPriority.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// From the kernel's ioprio interface; glibc has no wrapper.
constexpr int whoProcess = 1; // IOPRIO_WHO_PROCESS: with id 0, the calling thread
constexpr int classShift = 13;
constexpr int classIdle = 3;

int getPriority()
{
    return int(::syscall(SYS_ioprio_get, whoProcess, 0));
}

bool setPriority(int value)
{
    return ::syscall(SYS_ioprio_set, whoProcess, 0, value) == 0;
}

} // namespace

IdleIoPriority::IdleIoPriority()
    : m_before(getPriority())
{
    if (m_before >= 0)
        m_lowered = setPriority(classIdle << classShift);
}

IdleIoPriority::~IdleIoPriority()
{
    if (m_lowered)
        setPriority(m_before);
}
