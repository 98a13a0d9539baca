// Any text as a password export: rows never keep a blank line, a lost tail starts inside the
// text, and every record is a login or a note.
#include "core/import/VaultImport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<qsizetype> unread;
    const QList<QStringList> rows = VaultImport::rows(text, &unread);
    for (const QStringList& row : rows) {
        if (row.isEmpty() || (row.size() == 1 && row.front().isEmpty()))
            __builtin_trap();
    }
    if (unread && (*unread < 0 || *unread >= text.size()))
        __builtin_trap();
    const QList<VaultRecord> records = VaultImport::read(text);
    if (records.size() > rows.size())
        __builtin_trap();
    for (const VaultRecord& r : records) {
        if (r.kind != VaultRecord::Kind::login && r.kind != VaultRecord::Kind::note)
            __builtin_trap();
        if (r.kind == VaultRecord::Kind::note && r.notes.isEmpty())
            __builtin_trap();
    }
    return 0;
}
