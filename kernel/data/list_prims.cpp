// List primitives: constructors, the fixed accessors, modifiers, length and
// indexing, association and membership, and property lists.
#include "data/data_util.h"
#include "data/equality.h"
#include "data/lists.h"
#include "exec/primitives.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include "memory/integers.h"

using namespace lisp;
using namespace lisp::data;

namespace {

// One step of an accessor walk: NIL stays NIL, a cons gives its car or cdr,
// anything else is error 9 with that object.
Ref step(Ref x, uint32_t offset) {
    if (x == nil()) return nil();
    if (!is_cons(x)) kernel_error(E_NOT_LIST, x);
    return slot(x, offset);
}
constexpr uint32_t A = cons::kCar, D = cons::kCdr;

Ref check_cons(Ref x) {
    if (!is_cons(x)) kernel_error(E_NOT_LIST, x);
    return x;
}

Ref check_symbol(Ref s) {
    if (!has_type(s, T_SYMBOL)) kernel_error(E_NOT_SYMBOL, s);
    return s;
}

// The search rule of the property-list operations: the cons whose car is the
// indicator, or NIL.  Every object met on the way must be a cons.
Ref plist_find(Ref list, Ref indicator) {
    for (Ref cur = list; cur != nil();) {
        check_cons(cur);
        if (car(cur) == indicator) return cur;
        const Ref value_cons = check_cons(cdr(cur));
        cur = cdr(value_cons);
    }
    return nil();
}
Ref value_cons_of(Ref found) {
    return check_cons(cdr(found));
}

// The removal rule with the search rule's checks: *head is the list (its
// word is updated when the first pair goes); returns whether a pair went.
// `owner`/`offset` name the word that holds the head when it lives in an
// object (the symbol's property list), else owner is 0.
bool plist_remove(Ref* head, Ref indicator, Ref owner, uint32_t offset) {
    Ref previous_value_cons = 0;
    for (Ref cur = *head; cur != nil();) {
        check_cons(cur);
        const Ref value_cons = check_cons(cdr(cur));
        const Ref rest = cdr(value_cons);
        if (car(cur) == indicator) {
            if (previous_value_cons)
                store_ref(previous_value_cons, D, rest);
            else if (owner)
                store_ref(owner, offset, rest);
            if (!previous_value_cons) *head = rest;
            return true;
        }
        previous_value_cons = value_cons;
        cur = rest;
    }
    return false;
}

// Conses (indicator value . rest) in front of a list: the value cons first,
// then the indicator cons, each allocation with the parts kept in r.
// r[0] indicator, r[1] value, r[2] rest on entry; returns the new list.
template <int N> Ref push_pair(Roots<N>& r) {
    const Ref value_cons = allocate(cons::kSize);
    set_u8(value_cons, 0, T_CONS);
    slot(value_cons, A) = r[1];
    slot(value_cons, D) = r[2];
    r[2] = value_cons;
    const Ref ind_cons = allocate(cons::kSize);
    set_u8(ind_cons, 0, T_CONS);
    slot(ind_cons, A) = r[0];
    slot(ind_cons, D) = r[2];
    return ind_cons;
}

// Builds n consecutive conses in one block from the arguments first..first+n-1
// (read after the allocation); the last cdr is `tail_index`'s argument, or
// NIL when it is negative.
Ref list_block(uint32_t fp, int count, int n, int tail_index) {
    const Ref block = allocate(cons::kSize * static_cast<uint32_t>(n));
    PrimArgs a(fp, count);
    for (int i = 0; i < n; ++i) {
        const Ref cell = block + cons::kSize * static_cast<uint32_t>(i);
        set_u8(cell, 0, T_CONS);
        slot(cell, A) = a[i];
        slot(cell, D) = i + 1 < n ? cell + cons::kSize : (tail_index < 0 ? nil() : a[tail_index]);
    }
    return block;
}

// The length of a vector as LENGTH sees it: a storage vector's own length;
// for an array header its fill pointer, else (rank 1 only) its dimension.
uint32_t length_of_vector(Ref x) {
    if (!is_heap(x)) kernel_error(E_NOT_ARRAY, x);
    switch (type_of(x)) {
    case T_SIMPLE_STRING:
    case T_SIMPLE_VECTOR:
        return u16_at(x, 2);
    case T_CHAR_VECTOR:
    case T_POINTER_VECTOR:
    case T_VALUE_VECTOR:
        return u32_at(x, 4);
    case T_ARRAY_HEADER:
        if (header_has_fill_pointer(x)) return u32_at(x, 12);
        if (u16_at(x, 2) != 1) kernel_error(E_NOT_ARRAY, x);
        return static_cast<uint32_t>(header_dimension(x));
    default:
        kernel_error(E_NOT_ARRAY, x);
    }
}

int32_t count_conses(Ref list) {
    int32_t n = 0;
    Ref cur = list;
    for (; is_cons(cur); cur = cdr(cur))
        ++n;
    if (cur != nil()) kernel_error(E_NOT_LIST, cur);
    return n;
}

} // namespace

