// Vectors, arrays, structures, instances, positions and boxes, called the way
// compiled code calls them: the layouts that Lisp cannot see (bit order,
// dimension order), every argument error, shortening against the collector
// and the heap verifier, and the write barrier of every reference store.
#include "data/lists.h"
#include "data/vectors.h"
#include "exec/call_lisp.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/gc_internal.h"
#include "memory/integers.h"
#include "memory/verify.h"
#include <gtest/gtest.h>

namespace lisp::test {
namespace {

// A function-local static, so that check_heap, which has no fixture to reach, and TearDown share
// one list; SetUp clears it at the start of each test.
std::vector<std::string>& problems() {
    static std::vector<std::string> p;
    return p;
}
// Installed as collection_observer in SetUp: it appends every verify_heap message, prefixed
// "after: " or "before: " by its flag, so a heap broken during a collection fails the test in
// TearDown rather than stopping the collection.
void check_heap(bool after) {
    for (const std::string& p : verify_heap())
        problems().push_back(std::string(after ? "after: " : "before: ") + p);
}

// Shorthand for a fixnum Ref, used for almost every small argument and expected value below.
Ref fx(int v) {
    return make_fixnum(v);
}
// A primitive called as compiled code calls it.  One that returns several
// values comes back with the direction flag set, which compiled code reads;
// C++ must not run with it set.
Ref P(const char* name, const std::vector<Ref>& args) {
    // Filled in by the caller; the tests read only the returned Ref and, for a second value, g.mv.
    uint32_t flags;
    // build_caller yields a callable that passes the arguments as compiled code would; it is
    // invoked at once with the flags out-parameter.
    const Ref result = build_caller(find_primitive(name), args)(&flags);
    // The cld runs after every call, whether or not the primitive returned several values, and
    // before the result goes back to C++ code.
    asm volatile("cld" ::: "memory");
    return result;
}
// Conses from the last item to the first, so the first item ends at the head: {2, 3, 4} gives (2 3
// 4), and an empty vector gives NIL.
Ref list_of(const std::vector<Ref>& items) {
    Ref l = nil();
    // With an unsigned size_t, `i-- > 0` tests before it decrements, so i runs from size - 1 down
    // to 0 and the loop ends without wrapping.
    for (size_t i = items.size(); i-- > 0;)
        l = make_cons(items[i], l);
    return l;
}
// Makes a simple string; the tests use it both as string storage and, as "x", as the non-integer
// argument in the error cases.
Ref str(const char* text) {
    return make_string(text);
}

// Each test starts from a full collection, with the heap verifier run at every collection through
// check_heap; whatever it reports fails the test in TearDown.
class Data : public ::testing::Test {
  protected:
    // The heap is made once for the suite; each test resets the state it depends on in SetUp.
    static void SetUpTestSuite() { ensure_heap(); }
    void SetUp() override {
        problems().clear();
        g.gc_space = 8 << 20; // only the collections a test asks for
        g.dynamic_gc = 0, g.explicit_gc = -1;
        // The roots are cleared before the full collection, so nothing kept by an earlier test
        // survives into this one.
        g.root_words[0] = g.root_words[1] = nil();
        // The observer is set before the first collect(-1), so even the setup collections are
        // verified.
        collection_observer = check_heap;
        collect(-1);
        // A 64-element pointer vector of NIL in root word 0, promoted by the following full
        // collection, so that every test starts with it old.
        g.root_words[0] = P("MAKE-POINTER-VECTOR", {fx(64), nil()});
        collect(-1);
    }
    // The observer is detached first, so the root reset and the failure reports run without
    // further heap checks; each collected message becomes its own ADD_FAILURE.
    void TearDown() override {
        collection_observer = nullptr;
        g.root_words[0] = g.root_words[1] = nil();
        for (const std::string& p : problems())
            ADD_FAILURE() << p;
    }
    // Constructed before each test's body and destroyed after it, along with the fixture.
    BaseContext base_;
};

// --- layouts ---------------------------------------------------------------

// Element i of a value vector lands in these bytes, packed from the most
// significant bit of each byte down; 16 and 32 bits little-endian.
struct BitCase {
    // width is the bits per element (1, 2, 4, 8, 16 or 32); index is the element written.
    int width, index;
    // The value written, as its unsigned bit pattern.
    uint32_t value;
    std::vector<uint8_t> bytes; // the first bytes of the storage afterwards
};
// Worked case: width 2, index 1, value 2 (binary 10) takes the second two-bit field from the top
// of byte 0, giving 0010 0000 = 0x20; width 1, index 9 sets the second-highest bit of byte 1,
// giving 0x40.
TEST_F(Data, ValueVectorElementsArePackedFromTheHighBitDown) {
    const BitCase cases[] = {
        {1, 0, 1, {0x80, 0}},
        {1, 7, 1, {0x01, 0}},
        {1, 9, 1, {0x00, 0x40}},
        {2, 0, 3, {0xC0}},
        {2, 1, 2, {0x20}},
        {2, 3, 1, {0x01}},
        {2, 5, 3, {0x00, 0x30}},
        {4, 0, 0xA, {0xA0}},
        {4, 1, 0x5, {0x05}},
        {4, 3, 0xF, {0x00, 0x0F}},
        {8, 2, 0xAB, {0, 0, 0xAB}},
        {16, 1, 0x1234, {0, 0, 0x34, 0x12}},
        {32, 1, 0x12345678, {0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const BitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " index " << c.index);
        // Sixteen zero elements, so index + 1, read below, is in range for every case.
        const Ref v = P("MAKE-VALUE-VECTOR", {fx(16), fx(0), fx(c.width)});
        P("ROW-MAJOR-ASET", {v, fx(c.index), make_integer(static_cast<int32_t>(c.value))});
        for (size_t k = 0; k < c.bytes.size(); ++k)
            EXPECT_EQ(byte_at(v, 8 + k), c.bytes[k]) << "byte " << k;
        const Ref back = P("ROW-MAJOR-AREF", {v, fx(c.index)});
        // Compared as an unsigned 32-bit pattern, the form in which the case gives its value.
        EXPECT_EQ(static_cast<uint32_t>(integer_value(back)), c.value);
        // The neighbours stay 0.
        if (c.index > 0) {
            EXPECT_EQ(integer_value(P("ROW-MAJOR-AREF", {v, fx(c.index - 1)})), 0);
        }
        EXPECT_EQ(integer_value(P("ROW-MAJOR-AREF", {v, fx(c.index + 1)})), 0);
    }
}

// The size table follows an 8-byte header plus the element bits rounded up to whole 4-byte words:
// 9 one-bit elements take 2 bytes, padded to 4, for 12; 33 take 5 bytes, padded to 8, for 16; 3 of
// 32 bits take 12 bytes, for 20; length 0 is the header alone.
TEST_F(Data, ValueVectorReadsAndSizes) {
    // Width 16 reads the 16-bit pattern back as a fixnum; width 32 always
    // gives a one-digit bignum.
    const Ref w16 = P("MAKE-VALUE-VECTOR", {fx(3), make_integer(40000), fx(16)});
    // 40000 is 0x9C40; read back as a signed 16-bit field, it is 40000 - 65536 = -25536.
    EXPECT_EQ(P("ROW-MAJOR-AREF", {w16, fx(2)}), fx(-25536));
    const Ref w32 = P("MAKE-VALUE-VECTOR", {fx(2), fx(5), fx(32)});
    const Ref five = P("ROW-MAJOR-AREF", {w32, fx(1)});
    ASSERT_EQ(type_of(five), T_BIGNUM);
    // The bignum's digit count sits in the halfword at 2 and its first 32-bit digit at byte 4.
    EXPECT_EQ(u16_at(five, 2), 1);
    EXPECT_EQ(u32_at(five, 4), 5u);
    struct {
        int length, width;
        uint32_t size;
    } sizes[] = {{0, 1, 8},   {9, 1, 12}, {32, 1, 12}, {33, 1, 16}, {3, 2, 12},
                 {17, 2, 16}, {9, 4, 16}, {5, 8, 16},  {3, 16, 16}, {3, 32, 20}};
    for (const auto& s : sizes) {
        // NIL passes as the initial argument here, while a string there is refused with code 18 in
        // VectorArgumentErrors.
        const Ref v = P("MAKE-VALUE-VECTOR", {fx(s.length), nil(), fx(s.width)});
        EXPECT_EQ(object_size(v), s.size) << s.length << " x " << s.width;
        // The length is the word at 4 and the element width is the byte at 3 of the header word.
        EXPECT_EQ(u32_at(v, 4), static_cast<uint32_t>(s.length));
        EXPECT_EQ(byte_at(v, 3), s.width);
    }
}

TEST_F(Data, DimensionsAreStoredLastFirst) {
    const Ref a =
        P("MAKE-ARRAY-HEADER", {nil(), list_of({fx(2), fx(3), fx(4)}), nil(), nil(), nil()});
    // MAKE-ARRAY-HEADER returns two values: the header and the element count, 2 x 3 x 4 = 24.
    EXPECT_EQ(g.mv_count, 2u);
    EXPECT_EQ(g.mv[1], fx(24)); // the element count, the second value
    // The rank is in the halfword at 2.
    EXPECT_EQ(u16_at(a, 2), 3);
    // The dimensions are the slots from 16 on, last one first: 4, then 3, then 2.
    EXPECT_EQ(slot(a, 16), fx(4));
    EXPECT_EQ(slot(a, 20), fx(3));
    EXPECT_EQ(slot(a, 24), fx(2));
    // The storage slot stays NIL until SET-ARRAY-VECTOR fills it; the displacement word at 8 and
    // the flags byte at 1 are zero when neither a displacement nor a fill pointer is given.
    EXPECT_EQ(slot(a, 4), nil());
    EXPECT_EQ(u32_at(a, 8), 0u);
    EXPECT_EQ(byte_at(a, 1), 0);
    // Axes are counted in the order the dimensions were given, so axis 0 is 2 even though it is
    // stored last.
    EXPECT_EQ(P("ARRAY-DIMENSION", {a, fx(0)}), fx(2));
    EXPECT_EQ(P("ARRAY-DIMENSION", {a, fx(2)}), fx(4));
    // (1 2 3) of 2 x 3 x 4: (1 x 3 + 2) x 4 + 3.
    EXPECT_EQ(P("ARRAY-ROW-MAJOR-INDEX", {a, fx(1), fx(2), fx(3)}), fx(23));
    // The list comes back in the given order; slot 4 of a cons is its car and slot 8 its cdr, so
    // the third car is 4.
    const Ref dims = P("ARRAY-DIMENSIONS", {a});
    EXPECT_EQ(slot(dims, 4), fx(2));
    EXPECT_EQ(slot(slot(slot(dims, 8), 8), 4), fx(4));
}

TEST_F(Data, HeaderFieldsAndTheElementCount) {
    // A rank-1 header's fill-pointer field is its dimension; a displacement
    // and a fill pointer set their flags.
    Ref h = P("MAKE-ARRAY-HEADER", {nil(), fx(7), make_integer(70000), fx(3), nil()});
    // The flags byte reads 3 when both a displacement and a fill pointer are given.
    EXPECT_EQ(byte_at(h, 1), 3);
    EXPECT_EQ(u32_at(h, 8), 70000u);
    // The fill pointer is the word at 12, and the second value is still the element count, 7.
    EXPECT_EQ(u32_at(h, 12), 3u);
    EXPECT_EQ(g.mv[1], fx(7));
    h = P("MAKE-ARRAY-HEADER", {nil(), fx(7), nil(), nil(), nil()});
    EXPECT_EQ(u32_at(h, 12), 7u);
    // Rank 0 holds one element.
    P("MAKE-ARRAY-HEADER", {nil(), nil(), nil(), nil(), nil()});
    EXPECT_EQ(g.mv[1], fx(1));
    // A count past 32 bits is a bignum of as many digits as it needs.
    const Ref big = make_integer(0x10000);
    P("MAKE-ARRAY-HEADER", {nil(), list_of({big, big, fx(3)}), nil(), nil(), nil()});
    ASSERT_EQ(type_of(g.mv[1]), T_BIGNUM);
    EXPECT_EQ(u16_at(g.mv[1], 2), 2);
    EXPECT_EQ(u32_at(g.mv[1], 4), 0u);
    EXPECT_EQ(u32_at(g.mv[1], 8), 3u);
    P("MAKE-ARRAY-HEADER",
      {nil(), list_of({make_integer(0x10000), make_integer(0x8000)}), nil(), nil(), nil()});
    ASSERT_EQ(type_of(g.mv[1]), T_BIGNUM); // 2^31: a second digit keeps it positive
    EXPECT_EQ(u16_at(g.mv[1], 2), 2);
    EXPECT_EQ(u32_at(g.mv[1], 4), 0x80000000u);
}

TEST_F(Data, ReusedHeaderKeepsItsVectorAndRewritesItsShape) {
    // A six-element simple vector holding 0 to 5, so each element equals its index.
    const Ref v = P("VECTOR", {fx(0), fx(1), fx(2), fx(3), fx(4), fx(5)});
    // A 2 x 3 header displaced by 1.
    Ref h = P("MAKE-ARRAY-HEADER", {nil(), list_of({fx(2), fx(3)}), fx(1), nil(), nil()});
    P("SET-ARRAY-VECTOR", {h, v});
    EXPECT_EQ(u32_at(h, 8), 1u);
    // A list of dimensions resets the displacement, then none is given.
    EXPECT_EQ(P("MAKE-ARRAY-HEADER", {h, list_of({fx(3), fx(2)}), nil(), nil(), nil()}), h);
    // Reusing the header keeps its storage vector in slot 4.
    EXPECT_EQ(slot(h, 4), v);
    EXPECT_EQ(u32_at(h, 8), 0u);
    EXPECT_EQ(byte_at(h, 1), 0);
    // As 3 x 2 with no displacement, (2, 1) is row-major 2 x 2 + 1 = 5, and v holds 5 there.
    EXPECT_EQ(P("AREF", {h, fx(2), fx(1)}), fx(5));
    // A rank-1 header given an integer keeps its displacement.
    h = P("MAKE-ARRAY-HEADER", {nil(), fx(4), fx(2), nil(), nil()});
    P("SET-ARRAY-VECTOR", {h, v});
    // Reused with dimension 3 and a fill pointer of 1, with no displacement given.
    P("MAKE-ARRAY-HEADER", {h, fx(3), nil(), fx(1), nil()});
    EXPECT_EQ(u32_at(h, 8), 2u);
    EXPECT_EQ(byte_at(h, 1), 2);
    // Row-major 0 plus the kept displacement of 2 reads v[2], which is 2.
    EXPECT_EQ(P("ROW-MAJOR-AREF", {h, fx(0)}), fx(2));
    // The length is the fill pointer, 1, not the dimension, 3.
    EXPECT_EQ(P("LENGTH-VECTOR", {h}), fx(1));
}

TEST_F(Data, StringsStoreCharacterCodes) {
    const Ref s = str("abc");
    // The store returns the stored value.
    EXPECT_EQ(P("ROW-MAJOR-ASET", {s, fx(1), make_character(0xE9)}), make_character(0xE9));
    // Characters are one byte each from byte 4, so index 1 is byte 5.
    EXPECT_EQ(byte_at(s, 5), 0xE9);
    // "abc" fills bytes 4 to 6, with the NUL at 7.
    EXPECT_EQ(byte_at(s, 7), 0); // the NUL after the last
    // Fills all three characters with 'z'.
    P("ARRAY-FILL", {s, make_character('z'), fx(0), fx(3)});
    // Reading from s + 4 as a C string depends on the NUL checked above.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 4)), "zzz");
}

// The five storage kinds through every element accessor.
TEST_F(Data, EveryStorageKindReadsAndWritesItsElements) {
    // type is the expected type code, make builds a four-element object, value is what gets
    // written, and tag is what ARRAY-ELEMENT-TAG returns for it.
    struct Kind {
        uint8_t type;
        std::function<Ref()> make; // four elements
        Ref value, tag;
    };
    const Kind kinds[] = {
        {T_SIMPLE_VECTOR,
         [] {
             return P("MAKE-POINTER-VECTOR", {fx(4), nil()});
         },
         fx(-7), t_sym()},
        {T_POINTER_VECTOR,
         [] {
             // A length given as a list holding a one-digit bignum 4 yields a T_POINTER_VECTOR
             // instead of the T_SIMPLE_VECTOR above.
             return P("MAKE-POINTER-VECTOR", {make_cons(make_one_digit_bignum(4), nil()), nil()});
         },
         fx(-7), t_sym()},
        {T_SIMPLE_STRING, [] { return make_string("abcd"); }, make_character('Q'),
         make_character('A')},
        {T_CHAR_VECTOR,
         [] {
             // Built by hand: the type word, a length of 4 at byte 4, then the four one-byte codes
             // packed into the word at 8.
             const Ref v = allocate(12);
             set_u32(v, 0, T_CHAR_VECTOR);
             set_u32(v, 4, 4);
             set_u32(v, 8, 0x64636261);
             return v;
         },
         make_character('Q'), make_character('A')},
        {T_VALUE_VECTOR,
         [] {
             // Eight-bit elements; the tag of a value vector is its width as a fixnum.
             return P("MAKE-VALUE-VECTOR", {fx(4), fx(0), fx(8)});
         },
         fx(200), fx(8)},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(testing::Message() << "type " << int(k.type));
        const Ref v = k.make();
        ASSERT_EQ(type_of(v), k.type);
        EXPECT_EQ(P("LENGTH-VECTOR", {v}), fx(4));
        EXPECT_EQ(P("ARRAY-RANK", {v}), fx(1));
        EXPECT_EQ(P("ARRAY-DIMENSION", {v, fx(0)}), fx(4));
        EXPECT_EQ(slot(P("ARRAY-DIMENSIONS", {v}), 4), fx(4));
        EXPECT_EQ(P("ARRAY-ELEMENT-TAG", {v}), k.tag);
        EXPECT_EQ(P("ROW-MAJOR-ASET", {v, fx(1), k.value}), k.value);
        EXPECT_EQ(P("AREF", {v, fx(1)}), k.value);
        EXPECT_EQ(P("ELT", {v, fx(1)}), k.value);
        EXPECT_EQ(P("ASET", {v, fx(3), k.value}), k.value);
        EXPECT_EQ(P("ROW-MAJOR-AREF", {v, fx(3)}), k.value);
        // Element 2 was never written, so it must not hold the value.
        EXPECT_NE(P("ROW-MAJOR-AREF", {v, fx(2)}), k.value);
        EXPECT_EQ(P("ARRAY-ROW-MAJOR-INDEX", {v, fx(3)}), fx(3));
        // Through a header displaced by one.
        const Ref h = P("MAKE-ARRAY-HEADER", {nil(), fx(3), fx(1), nil(), nil()});
        P("SET-ARRAY-VECTOR", {h, v});
        EXPECT_EQ(P("AREF", {h, fx(2)}), k.value);
        EXPECT_EQ(P("ARRAY-ELEMENT-TAG", {h}), k.tag);
        // ARRAY-FILL through the header returns the underlying vector, not the header, and writes
        // v[1] to v[3]; so v[2] now holds the value and v[0] does not.
        EXPECT_EQ(P("ARRAY-FILL", {h, k.value, fx(0), fx(3)}), v);
        EXPECT_EQ(P("ROW-MAJOR-AREF", {v, fx(2)}), k.value);
        EXPECT_NE(P("ROW-MAJOR-AREF", {v, fx(0)}), k.value);
    }
}

TEST_F(Data, FuncallableObjectRunsItsFunction) {
    // A function that returns its first argument.
    const Ref fn = make_code_object({0x8F, 0x45, 0x04, 0x8B, 0x45, 0xF4, 0x8B, 0xE5, 0x5D, 0xC3});
    // The function first, then two slot values.
    const Ref f = P("MAKE-FUNCALLABLE-OBJECT", {fn, fx(1), fx(2)});
    // 32 bytes: a count of 2 in the halfword at 2, NIL at 4, the function at 12, and the two
    // values at 24 and 28.
    EXPECT_EQ(object_size(f), 32u);
    EXPECT_EQ(u16_at(f, 2), 2);
    EXPECT_EQ(slot(f, 4), nil());
    EXPECT_EQ(slot(f, 12), fn);
    EXPECT_EQ(slot(f, 24), fx(1));
    EXPECT_EQ(slot(f, 28), fx(2));
    const Ref args[1] = {fx(99)};
    // Called as a function, the object runs fn, which hands back its argument.
    EXPECT_EQ(call_function(f, 1, args), fx(99));
    // MAKE-OBJECT lays out its two values the same way, at 24 and 28, with the type T_INSTANCE.
    const Ref o = P("MAKE-OBJECT", {fx(3), fx(4)});
    EXPECT_EQ(type_of(o), T_INSTANCE);
    EXPECT_EQ(u16_at(o, 2), 2);
    EXPECT_EQ(object_size(o), 32u);
    EXPECT_EQ(slot(o, 24), fx(3));
    EXPECT_EQ(slot(o, 28), fx(4));
}

// --- the Lisp world's fallbacks --------------------------------------------

// A Lisp function (its machine code) that returns a constant.
Ref returning(Ref value) {
    // Begins and ends with the same bytes as returning_argument, with mov_eax(value) in place of
    // the argument load, so the call returns value whatever it is passed.
    Code c;
    c.b({0x8F, 0x45, 0x04}).mov_eax(value).b({0x8B, 0xE5, 0x5D, 0xC3});
    return make_code_object(c.bytes());
}
// One that returns its argument number k (0 = the first).
Ref returning_argument(int k) {
    // Argument k is read at frame offset -12 - 4k: k = 0 gives -12, stored as 0xF4, and k = 1
    // gives -16, stored as 0xF0.
    const uint8_t disp = static_cast<uint8_t>(-12 - 4 * k);
    return make_code_object({0x8F, 0x45, 0x04, 0x8B, 0x45, disp, 0x8B, 0xE5, 0x5D, 0xC3});
}
// One that stores `wrapper` as its first argument's wrapper and returns it.
Ref replacing_wrapper(Ref wrapper) {
    // Offset 24 is the wrapper slot of an instance made by MAKE-OBJECT, which is where
    // ObsoleteWrappersAreRenewedFirst checks that the stub wrote wrapper.
    Code c;
    c.b({0x8F, 0x45, 0x04, 0x8B, 0x45, 0xF4}) // mov eax, [ebp-12]
        .b({0xC7, 0x40, 0x18})
        .d(wrapper) // mov dword [eax+24], wrapper
        .b({0x8B, 0xE5, 0x5D, 0xC3});
    return make_code_object(c.bytes());
}

// Adds a small class to the Data fixture and swaps the fallback functions per test, putting the
// originals back in TearDown.
class Clos : public Data {
  protected:
    void SetUp() override {
        Data::SetUp();
        // Each fallback's function cell is saved in kFallbacks order, so TearDown can pair the
        // entries by index.
        for (StaticSymbol s : kFallbacks)
            saved_.push_back(slot(g.sym[s], sym::kFunction));
        // A class with slots FOO (fixnum location 0) and BAR (shared, a cons).
        names_ = P("VECTOR", {intern("FOO"), fx(0), fx(0), intern("BAR")});
        shared_ = make_cons(fx(42), nil());
        // Parallel to the names: FOO's location is instance slot 0, and BAR's is the cons shared_,
        // whose car holds the shared value 42.
        const Ref locations = P("VECTOR", {fx(0), nil(), nil(), shared_});
        // The class slot vector; its index 4 receives the wrapper once the wrapper exists.
        const Ref class_slots = P("VECTOR", {names_, locations, nil(), nil(), nil()});
        class_ = P("MAKE-OBJECT", {nil(), class_slots});
        // Index 0 is the class. Setting index 2 to 0 marks the wrapper obsolete for slot lookup,
        // and setting index 3 to 0 marks it obsolete for the cache; index 5 is the value the cache
        // is probed at.
        wrapper_ = P("VECTOR", {class_, nil(), fx(1), fx(1), nil(), fx(6)});
        // The class points back to its wrapper, which the CLASS-OF path reads as slot 28, index 4.
        P("SVSET", {class_slots, fx(4), wrapper_});
        // The instance: FOO, in slot 0, holds 11, and slot 1 is unbound.
        object_ = P("MAKE-OBJECT", {wrapper_, P("VECTOR", {fx(11), unbound()})});
    }
    // The fallbacks are restored before Data::TearDown clears the roots and reports.
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i)
            slot(g.sym[kFallbacks[i]], sym::kFunction) = saved_[i];
        Data::TearDown();
    }
    static Ref intern(const char* name) { return P("SYS-INTERN", {make_string(name)}); }
    // Writes through store_ref, the reference store that keeps the write barrier.
    void define(StaticSymbol s, Ref code) { store_ref(g.sym[s], sym::kFunction, code); }

