// The .DS_Store reader takes bytes from disk that may be damaged or hostile: it must never read
// out of bounds, never loop, and keep to its limits on names and records.
#include "trash/files/DSStore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<DSStore::Record> records = DSStore::records(bytes);
    // No new node once 99,999 are listed, and a node adds at most 10,000.
    if (records.size() > 99999 + 10000)
        std::abort();
    for (const DSStore::Record& record : records)
        if (record.name.size() > 4095 || record.code.size() != 4)
            std::abort();
    return 0;
}
