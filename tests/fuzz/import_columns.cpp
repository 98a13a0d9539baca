// Any text's first row as headings and the rest as data: one target per heading, none but
// "skip" given twice, and every record made is a login or a note with something in it.
#include "core/import/VaultImport.h"
#include "core/import/VaultImportColumns.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using VaultImportColumns::Target;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QStringList> rows = VaultImport::rows(text);
    const QStringList headings = rows.isEmpty() ? QStringList() : rows.takeFirst();
    const QList<Target> mapping = VaultImportColumns::guess(headings);
    if (mapping.size() != headings.size())
        __builtin_trap();
    QList<Target> given;
    for (Target t : mapping) {
        if (t != Target::skip && given.contains(t))
            __builtin_trap();
        given.append(t);
    }
    for (const VaultRecord& r : VaultImportColumns::records(rows, mapping)) {
        if (r.kind == VaultRecord::Kind::login ? r.fields.size() < 3 : r.notes.isEmpty())
            __builtin_trap();
    }
    return 0;
}