// --- accessors ------------------------------------------------------------
LISP_PRIMITIVE(prim_first) {
    PrimArgs a(fp, count);
    return step(a[0], A);
}
LISP_PRIMITIVE(prim_second) {
    PrimArgs a(fp, count);
    return step(step(a[0], D), A);
}
LISP_PRIMITIVE(prim_third) {
    PrimArgs a(fp, count);
    return step(step(step(a[0], D), D), A);
}
LISP_PRIMITIVE(prim_rest) {
    PrimArgs a(fp, count);
    return step(a[0], D);
}
LISP_PRIMITIVE(prim_cddr) {
    PrimArgs a(fp, count);
    return step(step(a[0], D), D);
}
LISP_PRIMITIVE(prim_cdddr) {
    PrimArgs a(fp, count);
    return step(step(step(a[0], D), D), D);
}
LISP_PRIMITIVE(prim_caar) {
    PrimArgs a(fp, count);
    return step(step(a[0], A), A);
}
LISP_PRIMITIVE(prim_cdar) {
    PrimArgs a(fp, count);
    return step(step(a[0], A), D);
}

// --- modifiers --------------------------------------------------------------
LISP_PRIMITIVE(prim_rplaca) {
    PrimArgs a(fp, count);
    store_ref(check_cons(a[0]), A, a[1]);
    return a[0];
}
LISP_PRIMITIVE(prim_rplacd) {
    PrimArgs a(fp, count);
    store_ref(check_cons(a[0]), D, a[1]);
    return a[0];
}
LISP_PRIMITIVE(prim_set_car) {
    PrimArgs a(fp, count);
    store_ref(check_cons(a[0]), A, a[1]);
    return a[1];
}
LISP_PRIMITIVE(prim_set_cdr) {
    PrimArgs a(fp, count);
    store_ref(check_cons(a[0]), D, a[1]);
    return a[1];
}

LISP_PRIMITIVE(prim_nconc) {
    if (count == 0) return nil();
    PrimArgs a(fp, count);
    Ref result = a[count - 1];
    for (int k = count - 2; k >= 0; --k) {
        const Ref list = a[k];
        if (list == nil()) continue;
        Ref last = check_cons(list);
        while (cdr(last) != nil())
            last = check_cons(cdr(last));
        store_ref(last, D, result);
        result = list;
    }
    return result;
}

LISP_PRIMITIVE(prim_eqcar) {
    PrimArgs a(fp, count);
    return truth(is_cons(a[0]) && car(a[0]) == a[1]);
}

// --- constructors -------------------------------------------------------------
LISP_PRIMITIVE(prim_list) {
    if (count == 0) return nil();
    return list_block(fp, count, count, -1);
}

LISP_PRIMITIVE(prim_list_star) {
    if (count == 0) return nil();
    if (count == 1) return PrimArgs(fp, count)[0];
    return list_block(fp, count, count - 1, count - 1);
}

// --- length and indexing --------------------------------------------------------
LISP_PRIMITIVE(prim_length_list) {
    PrimArgs a(fp, count);
    return make_integer(count_conses(a[0]));
}

LISP_PRIMITIVE(prim_length) {
    PrimArgs a(fp, count);
    const Ref x = a[0];
    if (x == nil()) return make_fixnum(0);
    if (is_cons(x)) return make_integer(count_conses(x));
    return make_integer(static_cast<int32_t>(length_of_vector(x)));
}

