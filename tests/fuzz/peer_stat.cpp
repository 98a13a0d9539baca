// /proc/<pid>/stat of a caller: the command name in brackets is the caller's to choose (blanks,
// brackets and all). Any bytes read to a parent and start time or to none; and whatever the name,
// a line with the kernel's fields after it reads to exactly those fields.
#include "platform/peers/PeerProcess.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)PeerProcesses::parseStat(bytes);
    // The kernel writes the name as given, cut to 15 bytes; a longer one here still may not
    // change the fields after it.
    QByteArray line = "4242 (" + bytes + ") S 777";
    for (int field = 5; field < 22; ++field)
        line += ' ' + QByteArray::number(field);
    line += " 123456789 0 0\n";
    const auto stat = PeerProcesses::parseStat(line);
    if (!stat || stat->parent != 777 || stat->started != 123456789)
        std::abort();
    return 0;
}
