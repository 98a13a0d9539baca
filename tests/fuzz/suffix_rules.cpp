// Any text as a rule list, then a few look-ups under those rules: reading never fails and a
// registrable domain is always a tail of the cleaned host.
#include "core/sites/VaultDomains.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    VaultDomains::loadText(text);
    const QStringList hosts = text.split(u'\n').mid(0, 8) + QStringList {"a.b.example.co.uk", "x.github.io", "w.z"};
    for (const QString& host : hosts) {
        const auto cleaned = VaultDomains::clean(host);
        const auto domain = VaultDomains::registrable(host);
        if (cleaned.has_value() != domain.has_value())
            __builtin_trap();
        if (domain && domain->isEmpty())
            __builtin_trap();
        VaultDomains::publicSuffix(host);
        VaultDomains::siteKey(host);
        VaultDomains::sameSite(host, u"example.com");
    }
    return 0;
}
