// The archive a folder is put back from, read from memory entry by entry as unzipping reads it but
// without writing a folder: every entry it would write is a file, a folder or a link, and neither
// its name nor a hard link's target is absolute or climbs out with "..".
#include "trash/files/Archive.h"

#include <QByteArray>
#include <QList>
#include <archive.h>
#include <archive_entry.h>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

bool inside(const char* path)
{
    if (!path)
        return true;
    const QByteArray p(path);
    return !p.isEmpty() && !p.startsWith('/') && !p.split('/').contains("..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), &archive_read_free);
    Archive::readForms(in.get());
    if (archive_read_open_memory(in.get(), data, size) != ARCHIVE_OK)
        return 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(in.get(), &entry);
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            break;
        if (!Archive::acceptable(entry))
            break; // unzipping refuses the whole archive here
        if (!inside(archive_entry_pathname(entry)) || !inside(archive_entry_hardlink(entry)))
            __builtin_trap();
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            __builtin_trap();
        const void* block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        int read = ARCHIVE_OK;
        while ((read = archive_read_data_block(in.get(), &block, &length, &offset)) == ARCHIVE_OK || read == ARCHIVE_WARN) {
        }
        if (read != ARCHIVE_EOF)
            break;
    }
    return 0;
}
