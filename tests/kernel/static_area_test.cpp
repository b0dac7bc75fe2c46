// The static area as start-up builds it: the kernel symbols in their order,
// the three kernel code objects byte for byte, the primitive symbols with
// their names, indexes, counts and flags, the aliases and the oblist ring.
#include "data/static_area.h"
#include "exec/primitive_table.h"
#include "exec/trampolines.h"
#include "heap_fixture.h"
#include <cstring>
#include <vector>

using namespace lisp;
using lisp::test::symbol_name;

namespace {

// Every test here only reads the heap that start-up built, through the global g and the slot and
// byte accessors, so the tests can run in any order.
class StaticArea : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so every test sees the same start-up heap.
    static void SetUpTestSuite() { test::ensure_heap(); }
    // Walks the oblist from NIL by following each symbol's kPackage slot, which serves as the
    // link, and stops when the link is NIL again. NIL itself is the first element because the loop
    // pushes before it tests. The cap of 10000 ends the walk if the chain never comes back to NIL.
    // At start-up the walk ends at LAST-SYMBOL-IN-OBLIST, whose link is NIL.
    static std::vector<Ref> oblist() {
        std::vector<Ref> out;
        Ref s = nil();
        do {
            out.push_back(s);
            s = slot(s, sym::kPackage);
        } while (s != nil() && out.size() < 10000);
        return out;
    }
};

// Names in the order of g.sym and the S_ indexes. KernelSymbolsInOrderFromNil reads
// kStaticSymbolCount entries, so the array must hold at least that many.
const char* const kKernelNames[] = {
    "NIL", "T", "UNBOUND", "COMPILE", "QUOTE", "INTERPRETER", "*PACKAGES*",
    "*ARMED-FINALIZATIONS*", "*TRIGGERED-FINALIZATIONS*", "SYS-ERROR", "ERROR", "THROW",
    "SYSTEM-QUIT", "RETURN-FROM", "GO", "ALLOW-OTHER-KEYS", "LOAD-CODE-OBJECT", "CLASS-OF",
    "MODIFY-INSTANCE-FOR-REDEFINED-CLASS", "FULL-SLOT-VALUE", "SLOT-VALUE-UNBOUND",
    "FULL-SET-SLOT-VALUE", "*DO-NOT-SCAVENGE*", "%L1", "%L2", "%L3", "%L4", "%L5",
    "LISP-WINDOW-PROC", "ENUM-FONTS-PROC", "ENUM-META-FILE-PROC", "ENUM-OBJECTS-PROC",
    "CALLBACK-HANDLER", "GC-HOOK",
};

// Each kernel symbol must start exactly where the previous symbol and its name end, beginning at
// NIL. symbol_bytes of the name length gives that step, and the step after the last symbol must
// land on the fixed trampoline, so the kernel symbols and code objects are contiguous.
TEST_F(StaticArea, KernelSymbolsInOrderFromNil) {
    Ref at = nil();
    for (int i = 0; i < kStaticSymbolCount; ++i) {
        SCOPED_TRACE(kKernelNames[i]);
        EXPECT_EQ(g.sym[i], at);
        EXPECT_EQ(type_of(at), T_SYMBOL);
        EXPECT_EQ(symbol_name(at), kKernelNames[i]);
        // The name is a simple string right after the symbol, NUL-terminated.
        EXPECT_EQ(type_of(at + 24), T_SIMPLE_STRING);
        // The terminator sits at offset 4 plus the name length, so the characters start at offset
        // 4 of the string; for NIL that is byte 7.
        EXPECT_EQ(byte_at(at + 24, 4 + strlen(kKernelNames[i])), 0);
        EXPECT_EQ(slot(at, sym::kFunction), g.undefined_function);
        EXPECT_EQ(slot(at, sym::kPlist), nil());
        EXPECT_EQ(byte_at(at, sym::kFnFlags), 0);
        at += symbol_bytes(static_cast<uint32_t>(strlen(kKernelNames[i])));
    }
    EXPECT_EQ(at, g.fixed_trampoline);
}

