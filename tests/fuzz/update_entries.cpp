// The update archive read from memory, entry by entry, as unpacking reads it but without writing a
// folder: every entry taken has a name inside the folder, is a file, a folder or a link that stays
// inside, keeps no set-user-id bit and no group or other write bit, and no file reads out larger
// than the room left.
#include "update/UpdateInstall.h"

#include <QFile>
#include <archive.h>
#include <archive_entry.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sys/stat.h>

namespace {

bool inside(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'/') && !name.split(u'/').contains(QStringLiteral(".."));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), &archive_read_free);
    QuenorUpdate::readForms(in.get());
    if (archive_read_open_memory(in.get(), data, size) != ARCHIVE_OK)
        return 0;
    // The whole-file target's limits: small enough that a bomb stops soon.
    qint64 room = 8 << 20;
    for (int entries = 0; entries < 2000; ++entries) {
        archive_entry* entry = nullptr;
        if (archive_read_next_header(in.get(), &entry) != ARCHIVE_OK)
            break;
        const QuenorUpdate::EntryCheck check = QuenorUpdate::checkEntry(entry, room);
        if (check.verdict == QuenorUpdate::EntryCheck::Verdict::refuse) {
            if (check.name.isEmpty())
                __builtin_trap();
            break;
        }
        if (check.verdict == QuenorUpdate::EntryCheck::Verdict::skip)
            continue;
        if (!inside(check.name) || archive_entry_hardlink(entry))
            __builtin_trap();
        const auto type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !inside(QFile::decodeName(target)))
                __builtin_trap();
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            __builtin_trap();
        }
        if (archive_entry_perm(entry) & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH))
            __builtin_trap();
        if (type != AE_IFREG)
            continue;
        const void* block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        while (archive_read_data_block(in.get(), &block, &length, &offset) == ARCHIVE_OK) {
            room -= qint64(length);
            if (room < 0)
                return 0; // unpacking stops here: the archive unpacks too large
        }
    }
    return 0;
}
