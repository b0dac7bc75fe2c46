// The frozen numbers of the object model: table orders, offsets below NIL,
// the size rule for every type code, fixnum and character encodings and the
// integer rule.
#include "console/console.h"
#include "exec/primitive_table.h"
#include "exec/primitives.h"
#include "heap_fixture.h"
#include "memory/integers.h"
#include <cstring>
#include <windows.h>
#include <string>

using namespace lisp;

namespace {

// One expected row of the primitive table: its index, the name stored there, the arity the table
// records (-1 for entries such as + and GC), and the alias, or nullptr where the entry must have
// none.
struct Entry {
    int index;
    const char* name;
    int arity;
    const char* alias;
};

// A sample across every block of the table, with every alias.
const Entry kEntries[] = {
    {0, "+", -1, nullptr},
    {1, "1+", 1, nullptr},
    {2, "MAKE-ARRAY-HEADER", 5, nullptr},
    {13, "ARRAY-DIMENSION", 2, nullptr},
    {14, "CV", 1, nullptr},
    {16, "EXIT-TO-SHELL", 0, nullptr},
    {22, "SYS-PRINT", -1, "SYS-PRIN"},
    {37, "DUMMY-CALL", 1, nullptr},
    {42, "UNWIND-STACK*", -1, nullptr},
    {57, "MAKE-CHAR", -1, "CODE-CHAR"},
    {79, "INT-CHAR", 1, nullptr},
    {86, "%CG", 1, nullptr},
    {87, "CONS", 2, nullptr},
    {88, "FIRST", 1, "CAR"},
    {89, "SECOND", 1, "CADR"},
    {90, "THIRD", 1, "CADDR"},
    {91, "REST", 1, "CDR"},
    {102, "%CREF0", 7, nullptr},
    {114, "%RESTART-FRAME", 1, nullptr},
    {123, "KERNEL-ERROR", 0, nullptr},
    {127, "CALL-DLL", -1, nullptr},
    {128, "SSIN", 1, nullptr},
    {136, "SSQRT", 1, nullptr},
    {158, "SET-BOX-RIGHT", 2, nullptr},
    {162, "GC", -1, nullptr},
    {173, "NEXT-HEAP-OBJECT", 1, nullptr},
    {197, "ITRUNCATE", 2, nullptr},
    {213, "REM-PLIST-ENTRY", 2, nullptr},
    {233, "%OSCALL", -1, nullptr},
    {235, "FAR-POKE", -1, nullptr},
    {241, "DIGIT-CHAR-P", -1, nullptr},
    {247, "CHARACTERP", 1, "STRING-CHAR-P"},
    {252, "ARRAY-HEADER-P", 1, "ADJUSTABLE-ARRAY-P"},
    {273, "NULL", 1, "NOT"},
    {286, "INTRINSIC-FUNCTION-P", 1, nullptr},
    {287, "MAKE-SIMPLE-STRING", 2, "MAKE-CHAR-VECTOR"},
    {288, "CHAR", 2, "SCHAR"},
    {289, "SET-CHAR", 3, "SET-SCHAR"},
    {302, "SREF0", 1, nullptr},
    {312, "SREF10", 1, nullptr},
    {313, "SSET0", 2, nullptr},
    {323, "SSET10", 2, nullptr},
    {324, "-", -1, nullptr},
    {325, "1-", 1, nullptr},
    {346, "OBLIST", 0, nullptr},
    {351, "SHORTEN-VECTOR", 2, "SHORTEN-STRUCTURE"},
    {362, "HEAP-INFO", 2, nullptr},
};

// For each sample, the table slot must hold exactly that name, arity and alias, and find_primitive
// must map the name, and the alias too, back to the same index.
TEST(PrimitiveTable, EntriesSitAtTheirFrozenIndexes) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        const PrimitiveInfo& p = kPrimitives[e.index];
        // ASSERT returns from the whole test body, so a null name at one sampled index also skips
        // every later sample.
        ASSERT_NE(p.name, nullptr);
        EXPECT_STREQ(p.name, e.name);
        EXPECT_EQ(p.arity, e.arity);
        if (e.alias) {
            EXPECT_STREQ(p.alias, e.alias);
        } else {
            EXPECT_EQ(p.alias, nullptr);
        }
        EXPECT_EQ(find_primitive(e.name), e.index);
        if (e.alias) {
            EXPECT_EQ(find_primitive(e.alias), e.index);
        }
    }
}