// NIL and T are constants holding themselves, UNBOUND holds itself as its value, and the three
// list variables start as NIL; every other kernel symbol from COMPILE on starts unbound with no
// variable flags.
TEST_F(StaticArea, KernelSymbolValuesAndFlags) {
    EXPECT_EQ(slot(nil(), sym::kValue), nil());
    EXPECT_EQ(slot(t_sym(), sym::kValue), t_sym());
    EXPECT_EQ(byte_at(nil(), sym::kVarFlags), sym::kConstant);
    EXPECT_EQ(byte_at(t_sym(), sym::kVarFlags), sym::kConstant);
    EXPECT_EQ(slot(unbound(), sym::kValue), unbound());
    for (int i : {S_PACKAGES, S_ARMED_FINALIZATIONS, S_TRIGGERED_FINALIZATIONS})
        EXPECT_EQ(slot(g.sym[i], sym::kValue), nil()) << kKernelNames[i];
    for (int i = S_COMPILE; i < kStaticSymbolCount; ++i) {
        // The skip assumes S_PACKAGES to S_TRIGGERED_FINALIZATIONS are adjacent indexes, as
        // kKernelNames lists them; those three were checked just above.
        if (i >= S_PACKAGES && i <= S_TRIGGERED_FINALIZATIONS) continue;
        EXPECT_EQ(slot(g.sym[i], sym::kValue), unbound()) << kKernelNames[i];
        EXPECT_EQ(byte_at(g.sym[i], sym::kVarFlags), 0) << kKernelNames[i];
    }
}

// Each row pairs a kernel code object with its expected byte table and the values of its kLength,
// kExit and kRestart header fields.
TEST_F(StaticArea, KernelCodeObjectsByteForByte) {
    const struct {
        Ref at;
        const uint8_t* bytes;
        size_t size;
        uint16_t body, exit, restart;
    } cases[] = {
        {g.fixed_trampoline, kFixedTrampoline, sizeof kFixedTrampoline, 44, 45, 34},
        {g.variable_trampoline, kVariableTrampoline, sizeof kVariableTrampoline, 29, 31, 20},
        {g.undefined_function, kUndefinedFunction, sizeof kUndefinedFunction, 16, 20, 11},
    };
    for (const auto& c : cases) {
        // The byte table includes the 8-byte header, so the whole object, header and reference map
        // included, must match.
        EXPECT_EQ(0, memcmp(reinterpret_cast<void*>(c.at), c.bytes, c.size));
        EXPECT_EQ(type_of(c.at), T_CODE);
        EXPECT_EQ(u16_at(c.at, code::kLength), c.body);
        EXPECT_EQ(u16_at(c.at, code::kExit), c.exit);
        EXPECT_EQ(u16_at(c.at, code::kRestart), c.restart);
        // For the fixed trampoline that is 8 + 44 = 52 bytes, the same distance that separates it
        // from the variable trampoline below.
        EXPECT_EQ(c.size, 8u + c.body);
        // Every object ends in leave; ret followed by an all-zero reference map.
        const uint32_t map = code::map_bytes(c.body);
        // b points at the first byte of the reference map, so b[-2] and b[-1] are the last two
        // instruction bytes of the body.
        const uint8_t* b = c.bytes + 8 + c.body - map;
        EXPECT_EQ(b[-2], 0xC9);
        EXPECT_EQ(b[-1], 0xC3);
        for (uint32_t i = 0; i < map; ++i) EXPECT_EQ(b[i], 0);
    }
    // The three objects sit back to back in the order fixed, variable, undefined, with gaps of 52,
    // 40 and 24 bytes. The variable trampoline's 8 + 29 = 37 bytes are followed by 3 spare bytes,
    // and static_end marks where the primitive symbols begin.
    EXPECT_EQ(g.variable_trampoline, g.fixed_trampoline + 52);
    EXPECT_EQ(g.undefined_function, g.variable_trampoline + 40);
    EXPECT_EQ(g.static_end, g.undefined_function + 24);
    // The standalone ones that SYMBOL-FUNCTION copies.
    EXPECT_EQ(sizeof kStandaloneVariable, 8u + 26);
    EXPECT_EQ(sizeof kStandaloneFixed, 8u + 39);
    // Each index constant is the offset just past a mov ebx opcode, so the primitive index written
    // at that offset becomes the instruction's 32-bit operand.
    EXPECT_EQ(kStandaloneVariable[kStandaloneVariableIndex - 1], 0xBB); // mov ebx, imm32
    EXPECT_EQ(kStandaloneFixed[kStandaloneFixedIndex - 1], 0xBB);
    // kStandaloneFixedCount likewise points just past that byte, where the expected argument count
    // goes as an 8-bit operand.
    EXPECT_EQ(kStandaloneFixed[kStandaloneFixedCount - 1], 0xF9); // cmp ecx, imm8
}