    // The symbols whose functions the slot and CLOS primitives call when they cannot finish on
    // their own; saved_ runs parallel to them.
    static constexpr StaticSymbol kFallbacks[] = {S_CLASS_OF, S_MODIFY_INSTANCE_FOR_REDEFINED_CLASS,
                                                  S_FULL_SLOT_VALUE, S_SLOT_VALUE_UNBOUND,
                                                  S_FULL_SET_SLOT_VALUE};
    std::vector<Ref> saved_;
    Ref names_ = 0, shared_ = 0, class_ = 0, wrapper_ = 0, object_ = 0;
};

TEST_F(Clos, MissingAndUnboundSlotsGoToTheLispWorld) {
    // Returning argument 1, the slot name, shows which name reached the fallback.
    define(S_FULL_SLOT_VALUE, returning_argument(1));
    define(S_SLOT_VALUE_UNBOUND, returning(fx(77)));
    define(S_FULL_SET_SLOT_VALUE, returning(fx(5)));
    const Ref baz = intern("BAZ");
    // No such slot: FULL-SLOT-VALUE with (instance, name, NIL).
    EXPECT_EQ(P("%SLOT-VALUE", {object_, baz}), baz);
    // A fixnum has no slots, so it reaches the same fallback.
    EXPECT_EQ(P("%SLOT-VALUE", {fx(3), baz}), baz); // not an instance
    // FOO reads slot 0 of the instance; BAR's shared cell holds UNBOUND.
    EXPECT_EQ(P("%SLOT-VALUE", {object_, intern("FOO")}), fx(11));
    // With the shared cell's car UNBOUND, reading BAR calls SLOT-VALUE-UNBOUND, which returns 77
    // here.
    slot(shared_, 4) = unbound();
    EXPECT_EQ(P("%SLOT-VALUE", {object_, intern("BAR")}), fx(77));
    // The setter's fallback result is not the result: the value is.
    EXPECT_EQ(P("%SET-SLOT-VALUE", {object_, baz, fx(9)}), fx(9));
}

TEST_F(Clos, ObsoleteWrappersAreRenewedFirst) {
    const Ref fresh = P("VECTOR", {class_, nil(), fx(1), fx(1), nil(), fx(6)});
    // The stub writes fresh into the instance's wrapper slot when it is called.
    define(S_MODIFY_INSTANCE_FOR_REDEFINED_CLASS, replacing_wrapper(fresh));
    P("SVSET", {wrapper_, fx(2), fx(0)}); // obsolete for slot lookup
    // The lookup still finds FOO at 0, and the check after it shows the stub ran first.
    EXPECT_EQ(P("%SLOT-DEFINITION-LOCATION", {object_, intern("FOO")}), fx(0));
    EXPECT_EQ(slot(object_, 24), fresh);

    // Obsolete for the cache: the cache does not hold it at its hash.
    const Ref keys = P("MAKE-POINTER-VECTOR", {fx(8), nil()});
    const Ref values = P("MAKE-POINTER-VECTOR", {fx(8), nil()});
    const Ref cache = P("VECTOR", {nil(), nil(), keys, values, fx(5)});
    const Ref renewed = P("VECTOR", {class_, nil(), fx(1), fx(1), nil(), fx(3)});
    P("SVSET", {keys, fx(3), renewed});
    P("SVSET", {values, fx(3), intern("HIT")});
    // fresh, now the instance's wrapper, is made obsolete for the cache, and the stub replaces it
    // with renewed, so HIT is found only if the wrapper is renewed before the probe.
    P("SVSET", {fresh, fx(3), fx(0)});
    define(S_MODIFY_INSTANCE_FOR_REDEFINED_CLASS, replacing_wrapper(renewed));
    EXPECT_EQ(P("%CLOS-FIND", {object_, cache}), intern("HIT"));

    // Any other object finds its wrapper through CLASS-OF.
    define(S_CLASS_OF, returning(class_));
    // Points that entry at renewed, so the probe hits.
    P("SVSET", {slot(class_, 28), fx(4), renewed});
    EXPECT_EQ(P("%CLOS-FIND", {fx(12), cache}), intern("HIT"));
}

TEST_F(Clos, SlotSearchEndsOnAFullTable) {
    // No empty entry and no such name: every entry once, then NIL.
    P("SVSET", {names_, fx(1), intern("X1")});
    P("SVSET", {names_, fx(2), intern("X2")});
    // The table now holds FOO, X1, X2 and BAR with no empty entry, so the search for QUUX visits
    // each entry once and returns NIL.
    EXPECT_EQ(P("%SLOT-DEFINITION-LOCATION", {object_, intern("QUUX")}), nil());
    // BAR's location is the shared cons itself.
    EXPECT_EQ(P("%SLOT-DEFINITION-LOCATION", {object_, intern("BAR")}), shared_);
}

// --- argument errors ------------------------------------------------------

struct ErrorCase {
    // what labels the case in failure messages, code is the error code catch_error returns, and
    // object is the datum it reports.
    const char* what;
    const char* primitive;
    std::vector<Ref> args;
    int code;
    Ref object;
};

void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        // object is set to 0 before each call and compared with the case's expected datum
        // afterwards.
        Ref object = 0;
        EXPECT_EQ(catch_error([&] { P(c.primitive, c.args); }, &object), c.code) << c.what;
        EXPECT_EQ(object, c.object) << c.what;
    }
}

