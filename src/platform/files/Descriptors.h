#pragma once
// Reading and writing through plain file descriptors (files and sockets), for code that moves bytes
// in large pieces without a QIODevice in between.
#include <cstddef>
#include <sys/types.h>
#include <vector>

namespace Descriptors {

// Writes all `count` bytes, going on after a short write or an interrupted call. False when the
// descriptor took no more; errno then says why.
bool writeAll(int fd, const char* data, std::size_t count);

// Waits at most `milliseconds` for `events` (POLLIN, POLLOUT) on `fd`; a hang-up or an error
// counts as ready, so that the next call sees it. False on a timeout.
bool waitFor(int fd, short events, int milliseconds);

// A socket read through a buffer: one call takes whatever the kernel holds, and a wait comes only
// when it holds nothing, so a fast stream costs a system call per buffer rather than per read.
class ReceiveBuffer {
public:
    explicit ReceiveBuffer(std::size_t capacity)
        : m_bytes(capacity)
    { }

    bool holdsBytes() const { return m_begin != m_end; }

    // Copies up to `size` bytes into `into`, receiving first (waiting at most `waitMs`) when none
    // are held. 0 at the end of the stream, -1 on a failure or a timeout.
    ssize_t read(int fd, char* into, std::size_t size, int waitMs);

private:
    std::vector<char> m_bytes;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

} // namespace Descriptors
