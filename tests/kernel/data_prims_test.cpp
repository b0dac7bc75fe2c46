// The data primitives for characters, lists, property lists, strings, type
// predicates, EQ/EQL and hashing, called through the primitive table as
// compiled code calls them: their results and their kernel errors, as
// tables of cases.
#include "data/equality.h"
#include "exec/stack_check.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "lisp_text.h"
#include "memory/barrier.h"
#include "memory/integers.h"
#include <cstring>

using namespace lisp;
using lisp::test::call_prim;
using lisp::test::catch_error;
using lisp::test::make_string;
using lisp::test::read_text;

namespace {

// The one-letter helpers below keep each case row on one line: F wraps a fixnum, C a character, T
// and N give the two truth values and R reads a form from text.
Ref F(int v) {
    return make_fixnum(v);
}
// The cast keeps only the low byte, so any argument of 256 or more wraps around; codes from 128 to
// 255 pass through, and the tables use them to write characters that carry attribute bits.
Ref C(int c) {
    return make_character(static_cast<uint8_t>(c));
}
Ref T() {
    return t_sym();
}
Ref N() {
    return nil();
}
Ref R(const char* text) {
    return read_text(text);
}

// Structural equality for the expected results of the tables: conses by
// parts, strings by bytes, everything else by identity.
bool same_shape(Ref a, Ref b) {
    // Identical references match first, which covers symbols, fixnums, characters and any expected
    // object given by identity.
    if (a == b) return true;
    // Past the identity test, an immediate on either side means a mismatch, and this check comes
    // first so that type_of is never asked about a fixnum or character.
    if (is_fixnum(a) || is_character(a) || is_fixnum(b) || is_character(b)) return false;
    if (type_of(a) != type_of(b)) return false;
    // Conses recurse into both car and cdr, so a list of n cells nests n calls deep along its cdr
    // chain; the lists in these tables are short.
    if (type_of(a) == T_CONS)
        return same_shape(slot(a, 4), slot(b, 4)) && same_shape(slot(a, 8), slot(b, 8));
    // Strings match on the 16-bit length at offset 2 and then that many bytes from offset 4. The
    // type test above comes first, so the MAKE-CHAR-VECTOR row, which expects make_string("qq"),
    // passes only if that call returns a simple string of length 2.
    if (type_of(a) == T_SIMPLE_STRING)
        return u16_at(a, 2) == u16_at(b, 2) &&
               std::memcmp(reinterpret_cast<void*>(a + 4), reinterpret_cast<void*>(b + 4),
                           u16_at(a, 2)) == 0;
    // Bignums match when their first digit word at offset 4 is equal; the header word holding the
    // digit count is not compared.
    if (type_of(a) == T_BIGNUM) return u32_at(a, 4) == u32_at(b, 4);
    // Any other type, such as a float or an array header, matches only when it is the very same
    // object.
    return false;
}

// A printed form for failure messages.
std::string show(Ref r, int depth = 0) {
    // The depth cap stops the printer on deeply nested cars. The 50-cell bound below does the same
    // along a cdr chain, so even a circular list prints a bounded text.
    if (depth > 20) return "...";
    if (is_fixnum(r)) return std::to_string(fixnum_value(r));
    // Characters print as their numeric code, e.g. C('a') shows as #\97.
    if (is_character(r)) return "#\\" + std::to_string(char_code(r));
    // Any reference below NIL's address prints as ? and no header is read from it.
    if (r < nil()) return "?";
    switch (type_of(r)) {
    case T_SYMBOL:
        return test::symbol_name(r);
    case T_CONS: {
        std::string out = "(";
        Ref x = r;
        // Each element gets a trailing space, so (1 2) prints as "(1 2 )"; at most 50 cells are
        // shown at each level.
        for (int n = 0; type_of(x) == T_CONS && n < 50; x = slot(x, 8), ++n)
            out += show(slot(x, 4), depth + 1) + " ";
        // A tail other than NIL follows a dot. It is either the atom ending a dotted list or the
        // rest of a list cut off after 50 cells, and it is printed one level deeper.
        if (x != nil()) out += ". " + show(x, depth + 1);
        return out + ")";
    }
    default:
        // Any other object shows only its type code.
        return "#<type " + std::to_string(type_of(r)) + ">";
    }
}

// One row: a primitive, its arguments, and either the expected result or the
// expected error code with its offending object.  For a wrong argument count
// the kernel reports the calling function, which for these calls is the test
// caller's frame identity, T.
struct Case {
    // Name that call_prim looks up, not a table index.
    const char* prim;
    // Arguments in call order; the wrong-count rows vary how many there are.
    std::vector<Ref> args;
    // Expected value, compared with same_shape; it is not read when error is set.
    Ref result;
    // -1 expects a normal return; any other value is the kernel error code that catch_error must
    // report.
    int error = -1;
    // Offending object the error must carry, compared by identity.
    Ref object = 0;
};
// Leaves error at -1, so the row expects a normal return.
Case ok(const char* prim, std::vector<Ref> args, Ref result) {
    return {prim, std::move(args), result};
}
// The result field is 0 and is never read, since run_table compares only the code and the object
// for error rows.
Case err(const char* prim, std::vector<Ref> args, int code, Ref object) {
    return {prim, std::move(args), 0, code, object};
}

// Rows are named by primitive and position, because many rows share a primitive.
std::string describe(const Case& c, size_t row) {
    return std::string(c.prim) + " (row " + std::to_string(row) + ")";
}

// Runs the rows in order on one heap, so a row can see what an earlier row stored. In
// StringMakingAndElements, the SET-CHAR through the displaced header is checked by the following
// CHAR row on the simple string.
void run_table(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Ref got = 0, object = 0;
        // Setting DATA_TRACE prints each row before its call, which names the row when a primitive
        // crashes the process instead of failing an expectation.
        if (getenv("DATA_TRACE")) fprintf(stderr, "row %s %d\n", c.prim, (int)i);
        // catch_error gives -1 when the body returns, and otherwise the error code, storing the
        // error's object through the pointer.
        const int code = catch_error([&] { got = call_prim(c.prim, c.args); }, &object);
        if (c.error < 0) {
            // A row that expects a value fails on any error.
            EXPECT_EQ(code, -1) << describe(c, i);
            // The result is compared only after a normal return, because got stays 0 when the call
            // raised.
            if (code == -1) {
                EXPECT_TRUE(same_shape(got, c.result))
                    << describe(c, i) << ": " << show(got) << " for " << show(c.result);
            }
        } else {
            // For error rows the returned value is not looked at; the code and the object must
            // both match.
            EXPECT_EQ(code, c.error) << describe(c, i);
            EXPECT_EQ(object, c.object) << describe(c, i);
        }
    }
}

// Fixture shared by the table tests: the heap is ensured once for the suite, and each test gets a
// new allocation window before it runs.
class DataPrims : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    // The tests hold objects in C++ locals, which a collection would not
    // see: each test starts with a fresh allocation window, larger than all
    // it allocates, so that none runs.
    void SetUp() override { set_limit(2 << 20); }
    BaseContext context_;
};