TEST_F(Data, VectorArgumentErrors) {
    const Ref sv = P("VECTOR", {fx(1), fx(2), fx(3)});
    const Ref s = str("abc");
    const Ref v8 = P("MAKE-VALUE-VECTOR", {fx(4), fx(0), fx(8)});
    const Ref v16 = P("MAKE-VALUE-VECTOR", {fx(4), fx(0), fx(16)});
    const Ref c = make_cons(fx(1), nil());
    const Ref big = make_integer(100000);
    // A one-character string, the non-integer argument in many cases.
    const Ref x = str("x");
    // A byte beneath NIL, in the unused part of the block below it, made to
    // look like a bignum: a kernel constant, not part of the object area.
    const Ref constant = nil() - 0x13000;
    // Writes a bignum header with a digit count of 2 in the halfword at 2, then the digits 1 and
    // 2.
    set_u32(constant, 0, T_BIGNUM | (2u << 16));
    set_u32(constant, 4, 1);
    set_u32(constant, 8, 2);
    // NCOPY-VECTOR's arguments are destination, source, destination start, source start and count:
    // {sv, sv, 2, 0, 2} needs 2 + 2 = 4 destination elements out of 3, and {v8, v8, 0, 3, 2} needs
    // 3 + 2 = 5 source elements out of 4.
    expect_errors({
        {"length not an integer", "MAKE-POINTER-VECTOR", {x, nil()}, 18, x},
        {"negative length", "MAKE-POINTER-VECTOR", {fx(-1), nil()}, 31, nil()},
        {"width", "MAKE-VALUE-VECTOR", {fx(4), nil(), fx(3)}, 14, nil()},
        {"width not a fixnum", "MAKE-VALUE-VECTOR", {fx(4), nil(), x}, 14, nil()},
        {"negative value-vector length", "MAKE-VALUE-VECTOR", {fx(-1), nil(), fx(8)}, 31, nil()},
        {"value-vector length", "MAKE-VALUE-VECTOR", {x, nil(), fx(8)}, 18, x},
        {"initial not an integer", "MAKE-VALUE-VECTOR", {fx(2), x, fx(8)}, 18, x},
        {"SVREF past the end", "SVREF", {sv, fx(3)}, 31, fx(3)},
        {"SVREF negative", "SVREF", {sv, fx(-1)}, 31, fx(-1)},
        {"SVREF bignum index", "SVREF", {sv, big}, 18, big},
        {"SVREF of a string", "SVREF", {s, fx(0)}, 32, s},
        {"SVSET past the end", "SVSET", {sv, fx(3), nil()}, 31, fx(3)},
        {"SVSET negative", "SVSET", {sv, fx(-2), nil()}, 31, fx(-2)},
        {"LENGTH-VECTOR of a cons", "LENGTH-VECTOR", {c}, 32, c},
        {"ELT of a fixnum", "ELT", {fx(4), fx(0)}, 32, fx(4)},
        {"ELT past a vector", "ELT", {sv, fx(3)}, 31, fx(3)},
        {"ELT of a list, negative", "ELT", {c, fx(-1)}, 31, fx(-1)},
        {"ELT index not an integer", "ELT", {sv, x}, 18, x},
        {"SHORTEN negative", "SHORTEN-VECTOR", {sv, fx(-1)}, 31, sv},
        {"SHORTEN longer", "SHORTEN-VECTOR", {sv, fx(4)}, 31, sv},
        {"SHORTEN a cons", "SHORTEN-VECTOR", {c, fx(0)}, 32, c},
        {"SHORTEN length not an integer", "SHORTEN-VECTOR", {sv, x}, 18, x},
        {"SHORTEN a constant below NIL", "SHORTEN-VECTOR", {constant, fx(1)}, 32, constant},
        {"NCOPY widths differ", "NCOPY-VECTOR", {v8, v16, fx(0), fx(0), fx(1)}, 14, v8},
        {"NCOPY families differ", "NCOPY-VECTOR", {sv, s, fx(0), fx(0), fx(1)}, 14, sv},
        {"NCOPY source not a vector", "NCOPY-VECTOR", {sv, c, fx(0), fx(0), fx(1)}, 32, c},
        {"NCOPY negative count", "NCOPY-VECTOR", {sv, sv, fx(0), fx(0), fx(-1)}, 31, nil()},
        {"NCOPY negative start", "NCOPY-VECTOR", {sv, sv, fx(-1), fx(0), fx(1)}, 31, nil()},
        {"NCOPY past the destination", "NCOPY-VECTOR", {sv, sv, fx(2), fx(0), fx(2)}, 31, sv},
        {"NCOPY past the source", "NCOPY-VECTOR", {v8, v8, fx(0), fx(3), fx(2)}, 31, v8},
        {"NCOPY count not an integer", "NCOPY-VECTOR", {sv, sv, fx(0), fx(0), x}, 18, x},
    });
    // The constant's digit count and sv's length and first element are unchanged, so no refused
    // call wrote anything.
    EXPECT_EQ(u16_at(constant, 2), 2); // untouched
    EXPECT_EQ(u16_at(sv, 2), 3);
    EXPECT_EQ(slot(sv, 4), fx(1));
}

