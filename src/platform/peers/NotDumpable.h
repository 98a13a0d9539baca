#pragma once
// Closes this process to the other programs of the same user: once called, none of them can read
// or write its memory, attach a debugger to it, or open the files of its /proc folder (its open
// descriptors, its program, its mappings), and it writes no core file. The kernel keeps this until
// the process runs another program.
namespace NotDumpable {

// False when the kernel refused.
bool closeToOtherPrograms();

} // namespace NotDumpable
