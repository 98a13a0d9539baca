// The recent-use lists in the application's settings file: whatever the file holds, reading
// gives at most the kept number of records, and noting a use keeps that use first, at its time,
// with never more than the kept number.
#include "FuzzIni.h"
#include "fill/RecentUse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniSettingsStore& store = fuzzIni(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString email = QStringLiteral("ann@example.com");
    (void)RecentUse::lastUses(store, email);
    VaultEntry entry;
    entry.id = QUuid::fromString(QStringLiteral("{0B1D3F52-6A70-4C2E-9D44-3C1D2E0F4A51}"));
    entry.space = QStringLiteral("vault");
    (void)RecentUse::entries(store, email, {entry}, {}, RecentUse::most);
    RecentUse::note(store, email, entry.id, 1700000000);
    const QHash<QUuid, double> uses = RecentUse::lastUses(store, email);
    if (uses.size() > RecentUse::most || RecentUse::lastAt(store, email, entry.id) != 1700000000)
        std::abort();
    const QList<VaultEntry> first = RecentUse::entries(store, email, {entry}, {}, 1);
    if (first.size() != 1 || first.first().id != entry.id)
        std::abort();
    return 0;
}
