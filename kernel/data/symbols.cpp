// Symbols and the oblist.
#include "data/symbols.h"
#include "data/lists.h"
#include "data/static_area.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/primitive_table.h"
#include "exec/primitives.h"
#include "exec/trampolines.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include <cstring>

using namespace lisp;

namespace {

Ref check_symbol(Ref s) {
    if (is_fixnum(s) || is_character(s) || type_of(s) != T_SYMBOL) kernel_error(E_NOT_SYMBOL, s);
    return s;
}
Ref truth(bool b) {
    return b ? t_sym() : nil();
}
uint8_t var_flags(Ref s) {
    return byte_at(s, sym::kVarFlags);
}
uint8_t fn_flags(Ref s) {
    return byte_at(s, sym::kFnFlags);
}
bool is_heap_object(Ref r) {
    return !is_fixnum(r) && !is_character(r) && r >= nil();
}

// Where the characters of a name come from: a simple string, a character
// vector, or an array header displaced (perhaps through further headers) onto
// one of those.  Reports error 14 for anything else.
struct NameSource {
    Ref vector;      // the simple string or character vector holding the bytes
    uint32_t offset; // summed displacement
    int32_t length;
};

NameSource name_source(Ref name) {
    if (!is_heap_object(name)) kernel_error(E_WRONG_TYPE, name);
    switch (type_of(name)) {
    case T_SIMPLE_STRING:
        return {name, 0, u16_at(name, str::kLength)};
    case T_CHAR_VECTOR:
        return {name, 0, static_cast<int32_t>(u32_at(name, 4))};
    case T_ARRAY_HEADER:
        break;
    default:
        kernel_error(E_WRONG_TYPE, name);
    }
    int32_t length;
    if (byte_at(name, 1) & 2) {
        length = static_cast<int32_t>(u32_at(name, 12));
    } else {
        if (u16_at(name, 2) != 1) kernel_error(E_WRONG_TYPE, name);
        const Ref dim = slot(name, 16);
        if (is_fixnum(dim))
            length = fixnum_value(dim);
        else if (is_heap_object(dim) && type_of(dim) == T_BIGNUM)
            length = static_cast<int32_t>(u32_at(dim, 4));
        else
            kernel_error(E_WRONG_TYPE, name);
    }
    uint32_t offset = 0;
    Ref v = name;
    // A displacement cycle would never end; no header chain is longer than the heap.
    for (uint32_t steps = 0; is_heap_object(v) && type_of(v) == T_ARRAY_HEADER; ++steps) {
        if (steps > g.heap_size / 16) kernel_error(E_WRONG_TYPE, name);
        offset += u32_at(v, 8);
        v = slot(v, 4);
    }
    if (!is_heap_object(v) || (type_of(v) != T_SIMPLE_STRING && type_of(v) != T_CHAR_VECTOR))
        kernel_error(E_WRONG_TYPE, name);
    // The bytes taken must lie inside the vector found, or the copy would read
    // beyond it.
    const uint32_t have = type_of(v) == T_SIMPLE_STRING ? u16_at(v, 2) : u32_at(v, 4);
    if (length < 0 || uint64_t(offset) + uint32_t(length) > have) kernel_error(E_WRONG_TYPE, name);
    return {v, offset, length};
}

const uint8_t* source_bytes(const NameSource& s) {
    const uint32_t data = type_of(s.vector) == T_SIMPLE_STRING ? 4 : 8;
    return reinterpret_cast<const uint8_t*>(s.vector + data + s.offset);
}

// Fills a fresh symbol with its name behind it: no flags, no function, no
// value, empty property list, no package.
void init_symbol(Ref s, const uint8_t* name, uint32_t length) {
    set_u8(s, 0, T_SYMBOL);
    set_u8(s, sym::kVarFlags, 0);
    set_u8(s, sym::kFnFlags, 0);
    set_u8(s, sym::kArgCount, 0);
    slot(s, sym::kFunction) = g.undefined_function;
    slot(s, sym::kValue) = unbound();
    slot(s, sym::kPlist) = nil();
    slot(s, sym::kPackage) = nil();
    set_u16(s, sym::kIndex, 0);
    set_u16(s, sym::kSlotHash, 0);
    const Ref n = s + sym::kName;
    set_u8(n, 0, T_SIMPLE_STRING);
    set_u8(n, 1, 0);
    set_u16(n, str::kLength, static_cast<uint16_t>(length));
    std::memcpy(reinterpret_cast<void*>(n + 4), name, length);
    set_u8(n, 4 + length, 0);
}

// A new uninterned symbol whose name is copied from the argument slot
// `name_slot` (re-read after the allocation, which may move it).
Ref new_symbol(Ref* name_slot) {
    NameSource src = name_source(*name_slot);
    // Symbol, string header, bytes, NUL.  A name longer than a string holds
    // cannot be allocated.
    if (src.length > 0xFFFF) kernel_error(E_NEGATIVE_SIZE, nil());
    const Ref s = allocate(28 + static_cast<uint32_t>(src.length) + 1);
    src = name_source(*name_slot);
    init_symbol(s, source_bytes(src), static_cast<uint32_t>(src.length));
    return s;
}

// The next symbol of the oblist, or 0 at the end (a package cell holding
// NIL, or anything that is not a symbol once packages have been installed).
Ref next_in_oblist(Ref s) {
    const Ref next = slot(s, sym::kPackage);
    if (next == nil() || !is_heap_object(next) || next >= g.alloc_ptr || type_of(next) != T_SYMBOL)
        return 0;
    return next;
}

// A function object for the function cell: code objects and closures as they
// are; a lambda expression through COMPILE; anything else is error 14.
Ref coerce_function(Ref* fn_slot) {
    const Ref f = *fn_slot;
    if (is_heap_object(f) && (type_of(f) == T_CODE || type_of(f) == T_CLOSURE)) return f;
    if (is_heap_object(f) && type_of(f) == T_CONS) {
        // COMPILE takes (name definition) wherever the kernel calls it.
        const Ref args[2] = {nil(), f};
        return call_function(g.sym[S_COMPILE], 2, args);
    }
    kernel_error(E_WRONG_TYPE, f);
}

Ref set_function(PrimArgs& a, uint8_t flags) {
    Roots<1> r;
    r[0] = coerce_function(&a[1]);
    const Ref s = check_symbol(a[0]);
    set_u8(s, sym::kFnFlags, flags);
    store_ref(s, sym::kFunction, r[0]);
    return r[0];
}

// The last symbol of the oblist.
Ref oblist_last() {
    Ref last = nil();
    for (Ref x = nil(); x; x = next_in_oblist(x))
        last = x;
    return last;
}

} // namespace

