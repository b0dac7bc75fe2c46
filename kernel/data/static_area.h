// The static area: the kernel symbols, the three kernel code objects and the
// primitive symbols, built once at start-up from NIL upwards.
#pragma once
#include "memory/object.h"

namespace lisp {

// Codes that symbol templates hold in their cells until start-up resolves them.
enum FunctionCode : uint8_t { FN_EMPTY = 1, FN_FIXED_TRAMPOLINE = 2, FN_VARIABLE_TRAMPOLINE = 3 };
enum ValueCode : uint8_t { VAL_UNBOUND = 1, VAL_SELF = 2, VAL_NIL = 3 };

struct SymbolTemplate {
    const char* name;
    uint8_t var_flags;
    uint8_t fn_flags;
    uint8_t arg_count;
    uint8_t function_code;
    uint8_t value_code;
    uint16_t index;
};

// The first run: the kernel symbols, in globals order.
extern const SymbolTemplate kKernelSymbols[];
extern const int kKernelSymbolCount;

// The second run, generated from the primitive table: one record per named
// primitive, each alias record right after its primitive, and
// LAST-SYMBOL-IN-OBLIST at the end.
int primitive_symbol_templates(SymbolTemplate* out, int capacity);

// Builds the static area at `nil_address`; returns the allocation pointer
// after it.  Fills the static symbol references, the trampolines, the
// undefined-function object and g.static_end.
uint32_t build_static_area(uint32_t nil_address);

// Bytes a symbol and its name take in the heap.
constexpr uint32_t symbol_bytes(uint32_t name_length) { return (29 + name_length + 3) & ~3u; }

} // namespace lisp
