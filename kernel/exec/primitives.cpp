/*
 * Supplies the registration lists that init_kernel_tables reads, and the bodies reached for
 * entries the kernel lacks. cprims.def is expanded once to declare each C or assembly entry, then
 * again inside each list to produce {index, address, arity} rows. Those rows are followed by fixed
 * rows and a zero-entry terminator. The missing-entry functions give a per-index address in a
 * block of 16-byte stubs. prim_missing and support_missing print a console diagnostic and raise an
 * undefined-function error.
 */
#include "exec/primitives.h"
#include "console/console.h"
#include "data/symbols.h"
#include "exec/errors.h"
#include "exec/primitive_table.h"
#include "exec/toplevel.h"
#include <cstdio>
#include <cstring>

extern "C" {
#define PRIM(index, body, arity) void body##_entry();
#define ASM_PRIM(index, label, arity) void label();
#define ASM_SUPPORT(index, label) void label();
#include "exec/cprims.def"
#undef PRIM
#undef ASM_PRIM
#undef ASM_SUPPORT
void prim_return_at_once();
void prim_kernel_error();
void support_wrong_args();
void support_unbound_symbol();
void support_undefined_function();
void support_set_pointer_and_rootbit();
extern char missing_primitive_stubs[];
extern char missing_support_stubs[];
}

namespace lisp {

namespace {
// Converting a function pointer to uint32_t only compiles where pointers are 32 bits.
uint32_t addr(void (*f)()) {
    return reinterpret_cast<uint32_t>(f);
}
} // namespace

const PrimitiveEntry* implemented_primitives() {
    // The fixed rows for 123 and 363 come after the cprims.def rows, so they take those slots even
    // if the .def file also lists them.
    static const PrimitiveEntry entries[] = {
#define PRIM(index, body, arity) {index, addr(body##_entry), arity},
#define ASM_PRIM(index, label, arity) {index, addr(label), arity},
#include "exec/cprims.def"
#undef PRIM
#undef ASM_PRIM
        {123, addr(prim_kernel_error), 0},
        {363, addr(prim_return_at_once), 0},
        {0, 0, 0},
    };
    return entries;
}

const PrimitiveEntry* implemented_support_routines() {
    static const PrimitiveEntry entries[] = {
        {21, addr(support_unbound_symbol), 0},
        {22, addr(support_undefined_function), 0},
        {24, addr(support_wrong_args), 0},
        {25, addr(support_set_pointer_and_rootbit), 0},
#define ASM_SUPPORT(index, label) {index, addr(label), 0},
#include "exec/cprims.def"
#undef ASM_SUPPORT
        {0, 0, 0},
    };
    return entries;
}

// The stand-ins are 16 bytes apart.
uint32_t missing_primitive_entry(int index) {
    // Index 3, for example, gives the block's base plus 48.
    return reinterpret_cast<uint32_t>(missing_primitive_stubs) + 16 * index;
}
uint32_t missing_support_entry(int index) {
    return reinterpret_cast<uint32_t>(missing_support_stubs) + 16 * index;
}

} // namespace lisp

using namespace lisp;

// Reached through a table entry whose primitive this kernel lacks: name it,
// then raise the undefined-function error with the primitive's symbol, so
// the Lisp side sees which function it lacks.
LISP_PRIMITIVE(prim_missing) {
    (void)fp;
    // Here count is the table index, not an argument count. Null entry 17 and empty entry 363
    // print as "(unnamed)".
    const PrimitiveInfo& p = kPrimitives[count];
    const char* name = p.name && *p.name ? p.name : "(unnamed)";
    char text[128];
    std::snprintf(text, sizeof text, "The primitive %s (entry %d) is not in this kernel.", name,
                  count);
    console_diagnostic(text);
    // When no symbol is found, the 0 result falls back to NIL below.
    const Ref symbol = p.name && *p.name ? find_symbol(reinterpret_cast<const uint8_t*>(p.name),
                                                       std::strlen(p.name))
                                         : 0;
    undefined_function_error(symbol ? symbol : nil());
}

LISP_PRIMITIVE(support_missing) {
    (void)fp;
    char text[128];
    std::snprintf(text, sizeof text, "The support routine %s (entry %d) is not in this kernel.",
                  kSupportNames[count], count);
    console_diagnostic(text);
    // Support routines have no symbol, so NIL is the error object. kSupportNames[count] relies on
    // count being below kSupportCount.
    kernel_error(E_UNDEFINED_FUNCTION, nil());
}
