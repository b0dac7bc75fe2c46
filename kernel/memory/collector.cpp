#include "memory/collector.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/lisp_entry.h"
#include "host/host.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <windows.h>

namespace lisp {

CollectionPhases collection_phases = nullptr;

void run_collection() {
    const DWORD start = GetTickCount();
    g.unsafe = 1;
    host::collection_cursor_hide();
    if (collection_phases) collection_phases(g.next_generation);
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

    g.requested_size += 8; // pays for the hook's bignum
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