TEST_F(Data, ArrayArgumentErrors) {
    const Ref sv = P("VECTOR", {fx(1), fx(2), fx(3)});
    const Ref s = str("abc");
    const Ref v8 = P("MAKE-VALUE-VECTOR", {fx(4), fx(0), fx(8)});
    const Ref c = make_cons(fx(1), nil());
    const Ref x = str("x");
    const Ref a23 = P("MAKE-ARRAY-HEADER", {nil(), list_of({fx(2), fx(3)}), nil(), nil(), nil()});
    P("SET-ARRAY-VECTOR", {a23, P("MAKE-POINTER-VECTOR", {fx(6), nil()})});
    // Rank 1, dimension 4, displaced by 2 into a vector of 3: too short.
    const Ref shortd = P("MAKE-ARRAY-HEADER", {nil(), fx(4), fx(2), nil(), nil()});
    P("SET-ARRAY-VECTOR", {shortd, sv});
    // Dimension 2 over a vector of 3, without a fill pointer.
    const Ref over = P("MAKE-ARRAY-HEADER", {nil(), fx(2), nil(), nil(), nil()});
    P("SET-ARRAY-VECTOR", {over, sv});
    // Dimension 3 with a fill pointer of 2.
    const Ref filled = P("MAKE-ARRAY-HEADER", {nil(), fx(3), nil(), fx(2), nil()});
    P("SET-ARRAY-VECTOR", {filled, sv});
    // A header with no storage vector.
    const Ref empty = P("MAKE-ARRAY-HEADER", {nil(), fx(3), nil(), nil(), nil()});
    // Displaced onto over, making the chain via, then over, then sv.
    const Ref via = P("MAKE-ARRAY-HEADER", {nil(), fx(2), nil(), nil(), nil()});
    P("SET-ARRAY-VECTOR", {via, over});
    const Ref dotted = make_cons(fx(2), fx(3));
    const Ref negative_dims = list_of({fx(2), fx(-1)});
    // A cons whose cdr is itself, set through store_ref.
    const Ref circular = make_cons(fx(1), nil());
    store_ref(circular, cons::kCdr, circular);
    // For shortd, index 1 plus the displacement of 2 is 3, past sv's three elements, so the
    // reported object is the computed 3 rather than the index passed.
    expect_errors({
        {"ROW-MAJOR-AREF negative", "ROW-MAJOR-AREF", {sv, fx(-1)}, 31, fx(-1)},
        {"ROW-MAJOR-AREF past the end", "ROW-MAJOR-AREF", {sv, fx(3)}, 31, fx(3)},
        {"ROW-MAJOR-AREF of a cons", "ROW-MAJOR-AREF", {c, fx(0)}, 32, c},
        {"ROW-MAJOR-AREF of a header over nothing", "ROW-MAJOR-AREF", {empty, fx(0)}, 32, nil()},
        {"displaced past a short target", "ROW-MAJOR-AREF", {shortd, fx(1)}, 31, fx(3)},
        {"AREF displaced past a short target", "AREF", {shortd, fx(1)}, 31, fx(3)},
        {"ROW-MAJOR-ASET a fixnum into a string", "ROW-MAJOR-ASET", {s, fx(0), fx(65)}, 18, fx(65)},
        {"ROW-MAJOR-ASET a symbol into a string", "ROW-MAJOR-ASET", {s, fx(0), nil()}, 18, nil()},
        {"ASET a fixnum into a string", "ASET", {s, fx(0), fx(65)}, 18, fx(65)},
        {"ARRAY-FILL a string with a fixnum", "ARRAY-FILL", {s, fx(65), fx(0), fx(2)}, 18, fx(65)},
        {"ROW-MAJOR-ASET a string into a value vector", "ROW-MAJOR-ASET", {v8, fx(0), x}, 18, x},
        {"ARRAY-FILL past the end", "ARRAY-FILL", {sv, fx(0), fx(0), fx(4)}, 31, nil()},
        {"ARRAY-FILL negative start", "ARRAY-FILL", {sv, fx(0), fx(-1), fx(2)}, 31, nil()},
        {"ARRAY-FILL of a cons", "ARRAY-FILL", {c, fx(0), fx(0), fx(1)}, 32, c},
        {"AREF subscript past its dimension", "AREF", {a23, fx(2), fx(0)}, 31, fx(2)},
        {"AREF negative subscript", "AREF", {a23, fx(0), fx(-1)}, 31, fx(-1)},
        {"AREF too few subscripts", "AREF", {a23, fx(1)}, 7, t_sym()},
        {"AREF of a vector with two", "AREF", {sv, fx(0), fx(0)}, 7, t_sym()},
        {"ASET too few subscripts", "ASET", {a23, fx(1), nil()}, 7, t_sym()},
        {"ARRAY-ROW-MAJOR-INDEX past a vector", "ARRAY-ROW-MAJOR-INDEX", {sv, fx(3)}, 31, fx(3)},
        {"ARRAY-ROW-MAJOR-INDEX of a cons", "ARRAY-ROW-MAJOR-INDEX", {c, fx(0)}, 32, c},
        {"ARRAY-RANK of a cons", "ARRAY-RANK", {c}, 32, c},
        {"ARRAY-DIMENSIONS of a fixnum", "ARRAY-DIMENSIONS", {fx(1)}, 32, fx(1)},
        {"ARRAY-DIMENSION axis", "ARRAY-DIMENSION", {sv, x}, 18, x},
        {"ARRAY-DIMENSION of a cons", "ARRAY-DIMENSION", {c, fx(0)}, 32, c},
        {"ARRAY-ELEMENT-TAG of a header over nothing", "ARRAY-ELEMENT-TAG", {empty}, 32, nil()},
        {"LENGTH-VECTOR of rank 2", "LENGTH-VECTOR", {a23}, 32, a23},
        {"FILL-POINTER missing", "FILL-POINTER", {a23}, 66, nil()},
        {"FILL-POINTER of a vector", "FILL-POINTER", {sv}, 32, sv},
        {"SET-FILL-POINTER above", "SET-FILL-POINTER", {filled, fx(4)}, 31, fx(4)},
        {"SET-FILL-POINTER rank 2", "SET-FILL-POINTER", {a23, nil()}, 32, a23},
        {"SET-FILL-POINTER value", "SET-FILL-POINTER", {filled, x}, 18, x},
        {"ELT within the storage, past the dimension", "ELT", {over, fx(2)}, 31, fx(2)},
        {"ELT at the fill pointer", "ELT", {filled, fx(2)}, 31, fx(2)},
        {"ELT negative in a header", "ELT", {over, fx(-1)}, 31, fx(-1)},
        {"ELT of rank 2", "ELT", {a23, fx(0)}, 32, a23},
        {"ELT of a dotted list", "ELT", {dotted, fx(3)}, 9, fx(3)},
        {"dimensions of the wrong type",
         "MAKE-ARRAY-HEADER",
         {nil(), x, nil(), nil(), nil()},
         10,
         x},
        {"negative dimension",
         "MAKE-ARRAY-HEADER",
         {nil(), negative_dims, nil(), nil(), nil()},
         31,
         fx(-1)},
        {"dotted dimensions", "MAKE-ARRAY-HEADER", {nil(), dotted, nil(), nil(), nil()}, 9, fx(3)},
        // More dimensions than a header holds; a circular list would
        // otherwise never end.
        {"circular dimensions",
         "MAKE-ARRAY-HEADER",
         {nil(), circular, nil(), nil(), nil()},
         10,
         circular},
        {"negative displacement",
         "MAKE-ARRAY-HEADER",
         {nil(), fx(4), fx(-1), nil(), nil()},
         31,
         nil()},
        {"fill pointer on rank 2",
         "MAKE-ARRAY-HEADER",
         {nil(), list_of({fx(2), fx(3)}), nil(), fx(1), nil()},
         32,
         nil()},
        {"fill pointer above the dimension",
         "MAKE-ARRAY-HEADER",
         {nil(), fx(4), nil(), fx(5), nil()},
         31,
         nil()},
        {"reusing a vector", "MAKE-ARRAY-HEADER", {sv, fx(4), nil(), nil(), nil()}, 32, sv},
        {"reusing a header of smaller rank",
         "MAKE-ARRAY-HEADER",
         {over, list_of({fx(2), fx(3)}), nil(), nil(), nil()},
         32,
         over},
        {"reusing a header of larger rank",
         "MAKE-ARRAY-HEADER",
         {a23, fx(6), nil(), nil(), nil()},
         32,
         a23},
        {"SET-ARRAY-VECTOR on a vector", "SET-ARRAY-VECTOR", {sv, sv}, 32, sv},
        {"SET-ARRAY-VECTOR on a cons", "SET-ARRAY-VECTOR", {c, sv}, 32, c},
        {"SET-ARRAY-VECTOR into itself", "SET-ARRAY-VECTOR", {over, over}, 32, over},
        {"SET-ARRAY-VECTOR round a chain", "SET-ARRAY-VECTOR", {over, via}, 32, via},
    });
    // The refused calls changed nothing.
    EXPECT_EQ(u16_at(over, 2), 1);
    // over still has rank 1, dimension 2 and storage sv; c's cdr is still NIL and s still reads
    // "abc".
    EXPECT_EQ(slot(over, 16), fx(2));
    EXPECT_EQ(slot(over, 4), sv);
    EXPECT_EQ(slot(c, 8), nil());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 4)), "abc");
}

