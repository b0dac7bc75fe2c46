// GC, GET-GC-CONFIG, SET-GC-CONFIG and %GCTIME.
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/collector.h"
#include "memory/heap.h"
#include "memory/integers.h"

using namespace lisp;

// GC: no argument collects by the Explicit_GC setting, one argument by its
// low 16 bits taken as a signed selector, two arguments collect everything
// and the symbols that only the packages of the second argument hold.
LISP_PRIMITIVE(prim_gc) {
    PrimArgs args(fp, count);
    int selector = g.explicit_gc;
    if (count == 1) selector = static_cast<int16_t>(args[0] & 0xFFFF);
    if (count == 2) {
        selector = -2;
        g.gc_symbol_arg = args[1];
    }
    g.next_generation = selector;
    g.requested_size = 0;
    collector_entry();
    return make_integer(static_cast<int32_t>(g.heap_end - g.alloc_ptr));
}

namespace {
enum GcSetting {
    GC_SPACE,
    DYNAMIC_GC,
    EXPLICIT_GC,
    NO_OF_GENERATIONS,
    PROMOTE_AFTER_GCS,
    GCS_PER_GENERATION,
    GC_SETTING_COUNT
};

int32_t* setting(int index) {
    switch (index) {
    case GC_SPACE:
        return reinterpret_cast<int32_t*>(&g.gc_space);
    case DYNAMIC_GC:
        return &g.dynamic_gc;
    case EXPLICIT_GC:
        return &g.explicit_gc;
    case NO_OF_GENERATIONS:
        return &g.no_of_generations;
    case PROMOTE_AFTER_GCS:
        return &g.promote_after_gcs;
    case GCS_PER_GENERATION:
        return &g.gcs_per_generation;
    default:
        return nullptr;
    }
}

// The index as the caller meant it; anything but an integer names no setting.
int setting_index(Ref r) {
    if (is_fixnum(r)) return fixnum_value(r);
    if (r >= nil() && r < g.alloc_ptr && type_of(r) == T_BIGNUM)
        return static_cast<int32_t>(u32_at(r, 4));
    return -1;
}
} // namespace

LISP_PRIMITIVE(prim_get_gc_config) {
    PrimArgs args(fp, count);
    const int32_t* s = setting(setting_index(args[0]));
    return s ? make_integer(*s) : nil();
}

// The shape of the generations changes only together with the boundary
// table: a new count of generations or steps makes everything old at once,
// otherwise the table would name boundaries it never recorded.
LISP_PRIMITIVE(prim_set_gc_config) {
    PrimArgs args(fp, count);
    const int index = setting_index(args[0]);
    int32_t* s = setting(index);
    if (!s) return nil();
    const int32_t value = integer_value(args[1]);
    const int generations = generation_count(), steps = step_count();
    *s = value;
    if (generation_count() != generations || step_count() != steps) {
        g.condemned_start = nil();
        generation_reset();
    }
    return args[1];
}

LISP_PRIMITIVE(prim_gctime) {
    PrimArgs args(fp, count);
    if (args[0] == nil()) {
        g.gc_time_ms = 0;
        return nil();
    }
    return make_integer(static_cast<int32_t>(g.gc_time_ms));
}
