// The mark-and-compact collector with its generations, remembered set and
// finalization, proved on real heaps: after every collection the heap
// verifier must find nothing, and before every collection too (which checks
// that the test's own stores kept the write barrier).
#include "data/lists.h"
#include "exec/call_lisp.h"
#include "exec/frame.h"
#include "heap_fixture.h"
#include "lisp_call.h"
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/gc_internal.h"
#include "memory/integers.h"
#include "memory/verify.h"
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace lisp::test {
namespace {

std::vector<std::string>& problems() {
    static std::vector<std::string> p;
    return p;
}
void check_heap(bool after) {
    for (const std::string& p : verify_heap())
        problems().push_back(std::string(after ? "after: " : "before: ") + p);
}

// --- making objects (every caller roots what it holds across these) -------

Ref cons(Ref car, Ref cdr) {
    return make_cons(car, cdr);
}
Ref vector_of(uint32_t n, Ref fill) {
    Roots<1> r;
    r[0] = fill;
    const Ref v = allocate(4 + 4 * n);
    set_u8(v, 0, T_SIMPLE_VECTOR);
    set_u8(v, 1, 0);
    set_u16(v, 2, static_cast<uint16_t>(n));
    for (uint32_t i = 0; i < n; ++i)
        slot(v, 4 + 4 * i) = r[0];
    return v;
}
// An object of untraced bytes of exactly `size` bytes (size >= 8, multiple of 4).
Ref bytes_object(uint32_t size, uint8_t fill = 0xAB) {
    const Ref v = allocate(size);
    set_u8(v, 0, T_VALUE_VECTOR);
    set_u8(v, 1, 0);
    set_u8(v, 2, 0);
    set_u8(v, 3, 8);
    set_u32(v, 4, size - 8);
    memset(reinterpret_cast<void*>(v + 8), fill, size - 8);
    return v;
}
// A symbol outside every package and chain: only what the test links to it
// keeps it.
Ref bare_symbol(const char* name) {
    const uint32_t n = static_cast<uint32_t>(strlen(name));
    const Ref s = allocate(24 + 5 + n);
    memset(reinterpret_cast<void*>(s), 0, 24);
    set_u8(s, 0, T_SYMBOL);
    slot(s, sym::kFunction) = g.undefined_function;
    slot(s, sym::kValue) = unbound();
    slot(s, sym::kPlist) = nil();
    slot(s, sym::kPackage) = nil();
    const Ref str = s + 24;
    set_u8(str, 0, T_SIMPLE_STRING);
    set_u8(str, 1, 0);
    set_u16(str, 2, static_cast<uint16_t>(n));
    memcpy(reinterpret_cast<void*>(str + 4), name, n + 1);
    return s;
}

// One collection and nothing else (no hook bignum afterwards).
void collect_only(int selector) {
    g.next_generation = selector;
    g.gc_saved_fp = 0;
    run_collection();
    g.next_generation = g.dynamic_gc;
}

int last_generation = -99;
void note_generation(int selector) {
    const int generation = gc::choose_condemned_area(selector);
    last_generation = generation;
    gc::mark_phase(generation);
    const uint32_t end = gc::sweep_phase();
    gc::fix_phase(generation, end);
    gc::compact_phase(end);
    gc::promote(generation);
}

class Gc : public ::testing::Test {
  protected:
    // Before any fixture exists: the base context's frame markers are fixnums.
    static void SetUpTestSuite() { ensure_heap(); }
    void SetUp() override {
        problems().clear();
        g.gc_space = 8 << 20; // only the collections a test asks for
        g.no_of_generations = 4, g.promote_after_gcs = 3, g.gcs_per_generation = 6;
        g.dynamic_gc = 0, g.explicit_gc = -1;
        slot(g.sym[S_ARMED_FINALIZATIONS], sym::kValue) = nil();
        slot(g.sym[S_TRIGGERED_FINALIZATIONS], sym::kValue) = nil();
        slot(g.sym[S_PACKAGES], sym::kValue) = nil();
        g.root_words[0] = g.root_words[1] = nil();
        collection_observer = check_heap;
        collect(-1);
        g.root_words[0] = vector_of(64, nil());
        collect(-1);
    }
    void TearDown() override {
        collection_observer = nullptr;
        collection_phases = nullptr;
        g.root_words[0] = g.root_words[1] = nil();
        for (const std::string& p : problems())
            ADD_FAILURE() << p;
    }
    BaseContext base_;
};

TEST_F(Gc, NoGarbageMovesNothing) {
    set_root(0, cons(make_fixnum(1), make_fixnum(2)));
    set_root(1, bytes_object(40));
    collect_only(-1);
    const uint32_t ptr = g.alloc_ptr;
    const Ref c = root(0), b = root(1);
    collect_only(-1);
    EXPECT_EQ(g.alloc_ptr, ptr);
    EXPECT_EQ(root(0), c);
    EXPECT_EQ(root(1), b);
    EXPECT_EQ(g.gap_total, 0u);
    EXPECT_EQ(g.first_gap, ptr); // no gap: the first gap is the allocation pointer
}

TEST_F(Gc, DeadFourByteObjectStaysAsAFiller) {
    collect_only(-1);
    bytes_object(64); // garbage below, so everything moves
    set_root(0, cons(make_fixnum(1), nil()));
    vector_of(0, nil()); // 4 dead bytes
    set_root(1, cons(make_fixnum(2), nil()));
    const Ref a_old = root(0);
    collect_only(-1);
    const Ref a = root(0), b = root(1);
    EXPECT_EQ(a, a_old - 64);
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(u32_at(a + 12, 0), 0x1D1D1D1Du);
    EXPECT_EQ(fixnum_value(slot(b, 4)), 2);
}

// The sweep's records for dead runs either side of the 16-bit limit.
struct GapCase {
    uint32_t run;
    uint8_t type;
};
class GapKinds : public Gc, public ::testing::WithParamInterface<GapCase> {};

uint32_t gap_address;
uint8_t gap_type;
uint32_t gap_count;
void phases_noting_gap(int selector) {
    const int generation = gc::choose_condemned_area(selector);
    gc::mark_phase(generation);
    const uint32_t end = gc::sweep_phase();
    gap_type = byte_at(gap_address, 0);
    gap_count = gap_type == T_SMALL_GAP ? u16_at(gap_address, 2) : u32_at(gap_address, 8);
    gc::fix_phase(generation, end);
    gc::compact_phase(end);
    gc::promote(generation);
}

TEST_P(GapKinds, DeadRunBecomesTheRightRecord) {
    collect_only(-1);
    set_root(0, cons(make_fixnum(1), nil()));
    gap_address = bytes_object(GetParam().run);
    set_root(1, cons(make_fixnum(2), nil()));
    const Ref b_old = root(1);
    collection_phases = phases_noting_gap;
    collect_only(-1);
    EXPECT_EQ(gap_type, GetParam().type);
    EXPECT_EQ(gap_count, GetParam().run - (GetParam().type == T_SMALL_GAP ? 8 : 12));
    EXPECT_EQ(root(1), b_old - GetParam().run);
    EXPECT_EQ(fixnum_value(slot(root(1), 4)), 2);
}
INSTANTIATE_TEST_SUITE_P(Boundary, GapKinds,
                         ::testing::Values(GapCase{8, T_SMALL_GAP}, GapCase{65532, T_SMALL_GAP},
                                           GapCase{65536, T_LARGE_GAP},
                                           GapCase{300000, T_LARGE_GAP}));

TEST_F(Gc, MarkedTwiceFlagCountsReferences) {
    set_root(0, bare_symbol("TWICE"));
    set_root(1, bare_symbol("ONCE"));
    set_root(2, root(0));
    set_u8(root(1), sym::kVarFlags, sym::kMarkedTwice); // stale from an earlier life
    collect(-1);
    EXPECT_TRUE(byte_at(root(0), sym::kVarFlags) & sym::kMarkedTwice);
    EXPECT_FALSE(byte_at(root(1), sym::kVarFlags) & sym::kMarkedTwice);
    EXPECT_EQ(symbol_name(root(1)), "ONCE");
}

// Finalization records: +4 link, +8 watched object, +12 finalization.
Ref record(Ref watched, Ref finalization) {
    Roots<2> r;
    r[0] = watched, r[1] = finalization;
    const Ref v = vector_of(3, nil());
    slot(v, 4) = slot(g.sym[S_ARMED_FINALIZATIONS], sym::kValue);
    slot(v, 8) = r[0];
    slot(v, 12) = r[1];
    store_ref(g.sym[S_ARMED_FINALIZATIONS], sym::kValue, v);
    return v;
}

TEST_F(Gc, FinalizationTriggersOnceAndKeepsTheObject) {
    for (int selector : {-1, 0}) {
        SCOPED_TRACE(selector);
        slot(g.sym[S_TRIGGERED_FINALIZATIONS], sym::kValue) = nil();
        slot(g.sym[S_ARMED_FINALIZATIONS], sym::kValue) = nil();
        collect(-1);
        bytes_object(100); // garbage, so the watched object moves
        set_root(0, cons(make_fixnum(7), nil()));
        const Ref kept = record(root(0), make_fixnum(1));
        (void)kept;
        const Ref lost = record(cons(make_fixnum(9), nil()), make_fixnum(2));
        (void)lost;
        collect(selector);
        const Ref triggered = slot(g.sym[S_TRIGGERED_FINALIZATIONS], sym::kValue);
        const Ref armed = slot(g.sym[S_ARMED_FINALIZATIONS], sym::kValue);
        ASSERT_NE(triggered, nil());
        EXPECT_EQ(slot(triggered, 4), nil());
        EXPECT_EQ(slot(triggered, 12), make_fixnum(2));
        EXPECT_EQ(byte_at(triggered, 1), 1);
        EXPECT_EQ(fixnum_value(slot(slot(triggered, 8), 4)), 9); // survived, moved
        ASSERT_NE(armed, nil());
        EXPECT_EQ(slot(armed, 4), nil());
        EXPECT_EQ(slot(armed, 8), root(0));
        EXPECT_EQ(byte_at(armed, 1), 0);
        collect(-1); // once only: it is no longer armed
        EXPECT_EQ(slot(slot(g.sym[S_TRIGGERED_FINALIZATIONS], sym::kValue), 4), nil());
        const Ref still_armed = slot(g.sym[S_ARMED_FINALIZATIONS], sym::kValue);
        EXPECT_EQ(slot(still_armed, 8), root(0));
        EXPECT_EQ(slot(still_armed, 4), nil());
    }
}

// A package as the collector reads it: slot 6 (+28) and slot 7 (+32) are
// simple vectors of buckets.
Ref package_with(Ref table7, Ref table6) {
    Roots<2> r;
    r[0] = table7, r[1] = table6;
    const Ref p = vector_of(8, nil());
    set_u8(p, 0, T_STRUCTURE);
    slot(p, 28) = r[1];
    slot(p, 32) = r[0];
    return p;
}
bool bucket_holds(Ref table, Ref symbol) {
    for (Ref c = slot(table, 4); c != nil(); c = slot(c, 8))
        if (slot(c, 4) == symbol) return true;
    return false;
}

TEST_F(Gc, SymbolCollectionRemovesWhatOnlyThePackagesHold) {
    set_root(0, bare_symbol("KEPT"));
    set_root(1, bare_symbol("DROPPED"));
    set_root(2, bare_symbol("IN-SLOT-6"));
    store_ref(root(1), sym::kValue, cons(make_fixnum(5), nil()));
    set_root(3, vector_of(1, cons(root(0), cons(root(1), nil())))); // table at +32
    set_root(4, vector_of(1, cons(root(2), nil())));                // table at +28
    set_root(5, package_with(root(3), root(4)));
    store_ref(g.sym[S_PACKAGES], sym::kValue, cons(root(5), nil()));
    // A full collection keeps package symbols and what their cells hold.
    set_root(1, nil());
    set_root(2, nil());
    collect(-1);
    ASSERT_NE(slot(slot(root(3), 4), 8), nil());
    const Ref dropped = slot(slot(slot(root(3), 4), 8), 4);
    EXPECT_EQ(symbol_name(dropped), "DROPPED");
    EXPECT_EQ(fixnum_value(slot(slot(dropped, sym::kValue), 4)), 5);
    // GC with two arguments: the first list's packages lose, from their
    // table at +32, every symbol nothing else references.
    const Ref set = cons(cons(root(5), nil()), nil());
    call_prim("GC", {nil(), set});
    EXPECT_TRUE(bucket_holds(root(3), root(0)));
    EXPECT_EQ(slot(slot(root(3), 4), 8), nil());                    // DROPPED unlinked
    EXPECT_EQ(symbol_name(slot(slot(root(4), 4), 4)), "IN-SLOT-6"); // +28 not swept for this list
    // In the second list both tables are swept.
    call_prim("GC", {nil(), cons(nil(), cons(root(5), nil()))});
    EXPECT_EQ(slot(root(4), 4), nil());
    EXPECT_TRUE(bucket_holds(root(3), root(0)));
    slot(g.sym[S_PACKAGES], sym::kValue) = nil();
}

// Many objects of many shapes, random references among them, random deaths:
// after each collection every survivor must still hold what it held, through
// references that all point at the right moved objects.
TEST_F(Gc, RandomGraphsSurviveEveryKindOfCollection) {
    std::mt19937 rng(12345);
    constexpr int kSlots = 400;
    // Root 0: a simple vector of kSlots live objects.  Each live object is a
    // simple vector whose slot 0 is its id (a fixnum) and slot 1 a reference
    // to another live object (or NIL); the model keeps id -> id.
    set_root(0, vector_of(kSlots, nil()));
    std::map<int, int> link; // id -> id of the object its slot 1 names (-1: NIL)
    std::vector<int> id_at(kSlots, -1);
    int next_id = 0;
    auto table = [] { return root(0); };
    auto object_at = [&](int i) { return slot(table(), 4 + 4 * i); };
    for (int round = 0; round < 60; ++round) {
        for (int k = 0; k < 80; ++k) {
            const int i = static_cast<int>(rng() % kSlots);
            // Garbage of various sizes between the live objects, some large
            // enough to span many pages.
            const uint32_t junk = rng() % 6 == 0 ? 8 + 4 * (rng() % 20000) : 8 + 4 * (rng() % 30);
            bytes_object(junk);
            const Ref o = vector_of(2 + rng() % 5, nil());
            slot(o, 4) = make_fixnum(next_id);
            store_ref(table(), 4 + 4 * i, o);
            id_at[i] = next_id;
            link[next_id] = -1;
            ++next_id;
            // Link a random live object to another.
            const int from = static_cast<int>(rng() % kSlots),
                      to = static_cast<int>(rng() % kSlots);
            if (id_at[from] >= 0 && id_at[to] >= 0) {
                store_ref(object_at(from), 8, object_at(to));
                link[id_at[from]] = id_at[to];
            }
        }
        const int selector = round % 7 == 6 ? -1 : static_cast<int>(rng() % 4);
        collect(selector);
        for (int i = 0; i < kSlots; ++i) {
            if (id_at[i] < 0) continue;
            const Ref o = object_at(i);
            ASSERT_EQ(type_of(o), T_SIMPLE_VECTOR) << "round " << round;
            ASSERT_EQ(fixnum_value(slot(o, 4)), id_at[i]) << "round " << round;
            const Ref to = slot(o, 8);
            const int expected = link[id_at[i]];
            if (expected < 0) {
                EXPECT_EQ(to, nil());
            } else {
                ASSERT_EQ(type_of(to), T_SIMPLE_VECTOR);
                EXPECT_EQ(fixnum_value(slot(to, 4)), expected) << "round " << round;
            }
        }
    }
}

TEST_F(Gc, GenerationCountersCollectOlderGenerationsInTurn) {
    collection_phases = note_generation;
    for (int i = 1; i <= 216; ++i) {
        collect_only(0);
        const int expected = i % 216 == 0 ? 3 : i % 36 == 0 ? 2 : i % 6 == 0 ? 1 : 0;
        ASSERT_EQ(last_generation, expected) << "collection " << i;
    }
}

TEST_F(Gc, PromotionShiftsTheBoundaries) {
    collect_only(-1);
    set_root(0, cons(make_fixnum(1), nil()));
    const uint32_t b00 = g.gen_boundary[0][0];
    collect_only(0);
    EXPECT_EQ(g.gen_boundary[0][0], g.alloc_ptr);
    EXPECT_EQ(g.gen_boundary[0][1], b00);
    EXPECT_EQ(g.gen_boundary[0][2], b00);
    set_root(1, cons(make_fixnum(2), nil()));
    const uint32_t b00_second = g.gen_boundary[0][0];
    collect_only(0);
    EXPECT_EQ(g.gen_boundary[0][1], b00_second);
    EXPECT_EQ(g.gen_boundary[0][2], b00);
}

TEST_F(Gc, OldObjectKeepsAYoungOneThroughTheRememberedSet) {
    set_root(0, vector_of(3, nil()));
    collect(-1); // root 0's vector is old now
    const Ref old = root(0);
    bytes_object(200); // young garbage below the young object
    store_ref(old, 8, cons(make_fixnum(42), nil()));
    const Ref young_before = slot(old, 8);
    EXPECT_TRUE(root_bit(old + 8));
    collect(0);
    EXPECT_EQ(root(0), old);               // the old one did not move
    EXPECT_LT(slot(old, 8), young_before); // the young one moved down
    EXPECT_EQ(fixnum_value(slot(slot(old, 8), 4)), 42);
    // A store that bypasses the barrier is what the verifier is there to see.
    collect(-1);
    slot(old, 4) = cons(make_fixnum(1), nil());
    EXPECT_FALSE(verify_heap().empty());
    store_ref(old, 4, slot(old, 4));
    EXPECT_TRUE(verify_heap().empty());
}

// The object at a generation boundary is kept by rule, so that the boundary
// still names an object afterwards: of a condemned area with no other
// survivor, exactly that object stays.
TEST_F(Gc, OnlyTheBoundaryObjectSurvivesAnUnreachedArea) {
    collect_only(-1);
    const uint32_t start = g.gen_boundary[0][2];
    for (int i = 0; i < 50; ++i)
        cons(make_fixnum(i), nil());
    collection_phases = note_generation;
    collect_only(0);
    EXPECT_EQ(g.alloc_ptr, start + 12);
    EXPECT_EQ(fixnum_value(slot(start, 4)), 0);
    // With nothing allocated since, the area is empty and stays so.
    collect_only(0);
    collect_only(0);
    EXPECT_EQ(g.alloc_ptr, start + 12);
}

TEST_F(Gc, NestedOverflowOfMarkStacksMarksEverything) {
    // Each level is a vector of 100 conses and, last, the next level: every
    // level leaves 100 conses waiting on the tracer's stack while the next
    // one is traced, 300 times over.
    constexpr int kLevels = 300;
    set_root(0, nil());
    for (int level = 0; level < kLevels; ++level) {
        set_root(1, vector_of(101, nil()));
        for (int i = 0; i < 100; ++i)
            store_ref(root(1), 4 + 4 * i, cons(make_fixnum(level), make_fixnum(i)));
        store_ref(root(1), 4 + 400, root(0));
        set_root(0, root(1));
        bytes_object(16); // garbage between, so everything moves
    }
    set_root(1, nil());
    collect(-1);
    int levels = 0;
    for (Ref v = root(0); v != nil(); v = slot(v, 404), ++levels) {
        ASSERT_EQ(type_of(v), T_SIMPLE_VECTOR);
        for (int i = 0; i < 100; ++i) {
            const Ref c = slot(v, 4 + 4 * i);
            ASSERT_EQ(type_of(c), T_CONS);
            ASSERT_EQ(fixnum_value(slot(c, 4)), kLevels - 1 - levels);
            ASSERT_EQ(fixnum_value(slot(c, 8)), i);
        }
    }
    EXPECT_EQ(levels, kLevels);
}

// Chains far deeper than the processor stack could follow, in the shapes
// that leave the most work waiting while the tracer goes down: each link is
// made of the deep part and a side part (a fixnum, which needs no tracing, or
// a fresh object of its own that must survive too).  A list of fresh objects
// leaves one of them waiting per link.
enum Side { FIXNUM, CONS, BIGNUM };
struct DeepCase {
    const char* name;
    int links;
    bool deep_in_car; // the chain runs through the cars (else the cdrs)
    Side side;
};
const DeepCase kDeepCases[] = {
    {"car-nested, a million deep", 1000000, true, FIXNUM},
    {"car-nested with a cons beside each link", 400000, true, CONS},
    {"a list of 600,000 fresh bignums", 600000, false, BIGNUM},
};

Ref side_object(Side side, int i) {
    switch (side) {
    case CONS:
        return cons(make_fixnum(i % 1000), nil());
    case BIGNUM:
        return make_integer(70000 + i % 1000);
    default:
        return make_fixnum(i % 1000);
    }
}

TEST_F(Gc, ChainsOfAnyDepthAreMarkedWithoutRecursion) {
    for (const DeepCase& c : kDeepCases) {
        set_root(0, nil());
        for (int i = 0; i < c.links; ++i) {
            set_root(1, side_object(c.side, i));
            set_root(0, c.deep_in_car ? cons(root(0), root(1)) : cons(root(1), root(0)));
        }
        set_root(1, nil());
        collect(-1);
        int links = 0;
        for (Ref x = root(0); x != nil(); ++links) {
            ASSERT_EQ(type_of(x), T_CONS) << c.name << " at link " << links;
            const Ref deep = slot(x, c.deep_in_car ? cons::kCar : cons::kCdr);
            const Ref side = slot(x, c.deep_in_car ? cons::kCdr : cons::kCar);
            const int i = c.links - 1 - links;
            switch (c.side) {
            case FIXNUM:
                ASSERT_EQ(side, make_fixnum(i % 1000)) << c.name;
                break;
            case CONS:
                ASSERT_EQ(type_of(side), T_CONS) << c.name << " at link " << links;
                ASSERT_EQ(slot(side, cons::kCar), make_fixnum(i % 1000)) << c.name;
                break;
            case BIGNUM:
                ASSERT_EQ(type_of(side), T_BIGNUM) << c.name << " at link " << links;
                ASSERT_EQ(u32_at(side, 4), static_cast<uint32_t>(70000 + i % 1000)) << c.name;
                break;
            }
            x = deep;
        }
        EXPECT_EQ(links, c.links) << c.name;
        set_root(0, nil());
        collect(-1);
    }
}

// --- code objects ------------------------------------------------------------

// A code object in the heap holding `code`, with a reference map flagging
// the 4-byte positions given (offsets into the body).
Ref code_object(const std::vector<uint8_t>& code, const std::vector<uint32_t>& refs = {}) {
    uint32_t length = static_cast<uint32_t>(code.size());
    while (length - code::map_bytes(length) < code.size())
        ++length;
    const Ref o = allocate(8 + length);
    memset(reinterpret_cast<void*>(o), 0, 8 + length);
    set_u8(o, 0, T_CODE);
    set_u16(o, code::kLength, static_cast<uint16_t>(length));
    // Exit and restart at the start of the code: entries must lie in it.
    set_u16(o, code::kExit, code::kBody);
    set_u16(o, code::kRestart, code::kBody);
    memcpy(reinterpret_cast<void*>(o + 8), code.data(), code.size());
    uint8_t* map = reinterpret_cast<uint8_t*>(o + 8 + length - code::map_bytes(length));
    for (uint32_t p : refs)
        map[p / 8] |= static_cast<uint8_t>(1u << (p % 8));
    return o;
}

TEST_F(Gc, ReturnIntoAMovedCodeObjectFollowsIt) {
    // Stores its return address, calls GC with one argument through the
    // primitive table, then returns the address it is running at.
    Code c;
    c.b({0x8F, 0x45, 0x04}) // pop [ebp+4]
        .mov_ecx(1)
        .mov_eax(make_fixnum(-1))
        .call_nil_relative(-0x18000 + 4 * 162)
        .b({0xE8, 0, 0, 0, 0, 0x58})  // call $+5; pop eax
        .b({0x89, 0xEC, 0x5D, 0xC3}); // mov esp, ebp; pop ebp; ret
    bytes_object(4096);               // garbage below: the code will move
    set_root(0, code_object(c.bytes()));
    const Ref before = root(0);
    const uint32_t eip = call_function(root(0), 0, nullptr);
    const Ref after = root(0);
    ASSERT_LT(after, before);
    // It ran on inside the code object's new place.
    EXPECT_GE(eip, after + 8);
    EXPECT_LT(eip, after + 8 + u16_at(after, code::kLength));
}

TEST_F(Gc, ReferencesInsideCodeFollowTheirObjects) {
    // mov eax, imm32 with the immediate flagged in the map.
    Code c;
    c.mov_eax(0).b({0xC3});
    set_root(0, cons(make_fixnum(3), nil()));
    bytes_object(512);
    set_root(1, cons(make_fixnum(4), nil()));
    set_root(2, code_object(c.bytes(), {1}));
    set_u32(root(2) + 8, 1, root(1));
    set_root(1, nil()); // only the code refers to it now
    collect(-1);
    const Ref inside = *reinterpret_cast<Ref*>(root(2) + 9);
    EXPECT_EQ(type_of(inside), T_CONS);
    EXPECT_EQ(fixnum_value(slot(inside, 4)), 4);
}

TEST_F(Gc, YoungReferenceStoredIntoOldCodeForcesAFullCollection) {
    Code c;
    c.mov_eax(0).b({0xC3});
    set_root(0, code_object(c.bytes(), {1}));
    set_u32(root(0) + 8, 1, nil());
    collect(-1); // the code object is old now
    const Ref young = cons(make_fixnum(8), nil());
    bytes_object(64);
    call_prim("SET-ATOM-IN-CODE", {root(0), make_fixnum(0), young});
    collection_phases = note_generation;
    collect_only(0);
    EXPECT_EQ(last_generation, -1);
    const Ref inside = call_prim("GET-ATOM-FROM-CODE", {root(0), make_fixnum(0)});
    EXPECT_EQ(fixnum_value(slot(inside, 4)), 8);
    collect_only(0); // both old now: partial collections again
    EXPECT_EQ(last_generation, 0);
}

TEST_F(Gc, CompiledCodeWriteBarrierSetsTheBitOnlyForYoungerValues) {
    // esi = slot, edx = value, through support entry 25.
    set_root(0, vector_of(2, nil()));
    collect(-1);
    const Ref v = root(0);
    set_root(1, cons(nil(), nil()));
    struct Case {
        uint32_t slot_offset;
        Ref value;
        bool bit;
    } cases[] = {{8, make_fixnum(3), false}, {8, nil(), false}, {4, root(1), true}};
    for (const Case& k : cases) {
        gc::clear_root_bits(v, v + 12);
        Code c;
        c.b({0x56, 0x57}) // push esi, edi
            .b({0xBE})
            .d(v + k.slot_offset) // mov esi, slot
            .b({0xBA})
            .d(k.value) // mov edx, value
            .mov_edi(nil())
            .b({0xB8})
            .d(0x12345678) // eax must survive
            .b({0xFF, 0x97})
            .d(static_cast<uint32_t>(-0x16000 + 4 * 25))
            .b({0x5F, 0x5E, 0xC3}); // pop edi, esi; ret
        const uint32_t eax = c.finish<uint32_t(__cdecl*)()>()();
        EXPECT_EQ(eax, 0x12345678u);
        EXPECT_EQ(slot(v, k.slot_offset), k.value);
        EXPECT_EQ(root_bit(v + k.slot_offset), k.bit);
    }
}

// --- the primitives ----------------------------------------------------------

TEST_F(Gc, GcReturnsTheRoomAndLeavesTheWindow) {
    g.gc_space = 262144;
    const Ref r = call_prim("GC", {});
    EXPECT_EQ(static_cast<uint32_t>(integer_value(r)), g.heap_end - (g.alloc_ptr - 8));
    // The 8 bytes added to the request paid for the hook's bignum; the
    // result took another 8.
    EXPECT_EQ(integer_value(call_prim("FREE-STORE", {})), 262144 - 8);
}

TEST_F(Gc, ConfigurationSettingsReadAndWrite) {
    struct Setting {
        int index;
        int32_t* field;
    } settings[] = {{0, reinterpret_cast<int32_t*>(&g.gc_space)},
                    {1, &g.dynamic_gc},
                    {2, &g.explicit_gc},
                    {3, &g.no_of_generations},
                    {4, &g.promote_after_gcs},
                    {5, &g.gcs_per_generation}};
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.index);
        const int32_t old = *s.field;
        EXPECT_EQ(integer_value(call_prim("GET-GC-CONFIG", {make_fixnum(s.index)})), old);
        const Ref value = s.index == 0 ? make_integer(1 << 20) : make_fixnum(2);
        EXPECT_EQ(call_prim("SET-GC-CONFIG", {make_fixnum(s.index), value}), value);
        EXPECT_EQ(*s.field, integer_value(value));
        *s.field = old;
    }
    for (int bad : {-1, 6, 100}) {
        EXPECT_EQ(call_prim("GET-GC-CONFIG", {make_fixnum(bad)}), nil());
        EXPECT_EQ(call_prim("SET-GC-CONFIG", {make_fixnum(bad), make_fixnum(1)}), nil());
    }
    EXPECT_EQ(catch_error([] {
                  call_prim("SET-GC-CONFIG", {make_fixnum(1), nil()});
              }),
              E_NOT_INTEGER);
}

