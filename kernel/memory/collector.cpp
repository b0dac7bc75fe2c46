#include "memory/collector.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/lisp_entry.h"
#include "host/host.h"
#include "memory/barrier.h"
#include "memory/gc_internal.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <windows.h>

namespace lisp {

CollectionPhases collection_phases = nullptr;
CollectionObserver collection_observer = nullptr;

namespace {

// Records whose watched object was found unreachable move, in chain order,
// to the front of the triggered chain; the Lisp world runs them.
void move_triggered_records() {
    const Ref armed_symbol = g.sym[S_ARMED_FINALIZATIONS];
    const Ref triggered_symbol = g.sym[S_TRIGGERED_FINALIZATIONS];
    Ref link_owner = armed_symbol;
    uint32_t link_offset = sym::kValue;
    for (Ref r = slot(armed_symbol, sym::kValue); r != nil() && r >= nil() && r < g.alloc_ptr;) {
        const Ref next = slot(r, 4);
        if (byte_at(r, 1) != 0) {
            store_ref(link_owner, link_offset, next);
            store_ref(r, 4, slot(triggered_symbol, sym::kValue));
            store_ref(triggered_symbol, sym::kValue, r);
        } else {
            link_owner = r;
            link_offset = 4;
        }
        r = next;
    }
}

} // namespace

void collect_garbage(int selector) {
    const int generation = gc::choose_condemned_area(selector);
    host::collection_cursor_phase(0);
    gc::mark_phase(generation);
    host::collection_cursor_phase(1);
    const uint32_t walk_end = gc::sweep_phase();
    host::collection_cursor_phase(2);
    gc::fix_phase(generation, walk_end);
    host::collection_cursor_phase(3);
    gc::compact_phase(walk_end);
    gc::promote(generation);
    if (gc::finalization_triggered) move_triggered_records();
    g.gc_symbol_arg = nil();
}

void run_collection() {
    const DWORD start = GetTickCount();
    g.unsafe = 1;
    host::collection_cursor_hide();
    if (collection_observer) collection_observer(false);
    (collection_phases ? collection_phases : collect_garbage)(g.next_generation);
    if (collection_observer) collection_observer(true);
    host::collection_cursor_restore();
    g.unsafe = 0;
    g.gc_time_ms += GetTickCount() - start;
}

// The frame the stack walk starts from when C++ enters the collector: a
// kernel frame with nothing in it, linked to the current os frame so that the
// walk continues in Lisp's frames and never in C++'s.
struct CollectorEntryFrame {
    uint32_t marker, saved_fp, ret;
};

void collector_entry() {
    CollectorEntryFrame frame{g.fixnum_zero + 0, g.current_os_frame, 0};
    const uint32_t saved_fp = g.gc_saved_fp, saved_sp = g.gc_saved_sp;
    g.gc_saved_fp = reinterpret_cast<uint32_t>(&frame.saved_fp);
    g.gc_saved_sp = reinterpret_cast<uint32_t>(&frame.marker);

    // Room for the hook's bignum too; a request at the top of the range
    // stays there rather than wrapping round into a small one that fits.
    g.requested_size = g.requested_size > 0xFFFFFFFFu - 8 ? 0xFFFFFFFFu : g.requested_size + 8;
    for (;;) {
        run_collection();
        set_limit(g.requested_size);
        const uint32_t room = g.alloc_limit - g.alloc_ptr;
        if (room >= g.requested_size) {
            const Ref window = make_one_digit_bignum(room);
            g.next_generation = g.dynamic_gc;
            g.gc_saved_fp = saved_fp;
            g.gc_saved_sp = saved_sp;
            call_gc_hook(window);
            return;
        }
        if (g.next_generation != -1) {
            g.next_generation = -1;
            continue;
        }
        g.gc_saved_fp = saved_fp;
        g.gc_saved_sp = saved_sp;
        if (room < 1024) {
            host::out_of_memory_message();
            exit_to_shell();
        }
        kernel_error(E_STORAGE_EXHAUSTED, nil());
    }
}

} // namespace lisp
