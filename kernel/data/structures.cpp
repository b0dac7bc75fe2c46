// Structures, instances and funcallable instances: the kernel's fast paths
// of slot access and method-cache lookup, with the Lisp world's functions
// (named by static symbols) for everything else.
#include "data/vectors.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include "memory/integers.h"

using namespace lisp;

namespace {

namespace inst { // instance, and a closure of count 2
constexpr uint32_t kCount = 2, kWrapper = 24, kSlots = 28, kSize = 32;
}
namespace clo { // closure entry sequence and its target
constexpr uint32_t kEnv = 4, kStub = 8, kCode = 12;
}

Ref structure_argument(Ref s) {
    if (!is_type(s, T_STRUCTURE)) kernel_error(E_NOT_STRUCTURE, s);
    return s;
}

// The offset of slot `index` of a structure; error 31 with the index object
// when the structure has no such slot.
uint32_t slot_offset(Ref s, int32_t index, Ref index_object) {
    if (index < 0 || static_cast<uint32_t>(index) >= u16_at(s, strct::kCount))
        kernel_error(E_NEGATIVE_SIZE, index_object);
    return strct::kSlots + 4 * static_cast<uint32_t>(index);
}

Ref fresh_structure(uint32_t n) {
    const Ref s = allocate(strct::kSlots + 4 * n);
    set_u8(s, 0, T_STRUCTURE);
    set_u8(s, 1, 0);
    set_u16(s, strct::kCount, static_cast<uint16_t>(n));
    return s;
}

bool instance_like(Ref x) {
    return is_type(x, T_INSTANCE) || (is_type(x, T_CLOSURE) && u16_at(x, inst::kCount) == 2);
}

// Element i of a simple vector as the object system's records use them.
Ref element(Ref v, uint32_t i) {
    return slot(v, svec::kData + 4 * i);
}
uint32_t length_of(Ref v) {
    return u16_at(v, svec::kLength);
}

Ref call_static(StaticSymbol s, int nargs, const Ref* args) {
    return call_function(g.sym[s], nargs, args);
}

// The location of the slot named args[1] in the instance args[0], or NIL.
// An obsolete instance is brought up to date by the Lisp world first, which
// may move objects: both are read from the frame again after that.
Ref slot_location(const PrimArgs& args) {
    for (;;) {
        const Ref object = args[0], name = args[1];
        if (!instance_like(object) || !is_type(name, T_SYMBOL)) return nil();
        const Ref wrapper = slot(object, inst::kWrapper);
        if (element(wrapper, 2) == make_fixnum(0)) {
            const Ref a[1] = {object};
            call_static(S_MODIFY_INSTANCE_FOR_REDEFINED_CLASS, 1, a);
            continue;
        }
        const Ref class_slots = slot(element(wrapper, 0), inst::kSlots);
        const Ref names = element(class_slots, 0), locations = element(class_slots, 1);
        const uint32_t length = length_of(names), mask = length - 1;
        uint32_t i = u16_at(name, sym::kSlotHash) & mask;
        // Each entry at most once: a full table without the name ends the
        // search instead of circling for ever.
        for (uint32_t probes = 0; probes < length; ++probes) {
            const Ref entry = element(names, i);
            if (entry == name) return element(locations, i);
            if (entry == make_fixnum(0)) return nil();
            i = i == 0 ? mask : i - 1;
        }
        return nil();
    }
}

} // namespace