TEST_F(Gc, ChangingTheShapeOfGenerationsStartsThemAfresh) {
    set_root(0, vector_of(1, nil()));
    collect(-1);
    store_ref(root(0), 4, cons(nil(), nil()));
    call_prim("SET-GC-CONFIG", {make_fixnum(4), make_fixnum(5)});
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(g.gen_boundary[0][j], g.alloc_ptr);
    for (int i = 0; i < 8; ++i)
        collect(0); // would read unset boundaries otherwise
    EXPECT_EQ(type_of(slot(root(0), 4)), T_CONS);
    call_prim("SET-GC-CONFIG", {make_fixnum(4), make_fixnum(3)});
}

TEST_F(Gc, GcTimeAccumulatesAndResets) {
    EXPECT_EQ(call_prim("%GCTIME", {nil()}), nil());
    EXPECT_EQ(call_prim("%GCTIME", {t_sym()}), make_fixnum(0));
    g.gc_time_ms = 70000;
    EXPECT_EQ(integer_value(call_prim("%GCTIME", {t_sym()})), 70000);
    call_prim("%GCTIME", {nil()});
    EXPECT_EQ(g.gc_time_ms, 0u);
}

TEST_F(Gc, ExhaustedHeapRaisesStorageError) {
    EXPECT_EQ(catch_error([] { allocate(g.heap_end - g.alloc_ptr + 65536); }), E_STORAGE_EXHAUSTED);
    // Requests at the top of the 32-bit range: the collector entry's own
    // additions to the request must not wrap it round into a small one.
    for (uint32_t count : {0xFFFFFFFFu, 0xFFFFFFF9u, 0xFFFFFFF8u, 0xFFFFFFF0u}) {
        EXPECT_EQ(catch_error([count] { allocate(count); }), E_STORAGE_EXHAUSTED) << count;
    }
}