TEST_F(Data, ShorteningAHeaderChainChecksEveryLinkFirst) {
    // A header without a displacement shortens its vector with it: when
    // that is no vector, the header is left as it was.
    const Ref h = P("MAKE-ARRAY-HEADER", {nil(), fx(4), nil(), nil(), nil()});
    Ref object = 0;
    // h has no storage vector, so the call is refused.
    EXPECT_EQ(catch_error([&] { P("SHORTEN-VECTOR", {h, fx(2)}); }, &object), 32);
    EXPECT_EQ(object, nil());
    // The dimension is still 4.
    EXPECT_EQ(slot(h, 16), fx(4));
    // Displaced by a non-zero offset: the storage is left alone.
    const Ref v = P("VECTOR", {fx(1), fx(2), fx(3), fx(4), fx(5)});
    const Ref d = P("MAKE-ARRAY-HEADER", {nil(), fx(4), fx(1), nil(), nil()});
    P("SET-ARRAY-VECTOR", {d, v});
    // Returns the header; its dimension and its fill-pointer field both become 2, and v keeps its
    // 5 elements.
    EXPECT_EQ(P("SHORTEN-VECTOR", {d, fx(2)}), d);
    EXPECT_EQ(slot(d, 16), fx(2));
    EXPECT_EQ(u32_at(d, 12), 2u);
    EXPECT_EQ(u16_at(v, 2), 5);
}

