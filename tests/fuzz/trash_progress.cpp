// The Trash backup's progress file (mac-trash-progress.json): any bytes read to a progress or to
// none, one read writes back to itself, and what it shows stays a fraction and a percentage.
#include "trash/progress/TrashProgress.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto read = TrashProgress::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!read)
        return 0;
    if (TrashProgress::fromJson(read->json()) != read)
        std::abort();
    const double fraction = read->fraction();
    if (!(fraction >= 0 && fraction <= 1) || read->percent() < 0 || read->percent() > 100)
        std::abort();
    (void)read->itemsLine();
    (void)TrashProgress::begin(3, 1000, read, 800000000);
    return 0;
}
