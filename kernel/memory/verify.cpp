/*
 * Checks the heap for the invariants the collector relies on and returns each breach as one
 * formatted line, up to a limit. Checker::run first parses the object area from NIL to the
 * allocation pointer, setting one bit per object start in a bitmap. Only when that parse succeeds
 * do the later passes run: code objects, reference slots, generation boundaries and roots, each
 * testing values against the bitmap. The stress mode installs an observer that runs the verifier
 * before and after every collection, and it makes the next allocation collect.
 */
#include "memory/verify.h"
#include "console/console.h"
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/gc_internal.h"
#include "memory/heap.h"
#include <cstdio>

namespace lisp {

namespace {

class Checker {
  public:
    explicit Checker(size_t limit) : limit_(limit) {}

    std::vector<std::string> run() {
        if (g.alloc_ptr > g.heap_end || g.alloc_limit > g.heap_end)
            problem("allocation pointer %08X, limit %08X, heap end %08X", g.alloc_ptr,
                    g.alloc_limit, g.heap_end);
        // The later passes step through objects by their header sizes and test values with
        // is_start, so they are skipped when the heap does not parse.
        if (!parse()) return problems_;
        check_code_objects();
        check_slots();
        check_boundaries();
        check_roots();
        return problems_;
    }

  private:
    template <class... A> void problem(const char* format, A... args) {
        // Once the limit is reached, further problems are dropped, but the checks still run to the
        // end.
        if (problems_.size() >= limit_) return;
        char line[200];
        // A line longer than 199 characters is cut short by snprintf.
        std::snprintf(line, sizeof line, format, args...);
        problems_.push_back(line);
    }

    bool is_start(uint32_t a) const {
        if (a < nil() || a >= g.alloc_ptr || (a & 3)) return false;
        // One bit per 4-byte word from NIL: for a = nil() + 40, k is 10, which is bit 2 of byte 1.
        const uint32_t k = (a - nil()) / 4;
        return starts_[k / 8] & (1u << (k % 8));
    }

    // Values below NIL are fixnums, characters or raw words; anything else
    // must be an object.
    bool valid_value(uint32_t v) const { return v < nil() || is_start(v); }

