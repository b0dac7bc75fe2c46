/*
 * Builds the two dispatch tables that compiled code calls through and answers questions about
 * primitives by index or name. kPrimitives holds each primitive's name, arity and alias, and
 * primitive_function_flags and find_primitive read it. init_kernel_tables fills
 * kernel_primitive_table and kernel_support_table. It first writes the per-index missing entry
 * into every slot, then overwrites the indices that the two registration lists name. It records
 * real primitives in implemented, so primitive_implemented is meaningful only after it has run.
 */
#include "exec/primitive_table.h"
#include "exec/primitives.h"
#include <cstring>

namespace lisp {

const PrimitiveInfo kPrimitives[kPrimitiveCount] = {
#include "exec/primitive_names.inc"
};

const char* const kSupportNames[kSupportCount] = {
    "CopyMVBToStack",     "CopyStackToMVB",
    "EmptyKeyBlock",      "CopyToKeyBlock",
    "CreateClosureVarPkt", "EQLComparison",
    "LispEntrySequence",  "ListFromStack",
    "ListToStack",        "MakeCallFrameForACC",
    "MakeClosureObject",  "MakeJumpClosure",
    "MultipleValueList",  "NthValue",
    "OneMinus_Underflow", "OnePlus_Overflow",
    "ParseKeyBlock",      "CG_Get_Instruction_Pointer",
    "Tag_GoTo_From_Lisp_Code", "Throw_From_Lisp_Code",
    "Unwind_From_Lisp_Code", "UnboundSymbolErr",
    "UndefinedFunctionErr", "UnWindStackRelative",
    "WrongArgsErr",       "Set_Pointer_And_RootBit",
};

// Primitives whose symbols do not get the two low call bits.
static const char* const kWithoutCallBits[] = {
    "MAKE-ARRAY-HEADER", "DUMMY-CALL", "%FUNCALL", "FUNCALL", "APPLY", "UNWIND-STACK",
    "UNWIND-STACK*", "QUOTIENT", "GC", "REM-PLIST-ENTRY", "VALUES", "VALUES-LIST",
};

// Every primitive gets kIntrinsic, gets kFixedArity unless its arity is -1, and gets kCallBits
// unless its name is in kWithoutCallBits. A null name never matches, so reserved entry 17 keeps
// the call bits.
uint8_t primitive_function_flags(int index) {
    const PrimitiveInfo& p = kPrimitives[index];
    uint8_t flags = sym::kIntrinsic;
    if (p.arity != kVariableArity) flags |= sym::kFixedArity;
    bool call_bits = true;
    for (const char* name : kWithoutCallBits)
        if (p.name && std::strcmp(p.name, name) == 0) call_bits = false;
    if (call_bits) flags |= sym::kCallBits;
    return flags;
}

int find_primitive(const char* name) {
    for (int i = 0; i < kPrimitiveCount; ++i) {
        const PrimitiveInfo& p = kPrimitives[i];
        // An empty name is skipped so that "" cannot find entry 363, but its alias is still tried.
        // The first matching index wins.
        if ((p.name && *p.name && std::strcmp(p.name, name) == 0) ||
            (p.alias && std::strcmp(p.alias, name) == 0))
            return i;
    }
    return -1;
}

__attribute__((section("KERNEL_J"))) uint32_t kernel_primitive_table[kPrimitiveCount];
__attribute__((section("CG_TABLE"))) uint32_t kernel_support_table[kSupportCount];

static bool implemented[kPrimitiveCount];

void init_kernel_tables() {
    // Every entry starts as the stand-in that names the missing primitive;
    // the implemented ones then take their places.
    for (int i = 0; i < kPrimitiveCount; ++i) {
        kernel_primitive_table[i] = missing_primitive_entry(i);
        implemented[i] = false;
    }
    // Each list ends at the first row whose entry is 0. A later row with an index already written
    // overwrites the earlier one.
    for (const PrimitiveEntry* e = implemented_primitives(); e->entry; ++e) {
        kernel_primitive_table[e->index] = e->entry;
        implemented[e->index] = true;
    }
    // Support slots are not tracked in implemented, so primitive_implemented says nothing about
    // them.
    for (int i = 0; i < kSupportCount; ++i) kernel_support_table[i] = missing_support_entry(i);
    for (const PrimitiveEntry* e = implemented_support_routines(); e->entry; ++e)
        kernel_support_table[e->index] = e->entry;
}

bool primitive_implemented(int index) { return implemented[index]; }

} // namespace lisp
