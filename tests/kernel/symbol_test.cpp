// The symbol primitives, called through the primitive table as compiled code
// calls them: their results, their errors and the oblist.
#include "console/console.h"
#include "exec/call_lisp.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "memory/barrier.h"

using namespace lisp;
using lisp::test::call_prim;
using lisp::test::catch_error;
using lisp::test::make_string;
using lisp::test::symbol_name;

namespace {

// All tests share the one heap and the global g, and the symbols they intern stay in the oblist
// for later tests. Each test therefore interns names of its own, and OblistRightAfterStartUp must
// run before any test that interns.
class Symbols : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    BaseContext context_;
    // Goes through SYS-INTERN with a fresh string, so ASCII lower case folds to upper case and an
    // existing symbol is returned rather than a new one.
    static Ref intern(const char* name) { return call_prim("SYS-INTERN", {make_string(name)}); }
    // Builds a code object by hand: an 8-byte header, then the 12-byte body above. The value is
    // written into the mov operand at body offset 4, that is object offset 12, and the two
    // trailing zero bytes are its empty reference map.
    static Ref code_object_returning(Ref value) {
        // pop [ebp+4]; mov eax, value; leave; ret
        const uint8_t body[] = {0x8F, 0x45, 0x04, 0xB8, 0, 0, 0, 0, 0xC9, 0xC3, 0, 0};
        const Ref co = allocate(8 + sizeof body);
        memcpy(reinterpret_cast<void*>(co + 8), body, sizeof body);
        set_u32(co, 12, value);
        set_u8(co, 0, T_CODE);
        set_u8(co, 1, 0);
        set_u16(co, 2, sizeof body);
        set_u16(co, 4, 16);
        set_u16(co, 6, 11);
        return co;
    }
};

TEST_F(Symbols, OblistRightAfterStartUp) {
    // OBLIST answers a list of conses, car at offset 4 and cdr at offset 8, in chain order from
    // NIL. The exact length only holds while no test has interned anything yet.
    Ref list = call_prim("OBLIST", {});
    std::vector<std::string> names;
    for (; list != nil(); list = slot(list, 8))
        names.push_back(symbol_name(slot(list, 4)));
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "NIL");
    EXPECT_EQ(names[1], "T");
    EXPECT_EQ(names[2], "UNBOUND");
    EXPECT_EQ(names[3], "COMPILE");
    EXPECT_EQ(names.back(), "LAST-SYMBOL-IN-OBLIST");
    EXPECT_EQ(names.size(), size_t(kStaticSymbolCount + 362 + 13 + 1));
}

TEST_F(Symbols, InternFindsOrAppends) {
    // Lower-case nil is NIL itself, and the trial symbol is given back.
    const Ref name = make_string("nil");
    const uint32_t before = g.alloc_ptr;
    // For a name already present the allocation pointer returns to its earlier value, so nothing
    // allocated for the lookup is kept.
    EXPECT_EQ(call_prim("SYS-INTERN", {name}), nil());
    EXPECT_EQ(g.alloc_ptr, before);

    // A new name is upper-cased and appended at the end of the chain, with no function, no value
    // and a NIL link.
    const Ref a = intern("frob");
    EXPECT_EQ(symbol_name(a), "FROB");
    EXPECT_EQ(intern("FROB"), a);
    EXPECT_EQ(slot(a, sym::kPackage), nil()); // now the end of the chain
    EXPECT_EQ(slot(a, sym::kFunction), g.undefined_function);
    EXPECT_EQ(slot(a, sym::kValue), unbound());

    // Bytes above 127 are neither case-folded nor folded away.
    const Ref e = intern("\xE9t\xE9");
    EXPECT_EQ(symbol_name(e), "\xE9T\xE9");
    EXPECT_EQ(intern("\xE9T\xE9"), e);
    // 0xC9 and 0xE9 differ by the same bit as ASCII case, yet they intern as different symbols.
    EXPECT_NE(intern("\xC9T\xC9"), e);

    // The empty name is a name like any other: the second call finds the first symbol.
    const Ref empty = intern("");
    EXPECT_EQ(intern(""), empty);
    EXPECT_EQ(symbol_name(empty), "");

    // The oblist now ends with the interned symbols, in order of creation.
    Ref last = nil();
    // The last car of OBLIST is the empty-name symbol, the most recent one interned, so new
    // symbols go at the end.
    for (Ref l = call_prim("OBLIST", {}); l != nil(); l = slot(l, 8))
        last = slot(l, 4);
    EXPECT_EQ(last, empty);
}

