/*
 * Waits on a descriptor with poll and serves socket reads from a buffer. read() refills only when
 * nothing is held, trying a non-blocking recv before it turns to waitFor.
 */
#include "platform/files/Descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Descriptors {

bool waitFor(int fd, short events, int milliseconds)
{
    pollfd p {fd, events, 0};
    int ready;
    do
        ready = ::poll(&p, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

ssize_t ReceiveBuffer::read(int fd, char* into, std::size_t size, int waitMs)
{
    while (m_begin == m_end) {
        const ssize_t got = ::recv(fd, m_bytes.data(), m_bytes.size(), MSG_DONTWAIT);
        if (got == 0)
            return 0;
        if (got > 0) {
            m_begin = 0;
            m_end = std::size_t(got);
        } else if (errno != EINTR && ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(fd, POLLIN, waitMs))) {
            // An interrupted recv, or a wait that found the socket ready, goes round to recv again
            // instead.
            return -1;
        }
    }
    // With 10 bytes held and a size of 4, this hands out 4 and keeps 6.
    const std::size_t take = std::min(size, m_end - m_begin);
    std::memcpy(into, m_bytes.data() + m_begin, take);
    m_begin += take;
    return ssize_t(take);
}

} // namespace Descriptors
