// The heap seen as memory: sizes, addresses, raw copies, walking from object
// to object, and the references embedded in code objects.
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/collector.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <cstring>

using namespace lisp;

LISP_PRIMITIVE(prim_size_of_object) {
    PrimArgs args(fp, count);
    return make_integer(static_cast<int32_t>(object_size(args[0])));
}

// A byte-for-byte copy, header included, nothing inside copied deeply.  A
// symbol is copied with the name that lives behind it: the collector finds a
// symbol's name at +24, so a symbol copied alone would make it mark whatever
// object happened to follow the copy.
LISP_PRIMITIVE(prim_copy_random_object) {
    PrimArgs args(fp, count);
    uint32_t size = object_size(args[0]);
    if (size == 0) return args[0]; // fixnums and characters are their own copies
    if (type_of(args[0]) == T_SYMBOL) size += object_size(args[0] + sym::kName);
    const Ref copy = allocate(size);
    std::memcpy(reinterpret_cast<void*>(copy), reinterpret_cast<const void*>(args[0]), size);
    return copy;
}

LISP_PRIMITIVE(prim_machine_address) {
    PrimArgs args(fp, count);
    return make_integer(static_cast<int32_t>(args[0]));
}

// The object after x, NIL past the last one.  Only objects of the object
// area have a successor; anything else would hand itself back forever.
LISP_PRIMITIVE(prim_next_heap_object) {
    PrimArgs args(fp, count);
    const Ref x = args[0];
    if (x < nil() || x >= g.alloc_ptr) return nil();
    const uint32_t size = object_size(x);
    const Ref next = x + size;
    return size == 0 || next >= g.alloc_ptr ? nil() : next;
}

namespace {
// Reading any other object as a code object would take a length from bytes
// that are not one and run off the object, or the heap.
Ref code_argument(Ref r) {
    if (r < nil() || r >= g.alloc_ptr || type_of(r) != T_CODE) kernel_error(E_WRONG_TYPE, r);
    return r;
}

// The address of the n-th flagged position of a code object's reference
// map, or 0.
uint32_t nth_atom(Ref code, uint32_t n) {
    const uint32_t length = u16_at(code, code::kLength);
    const uint32_t map_size = code::map_bytes(length);
    const uint32_t body = code + code::kBody;
    const uint8_t* map = reinterpret_cast<const uint8_t*>(body + length - map_size);
    for (uint32_t m = 0; m < map_size; ++m)
        for (int bit = 0; bit < 8; ++bit)
            if (map[m] & (1u << bit)) {
                if (n == 0) return body + 8 * m + bit;
                --n;
            }
    return 0;
}
} // namespace

LISP_PRIMITIVE(prim_count_atoms_in_code) {
    PrimArgs args(fp, count);
    const Ref code = code_argument(args[0]);
    const uint32_t length = u16_at(code, code::kLength);
    const uint32_t map_size = code::map_bytes(length);
    const uint8_t* map = reinterpret_cast<const uint8_t*>(code + code::kBody + length - map_size);
    int atoms = 0;
    for (uint32_t m = 0; m < map_size; ++m)
        atoms += __builtin_popcount(map[m]);
    return make_fixnum(atoms);
}

LISP_PRIMITIVE(prim_get_atom_from_code) {
    PrimArgs args(fp, count);
    const uint32_t at = nth_atom(code_argument(args[0]), args[1] & 0xFFFF);
    return at ? *reinterpret_cast<const Ref*>(at) : nil();
}

// No write barrier: code objects keep their references at unaligned places
// that the remembered set cannot hold.  Instead, a store that makes an older
// code object refer to a younger object makes the next collection a full
// one, which leaves no generation boundary between the two.
LISP_PRIMITIVE(prim_set_atom_in_code) {
    PrimArgs args(fp, count);
    const uint32_t at = nth_atom(code_argument(args[0]), args[1] & 0xFFFF);
    if (!at) return nil();
    const Ref value = args[2];
    *reinterpret_cast<Ref*>(at) = value;
    if (args[0] < value && value >= nil()) note_young_reference_in_code();
    return value;
}