// The MAKE-CHAR rows pin how attribute bits change the code. From 65, bit value 1 gives 1, 2 gives
// 193 and 3 gives 129, which fits CONTROL subtracting 64, META adding 128 and 3 doing both.
TEST_F(DataPrims, Characters) {
    // Accessor rows report the bad argument itself, but comparison rows such as CHAR< meeting a
    // fixnum expect NIL as the offending object.
    run_table({
        // construction
        ok("MAKE-CHAR", {F(65)}, C('A')),
        ok("MAKE-CHAR", {F(65), F(1)}, C(1)),
        ok("MAKE-CHAR", {F(65), F(3)}, C(129)),
        ok("MAKE-CHAR", {F(65), F(2)}, C(193)),
        ok("MAKE-CHAR", {F(65), F(0), F(0)}, C('A')),
        ok("MAKE-CHAR", {F(31)}, N()),
        ok("MAKE-CHAR", {F(128)}, N()),
        ok("MAKE-CHAR", {F(-1)}, N()),
        ok("MAKE-CHAR", {F(65), F(0), F(1)}, N()),
        ok("MAKE-CHAR", {F(65), F(4)}, N()),
        ok("MAKE-CHAR", {F(33), F(1)}, N()),
        ok("MAKE-CHAR", {C(1)}, C('A')),
        ok("MAKE-CHAR", {C(225)}, C('a')),
        // a code beyond one byte with bit 7 clear is no character
        ok("MAKE-CHAR", {F(288)}, N()),
        ok("MAKE-CHAR", {F(256 + 'A')}, N()),
        ok("CODE-CHAR", {F('z')}, C('z')),
        err("MAKE-CHAR", {}, E_WRONG_ARGS, T()),
        err("MAKE-CHAR", {F(65), F(0), F(0), F(0)}, E_WRONG_ARGS, T()),
        err("MAKE-CHAR", {T()}, E_NOT_INTEGER, T()),
        err("MAKE-CHAR", {F(65), C(1)}, E_NOT_INTEGER, C(1)),
        err("MAKE-CHAR", {F(65), F(0), T()}, E_NOT_INTEGER, T()),
        ok("DIGIT-CHAR", {F(7)}, C('7')),
        ok("DIGIT-CHAR", {F(15), F(16)}, C('F')),
        ok("DIGIT-CHAR", {F(35), F(40)}, C('Z')),
        ok("DIGIT-CHAR", {F(36), F(40)}, N()),
        ok("DIGIT-CHAR", {F(10)}, N()),
        ok("DIGIT-CHAR", {F(-1), F(10)}, N()),
        ok("DIGIT-CHAR", {F(1), F(10), F(1)}, N()),
        err("DIGIT-CHAR", {C('1')}, E_NOT_INTEGER, C('1')),
        err("DIGIT-CHAR", {F(1), N()}, E_NOT_INTEGER, N()),
        err("DIGIT-CHAR", {}, E_WRONG_ARGS, T()),
        // attributes
        ok("CHAR-CODE", {C(129)}, F(65)),
        ok("CHAR-CODE", {C(0)}, F(64)),
        ok("CHAR-CODE", {C('a')}, F('a')),
        ok("CHAR-CODE", {C(255)}, F(127)),
        ok("CHAR-BITS", {C(129)}, F(3)),
        ok("CHAR-BITS", {C(1)}, F(1)),
        ok("CHAR-BITS", {C(200)}, F(2)),
        ok("CHAR-BITS", {C('x')}, F(0)),
        ok("CHAR-FONT", {C('x')}, F(0)),
        err("CHAR-CODE", {F(65)}, E_NOT_INTEGER, F(65)),
        err("CHAR-BITS", {N()}, E_NOT_INTEGER, N()),
        err("CHAR-FONT", {F(1)}, E_NOT_INTEGER, F(1)),
        ok("SYS-CHAR-BIT", {C(129), F(1)}, T()),
        ok("SYS-CHAR-BIT", {C(129), F(2)}, T()),
        ok("SYS-CHAR-BIT", {C('A'), F(1)}, N()),
        ok("SYS-CHAR-BIT", {C(193), F(2)}, T()),
        ok("SYS-CHAR-BIT", {C(1), F(0)}, N()),
        // bit value 3 asks for META alone
        ok("SYS-CHAR-BIT", {C(1), F(3)}, N()),
        ok("SYS-CHAR-BIT", {C(193), F(3)}, T()),
        err("SYS-CHAR-BIT", {F(1), F(1)}, E_NOT_INTEGER, F(1)),
        err("SYS-CHAR-BIT", {C(1), T()}, E_NOT_INTEGER, T()),
        ok("SYS-SET-CHAR-BIT", {C('A'), F(1), T()}, C(1)),
        ok("SYS-SET-CHAR-BIT", {C(193), F(1), T()}, C(1)),
        ok("SYS-SET-CHAR-BIT", {C(1), F(1), N()}, C('A')),
        ok("SYS-SET-CHAR-BIT", {C(129), F(1), N()}, C(193)),
        ok("SYS-SET-CHAR-BIT", {C('A'), F(2), T()}, C(193)),
        ok("SYS-SET-CHAR-BIT", {C(193), F(2), N()}, C('A')),
        ok("SYS-SET-CHAR-BIT", {C('A'), F(3), T()}, C(129)),
        ok("SYS-SET-CHAR-BIT", {C('A'), F(0), T()}, C('A')),
        // clearing CONTROL on a character that has none changes nothing
        ok("SYS-SET-CHAR-BIT", {C(' '), F(1), N()}, C(' ')),
        ok("SYS-SET-CHAR-BIT", {C('A'), F(1), N()}, C('A')),
        ok("SYS-SET-CHAR-BIT", {C(160), F(1), N()}, C(160)),
        // and setting it on a code below 64 that is no control code too
        ok("SYS-SET-CHAR-BIT", {C('!'), F(1), T()}, C('!')),
        err("SYS-SET-CHAR-BIT", {F(65), F(1), T()}, E_NOT_INTEGER, F(65)),
        err("SYS-SET-CHAR-BIT", {C(65), N(), T()}, E_NOT_INTEGER, N()),
        ok("CHAR-UPCASE", {C('a')}, C('A')),
        ok("CHAR-UPCASE", {C('A')}, C('A')),
        ok("CHAR-UPCASE", {C(225)}, C(225)),
        ok("CHAR-UPCASE", {C('{')}, C('{')),
        ok("CHAR-DOWNCASE", {C('Z')}, C('z')),
        ok("CHAR-DOWNCASE", {C('@')}, C('@')),
        err("CHAR-UPCASE", {F(97)}, E_NOT_INTEGER, F(97)),
        err("CHAR-DOWNCASE", {T()}, E_NOT_INTEGER, T()),
        ok("CHAR-INT", {C(200)}, F(200)),
        err("CHAR-INT", {F(200)}, E_NOT_INTEGER, F(200)),
        ok("INT-CHAR", {F(200)}, C(200)),
        ok("INT-CHAR", {F(0)}, C(0)),
        err("INT-CHAR", {F(256)}, E_WRONG_TYPE, N()),
        err("INT-CHAR", {F(-1)}, E_WRONG_TYPE, N()),
        err("INT-CHAR", {C(1)}, E_NOT_INTEGER, C(1)),
        // comparisons
        ok("CHAR=", {C('a')}, T()),
        ok("CHAR=", {C('a'), C('a'), C('a')}, T()),
        ok("CHAR=", {C('a'), C('A')}, N()),
        ok("CHAR<", {C('A'), C('B'), C('B')}, N()),
        ok("CHAR<=", {C('A'), C('B'), C('B')}, T()),
        ok("CHAR<", {C('A'), C(200)}, T()),
        ok("CHAR>", {C('C'), C('B'), C('A')}, T()),
        ok("CHAR>=", {C('C'), C('C'), C('D')}, N()),
        ok("CHAR/=", {C('A'), C('B'), C('A')}, N()),
        ok("CHAR/=", {C('A'), C('B'), C('C')}, T()),
        ok("CHAR-EQUAL", {C('a'), C('A')}, T()),
        ok("CHAR-NOT-EQUAL", {C('a'), C('A')}, N()),
        ok("CHAR-LESSP", {C('a'), C('B')}, T()),
        ok("CHAR<", {C('a'), C('B')}, N()),
        ok("CHAR-GREATERP", {C('b'), C('A')}, T()),
        ok("CHAR-NOT-GREATERP", {C('a'), C('A'), C('b')}, T()),
        ok("CHAR-NOT-LESSP", {C('B'), C('b'), C('a')}, T()),
        ok("CHAR-EQUAL", {C(193), C(225)}, N()),
        err("CHAR=", {}, E_WRONG_ARGS, T()),
        err("CHAR<", {C('B'), C('A'), F(1)}, E_NOT_INTEGER, N()),
        err("CHAR=", {F(1)}, E_NOT_INTEGER, N()),
        err("CHAR-NOT-EQUAL", {C('a'), C('a'), T()}, E_NOT_INTEGER, N()),
        // classification looks at the low byte of any reference
        ok("ALPHA-CHAR-P", {C('q')}, T()),
        ok("ALPHA-CHAR-P", {C('1')}, N()),
        ok("ALPHA-CHAR-P", {F('q')}, T()),
        ok("UPPER-CASE-P", {C('Q')}, T()),
        ok("UPPER-CASE-P", {C('q')}, N()),
        ok("LOWER-CASE-P", {C('q')}, T()),
        ok("LOWER-CASE-P", {C(225)}, N()),
        ok("BOTH-CASE-P", {C('Z')}, T()),
        ok("BOTH-CASE-P", {C('[')}, N()),
        ok("ALPHANUMERICP", {C('5')}, T()),
        ok("ALPHANUMERICP", {C('_')}, N()),
        ok("DIGIT-CHAR-P", {C('7')}, F(7)),
        ok("DIGIT-CHAR-P", {C('f'), F(16)}, F(15)),
        ok("DIGIT-CHAR-P", {C('f')}, N()),
        ok("DIGIT-CHAR-P", {C('z'), F(36)}, F(35)),
        ok("DIGIT-CHAR-P", {C('/')}, N()),
        // a META digit is no digit
        ok("DIGIT-CHAR-P", {C(0x80 | '7')}, N()),
        err("DIGIT-CHAR-P", {C('1'), F(37)}, E_WRONG_TYPE, N()),
        err("DIGIT-CHAR-P", {C('1'), C(10)}, E_NOT_INTEGER, C(10)),
        err("DIGIT-CHAR-P", {}, E_WRONG_ARGS, T()),
    });
}