TEST_F(Data, StructureAndRecordErrors) {
    // A structure with the three slots 1, 2 and 3.
    const Ref st = P("STRUCTURE", {fx(1), fx(2), fx(3)});
    const Ref c = make_cons(fx(1), nil());
    const Ref x = str("x");
    const Ref big = make_integer(100000);
    const Ref pos = P("MAKE-POSITION", {fx(1), fx(2)});
    // A box with the four fields 1 to 4.
    const Ref box = P("MAKE-BOX", {fx(1), fx(2), fx(3), fx(4)});
    // The fixed-slot accessors report their own index: SREF3 on three slots gives 3, and SREF10
    // gives 10.
    expect_errors({
        {"MAKE-STRUCTURE of a string", "MAKE-STRUCTURE", {x}, 18, x},
        {"MAKE-STRUCTURE of a bignum", "MAKE-STRUCTURE", {big}, 18, big},
        {"MAKE-STRUCTURE negative", "MAKE-STRUCTURE", {fx(-1)}, 31, nil()},
        {"SREF past the last slot", "SREF", {st, fx(3)}, 31, fx(3)},
        {"SREF negative", "SREF", {st, fx(-1)}, 31, fx(-1)},
        {"SREF index", "SREF", {st, x}, 18, x},
        {"SREF of a cons", "SREF", {c, fx(0)}, 56, c},
        {"SSET past the last slot", "SSET", {st, fx(3), nil()}, 31, fx(3)},
        {"SSET negative", "SSET", {st, fx(-5), nil()}, 31, fx(-5)},
        {"SREF3 of three slots", "SREF3", {st}, 31, fx(3)},
        {"SREF10 of three slots", "SREF10", {st}, 31, fx(10)},
        {"SSET4 of three slots", "SSET4", {st, nil()}, 31, fx(4)},
        {"SREF0 of a cons", "SREF0", {c}, 56, c},
        {"SSET0 of a vector", "SSET0", {x, nil()}, 56, x},
        {"COPY-STRUCTURE of a cons", "COPY-STRUCTURE", {c}, 56, c},
        {"LENGTH-STRUCTURE of a cons", "LENGTH-STRUCTURE", {c}, 56, c},
        {"POSITION-X of a box", "POSITION-X", {box}, 14, box},
        {"BOX-TOP of a position", "BOX-TOP", {pos}, 14, pos},
        {"MAKE-POSITION with a string", "MAKE-POSITION", {x, fx(1)}, 18, x},
        {"MAKE-POSITION with a bignum", "MAKE-POSITION", {fx(1), big}, 18, big},
        {"NMAKE-POSITION of a box", "NMAKE-POSITION", {box, fx(1), fx(1)}, 14, box},
        {"SET-POSITION-Y value", "SET-POSITION-Y", {pos, x}, 18, x},
        {"COPY-POSITION of a cons", "COPY-POSITION", {c}, 14, c},
        {"NCOPY-POSITION source", "NCOPY-POSITION", {pos, box}, 14, box},
        {"POSITION= second", "POSITION=", {pos, c}, 14, c},
        {"MAKE-BOX bottom", "MAKE-BOX", {fx(1), fx(2), fx(3), x}, 18, x},
        {"NMAKE-BOX of a position", "NMAKE-BOX", {pos, fx(1), fx(2), fx(3), fx(4)}, 14, pos},
        {"SET-BOX-LEFT value", "SET-BOX-LEFT", {box, big}, 18, big},
        {"SET-BOX-RIGHT of a position", "SET-BOX-RIGHT", {pos, fx(1)}, 14, pos},
        {"COPY-BOX of a position", "COPY-BOX", {pos}, 14, pos},
        {"NCOPY-BOX destination", "NCOPY-BOX", {pos, box}, 14, pos},
        {"BOX= first", "BOX=", {c, box}, 14, c},
    });
    // The structure's slot 0, the position's y at 8 and the box's first field at 4 are unchanged.
    EXPECT_EQ(slot(st, 4), fx(1));
    EXPECT_EQ(u32_at(pos, 8), 2u);
    EXPECT_EQ(u32_at(box, 4), 1u);
}

