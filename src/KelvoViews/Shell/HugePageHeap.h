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
// huge pages or under a sanitizer's allocator. It also gives every thread the
// one heap, so that what a worker frees is used again by the window's thread.
// Call before any thread starts (the program calls it first in main(); a
// later call does nothing more).
void useHugePageHeap();

// Once the start is over, the heap no longer grows by a whole reservation at
// a time: the megabytes of a long text's buffers (the text view's, which
// grow as the text comes in) are mapped apart and grow in place, where,
// carved out of the heap, each growth copied them whole in one turn of the
// event loop (100-150 ms for a list of 20 MB). Call once the start is
// painted; what is left of the reservation is used up first, unless a
// malloc_trim hands it back.
void endHeapReservation();

} // namespace kelvo