TEST_F(Gc, SizeAddressAndCopy) {
    set_root(0, cons(make_fixnum(1), make_fixnum(2)));
    EXPECT_EQ(call_prim("SIZE-OF-OBJECT", {root(0)}), make_fixnum(12));
    EXPECT_EQ(call_prim("SIZE-OF-OBJECT", {make_fixnum(5)}), make_fixnum(0));
    EXPECT_EQ(static_cast<Ref>(integer_value(call_prim("MACHINE-ADDRESS", {root(0)}))), root(0));
    const Ref copy = call_prim("COPY-RANDOM-OBJECT", {root(0)});
    EXPECT_NE(copy, root(0));
    EXPECT_EQ(memcmp(reinterpret_cast<void*>(copy), reinterpret_cast<void*>(root(0)), 12), 0);
    EXPECT_EQ(call_prim("COPY-RANDOM-OBJECT", {make_fixnum(5)}), make_fixnum(5));
    // A copied symbol keeps its name behind it, so the heap stays walkable.
    set_root(1, bare_symbol("ORIGINAL"));
    set_root(2, call_prim("COPY-RANDOM-OBJECT", {root(1)}));
    EXPECT_EQ(symbol_name(root(2)), "ORIGINAL");
    EXPECT_TRUE(verify_heap().empty());
}

