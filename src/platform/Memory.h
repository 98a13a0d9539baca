#pragma once
// Giving freed memory back to the system. The allocator keeps what work freed for later use; after
// work that frees a lot at once and comes seldom (opening a whole vault), keeping it would leave
// tens of megabytes resident for nothing.
#include <cstddef>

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

// A hint for a block of many MiB about to be filled from the start: where the system offers huge
// pages on request, the whole huge pages inside it are asked for. Such a block is mostly fresh
// from the system (mapped apart as above, or carved from a heap that a trim shrank), and every
// 4 KiB page of it faults on first touch; for the entries of a vault of tens of
// thousands of items those faults cost as much as opening the items themselves, while a few huge
// pages fault in no time. Blocks under 8 MiB are left alone: they would hold few huge pages, and
// may share them with the allocator's small blocks. Where huge pages are off, ordinary ones serve.
void preferHugePages(void* block, std::size_t bytes);

// Reserves room for `count` elements in an empty list or vector about to be filled, asking for
// huge pages as above.
template <class List> void reserveToFill(List& list, std::size_t count)
{
    list.reserve(decltype(list.capacity())(count));
    if (list.capacity() > 0)
        preferHugePages(list.data(), std::size_t(list.capacity()) * sizeof(typename List::value_type));
}

} // namespace Memory