// Entry 17 has a null name and entry 363 an empty one; the count keeps only non-empty names, so
// neither is among the 362 named entries.
TEST(PrimitiveTable, ReservedAndUnnamedEntries) {
    EXPECT_EQ(kPrimitives[17].name, nullptr);
    EXPECT_STREQ(kPrimitives[363].name, "");
    int named = 0, aliases = 0;
    for (const PrimitiveInfo& p : kPrimitives) {
        if (p.name && *p.name) ++named;
        if (p.alias) ++aliases;
    }
    EXPECT_EQ(named, 362);
    EXPECT_EQ(aliases, 13);
}

// implemented_primitives ends at the first element whose entry is null. The for-increment still
// runs ++n after continue, so 363 is counted but not compared; n > 0 guards against an empty list
// passing the loop vacuously.
TEST(PrimitiveTable, KernelBodiesAgreeWithTheTableOnArity) {
    int n = 0;
    for (const PrimitiveEntry* e = implemented_primitives(); e->entry; ++e, ++n) {
        if (e->index == 363) continue;
        EXPECT_EQ(e->arity, kPrimitives[e->index].arity) << kPrimitives[e->index].name;
    }
    EXPECT_GT(n, 0);
}

// If two entries shared a name, find_primitive could return only one index for it, so the lookup
// for the other entry fails; aliases are not checked here.
TEST(PrimitiveTable, NamesAreUnique) {
    for (int i = 0; i < kPrimitiveCount; ++i) {
        const char* n = kPrimitives[i].name;
        if (!n || !*n) continue;
        EXPECT_EQ(find_primitive(n), i) << n;
    }
}

// Each expected flags byte is compared whole, so a change to any bit of an entry's flags in the
// table fails its case.
TEST(PrimitiveTable, FunctionFlags) {
    const struct {
        const char* name;
        uint8_t flags;
    } cases[] = {
        {"CONS", 0x93},       {"LIST", 0x83},          {"MAKE-ARRAY-HEADER", 0x90},
        {"FUNCALL", 0x80},    {"%FUNCALL", 0x80},      {"APPLY", 0x80},
        {"DUMMY-CALL", 0x90}, {"UNWIND-STACK", 0x90},  {"UNWIND-STACK*", 0x80},
        {"QUOTIENT", 0x90},   {"GC", 0x80},            {"REM-PLIST-ENTRY", 0x90},
        {"VALUES", 0x80},     {"VALUES-LIST", 0x90},   {"EXIT-TO-SHELL", 0x93},
        {"DIGIT-CHAR-P", 0x83}, {"KERNEL-ERROR", 0x93}, {"+", 0x83},
    };
    for (const auto& c : cases)
        EXPECT_EQ(primitive_function_flags(find_primitive(c.name)), c.flags) << c.name;
}

// Position i in this list is support table entry i, so a reordering or rename of any routine fails
// at that index.
TEST(SupportTable, FrozenOrder) {
    const char* expected[kSupportCount] = {
        "CopyMVBToStack",          "CopyStackToMVB",       "EmptyKeyBlock",
        "CopyToKeyBlock",          "CreateClosureVarPkt",  "EQLComparison",
        "LispEntrySequence",       "ListFromStack",        "ListToStack",
        "MakeCallFrameForACC",     "MakeClosureObject",    "MakeJumpClosure",
        "MultipleValueList",       "NthValue",             "OneMinus_Underflow",
        "OnePlus_Overflow",        "ParseKeyBlock",        "CG_Get_Instruction_Pointer",
        "Tag_GoTo_From_Lisp_Code", "Throw_From_Lisp_Code", "Unwind_From_Lisp_Code",
        "UnboundSymbolErr",        "UndefinedFunctionErr", "UnWindStackRelative",
        "WrongArgsErr",            "Set_Pointer_And_RootBit",
    };
    for (int i = 0; i < kSupportCount; ++i) EXPECT_STREQ(kSupportNames[i], expected[i]) << i;
}