// MAKE-SYMBOL keeps the case of its name and makes a fresh name string placed right after the
// 24-byte symbol, which SYMBOL-NAME returns.
TEST_F(Symbols, MakeSymbolIsUninternedAndCopiesItsName) {
    const Ref name = make_string("Mixed");
    const Ref s = call_prim("MAKE-SYMBOL", {name});
    EXPECT_EQ(symbol_name(s), "Mixed");
    EXPECT_EQ(call_prim("SYMBOL-NAME", {s}), s + 24);
    // Offset 4 holds the first character of the source string; overwriting it leaves the symbol's
    // name unchanged, which shows the name was copied.
    set_u8(name, 4, 'X');
    EXPECT_EQ(symbol_name(s), "Mixed");
    EXPECT_EQ(slot(s, sym::kPackage), nil());
    EXPECT_EQ(slot(s, sym::kPlist), nil());
    EXPECT_EQ(byte_at(s, 1) | byte_at(s, 2) | byte_at(s, 3), 0);
    EXPECT_EQ(object_size(s), 24u);
    // The name string is 12 bytes: the 4 header bytes, the 5 characters and the NUL make 10.
    EXPECT_EQ(object_size(s + 24), 12u);
}

TEST_F(Symbols, NamesFromVectorsAndDisplacedHeaders) {
    // A character vector "abcdef", and a rank-1 header with a fill pointer of
    // 3 displaced by 2 onto a header displaced by 1 onto it: "def".
    const Ref cv = allocate(8 + 6);
    set_u8(cv, 0, T_CHAR_VECTOR);
    set_u32(cv, 4, 6);
    memcpy(reinterpret_cast<void*>(cv + 8), "abcdef", 6);
    // Lays out a rank-1 array header: flags at byte 1, rank at offset 2, the data it is displaced
    // onto at 4, the displacement at 8, the fill pointer at 12 and the one dimension at 16.
    auto header = [](Ref data, uint32_t offset, uint8_t flags, uint32_t fill, Ref dim) {
        const Ref h = allocate(20);
        set_u8(h, 0, T_ARRAY_HEADER);
        set_u8(h, 1, flags);
        set_u16(h, 2, 1);
        slot(h, 4) = data;
        set_u32(h, 8, offset);
        set_u32(h, 12, fill);
        slot(h, 16) = dim;
        return h;
    };
    const Ref inner = header(cv, 1, 1, 0, make_fixnum(5));
    // Displacements add up through the chain: 2 + 1 = 3 starts at 'd' in "abcdef". The fill
    // pointer 3, not the dimension 4, gives the length, so the name is "def"; inner alone starts
    // at 1 with length 5, giving "bcdef".
    const Ref outer = header(inner, 2, 3, 3, make_fixnum(4));
    EXPECT_EQ(symbol_name(call_prim("MAKE-SYMBOL", {cv})), "abcdef");
    EXPECT_EQ(symbol_name(call_prim("MAKE-SYMBOL", {outer})), "def");
    EXPECT_EQ(symbol_name(call_prim("MAKE-SYMBOL", {inner})), "bcdef");

    // Rank 2 without a fill pointer, a header onto a non-string, a length
    // reaching past the vector, a fixnum: all error 14 with the argument.
    const Ref rank2 = allocate(24);
    set_u8(rank2, 0, T_ARRAY_HEADER);
    set_u8(rank2, 1, 0);
    set_u16(rank2, 2, 2);
    slot(rank2, 4) = cv;
    set_u32(rank2, 8, 0);
    slot(rank2, 16) = make_fixnum(2);
    slot(rank2, 20) = make_fixnum(3);
    const Ref onto_cons = header(call_prim("CONS", {nil(), nil()}), 0, 0, 0, make_fixnum(1));
    // Displacement 4 plus length 3 reaches character 7 of a 6-character vector.
    const Ref too_long = header(cv, 4, 0, 0, make_fixnum(3));
    // A symbol is rejected the same as a fixnum: the name must be a string or a header onto one.
    for (Ref bad : {rank2, onto_cons, too_long, make_fixnum(3), t_sym()}) {
        Ref obj = 0;
        EXPECT_EQ(catch_error([&] { call_prim("MAKE-SYMBOL", {bad}); }, &obj), 14);
        EXPECT_EQ(obj, bad);
    }
}