TEST_F(Gc, NextHeapObjectVisitsEveryObjectInOrder) {
    uint32_t objects = 0;
    Ref last = nil();
    for (Ref r = nil(); r != nil() || objects == 0; r = call_prim("NEXT-HEAP-OBJECT", {r})) {
        ++objects;
        last = r;
        if (objects > 1000000) break;
    }
    EXPECT_EQ(last + object_size(last), g.alloc_ptr);
    uint32_t walked = 0;
    for (Ref r = nil(); r < g.alloc_ptr; r += object_size(r))
        ++walked;
    EXPECT_EQ(objects, walked);
    EXPECT_EQ(call_prim("NEXT-HEAP-OBJECT", {make_fixnum(0)}), nil());
}

TEST_F(Gc, AtomsInCode) {
    Code c;
    c.mov_eax(0).mov_eax(0).b({0xC3});
    set_root(0, code_object(c.bytes(), {1, 6}));
    set_u32(root(0) + 8, 1, make_fixnum(10));
    set_u32(root(0) + 8, 6, make_fixnum(11));
    EXPECT_EQ(call_prim("COUNT-ATOMS-IN-CODE", {root(0)}), make_fixnum(2));
    EXPECT_EQ(call_prim("GET-ATOM-FROM-CODE", {root(0), make_fixnum(0)}), make_fixnum(10));
    EXPECT_EQ(call_prim("GET-ATOM-FROM-CODE", {root(0), make_fixnum(1)}), make_fixnum(11));
    EXPECT_EQ(call_prim("GET-ATOM-FROM-CODE", {root(0), make_fixnum(2)}), nil());
    EXPECT_EQ(call_prim("SET-ATOM-IN-CODE", {root(0), make_fixnum(1), make_fixnum(12)}),
              make_fixnum(12));
    EXPECT_EQ(u32_at(root(0) + 8, 6), make_fixnum(12));
    EXPECT_EQ(call_prim("SET-ATOM-IN-CODE", {root(0), make_fixnum(2), make_fixnum(13)}), nil());
    for (const char* name : {"COUNT-ATOMS-IN-CODE"})
        EXPECT_EQ(catch_error([&] { call_prim(name, {cons(nil(), nil())}); }), E_WRONG_TYPE);
    EXPECT_EQ(catch_error([] {
                  call_prim("GET-ATOM-FROM-CODE", {nil(), make_fixnum(0)});
              }),
              E_WRONG_TYPE);
}

} // namespace
} // namespace lisp::test