// Accessors map NIL to NIL and report any other non-list they reach; the modifiers accept only a
// cons.
TEST_F(DataPrims, ListAccessorsAndModifiers) {
    const Ref abc = R("(a b c)");
    const Ref dotted = R("(a . b)");
    // a and b are taken out of the read lists, so the error rows can expect those exact objects.
    const Ref a = slot(abc, 4), b = slot(dotted, 8);
    const Ref nested = R("((1 . 2) 3)");
    // Each error names the object where the walk stopped: SECOND of (a . b) fails on b, and CADDR
    // of (1 2 . 3) fails on 3, not on the whole argument.
    run_table({
        ok("FIRST", {abc}, a),
        ok("CAR", {N()}, N()),
        err("FIRST", {F(1)}, E_NOT_LIST, F(1)),
        ok("SECOND", {R("(x)")}, N()),
        err("SECOND", {dotted}, E_NOT_LIST, b),
        ok("CADR", {abc}, R("b")),
        ok("THIRD", {abc}, R("c")),
        err("CADDR", {R("(1 2 . 3)")}, E_NOT_LIST, F(3)),
        ok("REST", {dotted}, b),
        ok("CDR", {N()}, N()),
        err("CDR", {T()}, E_NOT_LIST, T()),
        ok("CDDR", {abc}, R("(c)")),
        ok("CDDDR", {abc}, N()),
        ok("CDDDR", {R("(1 2)")}, N()),
        ok("CAAR", {nested}, F(1)),
        ok("CDAR", {nested}, F(2)),
        err("CAAR", {abc}, E_NOT_LIST, a),
        err("CDAR", {R("(5)")}, E_NOT_LIST, F(5)),
        ok("EQCAR", {abc, a}, T()),
        ok("EQCAR", {abc, R("b")}, N()),
        ok("EQCAR", {F(3), F(3)}, N()),
        ok("EQCAR", {N(), N()}, N()),
        err("RPLACA", {N(), F(1)}, E_NOT_LIST, N()),
        err("RPLACD", {F(2), F(1)}, E_NOT_LIST, F(2)),
        err("SET-CAR", {a, F(1)}, E_NOT_LIST, a),
        err("SET-CDR", {C('x'), F(1)}, E_NOT_LIST, C('x')),
    });
    // One cell goes through all four modifiers in turn. RPLACA and RPLACD return the cell, SET-CAR
    // and SET-CDR return the stored value, and the cell ends as (7 . 8).
    const Ref cell = R("(1 . 2)");
    EXPECT_EQ(call_prim("RPLACA", {cell, F(5)}), cell);
    EXPECT_EQ(call_prim("RPLACD", {cell, F(6)}), cell);
    EXPECT_EQ(call_prim("SET-CAR", {cell, F(7)}), F(7));
    EXPECT_EQ(call_prim("SET-CDR", {cell, F(8)}), F(8));
    EXPECT_TRUE(same_shape(cell, R("(7 . 8)")));
}

// A store of a younger object into an older one is remembered.
TEST_F(DataPrims, ModifiersRecordOlderToYoungerStores) {
    // old_list and old_symbol are read before the younger lists they later receive.
    const Ref old_cell = R("(1 2)");
    const Ref old_symbol = R("barrier-sym");
    const Ref old_list = R("(1 2)");
    const struct {
        const char* prim;
        uint32_t offset;
    } stores[] = {{"RPLACA", 4}, {"RPLACD", 8}, {"SET-CAR", 4}, {"SET-CDR", 8}};
    for (const auto& st : stores) {
        const Ref cell = R("(1 . 2)");
        const Ref young = R("(y)");
        // The cell was read just before young, so each store puts a younger object into an older
        // one.
        call_prim(st.prim, {cell, young});
        // root_bit of the written word's address tells whether that word was recorded.
        EXPECT_TRUE(root_bit(cell + st.offset)) << st.prim;
        // 12 - offset is the other word of the cell (4 gives 8, 8 gives 4); the store left it
        // alone, so it must stay unrecorded.
        EXPECT_FALSE(root_bit(cell + 12 - st.offset)) << st.prim;
    }
    (void)old_cell;
    // NCONC links the last cell of an older list to a younger one.
    const Ref young = R("(z)");
    // (1 2) has two cells, so the last one is slot(old_list, 8), and the word NCONC writes is that
    // cell's cdr at offset 8.
    call_prim("NCONC", {old_list, young});
    EXPECT_TRUE(root_bit(slot(old_list, 8) + 8));
    // PUT stores the new pairs into the symbol's property list.
    call_prim("PUT", {old_symbol, R("k"), F(1)});
    // The recorded word is the symbol's plist slot, where PUT stores the new front of the list.
    EXPECT_TRUE(root_bit(old_symbol + sym::kPlist));
}

TEST_F(DataPrims, ConstructorsLengthAndIndexing) {
    const Ref abc = R("(a b c)");
    // NTHCDR treats a negative count like 0, and a count past the end reaches NIL. NCONC skips NIL
    // arguments and keeps a final atom as the tail, e.g. (1), NIL, (2 3), 4 gives (1 2 3 . 4). It
    // reports an atom met before the last argument, including the tail 2 of (1 . 2).
    run_table({
        ok("LIST", {}, N()),
        ok("LIST", {F(1), F(2), F(3)}, R("(1 2 3)")),
        ok("LIST*", {}, N()),
        ok("LIST*", {F(1)}, F(1)),
        ok("LIST*", {F(1), F(2)}, R("(1 . 2)")),
        ok("LIST*", {F(1), F(2), R("(3)")}, R("(1 2 3)")),
        ok("NCONC", {}, N()),
        ok("NCONC", {N(), N(), R("(1)")}, R("(1)")),
        ok("NCONC", {F(5)}, F(5)),
        ok("NCONC", {R("(1)"), N(), R("(2 3)"), F(4)}, R("(1 2 3 . 4)")),
        err("NCONC", {F(5), R("(1)")}, E_NOT_LIST, F(5)),
        err("NCONC", {R("(1 . 2)"), R("(1)")}, E_NOT_LIST, F(2)),
        ok("LENGTH-LIST", {N()}, F(0)),
        ok("LENGTH-LIST", {abc}, F(3)),
        err("LENGTH-LIST", {R("(1 2 . 3)")}, E_NOT_LIST, F(3)),
        err("LENGTH-LIST", {T()}, E_NOT_LIST, T()),
        ok("LENGTH", {N()}, F(0)),
        ok("LENGTH", {abc}, F(3)),
        ok("LENGTH", {make_string("hello")}, F(5)),
        err("LENGTH", {F(3)}, E_NOT_ARRAY, F(3)),
        err("LENGTH", {R("(1 . 2)")}, E_NOT_LIST, F(2)),
        ok("NTHCDR", {F(0), abc}, abc),
        ok("NTHCDR", {F(-3), abc}, abc),
        ok("NTHCDR", {F(2), abc}, R("(c)")),
        ok("NTHCDR", {F(3), abc}, N()),
        ok("NTHCDR", {F(9), abc}, N()),
        ok("NTHCDR", {F(0), N()}, N()),
        ok("NTHCDR", {F(4), N()}, N()),
        // a dotted tail reached by the last step is the result
        ok("NTHCDR", {F(1), R("(1 . 2)")}, F(2)),
        err("NTHCDR", {F(2), R("(1 . 2)")}, E_NOT_LIST, F(2)),
        err("NTHCDR", {F(0), F(7)}, E_NOT_LIST, F(7)),
        err("NTHCDR", {T(), abc}, E_NOT_INTEGER, T()),
        ok("NTH", {F(0), abc}, R("a")),
        ok("NTH", {F(2), abc}, R("c")),
        ok("NTH", {F(3), abc}, N()),
        err("NTH", {F(1), R("(1 . 2)")}, E_NOT_LIST, F(2)),
        err("NTH", {F(1), C('c')}, E_NOT_LIST, C('c')),
    });
    // LIST and LIST* cells are one block, the first cell lowest.
    const Ref l = call_prim("LIST", {F(1), F(2), F(3)});
    // The cells lie 12 bytes apart in one block, yet object_size still reports 12, so each cell
    // reads as an object of its own.
    EXPECT_EQ(slot(l, 8), l + 12);
    EXPECT_EQ(slot(l + 12, 8), l + 24);
    EXPECT_EQ(object_size(l), 12u);
    // 70000 is beyond the 16-bit fixnum range seen in the hash rows, so this count is a bignum; it
    // still walks off the end to NIL.
    const Ref big = make_integer(70000);
    EXPECT_EQ(call_prim("NTHCDR", {big, abc}), N());
}