Ref lisp::find_symbol(const uint8_t* name, uint32_t length) {
    for (Ref x = nil(); x; x = next_in_oblist(x)) {
        const Ref n = x + sym::kName;
        if (u16_at(n, 2) == length &&
            std::memcmp(reinterpret_cast<const void*>(n + 4), name, length) == 0)
            return x;
    }
    return 0;
}

namespace {

// Interning, with the name's bytes asked for again after the allocation.
template <class Bytes> Ref intern_with(Bytes bytes, uint32_t length) {
    if (const Ref found = find_symbol(bytes(), length)) return found;
    if (length > 0xFFFF) kernel_error(E_NEGATIVE_SIZE, nil());
    const Ref s = allocate(28 + length + 1);
    init_symbol(s, bytes(), length);
    store_ref(oblist_last(), sym::kPackage, s);
    return s;
}

} // namespace

Ref lisp::intern_bytes(const uint8_t* name, uint32_t length) {
    return intern_with([name] { return name; }, length);
}

Ref lisp::intern_held(const Ref* string, uint32_t length) {
    return intern_with([string] { return reinterpret_cast<const uint8_t*>(*string + 4); }, length);
}

LISP_PRIMITIVE(prim_make_symbol) {
    PrimArgs a(fp, count);
    return new_symbol(&a[0]);
}

LISP_PRIMITIVE(prim_sys_intern) {
    PrimArgs a(fp, count);
    const Ref s = new_symbol(&a[0]);
    const Ref name = s + sym::kName;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(name + 4);
    for (uint32_t i = 0, n = u16_at(name, 2); i < n; ++i)
        if (bytes[i] >= 'a' && bytes[i] <= 'z') bytes[i] = static_cast<uint8_t>(bytes[i] - 32);
    if (const Ref found = find_symbol(bytes, u16_at(name, 2))) {
        g.alloc_ptr = s; // the trial symbol was the last object made: give it back
        return found;
    }
    store_ref(oblist_last(), sym::kPackage, s);
    return s;
}

LISP_PRIMITIVE(prim_symbol_name) {
    PrimArgs a(fp, count);
    return check_symbol(a[0]) + sym::kName;
}

LISP_PRIMITIVE(prim_symbol_package) {
    PrimArgs a(fp, count);
    return slot(check_symbol(a[0]), sym::kPackage);
}

LISP_PRIMITIVE(prim_set_symbol_package) {
    PrimArgs a(fp, count);
    store_ref(check_symbol(a[0]), sym::kPackage, a[1]);
    return a[1];
}

LISP_PRIMITIVE(prim_set) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    if (var_flags(s) & sym::kConstant) kernel_error(E_CONSTANT, s);
    store_ref(s, sym::kValue, a[1]);
    return a[1];
}

LISP_PRIMITIVE(prim_symbol_value) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    const Ref v = slot(s, sym::kValue);
    if (v == unbound()) kernel_error(E_UNBOUND_VARIABLE, s);
    return v;
}

LISP_PRIMITIVE(prim_symbol_value_no_error) {
    PrimArgs a(fp, count);
    return slot(check_symbol(a[0]), sym::kValue);
}

LISP_PRIMITIVE(prim_sys_dvar) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    set_u8(s, sym::kVarFlags, 0);
    slot(s, sym::kValue) = nil();
    return s;
}

LISP_PRIMITIVE(prim_set_constant) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    store_ref(s, sym::kValue, a[1]);
    set_u8(s, sym::kVarFlags, var_flags(s) | sym::kConstant);
    return a[1];
}

