// Any text as a note body: every find comes from the note, names it, carries its origin line,
// shows no secret whole in its masked hint parts, and reading the note twice over gives no more
// than reading it once.
#include "import/VaultNotes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString title = QStringLiteral("Fuzz");
    const QList<VaultNotes::Found> found = VaultNotes::read(title, body);
    for (const VaultNotes::Found& f : found) {
        if (f.note != title || !f.record.notes.contains(QStringLiteral("“Fuzz”")))
            __builtin_trap();
        for (const VaultRecord::Field& field : f.record.fields) {
            // A mask shows at most two characters and at most ten in all.
            const QList<uint> masked = VaultNotes::mask(field.value).toUcs4();
            if (masked.size() > 10 || std::count_if(masked.begin(), masked.end(), [](uint c) { return c != 0x2022; }) > 2)
                __builtin_trap();
        }
    }
    // Only a note with finds has any to repeat; most inputs have none, and reading them twice more
    // would cost three times the one reading.
    if (found.isEmpty())
        return 0;
    const QList<VaultNotes::Found> twice = VaultNotes::read(QList<VaultNotes::Note> {{title, body}, {title, body}});
    if (twice.size() > found.size())
        __builtin_trap();
    return 0;
}
