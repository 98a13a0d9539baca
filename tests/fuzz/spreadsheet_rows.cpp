// Any bytes as a workbook: the read either fails with the spreadsheet's own error or gives rows
// within the limits, none wider than the last column.
#include "core/Spreadsheet.h"
#include "core/VaultError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Spreadsheet::Limits limits;
    try {
        const QList<QStringList> rows = Spreadsheet::read(bytes, limits);
        if (rows.size() > limits.rows)
            __builtin_trap();
        for (const QStringList& row : rows)
            if (row.size() > limits.columns)
                __builtin_trap();
    } catch (const VaultError& error) {
        if (error.kind() != VaultError::Case::server)
            __builtin_trap();
    }
    return 0;
}