namespace {
// NTHCDR's walk.  The cdr is taken n times; only a cdr taken of an atom other
// than NIL is an error, so a dotted tail reached by the last step is the
// result, as the cdr of the last cons.
Ref nthcdr(Ref n_ref, Ref list) {
    const int32_t n = integer_value(n_ref);
    if (list != nil() && !is_cons(list)) kernel_error(E_NOT_LIST, list);
    Ref cur = list;
    for (int32_t i = 0; i < n; ++i) {
        if (cur == nil()) return nil();
        if (!is_cons(cur)) kernel_error(E_NOT_LIST, cur);
        cur = cdr(cur);
    }
    return cur;
}
} // namespace

LISP_PRIMITIVE(prim_nthcdr) {
    PrimArgs a(fp, count);
    return nthcdr(a[0], a[1]);
}

LISP_PRIMITIVE(prim_nth) {
    PrimArgs a(fp, count);
    return step(nthcdr(a[0], a[1]), A);
}

// --- association and membership ----------------------------------------------------
namespace {
template <bool (*Match)(Ref, Ref)> Ref assoc(Ref item, Ref list) {
    for (Ref cur = list; is_cons(cur); cur = cdr(cur)) {
        const Ref element = car(cur);
        if (is_cons(element) && Match(item, car(element))) return element;
    }
    return nil();
}
template <bool (*Match)(Ref, Ref)> Ref member(Ref item, Ref list) {
    Ref cur = list;
    for (; is_cons(cur); cur = cdr(cur))
        if (Match(item, car(cur))) return cur;
    if (cur != nil()) kernel_error(E_NOT_PROPER_LIST, cur);
    return nil();
}
bool same(Ref a, Ref b) {
    return a == b;
}
} // namespace

LISP_PRIMITIVE(prim_assocq) {
    PrimArgs a(fp, count);
    return assoc<same>(a[0], a[1]);
}
LISP_PRIMITIVE(prim_assocql) {
    PrimArgs a(fp, count);
    return assoc<objects_eql>(a[0], a[1]);
}
LISP_PRIMITIVE(prim_memberq) {
    PrimArgs a(fp, count);
    return member<same>(a[0], a[1]);
}
LISP_PRIMITIVE(prim_memberql) {
    PrimArgs a(fp, count);
    return member<objects_eql>(a[0], a[1]);
}

// --- property lists -------------------------------------------------------------------
LISP_PRIMITIVE(prim_get) {
    if (count != 2 && count != 3) kernel_error(E_WRONG_ARGS, nil());
    PrimArgs a(fp, count);
    const Ref found = plist_find(slot(check_symbol(a[0]), sym::kPlist), a[1]);
    if (found != nil()) return car(value_cons_of(found));
    return count == 3 ? a[2] : nil();
}

LISP_PRIMITIVE(prim_getf) {
    if (count != 2 && count != 3) kernel_error(E_WRONG_ARGS, nil());
    PrimArgs a(fp, count);
    const Ref found = plist_find(a[0], a[1]);
    if (found != nil()) return car(value_cons_of(found));
    return count == 3 ? a[2] : nil();
}

LISP_PRIMITIVE(prim_put) {
    PrimArgs a(fp, count);
    const Ref found = plist_find(slot(check_symbol(a[0]), sym::kPlist), a[1]);
    if (found != nil()) {
        store_ref(value_cons_of(found), A, a[2]);
        return a[2];
    }
    Roots<3> r;
    r[0] = a[1], r[1] = a[2], r[2] = slot(a[0], sym::kPlist);
    const Ref list = push_pair(r);
    store_ref(a[0], sym::kPlist, list);
    return a[2];
}

LISP_PRIMITIVE(prim_list_put) {
    PrimArgs a(fp, count);
    const Ref found = plist_find(a[0], a[1]);
    if (found != nil()) {
        store_ref(value_cons_of(found), A, a[2]);
        return a[0];
    }
    Roots<3> r;
    r[0] = a[1], r[1] = a[2], r[2] = a[0];
    return push_pair(r);
}

LISP_PRIMITIVE(prim_remprop) {
    PrimArgs a(fp, count);
    const Ref symbol = check_symbol(a[0]);
    Ref head = slot(symbol, sym::kPlist);
    return truth(plist_remove(&head, a[1], symbol, sym::kPlist));
}

// Two values: the list to use from now on, and whether a pair went.
LISP_PRIMITIVE(prim_rem_plist_entry) {
    PrimArgs a(fp, count);
    Ref head = a[0];
    const bool removed = plist_remove(&head, a[1], 0, 0);
    g.mv_count = 2;
    g.mv[0] = head;
    g.mv[1] = truth(removed);
    g.mv_return = 1;
    return head;
}
