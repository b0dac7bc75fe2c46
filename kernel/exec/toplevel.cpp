#include "exec/toplevel.h"
#include "console/console.h"
#include "console/eval.h"
#include "console/printer.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/primitive_table.h"
#include "exec/primitives.h"
#include <csetjmp>
#include <cstdio>
#include <windows.h>

extern "C" {
[[noreturn]] void unwind_error_exit(uint32_t fp);
// Where an exit that reached the top level's base frame may run C++: below
// everything the top level keeps on the stack (0 when it is not running).
uint32_t toplevel_stack = 0;
}

namespace lisp {

namespace {

std::jmp_buf restart_point;
bool toplevel_running = false;

// An address below the caller's frame and everything it keeps.
__attribute__((noinline)) uint32_t stack_below_caller() {
    return reinterpret_cast<uint32_t>(__builtin_frame_address(0)) - 64;
}

bool is_function_identity(Ref marker) {
    if (is_fixnum(marker) || is_character(marker) || marker < nil() || marker >= g.alloc_ptr)
        return false;
    const uint8_t t = type_of(marker) & 0x7F;
    return t == T_SYMBOL || t == T_CODE || t == T_CLOSURE;
}

uint32_t word(uint32_t a) {
    return *reinterpret_cast<const uint32_t*>(a);
}

// The next older frame of the chain, or 0 at a base frame or the end.
uint32_t older(uint32_t fp) {
    const uint32_t marker = word(fp - 4);
    if (is_fixnum(marker)) {
        if (fixnum_value(marker) == F_BASE) return 0;
        if (fixnum_value(marker) == F_CALLBACK) return word(fp - 8);
    }
    return word(fp);
}

// The innermost Lisp frame at or below fp along the chain, or 0.
uint32_t lisp_frame_from(uint32_t fp) {
    for (uint32_t f = fp; f; f = older(f))
        if (is_function_identity(word(f - 4))) return f;
    return 0;
}

} // namespace

void kernel_error(int code, Ref object) {
    kernel_error_at(code, object, g.current_os_frame);
}

void kernel_error_at(int code, Ref object, uint32_t fp) {
    uint32_t frame = lisp_frame_from(fp);
    if (frame && (code == E_UNDEFINED_FUNCTION || code == E_WRONG_ARGS)) {
        // That frame is the callee that failed on entry: report its caller.
        if (code == E_WRONG_ARGS) object = word(frame - 4);
        frame = lisp_frame_from(older(frame));
    }
    deliver_kernel_error(code, object, frame ? word(frame - 4) : nil(), fp);
}

void undefined_function_error(Ref symbol) {
    const uint32_t fp = g.current_os_frame;
    uint32_t frame = lisp_frame_from(fp);
    // Called through its symbol, the function has a frame of its own, and the
    // caller is the frame below it; called straight through the table, the
    // innermost Lisp frame is already the caller.
    if (frame && word(frame - 4) == symbol) frame = lisp_frame_from(older(frame));
    deliver_kernel_error(E_UNDEFINED_FUNCTION, symbol, frame ? word(frame - 4) : nil(), fp);
}

void deliver_kernel_error(int code, Ref object, Ref function, uint32_t fp) {
    if (kernel_error_hook) kernel_error_hook(code, object, function);
    const Ref handler = g.sym[S_SYS_ERROR];
    if (slot(handler, sym::kFunction) != g.undefined_function) {
        const Ref args[3] = {make_fixnum(code), object, function};
        call_function_linked(handler, 3, args, fp);
        return_to_toplevel(); // SYS-ERROR is not meant to return
    }
    report_system_error(code, object, function);
}

void report_system_error(int code, Ref object, Ref function) {
    char line[48];
    std::snprintf(line, sizeof line, "\r\nERROR : %d Object = ", code);
    console_write(line);
    print_object(object);
    console_write(" Function = ");
    print_object(function);
    return_to_toplevel();
}

void return_to_toplevel() {
    close_all_input_files();
    // An error before the top level exists (start-up): nothing to return to.
    if (!toplevel_running) ExitProcess(1);
    // Whatever Lisp was doing is left as an ERROR exit: its exit code
    // restores the special bindings it made and its cleanups run.  The exit
    // ends at the top level's base frame, in restart_toplevel.
    if (g.current_os_frame && g.current_os_frame != g.toplevel_frame)
        unwind_error_exit(g.current_os_frame);
    restart_toplevel();
}

void restart_toplevel() {
    close_all_input_files();
    if (!toplevel_running) ExitProcess(1);
    std::longjmp(restart_point, 1);
}

void toplevel_left() {
    toplevel_running = false;
    toplevel_stack = 0;
}

void toplevel() {
    BaseContext base;
    setjmp(restart_point);
    // Every (re)start: the frames of whatever failed are gone, and the exit
    // that took them down may have run on the stack where the base context's
    // os frame lies.
    base.reset();
    toplevel_stack = stack_below_caller();
    g.toplevel_frame = base.os_frame();
    g.break_mode = g.break_requested = g.break_pending = 0;
    g.soft_reported = g.hard_reported = 0;
    // Whatever Lisp was doing is gone: no catch frame, closure environment or
    // keyword arguments of it may outlive its frames.
    set_u32(nil(), static_cast<uint32_t>(nilrel::kCatchChain), 0);
    slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv)) = nil();
    g.key_count = 0;
    toplevel_running = true;
    for (;;) {
        const Ref interpreter = g.sym[S_INTERPRETER];
        if (slot(interpreter, sym::kFunction) != g.undefined_function) {
            call_function(interpreter, 0, nullptr);
            kernel_error(E_LOAD_FAILED, nil()); // the image's top level returned
        }
        Roots<1> r;
        const Ref t = t_sym();
        r[0] = call_primitive(find_primitive("SYS-READ"), 1, &t);
        r[0] = eval_form(&r[0]);
        call_primitive(find_primitive("SYS-PRINT"), 1, &r[0]);
    }
}

} // namespace lisp

using namespace lisp;

// KERNEL-ERROR: reached by a jump with the code in eax, the object in ebx
// and ebp at the failing code's frames.
extern "C" void kernel_error_entry(Ref code, Ref object, uint32_t fp) {
    const int value = is_fixnum(code) ? fixnum_value(code) : static_cast<int>(code);
    // KERNEL-ERROR is also a named primitive, so Lisp can reach it through
    // FUNCALL or the evaluator with whatever the object register happens to
    // hold; printing a word that is no object would fault.
    const bool object_ok =
        is_fixnum(object) || is_character(object) || (object >= nil() && object < g.alloc_ptr);
    kernel_error_at(value, object_ok ? object : nil(), fp);
}

LISP_PRIMITIVE(prim_report_system_error) {
    PrimArgs a(fp, count);
    const Ref code = a[0];
    report_system_error(is_fixnum(code) ? fixnum_value(code) : 0, a[1], a[2]);
}