TEST_F(Data, RecordFieldsAreSignedThirtyTwoBitWords) {
    const Ref p = P("MAKE-POSITION", {fx(-1), fx(5)});
    // -1 is stored as its 32-bit two's-complement pattern.
    EXPECT_EQ(u32_at(p, 4), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(p, 8), 5u);
    const Ref b = P("MAKE-BOX", {fx(1), fx(-2), fx(3), fx(4)});
    EXPECT_EQ(u32_at(b, 4), 1u);
    EXPECT_EQ(u32_at(b, 8), 0xFFFFFFFEu);
    EXPECT_EQ(u32_at(b, 12), 3u);
    EXPECT_EQ(u32_at(b, 16), 4u);
    // A field written by the window system beyond 16 bits leaves as its
    // low 16 bits.
    set_u32(b, 12, 0x00012345);
    // 0x00012345 keeps its low 16 bits, 0x2345.
    EXPECT_EQ(P("BOX-RIGHT", {b}), fx(0x2345));
}

// --- memory --------------------------------------------------------------

TEST_F(Data, HugeVectorsTakeTheOutOfMemoryPath) {
    // The arguments are made just before each call: the failed request
    // collects, and moves what was made before it.
    struct {
        const char* what;
        const char* primitive;
        int32_t length;
        int width; // 0: a pointer vector
    } cases[] = {
        {"pointer vector of 2^31 - 1", "MAKE-POINTER-VECTOR", 0x7FFFFFFF, 0},
        // 2^30 elements of 32 bits: 4 GB + 8 bytes, which is 8 in 32 bits.
        {"value vector of 2^30 x 32 bits", "MAKE-VALUE-VECTOR", 0x40000000, 32},
        {"value vector of 2^31 - 1 x 32 bits", "MAKE-VALUE-VECTOR", 0x7FFFFFFF, 32},
        // More than the whole object area, however much a collection frees.
        {"the whole object area", "MAKE-VALUE-VECTOR", static_cast<int32_t>(g.heap_end - nil()), 8},
    };
    for (const auto& c : cases) {
        // The allocation pointer before the case.
        const uint32_t before = g.alloc_ptr;
        Ref object = 0;
        // catch_error returns the code of the error the lambda raised and fills in object.
        const int code = catch_error(
            [&] {
                const Ref length = make_integer(c.length);
                if (c.width)
                    P(c.primitive, {length, nil(), fx(c.width)});
                else
                    P(c.primitive, {length, nil()});
            },
            &object);
        EXPECT_EQ(code, 2) << c.what;
        EXPECT_EQ(object, nil()) << c.what;
        // Growth of at most 8 bytes shows that the failed request kept no space of its own.
        EXPECT_LE(g.alloc_ptr, before + 8) << c.what;
    }
    // The heap is fine afterwards.
    const Ref v = P("MAKE-POINTER-VECTOR", {make_integer(40000), fx(1)});
    EXPECT_EQ(integer_value(P("LENGTH-VECTOR", {v})), 40000);
    EXPECT_EQ(slot(v, 8 + 4 * 39999), fx(1));
}

// Each kind of object that SHORTEN-VECTOR takes, as (make, old length,
// new length, size before, size after).
struct ShrinkCase {
    // length is the new length; the two sizes are the object's bytes before and after.
    const char* what;
    std::function<Ref()> make;
    uint32_t length, size_before, size_after;
};
// The make functions run again on each call. Worked sizes: a simple vector is 4 + 4n bytes (10
// elements give 44, 3 give 16); a structure is 4 + 4n (6 give 28, 0 give 4); "abcdefghijk" is 4 +
// 11 + NUL = 16, and 4 characters give 9, rounded to 12; 100 one-bit elements are 8 + 16 = 24, and
// 20 give 12.
std::vector<ShrinkCase> shrink_cases() {
    return {
        {"simple vector",
         [] {
             return P("MAKE-POINTER-VECTOR", {fx(10), fx(1)});
         },
         3, 44, 16},
        {"pointer vector",
         [] {
             return P("MAKE-POINTER-VECTOR", {make_integer(40000), nil()});
         },
         39990, 160008, 159968},
        {"structure", [] { return P("MAKE-STRUCTURE", {fx(6)}); }, 0, 28, 4},
        {"simple string", [] { return make_string("abcdefghijk"); }, 4, 16, 12},
        {"value vector",
         [] {
             return P("MAKE-VALUE-VECTOR", {fx(100), fx(1), fx(1)});
         },
         20, 24, 12},
        {"bignum",
         [] {
             // A three-digit bignum, 4 + 12 = 16 bytes; one digit leaves 8.
             const Ref b = allocate(16);
             set_u32(b, 0, T_BIGNUM | (3u << 16));
             set_u32(b, 4, 7), set_u32(b, 8, 8), set_u32(b, 12, 9);
             return b;
         },
         1, 16, 8},
        {"character vector",
         [] {
             // A character vector of 20 'q's, 8 + 20 = 28 bytes; 5 characters take 8 + 8 = 16.
             const Ref v = allocate(8 + 20);
             set_u32(v, 0, T_CHAR_VECTOR);
             set_u32(v, 4, 20);
             memset(reinterpret_cast<void*>(v + 8), 'q', 20);
             return v;
         },
         5, 28, 16},
    };
}

TEST_F(Data, ShortenedObjectsLeaveFillersTheCollectorAndVerifierAccept) {
    // In the old generation and in the young one, with a live object after
    // each, so that the collector must step over the fillers.
    for (bool old : {true, false}) {
        SCOPED_TRACE(old ? "old" : "young");
        int k = 0;
        for (const ShrinkCase& c : shrink_cases()) {
            // Each object goes in root 2k and a cons holding k in root 2k + 1, made right after it
            // so that it follows the object in the heap.
            set_root(2 * k, c.make());
            set_root(2 * k + 1, make_cons(fx(k), nil()));
            ++k;
        }
        // In the old pass, the full collection promotes all of them before shortening.
        if (old) collect(-1);
        k = 0;
        for (const ShrinkCase& c : shrink_cases()) {
            SCOPED_TRACE(c.what);
            const Ref v = root(2 * k);
            ASSERT_EQ(object_size(v), c.size_before);
            EXPECT_EQ(P("SHORTEN-VECTOR", {v, make_integer(static_cast<int32_t>(c.length))}), v);
            EXPECT_EQ(object_size(v), c.size_after);
            // Every freed word is a filler, and the heap walk steps over
            // each in turn to the next object.
            Ref next = v;
            // The structure, for example, goes from 28 bytes to 4, leaving six filler words from v
            // + 4 to v + 24, each of which the walk must land on.
            for (uint32_t a = v + c.size_after; a < v + c.size_before; a += 4) {
                EXPECT_EQ(u32_at(a, 0), 29u);
                next = P("NEXT-HEAP-OBJECT", {next});
                EXPECT_EQ(next, a);
            }
            // After the last filler the walk reaches the cons, with nothing lost in between.
            EXPECT_EQ(P("NEXT-HEAP-OBJECT", {next}), root(2 * k + 1));
            ++k;
        }
        // Checked directly here as well, since no collection has run since the shortening.
        EXPECT_TRUE(verify_heap().empty());
        // A partial and then a full collection, both of which must step over the fillers; after
        // them the sizes and the conses' values must be intact.
        collect(0);
        collect(-1);
        k = 0;
        for (const ShrinkCase& c : shrink_cases()) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(object_size(root(2 * k)), c.size_after);
            EXPECT_EQ(slot(root(2 * k + 1), 4), fx(k));
            ++k;
        }
    }
    // What the shortened objects kept.
    EXPECT_EQ(slot(root(0), 12), fx(1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(root(6) + 4)), "abcd");
    EXPECT_EQ(u32_at(root(10), 4), 7u);
}

