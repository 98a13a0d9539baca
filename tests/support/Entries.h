#pragma once
// Reading a list of vault entries back in a test.
#include "core/records/VaultEntry.h"

#include <QStringList>

namespace test {

// The entries' titles, in their order.
inline QStringList titles(const QList<VaultEntry>& entries)
{
    QStringList out;
    for (const VaultEntry& e : entries)
        out.append(e.record.title);
    return out;
}

} // namespace test