    bool parse() {
        // One bitmap byte covers 32 bytes of heap, and the extra byte covers a remainder: 100
        // bytes of objects give 3 + 1 = 4 bytes.
        starts_.assign((g.alloc_ptr - nil()) / 32 + 1, 0);
        for (uint32_t r = nil(); r < g.alloc_ptr;) {
            const uint8_t b0 = byte_at(r, 0);
            if (b0 & kMarkBit) problem("mark bit left at %08X", r);
            const uint8_t t = b0 & 0x7F;
            // A gap record or one of these type codes cannot head an object here, and its size
            // cannot be used to step on, so the parse stops.
            if (t >= T_SMALL_GAP || t == 27 || t == 28 || t == T_STREAM_HANDLE || t == T_FIXNUM ||
                t == T_CHARACTER) {
                problem("object of type %u at %08X", t, r);
                return false;
            }
            const uint32_t size = size_from_header(r);
            // A zero size would never advance r, and an object that runs past the allocation
            // pointer would lead the walk out of the object area.
            if (size == 0 || r + size > g.alloc_ptr) {
                problem("object at %08X of size %u passes the allocation pointer", r, size);
                return false;
            }
            const uint32_t k = (r - nil()) / 4;
            starts_[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
            if (t == T_SYMBOL && byte_at(r + sym::kName, 0) != T_SIMPLE_STRING)
                problem("symbol at %08X has no name behind it", r);
            r += size;
        }
        return true;
    }

    // A word at s holding v must be remembered when some collection condemns
    // v but not s: a generation's lower boundary lies in (s, v].
    bool needs_root_bit(uint32_t s, uint32_t v) const {
        // Only a word pointing upward at an object can cross a lower boundary; each generation's
        // lower boundary is taken from its last step. For example, s = 1000, b = 1800 and v = 2000
        // (hex) gives true.
        if (!(s < v) || v < nil()) return false;
        const int n = generation_count(), p = step_count();
        for (int i = 0; i < n; ++i) {
            const uint32_t b = g.gen_boundary[i][p - 1];
            if (s < b && b <= v) return true;
        }
        return false;
    }

    void check_slots() {
        for (uint32_t r = nil(); r < g.alloc_ptr; r += size_from_header(r)) {
            const uint8_t t = byte_at(r, 0) & 0x7F;
            gc::for_each_slot(r, t, [&](uint32_t s) {
                const uint32_t v = gc::word_at(s);
                if (!valid_value(v)) {
                    problem("slot %08X of a type %u object at %08X holds %08X", s, t, r, v);
                    return;
                }
                // Code objects have no root bits; a single flag, young_reference_in_code, must
                // cover them.
                if (t == T_CODE && needs_root_bit(s, v) && !young_reference_in_code())
                    problem("code object at %08X refers to younger %08X unnoticed", r, v);
                if (t != T_CODE && needs_root_bit(s, v) && !root_bit(s))
                    problem("slot %08X of a type %u object at %08X refers to younger %08X without "
                            "its root bit",
                            s, t, r, v);
            });
        }
    }

    // A code object's header and map must describe its body: the entries lie
    // in the code, every mapped reference lies wholly in the code (not in the
    // map), and the length is one the collector can handle.
    void check_code_objects() {
        for (uint32_t r = nil(); r < g.alloc_ptr; r += size_from_header(r)) {
            if ((byte_at(r, 0) & 0x7F) != T_CODE) continue;
            const uint32_t length = u16_at(r, code::kLength);
            // The reference map sits at the end of the body, so the code proper is the length
            // minus the map's bytes.
            const uint32_t code_size = length - code::map_bytes(length);
            if (length > code::kMaxBody) problem("code object at %08X has length %u", r, length);
            for (uint32_t off : {u16_at(r, code::kExit), u16_at(r, code::kRestart)})
                if (off < code::kBody || off > code::kBody + code_size)
                    problem("code object at %08X has an entry at %u outside its code", r, off);
            const uint8_t* map = reinterpret_cast<const uint8_t*>(r + code::kBody + code_size);
            // Bit k marks a 4-byte reference at code offset k. With a code size of 16, a bit at k
            // = 13 is reported, because bytes 13 to 16 reach into the map.
            for (uint32_t k = 0; k < code_size + 8 && k / 8 < code::map_bytes(length); ++k)
                if ((map[k / 8] & (1u << (k % 8))) && k + 4 > code_size)
                    problem("code object at %08X maps a reference at %u past its code", r, k);
        }
    }

    void check_boundaries() {
        const int n = generation_count(), p = step_count();
        // Boundaries are read generation by generation and step by step; each must be at or below
        // the one before. A boundary at the allocation pointer is allowed even though it is no
        // object start.
        uint32_t previous = g.alloc_ptr;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < p; ++j) {
                const uint32_t b = g.gen_boundary[i][j];
                if (b > previous) problem("boundary %d/%d at %08X above the one before", i, j, b);
                if (b != g.alloc_ptr && !is_start(b))
                    problem("boundary %d/%d at %08X is not an object start", i, j, b);
                previous = b;
            }
    }

    struct RootChecker : StackVisitor {
        Checker* c;
        void root(Ref* word) override {
            if (!c->valid_value(*word))
                c->problem("root %08X holds %08X", reinterpret_cast<uint32_t>(word), *word);
        }
    };

    void check_roots() {
        RootChecker rc;
        rc.c = this;
        gc::visit_common_roots(rc, g.unsafe != 0);
    }

    size_t limit_;
    std::vector<std::string> problems_;
    std::vector<uint8_t> starts_;
};

bool stress = false;

void stress_observer(bool after) {
    // Each check reports at most five problems on the console.
    for (const std::string& p : verify_heap(5))
        console_diagnostic(
            ((after ? "Heap check after collection: " : "Heap check before collection: ") + p)
                .c_str());
}

} // namespace

std::vector<std::string> verify_heap(size_t limit) {
    return Checker(limit).run();
}

void enable_gc_stress() {
    stress = true;
    collection_observer = stress_observer;
    set_limit(0); // the very next allocation collects
}
void disable_gc_stress() {
    stress = false;
    collection_observer = nullptr;
    set_limit(0);
}
bool gc_stress_enabled() {
    return stress;
}

} // namespace lisp
