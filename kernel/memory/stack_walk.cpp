#include "memory/stack_walk.h"
#include "console/console.h"
#include "exec/frame.h"

namespace lisp {

namespace {
uint32_t& word(uint32_t a) { return *reinterpret_cast<uint32_t*>(a); }

// Scans the words from `from` down to `lo` (inclusive); with stop_at_zero the
// scan ends at a 0 word, whose address is returned (else 0).
uint32_t scan(uint32_t from, uint32_t lo, bool stop_at_zero, StackVisitor& v) {
    for (uint32_t a = from; a >= lo; a -= 4) {
        if (stop_at_zero && word(a) == 0) return a;
        v.root(reinterpret_cast<Ref*>(a));
        if (a < 4) break;
    }
    return 0;
}
} // namespace

void walk_stack(uint32_t fp, uint32_t sp, StackVisitor& v) {
    uint32_t lo = sp;
    while (fp) {
        // One frame, and any call frames being built inside it.
        uint32_t f = fp;
        bool base = false;
        for (;;) {
            const uint32_t marker = word(f - 4);
            uint32_t zero = 0;
            if (is_fixnum(marker)) {
                switch (fixnum_value(marker)) {
                case F_KERNEL: scan(f - 8, lo, false, v); break;
                case F_CATCH:
                case F_TRAP:
                case F_TRAPMOST:
                    v.root(reinterpret_cast<Ref*>(f - 8));
                    zero = scan(f - 16, lo, true, v);
                    break;
                case F_BASE: base = true; break;
                case F_OS: v.root(reinterpret_cast<Ref*>(f - 8)); break;
                case F_CALLBACK: console_diagnostic("Attempt to scan CALLBACK frame."); break;
                default: console_diagnostic("Invalid frame tag"); break;
                }
            } else {
                zero = scan(f - 4, lo, true, v);
            }
            if (!zero) break;
            f = zero - 4; // a call frame under construction starts there
        }
        if (base) return;

        // To the caller.
        const uint32_t caller = word(fp);
        if (!caller) return;
        const uint32_t ret = word(fp + 4);
        if (ret > nil() && ret < g.heap_end) v.return_address(&word(fp + 4), word(caller - 8));
        lo = fp + 8;
        fp = caller;
        if (is_fixnum(word(fp - 4)) && fixnum_value(word(fp - 4)) == F_CALLBACK) {
            fp = word(fp - 8);
            lo = fp - 8;
        }
    }
}

} // namespace lisp
