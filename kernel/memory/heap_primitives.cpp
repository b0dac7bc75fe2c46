// FREE-STORE and HEAP-INFO.
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <initializer_list>

using namespace lisp;

// The bytes that can be allocated before the next collection.
LISP_PRIMITIVE(prim_free_store) {
    (void)fp, (void)count;
    return make_integer(static_cast<int32_t>(g.alloc_limit - g.alloc_ptr));
}

// Counts every object of the object area by type code into two arrays of 33
// raw 32-bit counters, each stored from +4 of its argument.
LISP_PRIMITIVE(prim_heap_info) {
    PrimArgs args(fp, count);
    const Ref counts = args[0], bytes = args[1];
    // The counters overwrite 132 bytes from +4: only an object of untraced
    // bytes with that much room may take them, or the heap would be damaged.
    for (Ref target : {counts, bytes}) {
        const bool fits = !is_fixnum(target) && !is_character(target) && target >= nil() &&
                          target < g.alloc_ptr && size_from_header(target) >= 4 + 132;
        const uint8_t t = fits ? type_of(target) : 0;
        if (!fits || (t != T_SIMPLE_STRING && t != T_CHAR_VECTOR && t != T_VALUE_VECTOR))
            kernel_error(E_WRONG_TYPE, target);
    }
    uint32_t* c = reinterpret_cast<uint32_t*>(counts + 4);
    uint32_t* b = reinterpret_cast<uint32_t*>(bytes + 4);
    for (int i = 0; i < 33; ++i) c[i] = b[i] = 0;
    for (Ref r = nil(); r < g.alloc_ptr;) {
        const uint8_t code = type_of(r);
        const uint32_t size = size_from_header(r);
        const int bucket = code < 32 ? code : 32;
        c[bucket] += 1;
        b[bucket] += size;
        if (size == 0) break; // an invalid object: the walk cannot go on
        r += size;
    }
    return nil();
}
