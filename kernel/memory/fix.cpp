// Phases 2 and 3: every reference is rewritten to where its object will be,
// then the live objects slide down over the gaps.  Objects keep their order,
// so fixing can read the gap records left by the sweep before anything moves.
#include "console/console.h"
#include "memory/gc_internal.h"
#include "memory/stack_walk.h"
#include <cstring>

namespace lisp::gc {

namespace {

void fix_word(uint32_t address) {
    const uint32_t v = word_at(address);
    if (condemned(v)) word_at(address) = relocate(v);
}
void fix_ref(Ref& r) {
    fix_word(reinterpret_cast<uint32_t>(&r));
}

struct StackFixer : StackVisitor {
    void root(Ref* word) override { fix_ref(*word); }
    // A return into a code object moves with that object.  The caller's code
    // slot still holds the old address here: its frame is fixed afterwards.
    void return_address(uint32_t* word, Ref caller_code) override {
        if (!condemned(caller_code) || (byte_at(caller_code, 0) & 0x7F) != T_CODE) return;
        *word -= caller_code - relocate(caller_code);
    }
};

} // namespace

void fix_phase(int selector, uint32_t walk_end) {
    if (selector >= 0) fix_remembered_set();
    for (uint32_t r = g.condemned_start; r < walk_end;) {
        const uint8_t type = byte_at(r, 0);
        const uint32_t size = size_from_header(r);
        if (type == 27 || type == 28) console_diagnostic("Fix found invalid object");
        if (type < T_FILLER) for_each_slot(r, type, fix_word);
        r += size;
    }
    if (selector >= 0) fix_boundaries();
    StackFixer fixer;
    visit_common_roots(fixer);
}

void compact_phase(uint32_t walk_end) {
    uint32_t to = g.first_gap;
    uint32_t r = g.first_gap;
    while (r < walk_end) {
        if (byte_at(r, 0) >= T_SMALL_GAP) {
            r += size_from_header(r);
            continue;
        }
        const uint32_t run = r;
        while (r < walk_end && byte_at(r, 0) < T_SMALL_GAP)
            r += size_from_header(r);
        // Runs between gaps are often a single small object: copy those word
        // by word rather than through a library call.
        const uint32_t length = r - run;
        if (length <= 32) {
            for (uint32_t i = 0; i < length; i += 4)
                word_at(to + i) = word_at(run + i);
        } else {
            std::memmove(reinterpret_cast<void*>(to), reinterpret_cast<void*>(run), length);
        }
        to += length;
    }
    // Past an invalid object nothing could be parsed: the rest moves as it is.
    if (walk_end < g.alloc_ptr) {
        std::memmove(reinterpret_cast<void*>(to), reinterpret_cast<void*>(walk_end),
                     g.alloc_ptr - walk_end);
        to += g.alloc_ptr - walk_end;
    }
    g.alloc_ptr = to;
}

} // namespace lisp::gc
