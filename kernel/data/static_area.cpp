/*
 * Lays out the static area upwards from NIL's address at start-up: the kernel symbols from a fixed
 * table, then three code objects copied from byte arrays, then symbols generated from the
 * primitive table. Symbols are first written holding small codes in their function and value
 * cells. Once every symbol is placed, they are chained through their package cells into one list
 * ending in NIL, and each code is replaced by an address. That order matters, because resolving
 * needs the trampolines and the UNBOUND symbol to exist already.
 */
#include "data/static_area.h"
#include "exec/primitive_table.h"
#include "exec/trampolines.h"
#include "memory/globals.h"
#include <cstring>

namespace lisp {

// Kernel symbols get no function flags, an argument count of 0, FN_EMPTY and index 0.
#define KSYM(name, flags, value) {name, flags, 0, 0, FN_EMPTY, value, 0}
// Entry i becomes g.sym[i], and the first one lands at nil_address itself, so NIL's address is the
// value passed in.
const SymbolTemplate kKernelSymbols[] = {
    KSYM("NIL", sym::kConstant, VAL_SELF),
    KSYM("T", sym::kConstant, VAL_SELF),
    KSYM("UNBOUND", 0, VAL_UNBOUND),
    KSYM("COMPILE", 0, VAL_UNBOUND),
    KSYM("QUOTE", 0, VAL_UNBOUND),
    KSYM("INTERPRETER", 0, VAL_UNBOUND),
    KSYM("*PACKAGES*", 0, VAL_NIL),
    KSYM("*ARMED-FINALIZATIONS*", 0, VAL_NIL),
    KSYM("*TRIGGERED-FINALIZATIONS*", 0, VAL_NIL),
    KSYM("SYS-ERROR", 0, VAL_UNBOUND),
    KSYM("ERROR", 0, VAL_UNBOUND),
    KSYM("THROW", 0, VAL_UNBOUND),
    KSYM("SYSTEM-QUIT", 0, VAL_UNBOUND),
    KSYM("RETURN-FROM", 0, VAL_UNBOUND),
    KSYM("GO", 0, VAL_UNBOUND),
    KSYM("ALLOW-OTHER-KEYS", 0, VAL_UNBOUND),
    KSYM("LOAD-CODE-OBJECT", 0, VAL_UNBOUND),
    KSYM("CLASS-OF", 0, VAL_UNBOUND),
    KSYM("MODIFY-INSTANCE-FOR-REDEFINED-CLASS", 0, VAL_UNBOUND),
    KSYM("FULL-SLOT-VALUE", 0, VAL_UNBOUND),
    KSYM("SLOT-VALUE-UNBOUND", 0, VAL_UNBOUND),
    KSYM("FULL-SET-SLOT-VALUE", 0, VAL_UNBOUND),
    KSYM("*DO-NOT-SCAVENGE*", 0, VAL_UNBOUND),
    KSYM("%L1", 0, VAL_UNBOUND),
    KSYM("%L2", 0, VAL_UNBOUND),
    KSYM("%L3", 0, VAL_UNBOUND),
    KSYM("%L4", 0, VAL_UNBOUND),
    KSYM("%L5", 0, VAL_UNBOUND),
    KSYM("LISP-WINDOW-PROC", 0, VAL_UNBOUND),
    KSYM("ENUM-FONTS-PROC", 0, VAL_UNBOUND),
    KSYM("ENUM-META-FILE-PROC", 0, VAL_UNBOUND),
    KSYM("ENUM-OBJECTS-PROC", 0, VAL_UNBOUND),
    KSYM("CALLBACK-HANDLER", 0, VAL_UNBOUND),
    KSYM("GC-HOOK", 0, VAL_UNBOUND),
};
#undef KSYM
const int kKernelSymbolCount = sizeof kKernelSymbols / sizeof kKernelSymbols[0];
// This keeps chain[] and the g.sym indices in step with the table.
static_assert(sizeof kKernelSymbols / sizeof kKernelSymbols[0] == kStaticSymbolCount);

// Every record is counted, but only those that fit within capacity are written. The caller sizes
// the buffer for the most that can come out: two per primitive plus the end marker. For example,
// three primitives with one alias give 3 + 1 + 1 = 5.
int primitive_symbol_templates(SymbolTemplate* out, int capacity) {
    int n = 0;
    auto add = [&](const SymbolTemplate& t) {
        if (n < capacity) out[n] = t;
        ++n;
    };
    for (int i = 0; i < kPrimitiveCount; ++i) {
        const PrimitiveInfo& p = kPrimitives[i];
        if (!p.name || !*p.name) continue; // the reserved and the unnamed entries
        // A variable-arity primitive gets argument count 0 and the variable trampoline.
        const bool fixed = p.arity != kVariableArity;
        SymbolTemplate t{p.name,
                         0,
                         primitive_function_flags(i),
                         static_cast<uint8_t>(fixed ? p.arity : 0),
                         fixed ? FN_FIXED_TRAMPOLINE : FN_VARIABLE_TRAMPOLINE,
                         VAL_UNBOUND,
                         static_cast<uint16_t>(i)};
        add(t);
        // The alias record is t with only its name changed, so both names share flags, trampoline
        // and primitive index.
        if (p.alias) {
            t.name = p.alias;
            add(t);
        }
    }
    add({"LAST-SYMBOL-IN-OBLIST", 0, 0, 0, FN_EMPTY, VAL_UNBOUND, 0});
    return n;
}

namespace {

// Copies one template as a 24-byte symbol with its name string; the cells
// keep their codes until resolve() runs.  Padding bytes are not written.
uint32_t place_symbol(uint32_t at, const SymbolTemplate& t) {
    // len leaves out the terminator. The memcpy copies len + 1 bytes, so the name is stored
    // NUL-terminated.
    const uint32_t len = static_cast<uint32_t>(std::strlen(t.name));
    set_u8(at, 0, T_SYMBOL);
    set_u8(at, sym::kVarFlags, t.var_flags);
    set_u8(at, sym::kFnFlags, t.fn_flags);
    set_u8(at, sym::kArgCount, t.arg_count);
    set_u32(at, sym::kFunction, t.function_code);
    set_u32(at, sym::kValue, t.value_code);
    set_u32(at, sym::kPlist, 0);
    set_u32(at, sym::kPackage, 0);
    set_u16(at, sym::kIndex, t.index);
    set_u16(at, sym::kSlotHash, 0);
    const uint32_t name = at + sym::kName;
    set_u8(name, 0, T_SIMPLE_STRING);
    set_u8(name, 1, 0);
    set_u16(name, str::kLength, static_cast<uint16_t>(len));
    std::memcpy(reinterpret_cast<void*>(name + str::kData), t.name, len + 1);
    // symbol_bytes rounds 29 + len up to a multiple of 4; for NIL, (29 + 3 + 3) & ~3 = 32.
    return at + symbol_bytes(len);
}

uint32_t place_code(uint32_t at, const uint8_t* bytes, uint32_t size, Ref* out) {
    std::memcpy(reinterpret_cast<void*>(at), bytes, size);
    *out = at;
    // The next object starts on a 4-byte boundary; for example, size 13 advances 16.
    return at + ((size + 3) & ~3u);
}

} // namespace

uint32_t build_static_area(uint32_t nil_address) {
    uint32_t at = nil_address;
    uint32_t chain[kStaticSymbolCount];
    for (int i = 0; i < kKernelSymbolCount; ++i) {
        chain[i] = at;
        g.sym[i] = at;
        at = place_symbol(at, kKernelSymbols[i]);
    }
    at = place_code(at, kFixedTrampoline, sizeof kFixedTrampoline, &g.fixed_trampoline);
    at = place_code(at, kVariableTrampoline, sizeof kVariableTrampoline, &g.variable_trampoline);
    at = place_code(at, kUndefinedFunction, sizeof kUndefinedFunction, &g.undefined_function);
    // static_end lies after the kernel symbols and the code objects, before the primitive symbols.
    g.static_end = at;

    static SymbolTemplate prims[kPrimitiveCount * 2 + 1];
    const int count = primitive_symbol_templates(prims, kPrimitiveCount * 2 + 1);
    // The primitive symbols sit back to back from here, so the later walks step by each symbol's
    // own symbol_bytes.
    uint32_t first_primitive = at;
    for (int i = 0; i < count; ++i) at = place_symbol(at, prims[i]);

    // The oblist: each symbol's package cell holds the next, the last holds NIL.
    uint32_t prev = 0;
    // prev starts at 0, so the first symbol is not written to. Each later one is stored in its
    // predecessor's package cell.
    auto link = [&](uint32_t s) {
        if (prev) slot(prev, sym::kPackage) = s;
        prev = s;
    };
    for (int i = 0; i < kKernelSymbolCount; ++i) link(chain[i]);
    for (uint32_t s = first_primitive; s < at;) {
        link(s);
        s += symbol_bytes(u16_at(s + sym::kName, str::kLength));
    }
    // The last symbol placed, which is LAST-SYMBOL-IN-OBLIST, ends the chain with NIL.
    slot(prev, sym::kPackage) = nil_address;

    // Resolve the coded cells of every symbol.
    auto resolve = [&](uint32_t s) {
        // Any code other than the two trampoline codes, FN_EMPTY included, becomes the
        // undefined-function object.
        switch (u32_at(s, sym::kFunction)) {
        case FN_FIXED_TRAMPOLINE: slot(s, sym::kFunction) = g.fixed_trampoline; break;
        case FN_VARIABLE_TRAMPOLINE: slot(s, sym::kFunction) = g.variable_trampoline; break;
        default: slot(s, sym::kFunction) = g.undefined_function; break;
        }
        switch (u32_at(s, sym::kValue)) {
        // VAL_SELF makes NIL and T their own values. Any other code, VAL_UNBOUND included, becomes
        // the UNBOUND symbol, which is already placed.
        case VAL_SELF: slot(s, sym::kValue) = s; break;
        case VAL_NIL: slot(s, sym::kValue) = nil_address; break;
        default: slot(s, sym::kValue) = g.sym[S_UNBOUND]; break;
        }
        slot(s, sym::kPlist) = nil_address;
    };
    for (int i = 0; i < kKernelSymbolCount; ++i) resolve(chain[i]);
    for (uint32_t s = first_primitive; s < at;) {
        resolve(s);
        s += symbol_bytes(u16_at(s + sym::kName, str::kLength));
    }
    // The result is the address just past the last primitive symbol.
    return at;
}

} // namespace lisp