// H() is the address 0x20000 below NIL; the layout test checks that it is 64K-aligned and lies
// within the first 64K of g.heap_block.
class HeapLayout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    static uint32_t H() { return nil() - 0x20000; }
};

// Below NIL: character zero at -0x10100, fixnum zero at -0x10000, the primitive table copy at
// -0x18000 and the support table copy at -0x16000. After setup, the catch chain head is 0, the
// closure environment and both root words are NIL, and the stack allowance is 1024000.
TEST_F(HeapLayout, FixedOffsetsBelowNil) {
    EXPECT_EQ(H() % 65536, 0u);
    EXPECT_GE(H(), g.heap_block);
    EXPECT_LT(H() - g.heap_block, 65536u);
    EXPECT_EQ(g.fixnum_zero, nil() - 0x10000);
    EXPECT_EQ(g.char_zero, nil() - 0x10100);
    EXPECT_EQ(g.heap_end, H() + g.heap_size - 0x10000);
    // The copies below NIL must match the kernel's own tables byte for byte, over 4 bytes per
    // entry.
    EXPECT_EQ(0, memcmp(reinterpret_cast<void*>(nil() - 0x18000), kernel_primitive_table,
                        4 * kPrimitiveCount));
    EXPECT_EQ(0, memcmp(reinterpret_cast<void*>(nil() - 0x16000), kernel_support_table,
                        4 * kSupportCount));
    EXPECT_EQ(u32_at(nil(), static_cast<uint32_t>(-0x14000)), 0u); // catch chain head
    EXPECT_EQ(u32_at(nil(), static_cast<uint32_t>(-0x13FFC)), nil()); // closure environment
    EXPECT_EQ(g.root_words[0], nil());
    EXPECT_EQ(g.root_words[1], nil());
    EXPECT_EQ(g.stack_allowance, 1024000u);
}

// Character space is the 256 addresses from char_zero up to fixnum_zero, and fixnum space is the
// 65536 addresses from there up to NIL. ASSERT stops at the first wrong address instead of
// reporting thousands of failures.
TEST_F(HeapLayout, CharacterAndFixnumSpaces) {
    for (uint32_t a = g.char_zero; a < g.fixnum_zero; ++a) ASSERT_EQ(type_of(a), T_CHARACTER);
    for (uint32_t a = g.fixnum_zero; a < nil(); ++a) ASSERT_EQ(type_of(a), T_FIXNUM);
}

// A fixnum v lives at fixnum_zero + (v & 0xFFFF), and fixnum_value sign-extends those 16 bits. For
// example, 32767 + 1 lands at offset 0x8000, which reads back as -32768.
TEST_F(HeapLayout, FixnumAndCharacterEncodings) {
    EXPECT_EQ(make_fixnum(0), g.fixnum_zero);
    EXPECT_EQ(make_fixnum(-1), g.fixnum_zero + 0xFFFF);
    EXPECT_EQ(fixnum_value(g.fixnum_zero + 0xFFFF), -1);
    EXPECT_EQ(fixnum_value(make_fixnum(32767) + 1), -32768); // I1+ wraps in 16 bits
    EXPECT_EQ(fixnum_value(make_fixnum(-32768)), -32768);
    // Character code c lives at char_zero + c, so the address just below fixnum_zero is char_zero
    // + 255, character 255.
    const Ref c255 = g.fixnum_zero - 1;
    EXPECT_TRUE(is_character(c255));
    EXPECT_FALSE(is_fixnum(c255));
    EXPECT_EQ(char_code(c255), 255);
    EXPECT_EQ(make_character('A'), g.char_zero + 65);
    EXPECT_FALSE(is_fixnum(nil()));
    EXPECT_FALSE(is_character(g.fixnum_zero));
    // Immediate fixnums and characters have no heap body, so their size is 0.
    EXPECT_EQ(object_size(make_fixnum(5)), 0u);
    EXPECT_EQ(object_size(make_character(5)), 0u);
}