TEST_F(Data, ShortenedHeaderShortensItsVectorToo) {
    // Dimension 6 with a fill pointer of 5.
    set_root(0, P("MAKE-ARRAY-HEADER", {nil(), fx(6), nil(), fx(5), nil()}));
    set_root(1, P("MAKE-POINTER-VECTOR", {fx(6), fx(0)}));
    P("SET-ARRAY-VECTOR", {root(0), root(1)});
    // Shortening the header shortens the vector too, to 2 elements, 4 + 8 = 12 bytes.
    EXPECT_EQ(P("SHORTEN-VECTOR", {root(0), fx(2)}), root(0));
    EXPECT_EQ(u16_at(root(1), 2), 2);
    EXPECT_EQ(object_size(root(1)), 12u);
    // Both the length and the fill pointer become 2.
    EXPECT_EQ(P("LENGTH-VECTOR", {root(0)}), fx(2));
    EXPECT_EQ(P("FILL-POINTER", {root(0)}), fx(2));
    // An old header whose new dimension is a bignum made after it: the
    // store keeps the barrier, so a partial collection keeps the bignum.
    set_root(2, P("MAKE-ARRAY-HEADER", {nil(), make_integer(40000), nil(), nil(), nil()}));
    set_root(3, P("MAKE-POINTER-VECTOR", {make_integer(40000), nil()}));
    P("SET-ARRAY-VECTOR", {root(2), root(3)});
    collect(-1);
    P("MAKE-POINTER-VECTOR", {fx(30), nil()}); // garbage below the bignum
    P("SHORTEN-VECTOR", {root(2), make_integer(39999)});
    collect(0);
    // The length is the very object stored in slot 16, compared by identity, and the vector's own
    // length word also reads 39999.
    EXPECT_EQ(P("LENGTH-VECTOR", {root(2)}), slot(root(2), 16));
    EXPECT_EQ(integer_value(slot(root(2), 16)), 39999);
    EXPECT_EQ(u32_at(root(3), 4), 39999u);
}

// Young objects stored into old ones by every reference-storing primitive
// survive the partial collections that follow.
TEST_F(Data, YoungObjectsStoredIntoOldOnesSurvive) {
    struct Store {
        const char* what;
        std::function<Ref()> make_old;                 // the old container
        std::function<void(Ref old, Ref young)> store; // by the primitive
        std::function<Ref(Ref old)> read;              // the stored object
    };
    // The young object is a one-element vector holding 1234, except for the header reuse case,
    // where it is the integer dimension.
    const Store stores[] = {
        {"SVSET",
         [] {
             return P("MAKE-POINTER-VECTOR", {fx(4), nil()});
         },
         [](Ref o, Ref y) {
             P("SVSET", {o, fx(2), y});
         },
         [](Ref o) { return slot(o, 12); }},
        {"ROW-MAJOR-ASET of a pointer vector",
         [] {
             return P("MAKE-POINTER-VECTOR", {make_integer(40000), nil()});
         },
         [](Ref o, Ref y) {
             P("ROW-MAJOR-ASET", {o, make_integer(39999), y});
         },
         [](Ref o) { return slot(o, 8 + 4 * 39999); }},
        {"ASET through a header",
         [] {
             // The header is held in r[0] across the allocation of its vector.
             Roots<1> r;
             r[0] = P("MAKE-ARRAY-HEADER", {nil(), list_of({fx(2), fx(2)}), nil(), nil(), nil()});
             P("SET-ARRAY-VECTOR", {r[0], P("MAKE-POINTER-VECTOR", {fx(4), nil()})});
             return r[0];
         },
         [](Ref o, Ref y) {
             // (1, 0) of 2 x 2 is row-major 2, so slot 4 + 4 x 2 = 12 of the storage vector.
             P("ASET", {o, fx(1), fx(0), y});
         },
         [](Ref o) { return slot(slot(o, 4), 12); }},
        {"ARRAY-FILL",
         [] {
             return P("MAKE-POINTER-VECTOR", {fx(3), nil()});
         },
         [](Ref o, Ref y) {
             P("ARRAY-FILL", {o, y, fx(0), fx(3)});
         },
         [](Ref o) { return slot(o, 12); }},
        {"NCOPY-VECTOR",
         [] {
             return P("MAKE-POINTER-VECTOR", {fx(3), nil()});
         },
         [](Ref o, Ref y) {
             // Copies one element from index 0 of a fresh vector to index 1 of the old one, at 4 +
             // 4 = 8.
             P("NCOPY-VECTOR", {o, P("VECTOR", {y}), fx(1), fx(0), fx(1)});
         },
         [](Ref o) { return slot(o, 8); }},
        {"SET-ARRAY-VECTOR",
         [] {
             return P("MAKE-ARRAY-HEADER", {nil(), fx(1), nil(), nil(), nil()});
         },
         [](Ref o, Ref y) {
             P("SET-ARRAY-VECTOR", {o, P("VECTOR", {y})});
         },
         [](Ref o) { return slot(slot(o, 4), 4); }},
        {"MAKE-ARRAY-HEADER reusing an old header",
         [] {
             return P("MAKE-ARRAY-HEADER", {nil(), fx(1), nil(), nil(), nil()});
         },
         [](Ref o, Ref) {
             // The stored young object is the dimension 123456 itself, read back from slot 16.
             P("MAKE-ARRAY-HEADER", {o, make_integer(123456), nil(), nil(), nil()});
         },
         [](Ref o) { return slot(o, 16); }},
        {"SSET", [] { return P("MAKE-STRUCTURE", {fx(3)}); },
         [](Ref o, Ref y) {
             P("SSET", {o, fx(2), y});
         },
         [](Ref o) { return slot(o, 12); }},
        {"SSET10", [] { return P("MAKE-STRUCTURE", {fx(11)}); },
         [](Ref o, Ref y) {
             // SSET10 writes slot 10, at 4 + 4 x 10 = 44.
             P("SSET10", {o, y});
         },
         [](Ref o) { return slot(o, 44); }},
        {"%SET-SLOT-VALUE of an instance's own slot",
         [] {
             // A class whose only slot, FOO, is the instance's slot 0.
             Roots<2> r;
             // Names: FOO and one empty entry; locations: instance slot 0 and NIL; then a wrapper
             // with the class at index 0 and 1 at indexes 2 and 3.
             r[0] = P("VECTOR", {P("SYS-INTERN", {make_string("FOO")}), fx(0)});
             r[1] = P("VECTOR", {fx(0), nil()});
             r[0] = P("VECTOR", {r[0], r[1], nil(), nil(), nil()});
             r[0] = P("MAKE-OBJECT", {nil(), r[0]});
             r[0] = P("VECTOR", {r[0], nil(), fx(1), fx(1)});
             // The instance's one slot, read through its slot vector at 28 and that vector's
             // element 0 at 4.
             return P("MAKE-OBJECT", {r[0], P("VECTOR", {nil()})});
         },
         [](Ref o, Ref y) {
             P("%SET-SLOT-VALUE", {o, P("SYS-INTERN", {make_string("FOO")}), y});
         },
         [](Ref o) { return slot(slot(o, 28), 4); }},
        {"%SET-SLOT-VALUE of a shared slot",
         [] {
             // A class whose only slot, FOO, is shared (a cons location).
             Roots<2> r;
             r[0] = P("VECTOR", {P("SYS-INTERN", {make_string("FOO")}), fx(0)});
             // A cons as FOO's location makes the slot shared, so the store goes into that cons.
             r[1] = P("VECTOR", {make_cons(nil(), nil()), nil()});
             r[0] = P("VECTOR", {r[0], r[1], nil(), nil(), nil()});
             r[0] = P("MAKE-OBJECT", {nil(), r[0]});
             r[0] = P("VECTOR", {r[0], nil(), fx(1), fx(1)});
             return P("MAKE-OBJECT", {r[0], P("VECTOR", {nil()})});
         },
         [](Ref o, Ref y) {
             P("%SET-SLOT-VALUE", {o, P("SYS-INTERN", {make_string("FOO")}), y});
         },
         [](Ref o) { return slot(slot(slot(slot(slot(slot(o, 24), 4), 28), 8), 4), 4); }},
    };
    for (const Store& s : stores) {
        SCOPED_TRACE(s.what);
        // Root 0 holds the container, which the full collection makes old.
        set_root(0, s.make_old());
        collect(-1); // old now
        const Ref old = root(0);
        P("MAKE-POINTER-VECTOR", {fx(50), nil()}); // young garbage, so the young one moves
        // The primitive stores a one-element vector holding 1234.
        s.store(old, P("VECTOR", {fx(1234)}));
        const Ref before = s.read(old);
        // Eight partial collections, each after more garbage; each one must find the young object
        // through the old container, its only path.
        for (int i = 0; i < 8; ++i) {
            P("MAKE-POINTER-VECTOR", {fx(20), nil()});
            collect(0);
        }
        // The old container itself does not move during partial collections.
        EXPECT_EQ(root(0), old);
        const Ref young = s.read(old);
        EXPECT_NE(young, before) << "it moved down over the garbage";
        // Only the MAKE-ARRAY-HEADER reuse case stores an integer rather than a vector.
        if (type_of(young) == T_SIMPLE_VECTOR) {
            EXPECT_EQ(slot(young, 4), fx(1234));
        } else {
            EXPECT_EQ(integer_value(young), 123456);
        }
    }
}

} // namespace
} // namespace lisp::test
