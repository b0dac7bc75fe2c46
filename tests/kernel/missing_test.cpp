// The primitive and support table entries this kernel does not have yet.
// Each stays a stand-in that names itself on the console and raises the
// undefined-function error; the list is printed so the gap stays visible.
#include "console/console.h"
#include "data/symbols.h"
#include "exec/call_lisp.h"
#include "exec/primitives.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include <cstdio>
#include <string>

using namespace lisp;
using lisp::test::build_caller;
using lisp::test::catch_error;
using lisp::test::error_function;

namespace {

class Missing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    BaseContext context_;
};

Ref symbol_named(const char* name) {
    return find_symbol(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

TEST_F(Missing, EveryMissingPrimitiveNamesItselfAndRaisesUndefinedFunction) {
    std::string list;
    int missing = 0;
    uint32_t flags;
    for (int i = 0; i < kPrimitiveCount; ++i) {
        if (primitive_implemented(i)) continue;
        ++missing;
        const PrimitiveInfo& p = kPrimitives[i];
        const bool named = p.name && *p.name;
        const std::string name = named ? p.name : "(unnamed)";
        list += " " + std::to_string(i) + ":" + name;

        const size_t before = console_transcript().size();
        Ref object = 0;
        // Called as compiled code calls it, from a Lisp frame whose identity is T.
        EXPECT_EQ(catch_error([&] { build_caller(i, {nil()})(&flags); }, &object),
                  E_UNDEFINED_FUNCTION)
            << name;
        EXPECT_EQ(object, named ? symbol_named(p.name) : nil()) << name;
        EXPECT_EQ(error_function(), t_sym()) << name << ": the caller is reported";
        EXPECT_EQ(console_transcript().substr(before), "The primitive " + name + " (entry " +
                                                           std::to_string(i) +
                                                           ") is not in this kernel.\r\n")
            << name;
    }
    // Entry 17 is reserved: it never gets a primitive.
    EXPECT_FALSE(primitive_implemented(17));
    EXPECT_TRUE(primitive_implemented(123)); // KERNEL-ERROR
    EXPECT_TRUE(primitive_implemented(363)); // returns at once
    std::printf("%d of %d primitive table entries are stand-ins:%s\n", missing, kPrimitiveCount,
                list.c_str());
    RecordProperty("missing_primitives", missing);
}

TEST_F(Missing, ThroughItsSymbolTheCallerOfTheMissingPrimitiveIsReported) {
    // FUNCALL and APPLY reach a primitive through its symbol's trampoline,
    // whose frame has the symbol as identity: that frame is skipped.
    const int index = find_primitive("CALL-DLL");
    ASSERT_FALSE(primitive_implemented(index)) << "pick another missing primitive";
    const Ref first = symbol_named("CALL-DLL");
    Ref object = 0;
    EXPECT_EQ(catch_error(
                  [&] {
                      const Ref arg = nil();
                      call_function(first, 1, &arg);
                  },
                  &object),
              E_UNDEFINED_FUNCTION);
    EXPECT_EQ(object, first);
    EXPECT_EQ(error_function(), nil());
}

TEST_F(Missing, EveryMissingSupportRoutineNamesItself) {
    std::string list;
    int missing = 0;
    uint32_t flags;
    const uint32_t* table = reinterpret_cast<const uint32_t*>(nil() + nilrel::kSupportTable);
    for (int j = 0; j < kSupportCount; ++j) {
        if (table[j] != missing_support_entry(j)) continue;
        ++missing;
        list += std::string(" ") + std::to_string(j) + ":" + kSupportNames[j];
        const size_t before = console_transcript().size();
        // The support table lies 0x2000 bytes above the primitive table.
        const int as_primitive = (nilrel::kSupportTable - nilrel::kPrimitiveTable) / 4 + j;
        EXPECT_EQ(catch_error([&] { build_caller(as_primitive, {})(&flags); }),
                  E_UNDEFINED_FUNCTION)
            << kSupportNames[j];
        EXPECT_EQ(console_transcript().substr(before),
                  std::string("The support routine ") + kSupportNames[j] + " (entry " +
                      std::to_string(j) + ") is not in this kernel.\r\n");
    }
    std::printf("%d of %d support routines are stand-ins:%s\n", missing, kSupportCount,
                list.c_str());
    RecordProperty("missing_support_routines", missing);
}

} // namespace
