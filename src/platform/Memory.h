#pragma once
// Giving freed memory back to the system. The allocator keeps what work freed for later use; after
// work that frees a lot at once and comes seldom (opening a whole vault), keeping it would leave
// tens of megabytes resident for nothing.
namespace Memory {

// Hands the free memory of every allocator arena back to the system. It costs a few system calls,
// little next to the work that freed the memory.
void giveBackFreed();
// The same on the thread pool, so that whoever freed the memory does not wait for the system
// calls: the main thread after a refresh, whose person waits for the vault, not for the trimming.
void giveBackFreedSoon();
// Waits for the last giveBackFreedSoon() to have run: for measuring what stays resident.
void waitForGiveBack();

// From now on every block of a MiB or more (an answer listing the whole vault, the list of its
// entries) is mapped on its own and unmapped when freed. Left alone, the allocator raises that
// bound to the largest block freed so far and carves the next large blocks out of its heaps, where
// the small blocks made around them keep pages resident that trimming cannot return: the resident
// size then grows with every refresh. Process-wide; calling it again changes nothing.
void mapLargeBlocksApart();

} // namespace Memory
