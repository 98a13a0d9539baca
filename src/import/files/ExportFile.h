#pragma once
// Getting rid of a password export once its passwords are in the vault: its bytes overwritten with
// zeros, flushed to the disk, then the file removed. Overwriting is best effort: solid-state disks
// and copy-on-write file systems may keep the old blocks elsewhere, so removal is what counts.
#include <QString>

namespace ExportFile {

// True when the file is gone. Only a regular file with a single link, owned by this user and
// reached without a symbolic link, is overwritten first: a link would lead the zeros into another
// file, and a second hard link would still be meant to hold its bytes. Anything else is only
// unlinked (the link itself, never what it points at).
bool erase(const QString& path);

} // namespace ExportFile