TEST_F(DataPrims, AssociationAndMembership) {
    // The alist holds the non-pairs 1 and b and ends in the atom c. ASSOCQ skips the non-pairs and
    // returns NIL at the atom tail, while MEMBERQ rejects an atom tail with E_NOT_PROPER_LIST.
    const Ref alist = R("(1 (a . 2) b . c)");
    const Ref pair = slot(slot(alist, 8), 4);
    // Two distinct bignums of one value: the Q variants compare by identity and miss big2, and the
    // QL variants compare by EQL and find it.
    const Ref big1 = make_integer(100000), big2 = make_integer(100000);
    // numbers is (1 big1 2), so MEMBERQL of big2 returns the tail starting at big1, which is
    // slot(numbers, 8).
    const Ref numbers = call_prim("LIST", {F(1), big1, F(2)});
    // nalist is ((big1 . 9)), built by the primitives themselves.
    const Ref nalist = call_prim("LIST", {call_prim("CONS", {big1, F(9)})});
    run_table({
        ok("ASSOCQ", {R("a"), alist}, pair),
        ok("ASSOCQ", {R("z"), alist}, N()),
        ok("ASSOCQ", {R("z"), F(4)}, N()),
        ok("ASSOCQL", {R("a"), alist}, pair),
        ok("ASSOCQL", {big2, nalist}, slot(nalist, 4)),
        ok("ASSOCQ", {big2, nalist}, N()),
        ok("MEMBERQ", {R("b"), R("(a b c)")}, R("(b c)")),
        ok("MEMBERQ", {R("z"), R("(a b c)")}, N()),
        err("MEMBERQ", {R("z"), R("(a b . c)")}, E_NOT_PROPER_LIST, R("c")),
        err("MEMBERQ", {R("z"), F(3)}, E_NOT_PROPER_LIST, F(3)),
        ok("MEMBERQ", {big2, numbers}, N()),
        ok("MEMBERQL", {big2, numbers}, slot(numbers, 8)),
        err("MEMBERQL", {R("z"), R("(a . 1)")}, E_NOT_PROPER_LIST, F(1)),
    });
}

TEST_F(DataPrims, PropertyLists) {
    const Ref s = R("plist-symbol");
    slot(s, sym::kPlist) = R("(p 1)");
    // PUT of a new key adds the pair at the front, giving (new v p 1), and returns the value.
    EXPECT_EQ(call_prim("PUT", {s, R("new"), R("v")}), R("v"));
    EXPECT_TRUE(same_shape(slot(s, sym::kPlist), R("(new v p 1)")));
    // An existing key has its value replaced where it stands, so the order is kept.
    EXPECT_EQ(call_prim("PUT", {s, R("p"), F(2)}), F(2));
    EXPECT_TRUE(same_shape(slot(s, sym::kPlist), R("(new v p 2)")));
    // (a 1 b) has no value after b. A walk for a missing key reaches the NIL where b's value cell
    // would be, and GET and REMPROP report that NIL.
    const Ref bad_plist = R("(a 1 b)");
    const Ref odd_symbol = R("odd-plist-symbol");
    slot(odd_symbol, sym::kPlist) = bad_plist;
    // GETF and REM-PLIST-ENTRY on a dotted plist report the atom tail, e.g. 2 from (a 1 . 2).
    // LIST-PUT reports a non-list first argument as the object itself.
    run_table({
        ok("GET", {s, R("p")}, F(2)),
        ok("GET", {s, R("q")}, N()),
        ok("GET", {s, R("q"), F(42)}, F(42)),
        err("GET", {s}, E_WRONG_ARGS, T()),
        err("GET", {s, R("p"), F(1), F(2)}, E_WRONG_ARGS, T()),
        err("GET", {F(1), R("p")}, E_NOT_SYMBOL, F(1)),
        err("GET", {odd_symbol, R("z")}, E_NOT_LIST, N()),
        ok("GETF", {R("(a 1 b 2)"), R("b")}, F(2)),
        ok("GETF", {R("(a 1 b 2)"), R("c"), F(3)}, F(3)),
        ok("GETF", {N(), R("c")}, N()),
        err("GETF", {F(5), R("c")}, E_NOT_LIST, F(5)),
        err("GETF", {R("(a 1 . 2)"), R("c")}, E_NOT_LIST, F(2)),
        err("GETF", {R("(a . 1)"), R("a")}, E_NOT_LIST, F(1)),
        err("PUT", {F(3), R("a"), F(1)}, E_NOT_SYMBOL, F(3)),
        err("LIST-PUT", {F(3), R("a"), F(1)}, E_NOT_LIST, F(3)),
        err("REMPROP", {F(3), R("a")}, E_NOT_SYMBOL, F(3)),
        // the removal walk checks what it walks, as the search does
        err("REMPROP", {odd_symbol, R("z")}, E_NOT_LIST, N()),
        err("REM-PLIST-ENTRY", {F(5), R("a")}, E_NOT_LIST, F(5)),
        err("REM-PLIST-ENTRY", {R("(a 1 b . 2)"), R("z")}, E_NOT_LIST, F(2)),
        err("REM-PLIST-ENTRY", {R("(a 1 . 2)"), R("z")}, E_NOT_LIST, F(2)),
    });
    // PUT on T: T is a symbol, so it works.
    EXPECT_EQ(catch_error([] { call_prim("PUT", {t_sym(), R("tprop"), F(1)}); }), -1);

    // LIST-PUT: the same list, or a new one in front.
    const Ref plist = R("(a 1)");
    // An existing key is updated in place, and the same list comes back.
    EXPECT_EQ(call_prim("LIST-PUT", {plist, R("a"), F(5)}), plist);
    EXPECT_TRUE(same_shape(plist, R("(a 5)")));
    // A missing key gives a new list with the pair in front of the old one.
    EXPECT_TRUE(same_shape(call_prim("LIST-PUT", {plist, R("b"), F(6)}), R("(b 6 a 5)")));
    EXPECT_TRUE(same_shape(call_prim("LIST-PUT", {N(), R("b"), F(6)}), R("(b 6)")));

    // REMPROP splices, or moves the head.
    EXPECT_EQ(call_prim("REMPROP", {s, R("p")}), T());
    // Removing p splices its two cells out of (new v p 2) and returns T; a second removal finds
    // nothing and returns NIL.
    EXPECT_TRUE(same_shape(slot(s, sym::kPlist), R("(new v)")));
    EXPECT_EQ(call_prim("REMPROP", {s, R("p")}), N());
    // Removing the first key sets the plist slot to whatever follows its pair, here NIL.
    EXPECT_EQ(call_prim("REMPROP", {s, R("new")}), T());
    EXPECT_EQ(slot(s, sym::kPlist), N());

    // REM-PLIST-ENTRY: two values.
    const Ref l = R("(a 1 b 2 c 3)");
    // REM-PLIST-ENTRY sets two values in g.mv: the list without the key, and T or NIL for whether
    // the key was found. Removing the head returns the list from b onward and leaves l as it was.
    Ref first = call_prim("REM-PLIST-ENTRY", {l, R("a")});
    EXPECT_EQ(g.mv_count, 2u);
    EXPECT_EQ(first, slot(slot(l, 8), 8));
    EXPECT_EQ(g.mv[0], first);
    EXPECT_EQ(g.mv[1], T());
    // Removing c, the last pair, cuts it off l itself, so the first value is l and l becomes (a 1
    // b 2).
    first = call_prim("REM-PLIST-ENTRY", {l, R("c")});
    EXPECT_EQ(first, l);
    EXPECT_EQ(g.mv[1], T());
    EXPECT_TRUE(same_shape(l, R("(a 1 b 2)"))) << show(l);
    // A missing key returns the list unchanged, with NIL as the second value.
    first = call_prim("REM-PLIST-ENTRY", {l, R("zz")});
    EXPECT_EQ(first, l);
    EXPECT_EQ(g.mv[1], N());
    EXPECT_EQ(call_prim("REM-PLIST-ENTRY", {N(), R("zz")}), N());
}

