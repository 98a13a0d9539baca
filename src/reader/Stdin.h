#pragma once
// Reading the helper's standard input to its end, with a cap.
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace Stdin {

enum class Rest { read, tooLarge, failed };

// Appends the rest of standard input to `out` (a std::string or a QByteArray); stops as soon as it
// holds more than `cap` bytes.
template <class Bytes> Rest readRest(Bytes& out, std::size_t cap)
{
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Rest::failed;
        if (n == 0)
            return Rest::read;
        out.append(chunk, decltype(out.size())(n));
        if (std::size_t(out.size()) > cap)
            return Rest::tooLarge;
    }
}

} // namespace Stdin