// Each primitive fails with error 8 reporting its first argument when that argument is not a
// symbol. The extra arguments are NIL so that each call has the primitive's argument count.
TEST_F(Symbols, EveryPrimitiveWantsASymbol) {
    const struct {
        const char* name;
        int extra_args;
    } cases[] = {
        {"SYMBOL-NAME", 0},
        {"SYMBOL-PACKAGE", 0},
        {"SET-SYMBOL-PACKAGE", 1},
        {"SET", 1},
        {"SYMBOL-VALUE", 0},
        {"SYMBOL-VALUE-NO-ERROR", 0},
        {"SYS-DVAR", 0},
        {"SET-CONSTANT", 1},
        {"SYMBOL-PLIST", 0},
        {"SET-SYMBOL-PLIST", 1},
        {"MAKUNBOUND", 0},
        {"FMAKUNBOUND", 0},
        {"PROCLAIM-BOUND", 0},
        {"PROCLAIM-SPECIAL", 0},
        {"SYMBOL-FUNCTION", 0},
        {"SYS-MACRO-FUNCTION", 0},
        {"ALWAYS-BOUND-P", 0},
        {"MARKED-TWICE-P", 0},
        {"CONSTANT-SYMBOL-P", 0},
        {"SPECIAL-VARIABLE-P", 0},
        {"BOUNDP", 0},
        {"FBOUNDP", 0},
        {"INTRINSIC-FUNCTION-P", 0},
    };
    // One cons serves every case; the fixnum, the character and the cons are all non-symbols.
    const Ref cell = call_prim("CONS", {nil(), nil()});
    for (const auto& c : cases) {
        for (Ref bad : {make_fixnum(7), make_character('a'), cell}) {
            std::vector<Ref> args{bad};
            for (int i = 0; i < c.extra_args; ++i)
                args.push_back(nil());
            Ref obj = 0;
            EXPECT_EQ(catch_error([&] { call_prim(c.name, args); }, &obj), 8) << c.name;
            EXPECT_EQ(obj, bad) << c.name;
        }
    }
}

TEST_F(Symbols, ValuesConstantsAndBinding) {
    const Ref s = intern("VALUE-TEST");
    Ref obj = 0;
    // An unbound symbol's SYMBOL-VALUE is error 64 with the symbol, while SYMBOL-VALUE-NO-ERROR
    // hands back the UNBOUND marker itself.
    EXPECT_EQ(catch_error([&] { call_prim("SYMBOL-VALUE", {s}); }, &obj), 64);
    EXPECT_EQ(obj, s);
    EXPECT_EQ(call_prim("SYMBOL-VALUE-NO-ERROR", {s}), unbound());
    EXPECT_EQ(call_prim("BOUNDP", {s}), nil());
    EXPECT_EQ(call_prim("SET", {s, make_fixnum(3)}), make_fixnum(3));
    EXPECT_EQ(call_prim("SYMBOL-VALUE", {s}), make_fixnum(3));
    EXPECT_EQ(call_prim("BOUNDP", {s}), t_sym());
    // MAKUNBOUND returns the symbol and puts the marker back, so BOUNDP is NIL again.
    EXPECT_EQ(call_prim("MAKUNBOUND", {s}), s);
    EXPECT_EQ(call_prim("BOUNDP", {s}), nil());

    // SET-CONSTANT twice succeeds; SET and MAKUNBOUND then fail with 65.
    EXPECT_EQ(call_prim("SET-CONSTANT", {s, make_fixnum(4)}), make_fixnum(4));
    EXPECT_EQ(call_prim("SET-CONSTANT", {s, make_fixnum(5)}), make_fixnum(5));
    EXPECT_EQ(call_prim("CONSTANT-SYMBOL-P", {s}), t_sym());
    EXPECT_EQ(catch_error([&] { call_prim("SET", {s, nil()}); }, &obj), 65);
    EXPECT_EQ(obj, s);
    EXPECT_EQ(catch_error([&] { call_prim("MAKUNBOUND", {s}); }, &obj), 65);
    // The refused SET leaves the constant's value at 5.
    EXPECT_EQ(call_prim("SYMBOL-VALUE", {s}), make_fixnum(5));

    // SYS-DVAR clears every flag, constant and always-bound included.
    call_prim("PROCLAIM-BOUND", {s});
    // Clearing the flags is what lets the same symbol, after being a constant, be reused below for
    // the always-bound case.
    EXPECT_EQ(call_prim("SYS-DVAR", {s}), s);
    EXPECT_EQ(byte_at(s, sym::kVarFlags), 0);
    EXPECT_EQ(slot(s, sym::kValue), nil());

    // Always bound: BOUNDP is T even over UNBOUND; MAKUNBOUND is error 12.
    EXPECT_EQ(call_prim("PROCLAIM-BOUND", {s}), s);
    EXPECT_EQ(call_prim("SPECIAL-VARIABLE-P", {s}), t_sym());
    EXPECT_EQ(call_prim("ALWAYS-BOUND-P", {s}), t_sym());
    // The value is stored directly, past SET and MAKUNBOUND, to show that BOUNDP answers T from
    // the flag alone.
    slot(s, sym::kValue) = unbound();
    EXPECT_EQ(call_prim("BOUNDP", {s}), t_sym());
    // An always-bound symbol refuses MAKUNBOUND with error 12, not the constant's 65.
    EXPECT_EQ(catch_error([&] { call_prim("MAKUNBOUND", {s}); }, &obj), 12);

    const Ref p = intern("SPECIAL-TEST");
    EXPECT_EQ(call_prim("SPECIAL-VARIABLE-P", {p}), nil());
    call_prim("PROCLAIM-SPECIAL", {p});
    // PROCLAIM-SPECIAL sets exactly the kSpecial bit on a symbol that had no flags; one
    // proclamation is not enough for MARKED-TWICE-P.
    EXPECT_EQ(byte_at(p, sym::kVarFlags), sym::kSpecial);
    EXPECT_EQ(call_prim("MARKED-TWICE-P", {p}), nil());
}