// A simple string, a character vector and array headers over them.
struct Strings {
    // simple holds "abcdefghij" and vector holds "0123456789"; the other four are headers over
    // simple or over each other.
    Ref simple, vector, filled, rank2, displaced, over_vector;
};
// Lays out a header of 16 + 4 * rank bytes: type at byte 0, flags at byte 1, rank at 2, data at 4,
// displacement offset at 8 and fill pointer at 12, then one dimension word for each rank, all set
// to dim.
Ref make_header(Ref data, uint32_t offset, uint8_t flags, uint32_t fill, uint16_t rank, Ref dim) {
    const Ref h = allocate(16 + 4u * rank);
    set_u8(h, 0, T_ARRAY_HEADER);
    set_u8(h, 1, flags);
    set_u16(h, 2, rank);
    slot(h, 4) = data;
    set_u32(h, 8, offset);
    set_u32(h, 12, fill);
    for (uint16_t i = 0; i < rank; ++i)
        slot(h, 16 + 4u * i) = dim;
    return h;
}
// A character vector keeps a 32-bit length at offset 4 and its bytes from offset 8, with no
// terminating byte, so its size is 8 + n.
Ref make_char_vector(const char* text) {
    const uint32_t n = static_cast<uint32_t>(strlen(text));
    const Ref v = allocate(8 + n);
    set_u32(v, 0, T_CHAR_VECTOR);
    set_u32(v, 4, n);
    memcpy(reinterpret_cast<void*>(v + 8), text, n);
    return v;
}
Strings make_strings() {
    Strings s;
    s.simple = make_string("abcdefghij");
    s.vector = make_char_vector("0123456789");
    // Flags 2 with fill 3 over 10 elements: CHAR accepts index 2 but not 5, so the fill pointer
    // bounds access.
    s.filled = make_header(s.simple, 0, 2, 3, 1, make_fixnum(10));
    // Rank 2 with 3 by 3 dimensions, which CHAR and SYS-STR/= reject as the wrong type.
    s.rank2 = make_header(s.simple, 0, 0, 0, 2, make_fixnum(3));
    // Flags 1 with offset 4 and length 5 over the ten letters shows "efghi".
    s.displaced = make_header(s.simple, 4, 1, 0, 1, make_fixnum(5));
    s.over_vector = make_header(s.displaced, 0, 1, 0, 1, make_fixnum(3)); // "efg"
    return s;
}

TEST_F(DataPrims, StringMakingAndElements) {
    const Strings s = make_strings();
    // A header over a list: CHAR reports the list it holds, not the header.
    const Ref not_string = make_header(R("(1)"), 0, 0, 0, 1, F(1));
    const Ref a_list = R("(a)");
    // An index out of range is reported as E_NEGATIVE_SIZE with NIL. For example, SET-CHAR at 1
    // through the displaced header writes index 4 + 1 = 5 of the simple string, and the next row
    // reads 'F' back there.
    run_table({
        ok("CHAR", {s.simple, F(0)}, C('a')),
        ok("SCHAR", {s.simple, F(9)}, C('j')),
        err("CHAR", {s.simple, F(10)}, E_NEGATIVE_SIZE, N()),
        err("CHAR", {s.simple, F(-1)}, E_NEGATIVE_SIZE, N()),
        err("CHAR", {s.simple, T()}, E_NOT_INTEGER, T()),
        ok("CHAR", {s.vector, F(3)}, C('3')),
        err("CHAR", {s.vector, F(10)}, E_NEGATIVE_SIZE, N()),
        ok("CHAR", {s.filled, F(2)}, C('c')),
        err("CHAR", {s.filled, F(5)}, E_NEGATIVE_SIZE, N()),
        err("CHAR", {s.rank2, F(0)}, E_WRONG_TYPE, s.rank2),
        ok("CHAR", {s.displaced, F(0)}, C('e')),
        ok("CHAR", {s.over_vector, F(2)}, C('g')),
        err("CHAR", {s.over_vector, F(3)}, E_NEGATIVE_SIZE, N()),
        err("CHAR", {not_string, F(0)}, E_WRONG_TYPE, slot(not_string, 4)),
        err("CHAR", {F(3), F(0)}, E_WRONG_TYPE, F(3)),
        err("CHAR", {a_list, F(0)}, E_WRONG_TYPE, a_list),
        ok("SET-CHAR", {s.displaced, F(1), C('F')}, C('F')),
        ok("CHAR", {s.simple, F(5)}, C('F')),
        err("SET-CHAR", {s.simple, F(1), F(70)}, E_NOT_INTEGER, F(70)),
        err("SET-SCHAR", {s.simple, F(11), C('x')}, E_NEGATIVE_SIZE, N()),
        err("MAKE-SIMPLE-STRING", {C('a'), C('a')}, E_NOT_INTEGER, C('a')),
        err("MAKE-SIMPLE-STRING", {F(-1), C('a')}, E_NEGATIVE_SIZE, F(-1)),
        ok("MAKE-SIMPLE-STRING", {F(3), C('z')}, make_string("zzz")),
        ok("MAKE-CHAR-VECTOR", {R("(2)"), C('q')}, make_string("qq")),
    });
    // Stores go no further than the storage: the byte after the string is
    // still its NUL.
    EXPECT_EQ(byte_at(s.simple, 4 + 10), 0);
    // Length 0 is the 8-byte object with just its NUL.
    const Ref empty = call_prim("MAKE-SIMPLE-STRING", {F(0), C('a')});
    // MAKE-SIMPLE-STRING of 0 gives an 8-byte object: 4 header bytes and the NUL.
    EXPECT_EQ(type_of(empty), T_SIMPLE_STRING);
    EXPECT_EQ(object_size(empty), 8u);
    EXPECT_EQ(byte_at(empty, 4), 0);
    // A fill of NIL still makes the string; its NUL sits at byte 4 + 5 = 9.
    const Ref five = call_prim("MAKE-SIMPLE-STRING", {F(5), N()});
    EXPECT_EQ(u16_at(five, 2), 5);
    EXPECT_EQ(byte_at(five, 9), 0);
    // A bignum length makes a character vector.
    const Ref vec = call_prim("MAKE-SIMPLE-STRING", {make_one_digit_bignum(40000), C('x')});
    EXPECT_EQ(type_of(vec), T_CHAR_VECTOR);
    EXPECT_EQ(u32_at(vec, 4), 40000u);
    EXPECT_EQ(byte_at(vec, 8 + 39999), 'x');
}

