// The register contract between compiled code and the kernel's C++ code:
// machine code built here calls primitives through the table copied below
// NIL, and a collection that moves objects in the middle of a primitive
// leaves every reference the primitive and its caller hold correct.
#include "exec/call_lisp.h"
#include "exec/frame.h"
#include "exec/primitive_table.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "memory/collector.h"
#include "memory/stack_walk.h"
#include <map>

using namespace lisp;

namespace {

// A collector for these tests that really moves objects: every cons above
// the static area that a stack root reaches is copied to fresh memory, the
// root is updated and the old cell is poisoned.
struct Mover : StackVisitor {
    std::map<Ref, Ref> moved;
    int roots_seen = 0;
    void root(Ref* w) override {
        ++roots_seen;
        const Ref r = *w;
        auto it = moved.find(r);
        if (it == moved.end()) {
            if (r < g.static_end || r >= g.alloc_ptr || type_of(r) != T_CONS) return;
            const Ref copy = g.alloc_ptr;
            g.alloc_ptr += 12;
            memcpy(reinterpret_cast<void*>(copy), reinterpret_cast<void*>(r), 12);
            // The old cell becomes three fillers, as a dead hole would.
            memset(reinterpret_cast<void*>(r), T_FILLER, 12);
            it = moved.emplace(r, copy).first;
        }
        *w = it->second;
    }
};
Mover* mover;
int collections;
void moving_collection(int) {
    ++collections;
    walk_stack(g.gc_saved_fp, g.gc_saved_sp, *mover);
}

Ref cons_of(Ref car, Ref cdr) {
    const Ref c = allocate(12);
    set_u8(c, 0, T_CONS);
    slot(c, 4) = car;
    slot(c, 8) = cdr;
    return c;
}

class Contract : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    void SetUp() override {
        mover = &mover_;
        collections = 0;
        collection_phases = moving_collection;
    }
    void TearDown() override { collection_phases = nullptr; }
    // The next allocation crosses the limit.
    static void force_collection() { g.alloc_limit = g.alloc_ptr; }
    Mover mover_;
    BaseContext context_;
};

TEST_F(Contract, ConsThroughTheTableSurvivesAMovingCollection) {
    const Ref x = cons_of(make_fixnum(11), nil());
    const Ref y = cons_of(make_fixnum(22), nil());
    test::Caller call = test::build_caller(87, {x, y});
    force_collection();
    uint32_t flags = 0;
    const Ref result = call(&flags);

    ASSERT_EQ(collections, 1);
    ASSERT_EQ(mover_.moved.size(), 2u); // x from the caller's frame, y from the kernel frame
    const Ref new_x = mover_.moved.at(x), new_y = mover_.moved.at(y);
    EXPECT_NE(new_x, x);
    EXPECT_EQ(type_of(result), T_CONS);
    EXPECT_EQ(slot(result, 4), new_x);
    EXPECT_EQ(slot(result, 8), new_y);
    EXPECT_EQ(slot(new_x, 4), make_fixnum(11));
    EXPECT_EQ(slot(new_y, 4), make_fixnum(22));
    EXPECT_EQ(type_of(x), T_FILLER); // the old cell really was abandoned
    EXPECT_EQ(flags & 0x400, 0u);    // DF clear: one value
}

TEST_F(Contract, TheWalkSeesOnlyFrameWords) {
    // The primitive runs C++ frames full of raw words below its kernel frame;
    // the walk must see only the bridge's holder word, the last argument and
    // the count of the kernel frame, and the caller's Lisp frame words
    // (identity, code slot, the stack argument); the caller's kernel frame
    // has no words of its own, and links to the test's os frame, whose
    // holder word is the seventh; the base frame behind it ends the walk.
    const Ref x = cons_of(make_fixnum(1), nil());
    test::Caller call = test::build_caller(87, {x, nil()});
    force_collection();
    uint32_t flags;
    call(&flags);
    EXPECT_EQ(mover_.roots_seen, 7);
}