// The chain holds the kernel symbols, then a symbol for each named table entry and for each alias,
// then one final symbol. The loop below checks the middle part in table order, each alias directly
// after its name.
TEST_F(StaticArea, PrimitiveSymbolsFollowInTableOrderWithAliases) {
    const std::vector<Ref> chain = oblist();
    ASSERT_EQ(chain.size(), size_t(kStaticSymbolCount + 362 + 13 + 1));
    // The primitive symbols start right after the undefined-function object.
    EXPECT_EQ(chain[kStaticSymbolCount], g.static_end);
    size_t pos = kStaticSymbolCount;
    for (int i = 0; i < kPrimitiveCount; ++i) {
        const PrimitiveInfo& p = kPrimitives[i];
        // Entries with a null or empty name make no symbol, yet their index i is still used up, so
        // kIndex is the table position, not the position in the chain.
        if (!p.name || !*p.name) continue;
        for (const char* name : {p.name, p.alias}) {
            if (!name) continue;
            SCOPED_TRACE(name);
            const Ref s = chain[pos++];
            ASSERT_EQ(symbol_name(s), name);
            // A non-negative arity means a fixed argument count: such symbols store that count and
            // point at the fixed trampoline. A negative arity stores count 0 and points at the
            // variable trampoline. An alias gets the same index, flags and count as its name.
            const bool fixed = p.arity >= 0;
            EXPECT_EQ(byte_at(s, sym::kFnFlags), primitive_function_flags(i));
            EXPECT_EQ(byte_at(s, sym::kArgCount), fixed ? p.arity : 0);
            EXPECT_EQ(u16_at(s, sym::kIndex), i);
            EXPECT_EQ(slot(s, sym::kFunction),
                      fixed ? g.fixed_trampoline : g.variable_trampoline);
            EXPECT_EQ(slot(s, sym::kValue), unbound());
            EXPECT_EQ(slot(s, sym::kPlist), nil());
            EXPECT_EQ(byte_at(s, sym::kVarFlags), 0);
            EXPECT_EQ(u16_at(s, sym::kSlotHash), 0);
        }
    }
    const Ref last = chain.back();
    EXPECT_EQ(symbol_name(last), "LAST-SYMBOL-IN-OBLIST");
    EXPECT_EQ(slot(last, sym::kPackage), nil());
    EXPECT_EQ(slot(last, sym::kFunction), g.undefined_function);
    EXPECT_EQ(byte_at(last, sym::kFnFlags), 0);
    EXPECT_EQ(slot(last, sym::kValue), unbound());
    // Symbols are packed: each one starts where the previous ends.
    for (size_t i = kStaticSymbolCount + 1; i < chain.size(); ++i)
        ASSERT_EQ(chain[i], chain[i - 1] + symbol_bytes(u16_at(chain[i - 1] + 24, 2)));
    // Nothing in this program allocates: the static area ends the object area.
    EXPECT_EQ(g.alloc_ptr, last + symbol_bytes(21));
}

// FIRST is CAR's alias and shares its index 88; the variable-arity LIST and FUNCALL store count 0.
TEST_F(StaticArea, SampleSymbols) {
    const struct {
        const char* name;
        uint8_t flags, count;
        uint16_t index;
    } cases[] = {
        {"CONS", 0x93, 2, 87},      {"CAR", 0x93, 1, 88},         {"FIRST", 0x93, 1, 88},
        {"LIST", 0x83, 0, 198},     {"FUNCALL", 0x80, 0, 39},     {"GC", 0x80, 0, 162},
        {"VALUES-LIST", 0x90, 1, 231}, {"NOT", 0x93, 1, 273},     {"%CREF0", 0x93, 7, 102},
        {"SHORTEN-STRUCTURE", 0x93, 2, 351}, {"EXIT-TO-SHELL", 0x93, 0, 16},
    };
    for (const auto& c : cases) {
        Ref found = 0;
        for (Ref s : oblist())
            if (symbol_name(s) == c.name) found = s;
        ASSERT_NE(found, 0u) << c.name;
        EXPECT_EQ(byte_at(found, sym::kFnFlags), c.flags) << c.name;
        EXPECT_EQ(byte_at(found, sym::kArgCount), c.count) << c.name;
        EXPECT_EQ(u16_at(found, sym::kIndex), c.index) << c.name;
    }
}

TEST_F(StaticArea, TemplatesMatchTheHeap) {
    // static keeps the 1000-entry array off the stack. The call fills at most the given count and
    // returns how many it wrote, which must equal the number of primitive symbols in the heap.
    static SymbolTemplate t[1000];
    const int n = primitive_symbol_templates(t, 1000);
    EXPECT_EQ(n, 362 + 13 + 1);
    EXPECT_STREQ(t[0].name, "+");
    EXPECT_EQ(t[0].function_code, FN_VARIABLE_TRAMPOLINE);
    EXPECT_STREQ(t[n - 1].name, "LAST-SYMBOL-IN-OBLIST");
}

} // namespace
