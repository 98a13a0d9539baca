// The activity log's plain text (a JSON array of lines, sealed on disk): any bytes read to lines
// or to none, and lines read write back to the same lines.
#include "bridge/log/VaultActivity.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = VaultActivity::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!read)
        return 0;
    const auto again = VaultActivity::decode(VaultActivity::encode(*read));
    if (!again || again->size() != read->size())
        std::abort();
    for (qsizetype i = 0; i < read->size(); ++i) {
        const VaultActivity& a = read->at(i);
        const VaultActivity& b = again->at(i);
        if (a.app != b.app || a.what != b.what || a.title != b.title || a.how != b.how || a.when != b.when)
            std::abort();
        (void)VaultActivity::howShown(a.how);
    }
    return 0;
}