TEST_F(DataPrims, StringComparisons) {
    const Ref abc = make_string("abc"), abd = make_string("abd"), ABC = make_string("ABC");
    // high holds byte 0xC8 (200) after 'a', and low holds 65. As a signed byte 200 is -56, so high
    // sorts first.
    const Ref high = make_string("a\xC8"), low = make_string("aA");
    const Strings s = make_strings();
    const Ref efg = make_string("efg");
    const Ref a_list = R("(a)");
    // SYS-STR primitives take two strings, two starts and a count. They return how many characters
    // matched before the first difference, or the count when none differs, and the ordered ones
    // return -1 when the order fails. E.g. abc against abd with count 3 gives 2, and SYS-STR> of
    // the same pair gives -1. A start plus count beyond the visible length, such as 1 + 3 on fill
    // pointer 3, raises E_NEGATIVE_SIZE.
    run_table({
        ok("SYS-STR/=", {abc, abd, F(0), F(0), F(3)}, F(2)),
        ok("SYS-STR/=", {abc, abd, F(0), F(0), F(2)}, F(2)),
        ok("SYS-STR/=", {abc, abc, F(0), F(0), F(0)}, F(0)),
        ok("SYS-STR/=", {abc, ABC, F(0), F(0), F(3)}, F(0)),
        ok("SYS-STR-NEQUAL", {ABC, abc, F(0), F(0), F(3)}, F(3)),
        ok("SYS-STR<", {abc, abd, F(0), F(0), F(3)}, F(2)),
        ok("SYS-STR>", {abc, abd, F(0), F(0), F(3)}, F(-1)),
        ok("SYS-STR>", {abd, abc, F(0), F(0), F(3)}, F(2)),
        ok("SYS-STR<", {abc, abc, F(0), F(0), F(3)}, F(3)),
        ok("SYS-STR>", {abc, abc, F(0), F(0), F(3)}, F(3)),
        // bytes compare signed: 200 comes before 65
        ok("SYS-STR<", {high, low, F(0), F(0), F(2)}, F(1)),
        ok("SYS-STR>", {high, low, F(0), F(0), F(2)}, F(-1)),
        ok("SYS-STR-LESSP", {abc, make_string("ABD"), F(0), F(0), F(3)}, F(2)),
        ok("SYS-STR<", {abc, make_string("ABD"), F(0), F(0), F(3)}, F(-1)),
        ok("SYS-STR-GREATERP", {abd, ABC, F(0), F(0), F(3)}, F(2)),
        ok("SYS-STR-GREATERP", {abc, ABC, F(0), F(0), F(3)}, F(3)),
        ok("SYS-STR/=", {abc, abd, F(1), F(1), F(1)}, F(1)),
        ok("SYS-STR/=", {s.simple, efg, F(4), F(0), F(3)}, F(3)),
        ok("SYS-STR/=", {s.displaced, efg, F(0), F(0), F(3)}, F(3)),
        ok("SYS-STR/=", {s.displaced, make_string("eXg"), F(0), F(0), F(3)}, F(1)),
        ok("SYS-STR/=", {s.over_vector, efg, F(1), F(1), F(2)}, F(2)),
        ok("SYS-STR/=", {s.vector, make_string("345"), F(3), F(0), F(3)}, F(3)),
        ok("SYS-STR/=", {s.vector, make_string("355"), F(3), F(0), F(3)}, F(1)),
        err("SYS-STR/=", {s.filled, abc, F(1), F(0), F(3)}, E_NEGATIVE_SIZE, N()),
        err("SYS-STR/=", {s.rank2, abc, F(0), F(0), F(1)}, E_WRONG_TYPE, s.rank2),
        err("SYS-STR/=", {abc, abd, F(1), F(0), F(3)}, E_NEGATIVE_SIZE, N()),
        err("SYS-STR/=", {abc, abd, F(0), F(2), F(2)}, E_NEGATIVE_SIZE, N()),
        err("SYS-STR<", {abc, F(1), F(0), F(0), F(1)}, E_WRONG_TYPE, F(1)),
        err("SYS-STR<", {a_list, abc, F(0), F(0), F(1)}, E_WRONG_TYPE, a_list),
        // negative starts and counts, and non-integers
        err("SYS-STR/=", {abc, abd, F(-1), F(0), F(1)}, E_NEGATIVE_SIZE, N()),
        err("SYS-STR/=", {abc, abd, F(0), F(-2), F(1)}, E_NEGATIVE_SIZE, N()),
        err("SYS-STR-LESSP", {abc, abd, F(0), F(0), F(-1)}, E_NEGATIVE_SIZE, N()),
        err("SYS-STR/=", {abc, abd, T(), F(0), F(1)}, E_NOT_INTEGER, T()),
        err("SYS-STR>", {abc, abd, F(0), C('a'), F(1)}, E_NOT_INTEGER, C('a')),
        err("SYS-STR-NEQUAL", {abc, abd, F(0), F(0), N()}, E_NOT_INTEGER, N()),
    });
}

// Objects of every type code that exists, for the predicates.
struct Zoo {
    // Pairs of case name and object; the predicate table refers to these names.
    std::vector<std::pair<const char*, Ref>> items;
    // Linear search by name; an unknown name gives 0.
    Ref get(const char* name) const {
        for (auto& i : items)
            if (strcmp(i.first, name) == 0) return i.second;
        return 0;
    }
};
// Zeroes the object and writes the type, byte 1 and the 16-bit field at offset 2. It then sets
// every full word from offset 4 to NIL, so a 24-byte object gets five NIL words instead of raw
// zeros.
Ref raw_object(uint8_t type, uint32_t size, uint16_t field2 = 0, uint8_t byte1 = 0) {
    const Ref o = allocate(size);
    memset(reinterpret_cast<void*>(o), 0, size);
    set_u8(o, 0, type);
    set_u8(o, 1, byte1);
    set_u16(o, 2, field2);
    for (uint32_t off = 4; off + 4 <= size; off += 4)
        slot(o, off) = nil();
    return o;
}
// Float: type word at 0 and the 8-byte double at offset 4, 12 bytes in all.
Ref make_float(double d) {
    const Ref f = allocate(12);
    set_u32(f, 0, T_FLOAT);
    memcpy(reinterpret_cast<void*>(f + 4), &d, 8);
    return f;
}
// The digit count goes in the upper half of the type word, and the 32-bit digits follow from
// offset 4 in vector order. make_bignum({70000, 0}) keeps the zero digit, giving an unnormalised
// two-digit bignum.
Ref make_bignum(std::vector<uint32_t> digits) {
    const Ref b = allocate(4 + 4 * static_cast<uint32_t>(digits.size()));
    set_u32(b, 0, T_BIGNUM | (static_cast<uint32_t>(digits.size()) << 16));
    for (size_t i = 0; i < digits.size(); ++i)
        set_u32(b, 4 + 4 * static_cast<uint32_t>(i), digits[i]);
    return b;
}
// Any two-part object: a type word, then two references at 4 and 8.
Ref make_pair(uint8_t type, Ref a, Ref b) {
    const Ref o = allocate(12);
    set_u32(o, 0, type);
    slot(o, 4) = a;
    slot(o, 8) = b;
    return o;
}
// The width in bits sits in the top byte of the type word, the element count at 4, and the data is
// rounded up to whole bytes: width 1 with 9 elements takes (9 + 7) / 8 = 2 bytes. The data bytes
// are left unwritten.
Ref make_value_vector(uint8_t width, uint32_t n) {
    const Ref v = allocate(8 + (n * width + 7) / 8);
    set_u32(v, 0, T_VALUE_VECTOR | (static_cast<uint32_t>(width) << 24));
    set_u32(v, 4, n);
    return v;
}

