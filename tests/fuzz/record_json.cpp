// Any bytes either read as a record or fail with VaultJsonError; a record that reads writes a
// text that reads back equal to it.
#include "core/records/VaultJson.h"
#include "core/records/VaultRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    VaultRecord record;
    try {
        record = VaultRecord::fromJson(bytes);
    } catch (const VaultJsonError&) {
        return 0;
    }
    QByteArray written;
    try {
        written = record.toJson();
    } catch (const VaultJsonError&) {
        std::abort(); // whatever reads must write: times read from JSON are always finite
    }
    if (!(VaultRecord::fromJson(written) == record))
        std::abort();
    return 0;
}