// The plist and package cells take any object, here a fixnum as the package, and each setter
// returns the stored value.
TEST_F(Symbols, PlistAndPackageCells) {
    const Ref s = call_prim("MAKE-SYMBOL", {make_string("CELLS")});
    const Ref l = call_prim("CONS", {t_sym(), nil()});
    EXPECT_EQ(call_prim("SET-SYMBOL-PLIST", {s, l}), l);
    EXPECT_EQ(call_prim("SYMBOL-PLIST", {s}), l);
    EXPECT_EQ(call_prim("SET-SYMBOL-PACKAGE", {s, make_fixnum(9)}), make_fixnum(9));
    EXPECT_EQ(call_prim("SYMBOL-PACKAGE", {s}), make_fixnum(9));
    // An older symbol now points at a younger cons: the store was remembered.
    const Ref old = g.sym[S_L1];
    call_prim("SET-SYMBOL-PLIST", {old, l});
    EXPECT_TRUE(root_bit(old + sym::kPlist));
    call_prim("SET-SYMBOL-PLIST", {old, nil()});
}

TEST_F(Symbols, FunctionCells) {
    const Ref s = intern("FN-TEST");
    Ref obj = 0;
    EXPECT_EQ(call_prim("FBOUNDP", {s}), nil());
    // With no function, FBOUNDP is NIL and SYMBOL-FUNCTION fails with error 70, reporting the
    // symbol.
    EXPECT_EQ(catch_error([&] { call_prim("SYMBOL-FUNCTION", {s}); }, &obj), 70);
    EXPECT_EQ(obj, s);

    const Ref co = code_object_returning(make_fixnum(42));
    EXPECT_EQ(call_prim("SET-SYMBOL-FUNCTION", {s, co}), co);
    EXPECT_EQ(call_prim("FBOUNDP", {s}), t_sym());
    EXPECT_EQ(call_prim("SYMBOL-FUNCTION", {s}), co);
    EXPECT_EQ(call_prim("SYS-MACRO-FUNCTION", {s}), nil());
    // call_function on the symbol runs the code object in its function cell, which returns the
    // fixnum 42.
    EXPECT_EQ(call_function(s, 0, nullptr), make_fixnum(42));

    // SET-MACRO-FUNCTION sets the function flags to exactly kMacro, after which SYS-MACRO-FUNCTION
    // answers the object instead of NIL.
    EXPECT_EQ(call_prim("SET-MACRO-FUNCTION", {s, co}), co);
    EXPECT_EQ(byte_at(s, sym::kFnFlags), sym::kMacro);
    EXPECT_EQ(call_prim("SYS-MACRO-FUNCTION", {s}), co);

    // Anything but a code object, a closure or a lambda expression: 14.
    EXPECT_EQ(catch_error(
                  [&] {
                      call_prim("SET-SYMBOL-FUNCTION", {s, make_fixnum(1)});
                  },
                  &obj),
              14);
    EXPECT_EQ(obj, make_fixnum(1));
    // A lambda expression goes through COMPILE's function with (NIL form).
    const Ref compiled = code_object_returning(make_fixnum(7));
    // COMPILE's function is swapped for a code object that returns compiled, so the result of
    // compiling is known in advance. It is put back to the undefined-function object afterwards,
    // its start-up value.
    slot(g.sym[S_COMPILE], sym::kFunction) = code_object_returning(compiled);
    // The form is the cons (0 . NIL): a cons whose car is not LAMBDA still goes to COMPILE, and
    // SET-SYMBOL-FUNCTION stores and returns what COMPILE gave.
    const Ref lambda = call_prim("CONS", {make_fixnum(0), nil()});
    EXPECT_EQ(call_prim("SET-SYMBOL-FUNCTION", {s, lambda}), compiled);
    EXPECT_EQ(call_function(s, 0, nullptr), make_fixnum(7));
    slot(g.sym[S_COMPILE], sym::kFunction) = g.undefined_function;

    // FMAKUNBOUND returns the symbol and clears its function flags too, so the macro flag set
    // above is gone.
    EXPECT_EQ(call_prim("FMAKUNBOUND", {s}), s);
    EXPECT_EQ(call_prim("FBOUNDP", {s}), nil());
    EXPECT_EQ(byte_at(s, sym::kFnFlags), 0);
}

