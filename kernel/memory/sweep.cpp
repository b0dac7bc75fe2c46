// Phase 1, the sweep: every dead run of the condemned area becomes a record
// of how far the objects above it move, and the page table is rebuilt so
// that relocation finds the nearest record quickly.  Relocating a reference
// (used by the fix phase) reads those records.
//
// Gap records live in the dead memory itself, so no extra space is needed:
//   filler (4 bytes)   all four bytes 29; not reclaimed, not a record
//   small gap (30)     +2 size - 8 (16 bits), +4 relocation amount
//   large gap (31)     +4 relocation amount, +8 size - 12 (32 bits)
// A gap's relocation amount is the total size of the gaps below it.
//
// Page table: one byte per 256-byte page of the object area.  Even: offset of
// the first gap in the page.  Odd 2k+1 (k = 1..126): no gap here, look k
// pages further on.  255: no gap in this page or any above.
#include "memory/gc_internal.h"
#include <cstring>

namespace lisp::gc {

namespace {

uint8_t* page_table() {
    return reinterpret_cast<uint8_t*>(g.page_table);
}
uint32_t page_of(uint32_t a) {
    return (a - nil()) >> 8;
}

uint32_t gap_relocation(uint32_t gap) {
    return u32_at(gap, 4);
}

// Turns the dead run [start, end) into a filler or a gap.
void close_run(uint32_t start, uint32_t end) {
    const uint32_t length = end - start;
    if (length == 0) return;
    if (length == 4) {
        set_u32(start, 0, 0x1D1D1D1D);
        return;
    }
    if (length < 65536) {
        set_u8(start, 0, T_SMALL_GAP);
        set_u8(start, 1, 0);
        set_u16(start, 2, static_cast<uint16_t>(length - 8));
    } else {
        set_u32(start, 0, T_LARGE_GAP);
        set_u32(start, 8, length - 12);
    }
    set_u32(start, 4, g.gap_total);
    g.gap_total += length;
    if (g.first_gap == 0) g.first_gap = start;
    uint8_t& page = page_table()[page_of(start)];
    if (page == 255) page = static_cast<uint8_t>(start & 0xFF);
}

} // namespace

uint32_t sweep_phase() {
    // Relocation is asked only about addresses at or above the first gap, so
    // the pages below the condemned area are neither cleared nor rebuilt.
    uint8_t* pages = page_table();
    const uint32_t first_page = page_of(g.condemned_start);
    const uint32_t last_page = page_of(g.alloc_ptr);
    std::memset(pages + first_page, 255, last_page - first_page + 1);
    g.gap_total = 0;
    g.first_gap = 0;

    uint32_t walk_end = g.alloc_ptr;
    uint32_t run = g.condemned_start; // start of the current dead run
    for (uint32_t r = g.condemned_start; r < g.alloc_ptr;) {
        const uint32_t size = size_from_header(r);
        if (size == 0) {
            // An invalid object: nothing above it can be parsed.  It and all
            // above stay as they are, and the dead run below it is closed.
            walk_end = r;
            break;
        }
        uint8_t& b0 = *reinterpret_cast<uint8_t*>(r);
        if (b0 & kMarkBit) {
            b0 &= ~kMarkBit;
            close_run(run, r);
            run = r + size;
        }
        r += size;
    }
    close_run(run, walk_end);
    if (g.first_gap == 0) g.first_gap = g.alloc_ptr;

    // From the top down: pages without a gap learn how far the next one is.
    uint32_t c = 255;
    for (uint32_t p = last_page + 1; p-- > first_page;) {
        if (pages[p] != 255) {
            c = 1;
            continue;
        }
        if (c != 255) c = c + 2 > 253 ? 253 : c + 2;
        pages[p] = static_cast<uint8_t>(c);
    }
    return walk_end;
}

uint32_t relocate(uint32_t a) {
    if (a < g.first_gap) return a;
    const uint8_t* pages = page_table();
    uint32_t page = page_of(a);
    uint32_t base = a & ~0xFFu;
    for (;;) {
        const uint8_t b = pages[page];
        if (b == 255) return a - g.gap_total;
        if (b & 1) {
            const uint32_t skip = (b - 1u) / 2;
            page += skip;
            base += skip << 8;
            continue;
        }
        const uint32_t gap = base + b;
        if (gap >= a) return a - gap_relocation(gap);
        // The page's first gap lies below a: walk up from a to the next one.
        for (uint32_t r = a;;) {
            if (r >= g.alloc_ptr) return a - g.gap_total;
            if (byte_at(r, 0) >= T_SMALL_GAP) return a - gap_relocation(r);
            const uint32_t size = size_from_header(r);
            if (size == 0) return a - g.gap_total;
            r += size;
            if (r >= g.alloc_ptr) return a - g.gap_total;
            if (r >= base + 256) {
                // Crossed into a later page: its first gap, if any, lies
                // above a, so the page table can answer again.
                page = page_of(r);
                base = r & ~0xFFu;
                break;
            }
        }
    }
}

} // namespace lisp::gc
