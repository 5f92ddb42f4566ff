#pragma once

namespace kelvo {

// Backs the main thread's heap with transparent huge pages, once per process.
//
// The start loads every record of the store: some hundred thousand small
// allocations that the kernel otherwise faults in one 4 KB page at a time, and
// on a virtual machine each fault is expensive (about half of a large
// library's start). This grows the heap once by a reservation that costs no
// memory until it is touched, asks the kernel for huge pages over it, and
// keeps it from being trimmed back. Nothing happens where the kernel offers no
// huge pages or under a sanitizer's allocator. Call before the store opens.
void useHugePageHeap();

} // namespace kelvo