LISP_PRIMITIVE(prim_symbol_plist) {
    PrimArgs a(fp, count);
    return slot(check_symbol(a[0]), sym::kPlist);
}

LISP_PRIMITIVE(prim_set_symbol_plist) {
    PrimArgs a(fp, count);
    store_ref(check_symbol(a[0]), sym::kPlist, a[1]);
    return a[1];
}

LISP_PRIMITIVE(prim_makunbound) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    if (var_flags(s) & sym::kConstant) kernel_error(E_CONSTANT, s);
    if (var_flags(s) & sym::kAlwaysBound) kernel_error(E_ALWAYS_BOUND, s);
    slot(s, sym::kValue) = unbound();
    return s;
}

LISP_PRIMITIVE(prim_fmakunbound) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    slot(s, sym::kFunction) = g.undefined_function;
    set_u8(s, sym::kFnFlags, 0);
    set_u8(s, sym::kArgCount, 0);
    set_u16(s, sym::kIndex, 0);
    return s;
}

LISP_PRIMITIVE(prim_proclaim_bound) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    set_u8(s, sym::kVarFlags, var_flags(s) | sym::kSpecial | sym::kAlwaysBound);
    return s;
}

LISP_PRIMITIVE(prim_proclaim_special) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    set_u8(s, sym::kVarFlags, var_flags(s) | sym::kSpecial);
    return s;
}

LISP_PRIMITIVE(prim_sys_macro_function) {
    PrimArgs a(fp, count);
    const Ref s = check_symbol(a[0]);
    if (fn_flags(s) & sym::kIntrinsic) return nil();
    return (fn_flags(s) & sym::kMacro) ? slot(s, sym::kFunction) : nil();
}

LISP_PRIMITIVE(prim_set_symbol_function) {
    PrimArgs a(fp, count);
    return set_function(a, 0);
}

LISP_PRIMITIVE(prim_set_macro_function) {
    PrimArgs a(fp, count);
    return set_function(a, sym::kMacro);
}

// A primitive's symbol calls through the shared trampoline, which needs the
// symbol in the frame; SYMBOL-FUNCTION hands out a standalone copy that
// carries the index (and count) itself, made once per symbol.
LISP_PRIMITIVE(prim_symbol_function) {
    PrimArgs a(fp, count);
    Ref s = check_symbol(a[0]);
    const Ref cell = slot(s, sym::kFunction);
    if (!(fn_flags(s) & sym::kIntrinsic)) {
        if (cell == g.undefined_function) kernel_error(E_NO_FUNCTION, s);
        return cell;
    }
    const bool fixed = fn_flags(s) & sym::kFixedArity;
    if (cell != (fixed ? g.fixed_trampoline : g.variable_trampoline)) return cell;
    const uint8_t* bytes = fixed ? kStandaloneFixed : kStandaloneVariable;
    const uint32_t size = fixed ? sizeof kStandaloneFixed : sizeof kStandaloneVariable;
    const Ref copy = allocate(size);
    s = a[0];
    std::memcpy(reinterpret_cast<void*>(copy), bytes, size);
    const uint32_t index = u16_at(s, sym::kIndex);
    if (fixed) {
        const uint8_t n = byte_at(s, sym::kArgCount);
        set_u8(copy, 1, n);
        set_u8(copy, kStandaloneFixedCount, n & 0x7F);
        set_u32(copy, kStandaloneFixedIndex, index);
    } else {
        set_u32(copy, kStandaloneVariableIndex, index);
    }
    store_ref(s, sym::kFunction, copy);
    return copy;
}

LISP_PRIMITIVE(prim_oblist) {
    (void)fp, (void)count;
    // Symbols made by SYS-INTERN may move while the list is built, so the
    // walk's position is kept in a root as well as the list's head and tail.
    Roots<3> r; // 0: head, 1: last cell, 2: the symbol being added
    r[0] = r[1] = nil();
    for (Ref x = nil(); x; x = next_in_oblist(r[2])) {
        r[2] = x;
        append_to_list(&r[0], &r[1], &r[2]);
    }
    return r[0];
}

#define FLAG_PREDICATE(name, expr)                                                                 \
    LISP_PRIMITIVE(name) {                                                                         \
        PrimArgs a(fp, count);                                                                     \
        const Ref s = check_symbol(a[0]);                                                          \
        return truth(expr);                                                                        \
    }
FLAG_PREDICATE(prim_always_bound_p, var_flags(s) & sym::kAlwaysBound)
FLAG_PREDICATE(prim_marked_twice_p, var_flags(s) & sym::kMarkedTwice)
FLAG_PREDICATE(prim_constant_symbol_p, var_flags(s) & sym::kConstant)
FLAG_PREDICATE(prim_special_variable_p, var_flags(s) & sym::kSpecial)
FLAG_PREDICATE(prim_intrinsic_function_p, fn_flags(s) & sym::kIntrinsic)
FLAG_PREDICATE(prim_boundp, (var_flags(s) & sym::kAlwaysBound) || slot(s, sym::kValue) != unbound())
FLAG_PREDICATE(prim_fboundp, slot(s, sym::kFunction) != g.undefined_function)
