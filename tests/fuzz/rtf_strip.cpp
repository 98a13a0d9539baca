// Any text as rich text: stripping leaves no brace and never makes the text longer, and the scan's
// placeholder test takes whatever comes out.
#include "import/VaultScan.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString plain = VaultScan::stripRtf(text);
    if (plain.size() > text.size() || plain.contains(QLatin1Char('{')) || plain.contains(QLatin1Char('}')))
        __builtin_trap();
    VaultScan::isPlaceholder(plain);
    return 0;
}