TEST_F(Contract, CallingThroughTheSymbolUsesTheTrampoline) {
    const Ref cons_symbol = [] {
        for (Ref s = nil();; s = slot(s, sym::kPackage))
            if (test::symbol_name(s) == "CONS") return s;
    }();
    ASSERT_EQ(slot(cons_symbol, sym::kFunction), g.fixed_trampoline);
    Roots<2> roots;
    roots[0] = cons_of(make_fixnum(5), nil());
    roots[1] = cons_of(make_fixnum(6), nil());
    const Ref old0 = roots[0];
    force_collection();
    const Ref args[2] = {roots[0], roots[1]};
    const Ref result = call_function(cons_symbol, 2, args);
    EXPECT_EQ(collections, 1);
    // The Roots block was updated, and the result holds the moved cells.
    EXPECT_NE(roots[0], old0);
    EXPECT_EQ(slot(result, 4), roots[0]);
    EXPECT_EQ(slot(result, 8), roots[1]);
    EXPECT_EQ(slot(roots[0], 4), make_fixnum(5));
    EXPECT_EQ(type_of(old0), T_FILLER);
    EXPECT_EQ(lisp_call_multiple, 0u);
}

TEST_F(Contract, PrimitivesClearTheDirectionFlag) {
    test::Caller call = test::build_caller(168, {}, /*set_df=*/true); // FREE-STORE
    uint32_t flags = 0;
    const Ref room = call(&flags);
    EXPECT_EQ(flags & 0x400, 0u);
    // FREE-STORE: limit minus pointer, by the integer rule.
    const uint32_t expected = g.alloc_limit - g.alloc_ptr;
    if (expected <= 32767) {
        EXPECT_EQ(room, make_fixnum(static_cast<int32_t>(expected)));
    } else {
        EXPECT_EQ(u32_at(room, 4), expected + 8); // measured before its own bignum
    }
}

TEST_F(Contract, EntryThreeSixtyThreeReturnsAtOnce) {
    test::Caller call = test::build_caller(363, {}, false, 0x12345678);
    uint32_t flags;
    EXPECT_EQ(call(&flags), 0x12345678u);
}

TEST_F(Contract, HeapInfoCountsTheStaticArea) {
    auto counters = [] {
        const Ref s = allocate(4 + 140 + 1);
        set_u8(s, 0, T_SIMPLE_STRING);
        set_u16(s, 2, 140);
        return s;
    };
    const Ref counts = counters(), bytes = counters();
    const uint32_t end = g.alloc_ptr;
    test::Caller call = test::build_caller(362, {counts, bytes});
    uint32_t flags;
    EXPECT_EQ(call(&flags), nil());
    const uint32_t* c = reinterpret_cast<const uint32_t*>(counts + 4);
    const uint32_t* b = reinterpret_cast<const uint32_t*>(bytes + 4);
    uint32_t total = 0;
    for (int i = 0; i < 33; ++i)
        total += b[i];
    EXPECT_EQ(total, end - nil());
    EXPECT_GE(c[T_SYMBOL], uint32_t(kStaticSymbolCount + 362 + 13 + 1));
    EXPECT_EQ(c[T_FIXNUM], 0u);
    EXPECT_EQ(c[T_CHARACTER], 0u);
    EXPECT_GE(c[T_CODE], 3u);
    EXPECT_GE(c[T_SIMPLE_STRING], 2u); // the two counter strings themselves
}

TEST_F(Contract, UnimplementedEntriesAreTheStandIns) {
    // Every entry is either a real primitive or the stand-in that names it.
    int missing = 0;
    for (int i = 0; i < kPrimitiveCount; ++i) {
        const uint32_t entry = u32_at(nil() - 0x18000, 4 * i);
        EXPECT_NE(entry, 0u);
        if (!primitive_implemented(i)) ++missing;
    }
    EXPECT_TRUE(primitive_implemented(87));
    EXPECT_TRUE(primitive_implemented(363));
    EXPECT_GT(missing, 0);
}

} // namespace
