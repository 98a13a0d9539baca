#pragma once
// Reading and writing through plain file descriptors (files and sockets), for code that moves bytes
// in large pieces without a QIODevice in between.
#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace Descriptors {

// Moves all `count` bytes with `call` (::read or ::write), going on after a short or an interrupted
// call. False when the descriptor gave or took no more; errno then says why when it failed.
// (Inline: the reader helper, which links no library of ours, uses it too.)
template <typename Byte, typename Call>
bool moveAll(Call call, int fd, Byte* data, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = call(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= std::size_t(n);
    }
    return true;
}

// Writes all `count` bytes.
inline bool writeAll(int fd, const char* data, std::size_t count)
{
    return moveAll(::write, fd, data, count);
}

// Reads exactly `count` bytes; false also when the stream ends first.
inline bool readAll(int fd, char* data, std::size_t count)
{
    return moveAll(::read, fd, data, count);
}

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
