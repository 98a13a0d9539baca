#pragma once
// Giving freed memory back to the system. The allocator keeps what work freed for later use; after
// work that frees a lot at once and comes seldom (opening a whole vault), keeping it would leave
// tens of megabytes resident for nothing.
namespace Memory {

// Hands the free memory of every allocator arena back to the system. It costs a few system calls,
// little next to the work that freed the memory.
void giveBackFreed();

} // namespace Memory
