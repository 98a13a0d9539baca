// Any text as a page of keys: every find has a name and a value, a name of at most 80 characters,
// a known provider's key is always secret, and planning the finds against their own records finds
// each distinct one already stored.
#include "core/apikeys/VaultKeys.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<VaultKeys::Found> found = VaultKeys::read(text, QStringLiteral("Fuzz"));
    QList<VaultEntry> stored;
    stored.reserve(found.size());
    for (const VaultKeys::Found& f : found) {
        if (f.name.isEmpty() || f.value.isEmpty() || f.name.size() > 80)
            __builtin_trap();
        if (VaultKeys::service(f.value) && !f.secret)
            __builtin_trap();
        VaultEntry entry;
        entry.record = VaultKeys::record(f);
        stored.append(entry);
    }
    const VaultKeys::Plan plan = VaultKeys::plan(found, stored);
    if (!plan.fresh.isEmpty() || plan.same + plan.changed.size() > found.size())
        __builtin_trap();
    const QString env = VaultKeys::dotenv(stored);
    if (!env.endsWith(QLatin1Char('\n')) || env.count(QLatin1Char('\n')) != qMax<qsizetype>(1, stored.size()))
        __builtin_trap();
    return 0;
}
