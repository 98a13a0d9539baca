// A .trashinfo file is written by whatever put the item in the Trash: any bytes read to a path
// that is absolute and holds no NUL, or to none, and never fail.
#include "platform/trash/TrashFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TrashFolder::Info info = TrashFolder::parseInfo(bytes);
    if (info.path && (!info.path->startsWith(QLatin1Char('/')) || info.path->contains(QChar(0))))
        std::abort();
    if (info.deleted && !info.deleted->isValid())
        std::abort();
    return 0;
}
