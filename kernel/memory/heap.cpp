#include "memory/heap.h"
#include "data/static_area.h"
#include "exec/primitive_table.h"
#include "memory/collector.h"
#include "memory/verify.h"
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace lisp {

namespace {

constexpr uint32_t kMinHeap = 1048576;

void* default_block_allocator(uint32_t size) {
    // Code objects run from the heap, so it must be executable.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
}
void default_block_release(void* p) {
    VirtualFree(p, 0, MEM_RELEASE);
}

} // namespace

HeapAllocator heap_block_allocator = default_block_allocator;
HeapRelease heap_block_release = default_block_release;

void free_heap() {
    if (g.heap_block) heap_block_release(reinterpret_cast<void*>(g.heap_block));
    std::free(reinterpret_cast<void*>(g.root_bit_table));
    std::free(reinterpret_cast<void*>(g.page_table_block));
    g.heap_block = g.root_bit_table = g.page_table_block = 0;
}

bool reserve_heap(uint32_t size) {
    uint32_t s = size;
    for (;;) {
        void* heap = heap_block_allocator(s);
        void* roots = heap ? std::calloc((s + 31) / 32, 1) : nullptr;
        void* pages = roots ? std::malloc((s + 255) / 256) : nullptr;
        if (pages) {
            g.heap_block = reinterpret_cast<uint32_t>(heap);
            g.root_bit_table = reinterpret_cast<uint32_t>(roots);
            g.page_table_block = reinterpret_cast<uint32_t>(pages);
            g.heap_size = s;
            return true;
        }
        std::free(roots);
        if (heap) heap_block_release(heap);
        s -= s / 8;
        if (s <= kMinHeap) return false;
    }
}

void set_limit(uint32_t extra) {
    // Under the stress mode the window is empty: every allocation collects.
    const uint32_t space = gc_stress_enabled() ? 0 : g.gc_space;
    uint64_t limit = (uint64_t(g.alloc_ptr) + space + extra + 3) & ~uint64_t(3);
    g.alloc_limit = limit > g.heap_end ? g.heap_end : static_cast<uint32_t>(limit);
}

void setup_heap() {
    const uint32_t h = (g.heap_block + 0xFFFF) & ~0xFFFFu;
    const uint32_t nil_address = h + nilrel::kBelowNil;
    g.heap_end = h + g.heap_size - 0x10000;
    g.fixnum_zero = h + 0x10000;
    g.char_zero = h + 0xFF00;
    g.page_table = g.page_table_block;

    init_kernel_tables();
    std::memcpy(reinterpret_cast<void*>(nil_address + nilrel::kPrimitiveTable),
                kernel_primitive_table, sizeof kernel_primitive_table);
    std::memcpy(reinterpret_cast<void*>(nil_address + nilrel::kSupportTable), kernel_support_table,
                sizeof kernel_support_table);
    std::memset(reinterpret_cast<void*>(g.char_zero), T_CHARACTER, 256);
    std::memset(reinterpret_cast<void*>(g.fixnum_zero), T_FIXNUM, 0x10000);

    g.alloc_ptr = build_static_area(nil_address);
    set_u32(nil_address, nilrel::kCatchChain, 0);
    slot(nil_address, nilrel::kClosureEnv) = nil();
    g.root_words[0] = g.root_words[1] = nil();
    g.key_count = 0;
    g.mv_count = 0;
    g.poll_counter = 10; // the first Pause-key poll comes early
    g.stack_allowance = 1024000;
    g.next_generation = 0;
    g.unsafe = 0;
    // Until an image is loaded the whole object area is one young generation
    // above the static area; the boundaries must name real addresses before
    // the first collection.
    g.condemned_start = nil_address;
    generation_reset();
    set_limit(1048576);
}

Ref allocate(uint32_t count) {
    for (;;) {
        // 64-bit sum: a huge count must not wrap round into a "fit".
        const uint64_t new_end = (uint64_t(g.alloc_ptr) + count + 3) & ~uint64_t(3);
        if (new_end > g.alloc_limit) {
            g.requested_size = count;
            collector_entry();
            continue;
        }
        const Ref r = g.alloc_ptr;
        g.alloc_ptr = static_cast<uint32_t>(new_end);
        return r;
    }
}

} // namespace lisp