// A primitive symbol's cell points at a shared trampoline. SYMBOL-FUNCTION instead answers a copy
// of the standalone code with the primitive's index and count written in, so the copy can be
// called on its own.
TEST_F(Symbols, StandaloneTrampolinesForPrimitives) {
    const Ref cons_sym = intern("CONS");
    const Ref car_sym = intern("CAR"), first_sym = intern("FIRST");
    EXPECT_EQ(call_prim("INTRINSIC-FUNCTION-P", {cons_sym}), t_sym());
    EXPECT_EQ(call_prim("SYS-MACRO-FUNCTION", {cons_sym}), nil());

    const Ref f = call_prim("SYMBOL-FUNCTION", {cons_sym});
    EXPECT_EQ(type_of(f), T_CODE);
    EXPECT_NE(f, g.fixed_trampoline);
    EXPECT_EQ(call_prim("SYMBOL-FUNCTION", {cons_sym}), f); // made once
    // Byte 1 of the copy's header holds 2, CONS's argument count, and the 32-bit operand at body
    // offset 21 holds its table index 87.
    EXPECT_EQ(byte_at(f, 1), 2);
    EXPECT_EQ(u32_at(f, 8 + 21), 87u);
    // The copy works without the symbol in the frame.
    const Ref args[2] = {make_fixnum(1), make_fixnum(2)};
    const Ref cell = call_function(f, 2, args);
    EXPECT_EQ(slot(cell, 4), make_fixnum(1));
    EXPECT_EQ(slot(cell, 8), make_fixnum(2));

    // CAR and FIRST name one entry but get one copy each.
    const Ref fc = call_prim("SYMBOL-FUNCTION", {car_sym});
    const Ref ff = call_prim("SYMBOL-FUNCTION", {first_sym});
    EXPECT_NE(fc, ff);
    EXPECT_EQ(u32_at(fc, 8 + 21), 88u);
    // CAR's copy carries index 88 and the count 1 at body offset 5.
    EXPECT_EQ(byte_at(fc, 8 + 5), 1);

    // A variable-arity primitive gets the variable standalone.
    const Ref fl = call_prim("SYMBOL-FUNCTION", {intern("LIST")});
    // The variable copy has the 26-byte body of kStandaloneVariable, with LIST's index 198 at body
    // offset 10.
    EXPECT_EQ(u16_at(fl, 2), 26);
    EXPECT_EQ(u32_at(fl, 8 + 10), 198u);

    // The wrong count is error 7, reporting the callee as the object.
    Ref obj = 0;
    // Calling the copy with one argument instead of two fails with error 7 naming the copy;
    // calling CAR through its symbol with two arguments names the symbol instead.
    EXPECT_EQ(catch_error([&] { call_function(f, 1, args); }, &obj), 7);
    EXPECT_EQ(obj, f);
    EXPECT_EQ(catch_error([&] { call_function(car_sym, 2, args); }, &obj), 7);
    EXPECT_EQ(obj, car_sym);
    // A symbol without a function: error 5 through the undefined-function object.
    const Ref undefined = intern("NO-SUCH-FUNCTION");
    // The new symbol's cell holds the undefined-function object, which raises error 5 with the
    // symbol as the object.
    EXPECT_EQ(catch_error([&] { call_function(undefined, 0, nullptr); }, &obj), 5);
    EXPECT_EQ(obj, undefined);
}

} // namespace
