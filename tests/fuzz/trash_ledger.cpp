// The Trash backup's ledger (mac-trash-ledger.json), which any program of the user can rewrite:
// any bytes read to a ledger or to none, and a ledger read writes back to the same ledger.
#include "trash/engine/Ledger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = Ledger::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (read && Ledger::decode(Ledger::encode(*read)) != read)
        std::abort();
    return 0;
}
