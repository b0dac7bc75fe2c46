#include "console/eval.h"
#include "data/lists.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/stack_check.h"
#include "memory/barrier.h"
#include "memory/heap.h"

namespace lisp {

namespace {
bool is_object(Ref r) {
    return !is_fixnum(r) && !is_character(r) && r >= nil();
}
bool is_cons(Ref r) {
    return is_object(r) && type_of(r) == T_CONS;
}
} // namespace

Ref eval_form(Ref* form_slot) {
    // The evaluator recurses on the processor stack for each nested form (and
    // through Lisp for a macro's expansion): past the soft limit a form nested
    // too deep is a stack-overflow error, which the top level survives.
    check_kernel_stack();
    Roots<5> r; // 0: the form, 1: evaluated arguments (a list), 2: its last cell,
                // 3: the value just computed, 4: the arguments still to evaluate
    r[0] = *form_slot;
    for (;;) {
        const Ref form = r[0];
        if (!is_object(form)) return form;
        if (type_of(form) == T_SYMBOL) {
            const Ref value = slot(form, sym::kValue);
            if (value == unbound()) kernel_error(E_UNBOUND_VARIABLE, form);
            return value;
        }
        if (type_of(form) != T_CONS) return form;

        const Ref head = slot(form, cons::kCar);
        if (!is_object(head) || type_of(head) != T_SYMBOL) kernel_error(E_NOT_SYMBOL, head);
        if (head == g.sym[S_QUOTE]) {
            const Ref rest = slot(form, cons::kCdr);
            return is_cons(rest) ? slot(rest, cons::kCar) : nil();
        }
        const uint8_t flags = byte_at(head, sym::kFnFlags);
        if ((flags & sym::kMacro) && !(flags & sym::kIntrinsic)) {
            const Ref args[2] = {form, nil()};
            r[0] = call_function(head, 2, args);
            continue; // evaluate the expansion in the form's place
        }

        // Arguments left to right, kept in a list the collector sees.
        r[1] = r[2] = nil();
        int n = 0;
        for (r[4] = slot(r[0], cons::kCdr); is_cons(r[4]); r[4] = slot(r[4], cons::kCdr)) {
            r[3] = slot(r[4], cons::kCar);
            r[3] = eval_form(&r[3]);
            append_to_list(&r[1], &r[2], &r[3]);
            ++n;
        }
        const Ref fn = slot(r[0], cons::kCar);
        const uint8_t fn_flags = byte_at(fn, sym::kFnFlags);
        // A primitive of fixed arity takes its arguments from fixed places in
        // its caller's frame: called with fewer, it would take the kernel's
        // own stack words for objects (and write through them).  So a form
        // typed with the wrong count is refused here, as the symbol's
        // trampoline refuses it.
        if ((fn_flags & sym::kIntrinsic) && (fn_flags & sym::kFixedArity) &&
            n != byte_at(fn, sym::kArgCount))
            kernel_error(E_WRONG_ARGS, fn);
        // Nothing allocates from here until the arguments are on the stack.
        // The array lives on the stack: an error leaves this frame by a jump,
        // and nothing may be owed to it then.
        Ref* args = static_cast<Ref*>(__builtin_alloca(sizeof(Ref) * (n ? n : 1)));
        int i = 0;
        for (Ref a = r[1]; is_cons(a) && i < n; a = slot(a, cons::kCdr))
            args[i++] = slot(a, cons::kCar);
        if (fn_flags & sym::kIntrinsic) return call_primitive(u16_at(fn, sym::kIndex), n, args);
        return call_function(fn, n, args);
    }
}

} // namespace lisp