// Only -32768..32767 become fixnums, which allocate nothing. Every other value, including 65535,
// becomes an 8-byte bignum of one digit: digit count 1 at +2 and the value at +4.
TEST_F(HeapLayout, IntegerRule) {
    const struct {
        int32_t value;
        bool fixnum;
    } cases[] = {{0, true},      {32767, true},  {-32768, true},        {32768, false},
                 {-32769, false}, {65535, false}, {INT32_MIN, false}, {INT32_MAX, false}};
    for (const auto& c : cases) {
        const uint32_t before = g.alloc_ptr;
        const Ref r = make_integer(c.value);
        EXPECT_EQ(is_fixnum(r), c.fixnum) << c.value;
        if (!c.fixnum) {
            EXPECT_EQ(type_of(r), T_BIGNUM);
            EXPECT_EQ(u16_at(r, 2), 1);
            EXPECT_EQ(object_size(r), 8u);
            EXPECT_EQ(g.alloc_ptr - before, 8u);
        } else {
            EXPECT_EQ(g.alloc_ptr, before);
        }
        EXPECT_EQ(integer_value(r), c.value);
    }
    // A bignum's value for the kernel is its first digit, whatever its length.
    const Ref big = allocate(12);
    // Header: type at byte 0 and a digit count of 2 at +2, with digits at +4 and +8, giving 12
    // bytes in all.
    set_u8(big, 0, T_BIGNUM);
    set_u16(big, 2, 2);
    set_u32(big, 4, 0x12345678);
    set_u32(big, 8, 0x7FFFFFFF);
    EXPECT_EQ(integer_value(big), 0x12345678);
}

// Objects with chosen headers, built in a scratch buffer, and their sizes.
TEST(SizeRule, EveryTypeCode) {
    // size_from_header reads only the header, so this 64-byte buffer also serves for a pointer
    // vector of 70000 slots. alignas(4) keeps the word reads at +4 and +8 aligned.
    alignas(4) uint8_t o[64];
    // Lays out a header with the type at byte 0, byte 1, a 16-bit length at +2 and words at +4 and
    // +8, then returns the buffer's address as a Ref.
    auto header = [&](uint8_t type, uint8_t b1, uint16_t len16, uint32_t at4, uint32_t at8) {
        memset(o, 0, sizeof o);
        o[0] = type;
        o[1] = b1;
        memcpy(o + 2, &len16, 2);
        memcpy(o + 4, &at4, 4);
        memcpy(o + 8, &at8, 4);
        return static_cast<Ref>(reinterpret_cast<uintptr_t>(o));
    };
    // Some rules, worked: a string takes 4 + n + 1 bytes, rounded up to 4, so 3 gives 8 and 4
    // gives 12. A code object takes 8 + body, so 5 gives 16. Small gaps take 8 + the length at +2,
    // and large gaps 12 + the word at +8. A set high bit, as in the marked cons, leaves the size
    // unchanged.
    const struct {
        const char* what;
        uint8_t type, b1;
        uint16_t len16;
        uint32_t at4, at8;
        uint32_t size;
    } cases[] = {
        {"cons", 0, 0, 0, 0, 0, 12},
        {"symbol", 1, 0, 0, 0, 0, 24},
        {"bignum of 3 digits", 3, 0, 3, 0, 0, 16},
        {"float", 4, 0, 0, 0, 0, 12},
        {"code object body 5", 6, 0, 5, 0, 0, 16},
        {"code object body 44", 6, 0, 44, 0, 0, 52},
        {"structure of 0 slots", 7, 0, 0, 0, 0, 4},
        {"structure of 3 slots", 7, 0, 3, 0, 0, 16},
        {"empty string", 8, 0, 0, 0, 0, 8},
        {"string of 3", 8, 0, 3, 0, 0, 8},
        {"string of 4", 8, 0, 4, 0, 0, 12},
        {"character vector of 5", 9, 0, 0, 5, 0, 16},
        {"array header rank 2", 10, 0, 2, 0, 0, 24},
        {"empty simple vector", 11, 0, 0, 0, 0, 4},
        {"simple vector of 2", 11, 0, 2, 0, 0, 12},
        {"pointer vector of 70000", 12, 0, 0, 70000, 0, 8 + 4 * 70000},
        {"complex", 14, 0, 0, 0, 0, 12},
        {"ratio", 15, 0, 0, 0, 0, 12},
        {"closure", 16, 0, 0, 0, 0, 24},
        {"funcallable instance", 16, 0, 2, 0, 0, 32},
        {"closure packet of 3", 17, 0, 3, 0, 0, 20},
        {"instance", 19, 0, 2, 0, 0, 32},
        {"position", 20, 0, 0, 0, 0, 12},
        {"box", 21, 0, 0, 0, 0, 20},
        {"jump closure", 22, 0, 0, 0, 0, 16},
        {"short handle", 23, 0, 0, 0, 0, 4},
        {"long handle", 24, 0, 0, 0, 0, 8},
        {"C pointer", 25, 0, 0, 0, 0, 12},
        {"C structure of 6 bytes", 26, 0, 0, 6u << 16, 0, 16},
        {"filler", 29, 0, 0, 0, 0, 4},
        {"small gap of 8", 30, 0, 0, 0, 0, 8},
        {"small gap of 65532", 30, 0, 65524, 0, 0, 65532},
        {"large gap of 65536", 31, 0, 0, 0, 65524, 65536},
        {"marked cons", 0x80, 0, 0, 0, 0, 12},
    };
    // Each case rebuilds the buffer from zero, so no field of an earlier case leaks into the next.
    for (const auto& c : cases) {
        const Ref r = header(c.type, c.b1, c.len16, c.at4, c.at8);
        EXPECT_EQ(size_from_header(r), c.size) << c.what;
    }
    // Value vectors: width at byte 3, length at +4.
    const struct {
        uint8_t width;
        uint32_t n, size;
    } vv[] = {{1, 0, 8}, {1, 9, 12}, {1, 32, 12}, {1, 33, 16}, {2, 5, 12}, {4, 3, 12},
              {8, 5, 16}, {16, 3, 16}, {32, 3, 20}};
    // The width goes in the high byte of len16, which is byte 3. The size is 8 plus width times n
    // bits rounded up to whole words: 1x33 is 33 bits, two words, 16 bytes; 32x3 is 96 bits, three
    // words, 20 bytes.
    for (const auto& c : vv) {
        const Ref r = header(13, 0, static_cast<uint16_t>(c.width << 8), c.n, 0);
        EXPECT_EQ(size_from_header(r), c.size) << int(c.width) << "x" << c.n;
    }
}

