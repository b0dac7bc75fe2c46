#include "console/eval.h"
#include "data/lists.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include <vector>

namespace lisp {

namespace {
bool is_object(Ref r) { return !is_fixnum(r) && !is_character(r) && r >= nil(); }
bool is_cons(Ref r) { return is_object(r) && type_of(r) == T_CONS; }
} // namespace

Ref eval_form(Ref* form_slot) {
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
        // Nothing allocates from here until the arguments are on the stack.
        std::vector<Ref> args;
        args.reserve(n);
        for (Ref a = r[1]; is_cons(a); a = slot(a, cons::kCdr)) args.push_back(slot(a, cons::kCar));
        const Ref fn = slot(r[0], cons::kCar);
        if (byte_at(fn, sym::kFnFlags) & sym::kIntrinsic)
            return call_primitive(u16_at(fn, sym::kIndex), n, args.data());
        return call_function(fn, n, args.data());
    }
}

} // namespace lisp
