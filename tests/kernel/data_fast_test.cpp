// The assembly entries of the data primitives against their C++ bodies: one
// table of arguments, each primitive called through the primitive table
// once as it stands (the assembly entry) and once with the entry pointed at
// its C++ body; results, errors and the multiple-values flag must agree.
#include "data/equality.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "lisp_text.h"
#include "memory/integers.h"
#include <cstring>

using namespace lisp;
using lisp::test::build_caller;
using lisp::test::catch_error;
using lisp::test::make_string;
using lisp::test::read_text;

// data/prims.def lines other than the ones each includer below wants.
#define PRIM(index, body, arity)
#define ASM_SUPPORT(index, label)

extern "C" {
#define ASM_PRIM(index, label, arity)
#define FALLBACK(body, arity) void body##_entry();
#include "data/prims.def"
#undef ASM_PRIM
#undef FALLBACK
}

namespace {

// Each assembly entry of data/prims.def with the C++ body that follows it.
struct FastEntry {
    int index;
    uint32_t fallback;
};
const FastEntry kFast[] = {
#define ASM_PRIM(index, label, arity)                                                              \
    {                                                                                              \
        index,
#define FALLBACK(body, arity)                                                                      \
    reinterpret_cast<uint32_t>(&body##_entry)                                                      \
    }                                                                                              \
    ,
#include "data/prims.def"
#undef ASM_PRIM
#undef FALLBACK
};
#undef PRIM
#undef ASM_SUPPORT

uint32_t& table_slot(int index) {
    return *reinterpret_cast<uint32_t*>(nil() + nilrel::kPrimitiveTable + 4 * index);
}

struct Outcome {
    int error;
    Ref value;
    Ref object;
    bool df;
};

Outcome call(int index, const std::vector<Ref>& args) {
    Outcome o{-1, 0, 0, false};
    uint32_t flags = 0;
    o.error = catch_error([&] { o.value = build_caller(index, args, true)(&flags); }, &o.object);
    o.df = flags & 0x400;
    return o;
}

// Fresh conses from the two paths agree when their parts do, fresh bignums
// when their values do.
bool agree(Ref a, Ref b) {
    if (a == b) return true;
    if (is_fixnum(a) || is_character(a) || is_fixnum(b) || is_character(b)) return false;
    if (type_of(a) != type_of(b)) return false;
    if (type_of(a) == T_CONS) return slot(a, 4) == slot(b, 4) && slot(a, 8) == slot(b, 8);
    if (type_of(a) == T_BIGNUM) return objects_eql(a, b);
    return false;
}

Ref pair_object(uint8_t type, Ref a, Ref b) {
    const Ref o = allocate(12);
    set_u32(o, 0, type);
    slot(o, 4) = a;
    slot(o, 8) = b;
    return o;
}
Ref float_object(double d) {
    const Ref f = allocate(12);
    set_u32(f, 0, T_FLOAT);
    memcpy(reinterpret_cast<void*>(f + 4), &d, 8);
    return f;
}

class FastEntries : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    // Objects live in C++ locals here: no collection may run meanwhile.
    void SetUp() override { set_limit(2 << 20); }
    BaseContext context_;
};

TEST_F(FastEntries, AgreeWithTheirCppBodies) {
    const Ref big = make_one_digit_bignum(100000);
    const Ref big2 = make_one_digit_bignum(100000);
    const Ref f1 = float_object(0.0), f2 = float_object(-0.0), f3 = float_object(1.5);
    std::vector<Ref> objects = {
        nil(),
        t_sym(),
        make_fixnum(0),
        make_fixnum(3),
        make_fixnum(-1),
        make_character('a'),
        make_string("str"),
        big,
        big2,
        f1,
        f2,
        f3,
        pair_object(T_RATIO, make_fixnum(1), make_fixnum(3)),
        pair_object(T_RATIO, make_fixnum(1), make_fixnum(3)),
        pair_object(T_COMPLEX, f1, make_fixnum(2)),
        pair_object(T_COMPLEX, f2, make_fixnum(2)),
        g.undefined_function,
        read_text("(a b c)"),
        read_text("((1 . 2) (3 . 4) 5)"),
        read_text("(a . b)"),
        read_text("(1 2 . 3)"),
        read_text("((a) b)"),
        read_text("(x y z w v)"),
    };
    // A list longer than a fixnum count.
    Ref longer = nil();
    for (int i = 0; i < 33000; ++i)
        longer = pair_object(T_CONS, make_fixnum(i & 7), longer);
    objects.push_back(longer);
    // Items to look for and counts, for the two-argument primitives.
    const std::vector<Ref> items = {nil(),
                                    read_text("a"),
                                    read_text("b"),
                                    read_text("z"),
                                    make_fixnum(0),
                                    make_fixnum(1),
                                    make_fixnum(2),
                                    make_fixnum(4),
                                    make_fixnum(-2),
                                    make_fixnum(3),
                                    big,
                                    big2,
                                    t_sym()};
    // The items also go into lists for the searches.
    objects.push_back(pair_object(T_CONS, pair_object(T_CONS, big, make_fixnum(9)),
                                  pair_object(T_CONS, read_text("(b . 1)"), nil())));

    int compared = 0;
    for (const FastEntry& e : kFast) {
        const int arity = kPrimitives[e.index].arity;
        ASSERT_TRUE(arity == 1 || arity == 2) << e.index;
        std::vector<std::vector<Ref>> arg_lists;
        if (arity == 1) {
            for (Ref o : objects)
                arg_lists.push_back({o});
        } else {
            for (Ref a : items)
                for (Ref b : objects) {
                    arg_lists.push_back({a, b});
                    arg_lists.push_back({b, a});
                }
            for (Ref a : objects)
                for (Ref b : objects)
                    arg_lists.push_back({a, b});
        }
        const uint32_t fast = table_slot(e.index);
        for (const auto& args : arg_lists) {
            const Outcome a = call(e.index, args);
            table_slot(e.index) = e.fallback;
            const Outcome c = call(e.index, args);
            table_slot(e.index) = fast;
            const char* name = kPrimitives[e.index].name;
            EXPECT_EQ(a.error, c.error) << name;
            if (a.error >= 0) {
                EXPECT_EQ(a.object, c.object) << name;
            } else {
                EXPECT_TRUE(agree(a.value, c.value)) << name;
            }
            EXPECT_FALSE(a.df) << name;
            EXPECT_FALSE(c.df) << name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

// CONS takes the C++ body, which collects, when the window is full; the
// result is whole either way.
TEST_F(FastEntries, ConsWithAFullWindowCollects) {
    g.alloc_limit = g.alloc_ptr;
    const Ref c = lisp::test::call_prim("CONS", {make_fixnum(1), make_fixnum(2)});
    EXPECT_EQ(type_of(c), T_CONS);
    EXPECT_EQ(slot(c, 4), make_fixnum(1));
    EXPECT_EQ(slot(c, 8), make_fixnum(2));
    EXPECT_GT(g.alloc_limit, c);
}

// The EQL comparison routine of compiled code: ZF says EQL, the pushed
// operand is popped and the accumulator kept.
TEST_F(FastEntries, EqlComparisonRoutine) {
    const Ref b1 = make_one_digit_bignum(100000), b2 = make_one_digit_bignum(100000);
    const Ref b3 = make_one_digit_bignum(100001);
    const Ref f1 = float_object(0.0), f2 = float_object(-0.0), f3 = float_object(2.0);
    const Ref q1 = pair_object(T_RATIO, b1, make_fixnum(3));
    const Ref q2 = pair_object(T_RATIO, b2, make_fixnum(3));
    const Ref l1 = read_text("(1)"), l2 = read_text("(1)");
    const struct {
        Ref a, b;
        bool eql;
    } rows[] = {
        {make_fixnum(1), make_fixnum(1), true},
        {make_fixnum(1), make_fixnum(2), false},
        {b1, b2, true},
        {b1, b3, false},
        {b1, make_fixnum(1), false},
        {f1, f2, true},
        {f1, f3, false},
        {q1, q2, true},
        {q1, pair_object(T_RATIO, b3, make_fixnum(3)), false},
        {l1, l2, false},
        {l1, l1, true},
        {make_character('a'), make_character('a'), true},
    };
    const int as_primitive = (nilrel::kSupportTable - nilrel::kPrimitiveTable) / 4 + 5;
    for (const auto& row : rows) {
        uint32_t flags = 0;
        const Ref kept = build_caller(as_primitive, {row.a, row.b})(&flags);
        EXPECT_EQ((flags & 0x40) != 0, row.eql) << row.a << " " << row.b;
        EXPECT_EQ(kept, row.b);
        EXPECT_EQ(objects_eql(row.a, row.b), row.eql);
    }
}

} // namespace