// Types 18, 27 and 28 give size 0 and print a message. The search starts at the transcript length
// taken before the call, so only output from this call can match.
TEST(SizeRule, InvalidTypesSayIt) {
    for (uint8_t t : {18, 27, 28}) {
        alignas(4) uint8_t o[8] = {t};
        const size_t before = console_transcript().size();
        EXPECT_EQ(size_from_header(reinterpret_cast<uintptr_t>(o)), 0u);
        EXPECT_NE(console_transcript().find("Get_Size found invalid object", before),
                  std::string::npos);
    }
}

} // namespace

namespace {

// The globals block and the two tables sit in their own named sections.
bool in_section(const char* name, const void* address) {
    // Walks the running executable's PE image: e_lfanew in the DOS header locates the NT headers,
    // and the section table follows them.
    auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER* s = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++s) {
        // Section names fill a fixed 8-byte field that need not end in a zero, so at most 8 bytes
        // are compared.
        if (strncmp(reinterpret_cast<const char*>(s->Name), name, 8) != 0) continue;
        const uint8_t* start = base + s->VirtualAddress;
        const auto* p = static_cast<const uint8_t*>(address);
        // The first section with that name decides the result, measured over its VirtualSize in
        // memory; if no section has the name, the function returns false.
        return p >= start && p < start + s->Misc.VirtualSize;
    }
    return false;
}

// Both the start of g and the last byte of its image_name array must fall inside _DATA2; each
// kernel table must fall inside its own named section.
TEST(Sections, GlobalsAndTablesHaveTheirOwnSections) {
    EXPECT_TRUE(in_section("_DATA2", &g));
    EXPECT_TRUE(in_section("_DATA2", &g.image_name[kImageNameSize - 1]));
    EXPECT_TRUE(in_section("KERNEL_J", kernel_primitive_table));
    EXPECT_TRUE(in_section("CG_TABLE", kernel_support_table));
}

} // namespace