// One object for each kind of value. The five headers differ in rank, flags and data, so each
// array predicate sees a different subset of them.
Zoo make_zoo() {
    Zoo z;
    const Ref str = make_string("str");
    const Ref bits = make_value_vector(1, 9);
    z.items = {
        {"cons", R("(1)")},
        {"nil", nil()},
        {"symbol", R("zoo-symbol")},
        {"fixnum", F(-5)},
        {"bignum", make_bignum({70000})},
        {"float", make_float(1.5)},
        {"character", C('x')},
        {"code", g.undefined_function},
        {"structure", raw_object(T_STRUCTURE, 8, 1)},
        {"string", str},
        {"char-vector", make_char_vector("cv")},
        {"header-string", make_header(str, 0, 0, 0, 1, F(3))},
        {"header-rank2", make_header(str, 0, 0, 0, 2, F(1))},
        {"header-displaced", make_header(str, 1, 1, 0, 1, F(2))},
        {"header-bits", make_header(bits, 0, 2, 3, 1, F(9))},
        {"header-vector", make_header(raw_object(T_SIMPLE_VECTOR, 8, 1), 0, 0, 0, 1, F(1))},
        {"simple-vector", raw_object(T_SIMPLE_VECTOR, 8, 1)},
        {"pointer-vector", raw_object(T_POINTER_VECTOR, 12, 0)},
        {"bit-vector", bits},
        {"byte-vector", make_value_vector(8, 3)},
        {"complex", make_pair(T_COMPLEX, F(1), F(2))},
        {"ratio", make_pair(T_RATIO, F(1), F(2))},
        {"closure", raw_object(T_CLOSURE, 24, 0)},
        {"funcallable", raw_object(T_CLOSURE, 32, 2)},
        {"instance", raw_object(T_INSTANCE, 32, 2)},
        {"position", raw_object(T_POSITION, 12)},
        {"box", raw_object(T_BOX, 20)},
        {"long-handle", raw_object(T_LONG_HANDLE, 8)},
        {"cpointer", raw_object(T_CPOINTER, 12)},
        {"cstructure", raw_object(T_CSTRUCTURE, 8)},
    };
    // The word at offset 4 of the pointer vector becomes 1 instead of the NIL that raw_object
    // wrote there.
    set_u32(z.get("pointer-vector"), 4, 1);
    return z;
}

TEST_F(DataPrims, TypePredicatesOnEveryType) {
    const Zoo z = make_zoo();
    // Each predicate with the objects it is true for; false for all others.
    const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"CONSP", {"cons"}},
        {"SYMBOLP", {"nil", "symbol"}},
        {"FIXNUMP", {"fixnum"}},
        {"BIGNUMP", {"bignum"}},
        {"FLOATP", {"float"}},
        {"CHARACTERP", {"character"}},
        {"STRING-CHAR-P", {"character"}},
        {"CODE-OBJECT-P", {"code"}},
        {"STRUCTUREP", {"structure"}},
        {"SIMPLE-STRING-P", {"string"}},
        {"CHAR-VECTOR-P", {"char-vector"}},
        {"ARRAY-HEADER-P",
         {"header-string", "header-rank2", "header-displaced", "header-bits", "header-vector"}},
        {"ADJUSTABLE-ARRAY-P",
         {"header-string", "header-rank2", "header-displaced", "header-bits", "header-vector"}},
        {"SIMPLE-VECTOR-P", {"simple-vector"}},
        {"POINTER-VECTOR-P", {"pointer-vector"}},
        {"VALUE-VECTOR-P", {"bit-vector", "byte-vector"}},
        {"COMPLEXP", {"complex"}},
        {"RATIOP", {"ratio"}},
        {"CLOSUREP", {"closure", "funcallable"}},
        {"STREAM-HANDLE-P", {}},
        {"OBJECTP", {"instance"}},
        {"POSITIONP", {"position"}},
        {"BOXP", {"box"}},
        {"%SHANDLEP", {"long-handle"}},
        {"%LHANDLEP", {"long-handle"}},
        {"%CPOINTERP", {"cpointer"}},
        {"%CSTRUCTUREP", {"cstructure"}},
        {"NULL", {"nil"}},
        {"NOT", {"nil"}},
        {"LISTP", {"nil", "cons"}},
        {"INTEGERP", {"fixnum", "bignum"}},
        {"NUMBERP", {"fixnum", "bignum", "float", "complex", "ratio"}},
        {"COMPILED-FUNCTION-P", {"code", "closure", "funcallable"}},
        {"ARRAYP",
         {"string", "char-vector", "header-string", "header-rank2", "header-displaced",
          "header-bits", "header-vector", "simple-vector", "pointer-vector", "bit-vector",
          "byte-vector"}},
        {"SIMPLE-ARRAY-P",
         {"string", "char-vector", "header-string", "header-rank2", "header-vector",
          "simple-vector", "pointer-vector", "bit-vector", "byte-vector"}},
        {"VECTORP",
         {"string", "char-vector", "header-string", "header-displaced", "header-bits",
          "header-vector", "simple-vector", "pointer-vector", "bit-vector", "byte-vector"}},
        {"STRINGP", {"string", "char-vector", "header-string", "header-displaced"}},
        {"BIT-VECTOR-P", {"bit-vector", "header-bits"}},
        {"SIMPLE-BIT-VECTOR-P", {"bit-vector"}},
        {"FUNCALLABLE-OBJECT-P", {"funcallable"}},
    };
    // Every predicate meets every zoo object and must return T exactly for the listed names and
    // NIL otherwise, without raising. For example, SIMPLE-ARRAY-P is true for the headers with
    // flags 0 but not for header-displaced or header-bits.
    for (const auto& [prim, trues] : table) {
        for (const auto& [name, object] : z.items) {
            bool expected = false;
            for (const char* t : trues)
                if (strcmp(t, name) == 0) expected = true;
            Ref got = 0;
            // No object pointer is passed, since only the error code matters here.
            const int code = catch_error([&] { got = call_prim(prim, {object}); });
            EXPECT_EQ(code, -1) << prim << " of " << name;
            EXPECT_EQ(got, expected ? T() : N()) << prim << " of " << name;
        }
    }
    // ATOM is the opposite of CONSP everywhere.
    for (const auto& [name, object] : z.items)
        EXPECT_EQ(call_prim("ATOM", {object}), type_of(object) == T_CONS ? N() : T()) << name;
}

TEST_F(DataPrims, EqAndEql) {
    const Ref b1 = make_bignum({70000}), b2 = make_bignum({70000});
    // The zero high digit gives b3 a different length, and EQL answers NIL against b1 though the
    // values are equal.
    const Ref b3 = make_bignum({70000, 0}); // same value, not normalised
    const Ref b4 = make_bignum({70001});
    const Ref f1 = make_float(2.5), f2 = make_float(2.5), f3 = make_float(-2.5);
    // The EQL row below expects 0.0 and -0.0 to be EQL.
    const Ref zero = make_float(0.0), minus_zero = make_float(-0.0);
    // Ratios and complexes compare part by part with EQL. r3 and r4, whose denominators are
    // distinct equal bignums, are EQL, and c1 and c3 differ only in their imaginary ratio.
    const Ref r1 = make_pair(T_RATIO, F(1), F(3)), r2 = make_pair(T_RATIO, F(1), F(3));
    const Ref r3 = make_pair(T_RATIO, F(1), b1), r4 = make_pair(T_RATIO, F(1), b2);
    const Ref c1 = make_pair(T_COMPLEX, f1, r1), c2 = make_pair(T_COMPLEX, f2, r2);
    const Ref c3 = make_pair(T_COMPLEX, f1, r3);
    const Ref s1 = make_string("a"), s2 = make_string("a");
    const Ref l1 = R("(1)"), l2 = R("(1)");
    // 70000 is 65536 + 4464, so b1 and F(4464) share their low 16 bits yet are not EQL. F(97) and
    // C('a') share a code but are not EQ.
    run_table({
        ok("EQ", {F(5), F(5)}, T()),
        ok("EQ", {C('a'), C('a')}, T()),
        ok("EQ", {F(97), C('a')}, N()),
        ok("EQ", {b1, b2}, N()),
        ok("EQ", {f1, f2}, N()),
        ok("EQ", {l1, l1}, T()),
        ok("EQ", {l1, l2}, N()),
        ok("EQL", {F(5), F(5)}, T()),
        ok("EQL", {b1, b2}, T()),
        ok("EQL", {b1, b3}, N()),
        ok("EQL", {b1, b4}, N()),
        ok("EQL", {b1, F(4464)}, N()),
        ok("EQL", {f1, f2}, T()),
        ok("EQL", {f1, f3}, N()),
        ok("EQL", {zero, minus_zero}, T()),
        ok("EQL", {r1, r2}, T()),
        ok("EQL", {r3, r4}, T()),
        ok("EQL", {r1, r3}, N()),
        ok("EQL", {c1, c2}, T()),
        ok("EQL", {c1, c3}, N()),
        ok("EQL", {r1, c1}, N()),
        ok("EQL", {s1, s2}, N()),
        ok("EQL", {l1, l2}, N()),
        ok("EQL", {C('a'), C('a')}, T()),
    });
}

