// /proc/<pid>/maps of a caller: the files it runs code from, whose names it chose. Each file is
// named once, starts with "/", and comes from a line whose permissions allow running.
#include "platform/peers/PeerProcess.h"

#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray maps(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList files = PeerProcesses::codeFiles(maps);
    if (QSet<QString>(files.begin(), files.end()).size() != files.size())
        std::abort();
    for (const QString& file : files) {
        if (!file.startsWith(QLatin1Char('/')) || file.contains(QLatin1Char('\n')))
            std::abort();
    }
    // A mapping that can't run code adds nothing.
    const QByteArray withData = maps + "\n7f0000000000-7f0000001000 rw-p 00000000 08:01 42 /tmp/only-data.so\n";
    if (PeerProcesses::codeFiles(withData).contains(QStringLiteral("/tmp/only-data.so")) && !files.contains(QStringLiteral("/tmp/only-data.so")))
        std::abort();
    return 0;
}