// MAKE-STRUCTURE (n): n slots, all NIL.
LISP_PRIMITIVE(prim_make_structure) {
    PrimArgs args(fp, count);
    const Ref n = args[0];
    if (!is_fixnum(n)) kernel_error(E_NOT_INTEGER, n);
    if (fixnum_value(n) < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    const uint32_t slots = static_cast<uint32_t>(fixnum_value(n));
    const Ref s = fresh_structure(slots);
    for (uint32_t i = 0; i < slots; ++i)
        slot(s, strct::kSlots + 4 * i) = nil();
    return s;
}

// STRUCTURE (x1 ... xn).
LISP_PRIMITIVE(prim_structure) {
    PrimArgs args(fp, count);
    if (count > 0xFFFF) kernel_error(E_WRONG_ARGS, nil());
    const Ref s = fresh_structure(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        slot(s, strct::kSlots + 4 * i) = args[i];
    return s;
}

// COPY-STRUCTURE (structure).
LISP_PRIMITIVE(prim_copy_structure) {
    PrimArgs args(fp, count);
    const uint32_t n = u16_at(structure_argument(args[0]), strct::kCount);
    const Ref s = fresh_structure(n);
    const Ref from = args[0];
    for (uint32_t i = 0; i < n; ++i)
        slot(s, strct::kSlots + 4 * i) = slot(from, strct::kSlots + 4 * i);
    return s;
}

// LENGTH-STRUCTURE (structure).
LISP_PRIMITIVE(prim_length_structure) {
    PrimArgs args(fp, count);
    return make_fixnum(u16_at(structure_argument(args[0]), strct::kCount));
}

// SREF (structure, index).
LISP_PRIMITIVE(prim_sref) {
    PrimArgs args(fp, count);
    const Ref s = structure_argument(args[0]), index = args[1];
    if (!is_fixnum(index)) kernel_error(E_NOT_INTEGER, index);
    return slot(s, slot_offset(s, fixnum_value(index), index));
}

// SSET (structure, index, value).
LISP_PRIMITIVE(prim_sset) {
    PrimArgs args(fp, count);
    const Ref s = structure_argument(args[0]), index = args[1];
    if (!is_fixnum(index)) kernel_error(E_NOT_INTEGER, index);
    store_ref(s, slot_offset(s, fixnum_value(index), index), args[2]);
    return args[2];
}

// SREF0 .. SREF10 and SSET0 .. SSET10: a fixed slot.
#define NUMBERED_SLOT(k)                                                                           \
    LISP_PRIMITIVE(prim_sref##k) {                                                                 \
        PrimArgs args(fp, count);                                                                  \
        const Ref s = structure_argument(args[0]);                                                 \
        return slot(s, slot_offset(s, k, make_fixnum(k)));                                         \
    }                                                                                              \
    LISP_PRIMITIVE(prim_sset##k) {                                                                 \
        PrimArgs args(fp, count);                                                                  \
        const Ref s = structure_argument(args[0]);                                                 \
        store_ref(s, slot_offset(s, k, make_fixnum(k)), args[1]);                                  \
        return args[1];                                                                            \
    }
NUMBERED_SLOT(0)
NUMBERED_SLOT(1)
NUMBERED_SLOT(2)
NUMBERED_SLOT(3)
NUMBERED_SLOT(4)
NUMBERED_SLOT(5)
NUMBERED_SLOT(6)
NUMBERED_SLOT(7)
NUMBERED_SLOT(8)
NUMBERED_SLOT(9)
NUMBERED_SLOT(10)
#undef NUMBERED_SLOT

// MAKE-OBJECT (wrapper, slots): an instance.
LISP_PRIMITIVE(prim_make_object) {
    PrimArgs args(fp, count);
    const Ref o = allocate(inst::kSize);
    set_u32(o, 0, T_INSTANCE | (2u << 16));
    for (uint32_t off = 4; off < inst::kWrapper; off += 4)
        set_u32(o, off, 0); // raw words, unused by the kernel
    slot(o, inst::kWrapper) = args[0];
    slot(o, inst::kSlots) = args[1];
    return o;
}

// MAKE-FUNCALLABLE-OBJECT (function, wrapper, slots): a closure of count 2
// whose entry sequence runs function.
LISP_PRIMITIVE(prim_make_funcallable_object) {
    PrimArgs args(fp, count);
    const Ref o = allocate(inst::kSize);
    set_u32(o, 0, T_CLOSURE | (2u << 16));
    slot(o, clo::kEnv) = nil();
    // movsx esi, si; mov esi, function; mov [ebp-8], esi; add esi, 8; jmp esi
    set_u32(o, clo::kStub, 0xBEF6BF0F);
    slot(o, clo::kCode) = args[0];
    set_u32(o, clo::kStub + 8, 0x83F87589);
    set_u32(o, clo::kStub + 12, 0xE6FF08C6);
    slot(o, inst::kWrapper) = args[1];
    slot(o, inst::kSlots) = args[2];
    return o;
}

// %SLOT-DEFINITION-LOCATION (instance, name).
LISP_PRIMITIVE(prim_slot_definition_location) {
    PrimArgs args(fp, count);
    return slot_location(args);
}

// %SLOT-VALUE (instance, name).
LISP_PRIMITIVE(prim_slot_value) {
    PrimArgs args(fp, count);
    const Ref location = slot_location(args);
    Ref value;
    if (is_fixnum(location)) {
        value = element(slot(args[0], inst::kSlots), static_cast<uint16_t>(fixnum_value(location)));
    } else if (is_type(location, T_CONS)) {
        value = slot(location, cons::kCar);
    } else {
        const Ref a[3] = {args[0], args[1], location};
        return call_static(S_FULL_SLOT_VALUE, 3, a);
    }
    if (value != unbound()) return value;
    const Ref a[2] = {args[0], args[1]};
    return call_static(S_SLOT_VALUE_UNBOUND, 2, a);
}

// %SET-SLOT-VALUE (instance, name, value).
LISP_PRIMITIVE(prim_set_slot_value) {
    PrimArgs args(fp, count);
    const Ref location = slot_location(args);
    if (is_fixnum(location)) {
        store_ref(slot(args[0], inst::kSlots),
                  svec::kData + 4 * static_cast<uint16_t>(fixnum_value(location)), args[2]);
    } else if (is_type(location, T_CONS)) {
        store_ref(location, cons::kCar, args[2]);
    } else {
        const Ref a[4] = {args[0], args[1], location, args[2]};
        call_static(S_FULL_SET_SLOT_VALUE, 4, a);
    }
    return args[2];
}

// %CLOS-FIND (object, cache): the cache's value for the object's wrapper, or
// UNBOUND.
LISP_PRIMITIVE(prim_clos_find) {
    PrimArgs args(fp, count);
    for (;;) {
        Ref object = args[0];
        Ref wrapper;
        if (instance_like(object)) {
            wrapper = slot(object, inst::kWrapper);
        } else if (is_type(object, T_STRUCTURE) && u16_at(object, strct::kCount) > 0) {
            wrapper = element(slot(slot(object, strct::kSlots), inst::kSlots), 4);
        } else {
            const Ref a[1] = {object};
            const Ref class_object = call_static(S_CLASS_OF, 1, a);
            wrapper = element(slot(class_object, inst::kSlots), 4);
            object = args[0];
        }
        const Ref cache = args[1];
        const Ref keys = element(cache, 2), values = element(cache, 3);
        const uint32_t field = static_cast<uint16_t>(fixnum_value(element(cache, 4)));
        const int32_t mask = static_cast<int32_t>(length_of(keys)) - 1;
        const int32_t h = static_cast<uint16_t>(element(wrapper, field)) & mask;
        if (element(keys, h) == wrapper) return element(values, h);
        if ((element(wrapper, 3) & 0xFFFF) == 0) {
            const Ref a[1] = {object};
            call_static(S_MODIFY_INSTANCE_FOR_REDEFINED_CLASS, 1, a);
            continue;
        }
        // Down from h - 1 to 1, then from the top down to 1: key 0 is seen
        // only as the first probe.
        for (int32_t i = h - 1; i >= 1; --i)
            if (element(keys, i) == wrapper) return element(values, i);
        for (int32_t i = mask; i >= 1; --i)
            if (element(keys, i) == wrapper) return element(values, i);
        return unbound();
    }
}
