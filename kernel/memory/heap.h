// Heap reservation, layout and allocation.
#pragma once
#include "memory/globals.h"

namespace lisp {

// Obtains the heap block, the root-bit table and the page table for `size`
// bytes, retrying at seven eighths of the size while it stays above 1 MB.
// On success the size obtained becomes g.heap_size.
bool reserve_heap(uint32_t size);
// How the heap block is obtained; tests replace these to simulate a machine
// with little memory.
using HeapAllocator = void* (*)(uint32_t size);
using HeapRelease = void (*)(void*);
extern HeapAllocator heap_block_allocator;
extern HeapRelease heap_block_release;

// Releases the three blocks (safe to call when nothing is reserved).
void free_heap();
// Lays out the reserved heap: tables below NIL, character and fixnum spaces,
// the static area, the allocation limit.
void setup_heap();

// The limit rule: limit = (alloc_ptr + GC_Space + extra + 3) & ~3, capped at
// the heap end.
void set_limit(uint32_t extra);

// The allocation sequence.  Returns the address of `count` bytes rounded up
// to 4; may run the collector, so every reference the caller holds across it
// must be in a place the collector updates (see docs/architecture.md).
Ref allocate(uint32_t count);

// The collector entry on the allocation side: runs collections until a
// request of g.requested_size bytes fits, else raises error 2 or ends the run.
void collector_entry();

} // namespace lisp
