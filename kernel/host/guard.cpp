// The structured exception guard around the run of Lisp.  GCC has no
// __try/__except, so the registration record is pushed on fs:[0] by hand
// (hook_call.S) and this handler plays the part of the filter.
#include "exec/report.h"
#include "host/host.h"

namespace host {

LONG post_mortem_filter(EXCEPTION_POINTERS* info) {
    // Whatever it writes, the exception always goes on to the next handler:
    // the hook library's, or the system's.
    return lisp::write_post_mortem_report(info);
}

LONG (*guard_filter)(EXCEPTION_POINTERS*) = post_mortem_filter;

namespace {

constexpr DWORD kUnwinding = EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND;

// A stack overflow is raised with about a page of the thread's stack left,
// far too little for the filter (it formats and writes a file and the
// console): the filter then runs on this stack instead.
alignas(16) char overflow_stack[256 * 1024];

uint32_t filter_on_overflow_stack(uint32_t info) {
    guard_filter(reinterpret_cast<EXCEPTION_POINTERS*>(info));
    return 0;
}

extern "C" EXCEPTION_DISPOSITION __cdecl guard_handler(EXCEPTION_RECORD* record, void*,
                                                       CONTEXT* context, void*) {
    // The search pass asks the filter; the unwind pass has nothing to undo.
    if (!(record->ExceptionFlags & kUnwinding)) {
        EXCEPTION_POINTERS info = {record, context};
        if (record->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
            host_call_on_stack(reinterpret_cast<const void*>(&filter_on_overflow_stack),
                               reinterpret_cast<uint32_t>(&info),
                               overflow_stack + sizeof overflow_stack, overflow_stack);
        else
            guard_filter(&info);
    }
    return ExceptionContinueSearch;
}

} // namespace

int run_guarded(int (*routine)()) {
    return host_run_with_seh(routine, reinterpret_cast<const void*>(&guard_handler));
}

} // namespace host
