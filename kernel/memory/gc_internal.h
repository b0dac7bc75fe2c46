// What the phases of one collection share.  Only the collector's own files
// include this; the rest of the kernel sees collector.h.
#pragma once
#include "memory/globals.h"
#include "memory/stack_walk.h"

namespace lisp::gc {

// --- the object walk --------------------------------------------------------
// Calls f(slot address) for every reference slot of o, by type.  Code objects
// give the (unaligned) positions of their reference map; a symbol's name is not
// a slot.  `type` is byte 0 without the mark bit.
template <class F> void for_each_slot(Ref o, uint8_t type, F&& f) {
    switch (type) {
    case T_CONS:
    case T_COMPLEX:
    case T_RATIO:
        f(o + 4), f(o + 8);
        break;
    case T_SYMBOL:
        f(o + 4), f(o + 8), f(o + 12), f(o + 16);
        break;
    case T_CODE: {
        const uint32_t length = u16_at(o, code::kLength);
        const uint32_t map_size = code::map_bytes(length);
        const uint32_t body = o + code::kBody;
        const uint8_t* map = reinterpret_cast<const uint8_t*>(body + length - map_size);
        for (uint32_t m = 0; m < map_size; ++m) {
            if (!map[m]) continue;
            for (int bit = 0; bit < 8; ++bit)
                if (map[m] & (1u << bit)) f(body + 8 * m + bit);
        }
        break;
    }
    case T_STRUCTURE:
    case T_SIMPLE_VECTOR: {
        const uint32_t n = u16_at(o, 2);
        for (uint32_t i = 0; i < n; ++i)
            f(o + 4 + 4 * i);
        break;
    }
    case T_ARRAY_HEADER: {
        f(o + 4);
        const uint32_t rank = u16_at(o, 2);
        for (uint32_t i = 0; i < rank; ++i)
            f(o + 16 + 4 * i);
        break;
    }
    case T_POINTER_VECTOR: {
        const uint32_t n = u32_at(o, 4);
        for (uint32_t i = 0; i < n; ++i)
            f(o + 8 + 4 * i);
        break;
    }
    case T_CLOSURE:
        f(o + 4), f(o + 12);
        if (u16_at(o, 2) != 0) f(o + 24), f(o + 28);
        break;
    case T_INSTANCE:
        f(o + 24), f(o + 28);
        break;
    case T_CLOSURE_PACKET: {
        f(o + 4);
        const uint32_t n = u16_at(o, 2);
        for (uint32_t i = 0; i < n; ++i)
            f(o + 8 + 4 * i);
        break;
    }
    case T_CPOINTER:
        if (byte_at(o, 1) == 2) f(o + 8);
        break;
    case T_JUMP_CLOSURE:
        f(o + 4);
        break;
    default:
        break;
    }
}

inline uint32_t& word_at(uint32_t a) {
    return *reinterpret_cast<uint32_t*>(a);
}
inline bool is_marked(Ref o) {
    return byte_at(o, 0) & kMarkBit;
}
inline void set_mark(Ref o) {
    *reinterpret_cast<uint8_t*>(o) |= kMarkBit;
}

// Values that can name an object of the condemned area.  Anything else a root
// or slot may hold (fixnums, characters, values below NIL, raw words above
// the allocation pointer) is left alone by marking and fixing alike.
inline bool condemned(uint32_t v) {
    return v >= g.condemned_start && v < g.alloc_ptr;
}

// --- phases -------------------------------------------------------------------
void mark_phase(int selector);
// The sweep returns the end of the region it could walk: the allocation
// pointer, or the address of an invalid object where the walk had to stop.
uint32_t sweep_phase();
uint32_t relocate(uint32_t a);
void fix_phase(int selector, uint32_t walk_end);
void compact_phase(uint32_t walk_end);

// Marking, exported for the generation roots.
void mark(Ref x);

// The roots every collection has, in their order: the two root words, the
// closure environment, the keyword block's entries, then the Lisp stack from
// the collector entry's frame (when `with_stack`: the saved frame is live only
// while a collection runs).
void visit_common_roots(StackVisitor& visitor, bool with_stack = true);

// --- generations ----------------------------------------------------------
// Turns the selector into a generation (counters) and sets the condemned
// start, word index and lower bound of remembered values.  Returns the
// generation collected, or the negative selector.
int choose_condemned_area(int selector);
void mark_remembered_set();
void mark_boundaries();
void fix_remembered_set();
void fix_boundaries();
void promote(int generation);
void clear_root_bits(uint32_t from, uint32_t to);

// Finalization: arms the record marks before the roots, checks the watched
// objects after them.
void mark_armed_records();
void check_finalizations();
extern bool finalization_triggered;

} // namespace lisp::gc
