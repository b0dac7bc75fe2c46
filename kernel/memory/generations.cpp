// Generations.  Objects never change order, so age is address: the boundary
// table B[g][j] cuts the object area into steps j of generations g, youngest
// (highest) first.  A collection of generation g condemns everything above
// B[g][P-1] and takes as extra roots the remembered words below it, which
// the write barrier recorded in the root-bit table.
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/gc_internal.h"
#include <algorithm>

namespace lisp {

namespace {
bool code_refers_to_younger = false;
int clamp_setting(int32_t v) {
    return v < 1 ? 1 : v > kMaxGenerations ? kMaxGenerations : v;
}
} // namespace

int generation_count() {
    return clamp_setting(g.no_of_generations);
}
int step_count() {
    return clamp_setting(g.promote_after_gcs);
}

void note_young_reference_in_code() {
    code_refers_to_younger = true;
}
bool young_reference_in_code() {
    return code_refers_to_younger;
}

void generation_reset() {
    code_refers_to_younger = false;
    gc::clear_root_bits(g.condemned_start, g.alloc_ptr);
    for (int i = 0; i < kMaxGenerations; ++i) {
        g.gen_counter[i] = g.gcs_per_generation;
        for (int j = 0; j < kMaxSteps; ++j)
            g.gen_boundary[i][j] = g.alloc_ptr;
    }
}

} // namespace lisp

namespace lisp::gc {

namespace {

uint32_t* bit_words() {
    return reinterpret_cast<uint32_t*>(g.root_bit_table);
}

// Calls f(word address, bit-word, bit) for every set root bit of the words
// below the condemned start.
template <class F> void for_each_remembered(F&& f) {
    const uint32_t limit = g.condemned_word_index; // words below the start
    uint32_t* bits = bit_words();
    const uint32_t whole = limit / 32;
    for (uint32_t w = 0; w <= whole; ++w) {
        if (w == whole && limit % 32 == 0) break;
        uint32_t set = bits[w];
        if (w == whole) set &= (1u << (limit % 32)) - 1;
        while (set) {
            const int b = __builtin_ctz(set);
            set &= set - 1;
            f(nil() + 4 * (32 * w + b), w, b);
        }
    }
}

} // namespace

int choose_condemned_area(int selector) {
    if (selector >= 0 && young_reference_in_code()) selector = -1;
    if (selector < 0) {
        g.condemned_start = nil();
        g.condemned_word_index = 0;
        return selector < -2 ? -1 : selector;
    }
    const int n = generation_count(), p = step_count();
    int gen = selector;
    if (gen < n) {
        --g.gen_counter[gen];
        while (g.gen_counter[gen] <= 0 && gen < n - 1) {
            ++gen;
            --g.gen_counter[gen];
        }
    } else {
        gen = n - 1;
    }
    uint32_t start = g.gen_boundary[gen][p - 1];
    // A table not yet laid out (no reset since start-up) would condemn
    // fixnums; everything is then young.
    if (start < nil() || start > g.alloc_ptr) start = nil();
    g.condemned_start = start;
    g.condemned_word_index = (start - nil()) / 4;
    g.remembered_lower_bound = g.gen_boundary[n - 1][p - 1];
    return gen;
}

void mark_remembered_set() {
    for_each_remembered([](uint32_t address, uint32_t w, int b) {
        const uint32_t v = word_at(address);
        if ((v & 3) == 0 && condemned(v))
            mark(v);
        else if (v < g.remembered_lower_bound)
            bit_words()[w] &= ~(1u << b);
    });
}

void fix_remembered_set() {
    for_each_remembered([](uint32_t address, uint32_t, int) {
        const uint32_t v = word_at(address);
        if ((v & 3) == 0 && condemned(v)) word_at(address) = relocate(v);
    });
}

void mark_boundaries() {
    const int n = generation_count(), p = step_count();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j)
            mark(g.gen_boundary[i][j]); // the allocation pointer names nothing
}

void fix_boundaries() {
    const int n = generation_count(), p = step_count();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) {
            uint32_t& b = g.gen_boundary[i][j];
            if (b >= g.condemned_start && b < g.alloc_ptr)
                b = relocate(b);
            else if (b >= g.alloc_ptr && b >= g.condemned_start)
                b = g.alloc_ptr - g.gap_total;
        }
}

void clear_root_bits(uint32_t from, uint32_t to) {
    if (to <= from) return;
    uint8_t* bits = reinterpret_cast<uint8_t*>(g.root_bit_table);
    uint32_t k = (from - nil()) / 4;
    const uint32_t end = (to - nil()) / 4;
    for (; k < end && (k % 8); ++k)
        bits[k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
    if (end - k >= 8) {
        const uint32_t bytes = (end - k) / 8;
        std::fill(bits + k / 8, bits + k / 8 + bytes, 0);
        k += 8 * bytes;
    }
    for (; k < end; ++k)
        bits[k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
}

void promote(int generation) {
    if (generation < 0) {
        generation_reset();
        return;
    }
    const int n = generation_count(), p = step_count();
    const uint32_t oldest = g.gen_boundary[n - 1][p - 1];
    // The survivors' remembered words are found afresh: the barrier does not
    // cover objects as they were made, and compaction moved them.
    clear_root_bits(g.condemned_start, g.alloc_ptr);
    for (uint32_t r = g.condemned_start; r < g.alloc_ptr;) {
        const uint8_t type = byte_at(r, 0);
        const uint32_t size = size_from_header(r);
        if (size == 0) break;
        if (type != T_CODE)
            for_each_slot(r, type, [](uint32_t s) {
                if (s < word_at(s)) set_root_bit(s);
            });
        r += size;
    }
    for (int i = generation; i >= 1; --i) {
        for (int j = p - 1; j >= 1; --j)
            g.gen_boundary[i][j] = g.gen_boundary[i][j - 1];
        g.gen_boundary[i][0] = g.gen_boundary[i - 1][p - 1];
    }
    for (int j = p - 1; j >= 1; --j)
        g.gen_boundary[0][j] = g.gen_boundary[0][j - 1];
    g.gen_boundary[0][0] = g.alloc_ptr;
    for (int i = 0; i < generation; ++i)
        g.gen_counter[i] = g.gcs_per_generation;
    g.gen_boundary[n - 1][p - 1] = oldest;
}

} // namespace lisp::gc