// Ratios nested through their first part, deeper than the stack allows:
// EQL raises the stack-overflow error instead of running off the stack.
TEST_F(DataPrims, EqlOfDeepNestingStopsAtTheSoftLimit) {
    // Two equal chains of 20000 ratios, built side by side so that no level of one is the same
    // object as the matching level of the other.
    const int depth = 20000;
    Ref a = F(1), b = F(1);
    for (int i = 0; i < depth; ++i) {
        a = make_pair(T_RATIO, a, F(2));
        b = make_pair(T_RATIO, b, F(2));
    }
    // The real limits are saved, so later tests run with them.
    const uint32_t soft = g.soft_limit, hard = g.hard_limit;
    const uint32_t here = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    // The soft limit moves to 64 KiB below this frame and the hard one to 256 KiB, so the
    // comparison meets the soft limit well before the real end of the stack.
    g.soft_limit = here - 64 * 1024;
    g.hard_limit = here - 256 * 1024;
    // Both reported flags are cleared before the call and again after it, so no earlier report
    // carries over in either direction.
    g.soft_reported = g.hard_reported = 0;
    Ref got = 0;
    const int code = catch_error([&] { got = call_prim("EQL", {a, b}); });
    // EXPECT rather than ASSERT lets the restore below run even when the code differs.
    EXPECT_EQ(code, E_SOFT_STACK_OVERFLOW);
    g.soft_limit = soft, g.hard_limit = hard;
    g.soft_reported = g.hard_reported = 0;
    // A shallow one still compares.
    EXPECT_EQ(call_prim("EQL", {make_pair(T_RATIO, make_pair(T_RATIO, F(1), F(2)), F(3)),
                                make_pair(T_RATIO, make_pair(T_RATIO, F(1), F(2)), F(3))}),
              T());
}

// The hash functions, bit for bit: saved images keep hash tables keyed by
// them.  The expected values were worked out by hand from the algorithm.
TEST_F(DataPrims, HashValues) {
    struct Row {
        const char* what;
        Ref object;
        int sxhashq; // -1: depends on the address
        // Expected SYS-SXHASH value for every row.
        int sxhash;
    };
    // A one-digit bignum, a two-digit one and one whose two digits are all ones.
    const Ref big1 = make_bignum({0x12345678});
    const Ref big2 = make_bignum({0x80000000u, 1});
    const Ref big3 = make_bignum({0xFFFFFFFFu, 0xFFFFFFFFu});
    const Strings s = make_strings();
    // Offset 2 and fill 3 over "xxABCyy" leave ABC visible, and the row expects the same hash as
    // the string "abc".
    const Ref abc_header = make_header(make_string("xxABCyy"), 2, 3, 3, 1, F(5));
    // A header whose data is a list hashes to 0.
    const Ref over_list = make_header(R("(1 2)"), 0, 0, 0, 1, F(2));
    // A rank-2 header hashes to its type code, T_ARRAY_HEADER. With a fill pointer, as in
    // rank2_filled, it hashes as its first three characters, abc.
    const Ref rank2 = make_header(make_string("abc"), 0, 0, 0, 2, F(1));
    const Ref rank2_filled = make_header(make_string("abcdef"), 0, 2, 3, 2, F(3));
    // Fill 5 runs past the two-byte storage from offset 1; the row pins the value for this case
    // too.
    const Ref past_end = make_header(make_string("ab"), 1, 2, 5, 1, F(5));
    // Fixnum hashes sign-extend the 16-bit value, swap its bytes and keep 15 bits, as the SXHASHQ
    // check below does: 0x1234 gives 0x3412, and -32768 (0xFFFF8000) gives (0xFFFFFF80 |
    // 0xFF800000) & 0x7FFF = 0x7F80. Strings, character vectors and headers with the same visible
    // characters hash alike, ignoring case.
    const std::vector<Row> rows = {
        {"fixnum 0", F(0), 0, 0},
        {"fixnum 1", F(1), 0x100, 0x100},
        {"fixnum -1", F(-1), 0x7FFF, 0x7FFF},
        {"fixnum 0x1234", F(0x1234), 0x3412, 0x3412},
        {"fixnum 32767", F(32767), 0x7F7F, 0x7F7F},
        {"fixnum -32768", F(-32768), 0x7F80, 0x7F80},
        {"fixnum 100", F(100), 0x6400, 0x6400},
        {"char 0", C(0), -1, 0},
        {"char a", C('a'), -1, 0x1081},
        {"char A", C('A'), -1, 0x1081},
        {"char z", C('z'), -1, 0x1FA4},
        {"char 255", C(255), -1, 0x4241},
        {"char space", C(' '), -1, 0},
        {"string empty", make_string(""), -1, 0},
        {"string a", make_string("a"), -1, 0x2844},
        {"string ab", make_string("ab"), -1, 0x6A7D},
        {"string abc", make_string("abc"), -1, 0x7BF7},
        {"string ABC", make_string("ABC"), -1, 0x7BF7},
        {"string hello world", make_string("hello world"), -1, 0x20A7},
        {"string e9 41",
         make_string("\xE9"
                     "A"),
         -1, 0x6AED},
        {"char vector abc", make_char_vector("abc"), -1, 0x7BF7},
        {"symbol NIL", nil(), -1, 0x7860},
        {"header ABC", abc_header, -1, 0x7BF7},
        {"header displaced efghi", s.displaced, -1, 0x2207},
        {"header over a list", over_list, -1, 0},
        {"header rank 2", rank2, -1, T_ARRAY_HEADER},
        {"header rank 2 with fill pointer abc", rank2_filled, -1, 0x7BF7},
        {"header fill pointer past the storage", past_end, -1, 0x2847},
        {"float 0.0", make_float(0.0), -1, 0x6336},
        {"float -0.0 hashes as 0.0, since they are EQL", make_float(-0.0), -1, 0x6336},
        {"float 1.0", make_float(1.0), -1, 0x0349},
        {"float -2.5", make_float(-2.5), -1, 0x6AB6},
        {"float 1e100", make_float(1e100), -1, 0x0311},
        {"bignum 0x12345678", big1, -1, 0x49DA},
        {"bignum 2 digits", big2, -1, 0x6136},
        {"bignum all ones", big3, -1, 0x6336},
        {"cons", R("(a b)"), -1, 0},
        {"structure", raw_object(T_STRUCTURE, 8, 1), -1, 7},
        {"simple vector", raw_object(T_SIMPLE_VECTOR, 8, 1), -1, 11},
        {"ratio", make_pair(T_RATIO, F(1), F(2)), -1, 15},
    };
    // Both hashes must come back as fixnums, and SXHASHQ must not be negative; the exact SXHASHQ
    // is compared only where the row gives one.
    for (const Row& row : rows) {
        const Ref h = call_prim("SYS-SXHASH", {row.object});
        ASSERT_TRUE(is_fixnum(h)) << row.what;
        EXPECT_EQ(fixnum_value(h), row.sxhash) << row.what;
        const Ref q = call_prim("SXHASHQ", {row.object});
        ASSERT_TRUE(is_fixnum(q)) << row.what;
        EXPECT_GE(fixnum_value(q), 0) << row.what;
        if (row.sxhashq >= 0) {
            EXPECT_EQ(fixnum_value(q), row.sxhashq) << row.what;
        }
    }
    // SXHASHQ of any object is its address's low half-word, swapped.
    const Ref cell = R("(q)");
    // The low half-word is read as signed, so an address with bit 15 set fills the high bits with
    // ones before the swap. The mask then keeps 15 bits, which is why the result is never
    // negative.
    const int32_t v = static_cast<int16_t>(cell & 0xFFFF);
    EXPECT_EQ(fixnum_value(call_prim("SXHASHQ", {cell})), ((v >> 8) | (v << 8)) & 0x7FFF);
    // A string and a symbol of that name hash alike.
    EXPECT_EQ(call_prim("SYS-SXHASH", {R("hash-me")}),
              call_prim("SYS-SXHASH", {make_string("HASH-ME")}));
}

} // namespace
