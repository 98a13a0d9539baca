// Any text as a website: an address that comes back always has a host with a ".".
#include "core/sites/VaultDomains.h"
#include "core/sites/VaultSites.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto url = VaultSites::url(text)) {
        if (!url->host().contains(u'.'))
            __builtin_trap();
    }
    if (const auto host = VaultSites::host(text)) {
        if (host->isEmpty() || *host != host->toLower())
            __builtin_trap();
    }
    VaultSites::site(text);
    VaultDomains::clean(text);
    return 0;
}
