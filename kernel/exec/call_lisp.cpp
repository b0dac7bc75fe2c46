#include "exec/call_lisp.h"
#include "exec/errors.h"

namespace lisp {

Ref call_function(Ref function, int nargs, const Ref* args) {
    return call_function_linked(function, nargs, args, g.current_os_frame);
}

Ref call_primitive(int index, int nargs, const Ref* args) {
    const uint32_t os_frame = g.current_os_frame;
    const Ref result = primitive_call_raw(index, nargs, args);
    g.current_os_frame = os_frame;
    return result;
}

Ref call_function_linked(Ref function, int nargs, const Ref* args, uint32_t link) {
    Ref identity = function, code_object = function;
    if (is_fixnum(function) || is_character(function)) kernel_error(E_WRONG_TYPE, function);
    switch (type_of(function)) {
    case T_SYMBOL: code_object = slot(function, sym::kFunction); break;
    case T_CODE:
    case T_CLOSURE: break;
    default: kernel_error(E_WRONG_TYPE, function);
    }
    // A non-local exit out of the callee never comes back here; a normal
    // return does, and then this C++ activation's os frame is current again.
    const uint32_t os_frame = g.current_os_frame;
    const Ref result = lisp_call_raw(identity, code_object, nargs, args, link);
    g.current_os_frame = os_frame;
    return result;
}

void call_gc_hook(Ref window) {
    const Ref hook = g.sym[S_GC_HOOK];
    if (slot(hook, sym::kFunction) == g.undefined_function) return;
    const Ref args[2] = {window, nil()};
    call_function(hook, 2, args);
}

} // namespace lisp
