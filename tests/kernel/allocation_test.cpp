// Heap reservation with shrinking, the limit rule, the allocation sequence
// and the collector entry's arithmetic.
#include "exec/call_lisp.h"
#include "exec/frame.h"
#include "heap_fixture.h"
#include "machine_code.h"
#include "memory/collector.h"
#include <vector>

using namespace lisp;

namespace {

// --- reservation ------------------------------------------------------------

std::vector<uint32_t> tried;
// Sizes up to this one get the fake block and larger ones get null; 0 makes every request fail.
uint32_t largest_granted;
static uint8_t fake_heap[1]; // never touched: only its address is handed out

// Records every size reserve_heap asks for, in order, so each case can compare the whole shrinking
// sequence.
void* fake_allocator(uint32_t size) {
    tried.push_back(size);
    return size <= largest_granted ? fake_heap : nullptr;
}
// Installed as heap_block_release so that free_heap after a case gives nothing back to the system
// for the fake block.
void fake_release(void*) {}

// One case: the configured size, the largest size the fake grants, whether reserve_heap should
// succeed, and every size it should try.
struct Reservation {
    uint32_t configured, largest_granted;
    bool ok;
    std::vector<uint32_t> sizes;
};

// Each try is the last minus an eighth: 16777216 - 2097152 = 14680064, then 12845056, 11239424,
// and 9834496, the first that is no more than 10485760. For 1572864, the try after 1053696 would
// be 921984, below 1 MB, so the sequence stops there.
TEST(Reservation, ShrinksBySeventhsOfEightDownToOneMegabyte) {
    const Reservation cases[] = {
        {16777216, 16777216, true, {16777216}},
        {16777216, 10485760, true, {16777216, 14680064, 12845056, 11239424, 9834496}},
        {1048576, 0, false, {1048576}},
        {1572864, 0, false, {1572864, 1376256, 1204224, 1053696}},
    };
    // The globals and both hooks are saved here and put back at the end, so later tests see the
    // real heap.
    const KernelGlobals saved = g;
    const HeapAllocator allocator = heap_block_allocator;
    const HeapRelease release = heap_block_release;
    for (const auto& c : cases) {
        tried.clear();
        largest_granted = c.largest_granted;
        heap_block_allocator = fake_allocator;
        heap_block_release = fake_release;
        g.heap_block = g.root_bit_table = g.page_table_block = 0;
        EXPECT_EQ(reserve_heap(c.configured), c.ok) << c.configured;
        EXPECT_EQ(tried, c.sizes) << c.configured;
        if (c.ok) {
            EXPECT_EQ(g.heap_size, c.sizes.back());
            EXPECT_EQ(g.heap_block, reinterpret_cast<uint32_t>(fake_heap));
        }
        free_heap();
    }
    heap_block_allocator = allocator;
    heap_block_release = release;
    g = saved;
}

TEST(Reservation, AlwaysFailingEndsAtOrBelowOneMegabyte) {
    const KernelGlobals saved = g;
    const HeapAllocator allocator = heap_block_allocator;
    const HeapRelease release = heap_block_release;
    tried.clear();
    largest_granted = 0;
    heap_block_allocator = fake_allocator;
    heap_block_release = fake_release;
    EXPECT_FALSE(reserve_heap(16777216));
    heap_block_allocator = allocator;
    heap_block_release = release;
    ASSERT_FALSE(tried.empty());
    // Each failed try shrinks the previous one by an eighth of itself, with integer division.
    for (size_t i = 1; i < tried.size(); ++i) EXPECT_EQ(tried[i], tried[i - 1] - tried[i - 1] / 8);
    // The last try is above 1 MB, and one more step would reach 1 MB or fall below it.
    EXPECT_GT(tried.back(), 1048576u);
    EXPECT_LE(tried.back() - tried.back() / 8, 1048576u);
    g = saved;
}

// --- allocation ---------------------------------------------------------------

int collections;
// Installed as collection_phases, so each collection the allocator starts only increments
// collections.
void count_collection(int) { ++collections; }

class Allocation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    void SetUp() override {
        collections = 0;
        collection_phases = count_collection;
    }
    void TearDown() override { collection_phases = nullptr; }
    BaseContext context_;
};

TEST_F(Allocation, LimitRuleAtStartUp) {
    // Start-up sets the limit with an extra request of 1 MB.
    EXPECT_GE(g.alloc_limit, g.alloc_ptr);
    // The limit stays word aligned, like every rounded request.
    EXPECT_EQ(g.alloc_limit % 4, 0u);
}

TEST_F(Allocation, ExactFitNeedsNoCollectionOneByteMoreDoes) {
    // A window of exactly 16 bytes: a 16-byte request fills it and leaves the pointer at the
    // limit.
    g.alloc_limit = g.alloc_ptr + 16;
    const uint32_t p = g.alloc_ptr;
    EXPECT_EQ(allocate(16), p);
    EXPECT_EQ(g.alloc_ptr, g.alloc_limit);
    EXPECT_EQ(collections, 0);

    g.alloc_limit = g.alloc_ptr + 16;
    const uint32_t q = g.alloc_ptr;
    // 17 rounds to 20 and does not fit in the 16-byte window, so the allocator collects first.
    const Ref r = allocate(17);
    EXPECT_EQ(collections, 1);
    // The collector entry paid 8 bytes for the hook's bignum first.
    EXPECT_EQ(type_of(q), T_BIGNUM);
    EXPECT_EQ(r, q + 8);
    EXPECT_EQ(g.alloc_ptr, r + 20);
    // The window after the collection: GC_Space + request + 8, rounded to 4.
    EXPECT_EQ(u32_at(q, 4), g.gc_space + 28);
    EXPECT_EQ(g.alloc_limit - q, g.gc_space + 28);
    // 17 + 8 = 25, before rounding; rounded up to words it is the 28 of the window.
    EXPECT_EQ(g.requested_size, 25u);
}

TEST_F(Allocation, RoundsEveryRequestUpToWords) {
    // Expected sizes: 1 to 4 take 4 bytes, 5 takes 8, 12 takes 12 and 13 takes 16.
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 12u, 13u}) {
        const uint32_t p = g.alloc_ptr;
        allocate(n);
        EXPECT_EQ(g.alloc_ptr - p, (n + 3) & ~3u) << n;
    }
}

TEST_F(Allocation, LimitNeverPassesTheHeapEnd) {
    const uint32_t space = g.gc_space;
    // Asking for a whole heap of space pushes the limit past the heap's end, so set_limit clamps
    // it to heap_end.
    g.gc_space = g.heap_size;
    set_limit(0);
    EXPECT_EQ(g.alloc_limit, g.heap_end);
    g.gc_space = space;
    set_limit(100);
    EXPECT_EQ(g.alloc_limit, ((g.alloc_ptr + space + 100 + 3) & ~3u));
}

TEST_F(Allocation, SelectorBecomesDynamicAfterACollection) {
    // A limit equal to the pointer forces a collection on the 4-byte request; afterwards
    // next_generation takes dynamic_gc's value.
    g.dynamic_gc = 2;
    g.next_generation = -1;
    g.alloc_limit = g.alloc_ptr;
    allocate(4);
    EXPECT_EQ(g.next_generation, 2);
    g.dynamic_gc = 0;
    g.next_generation = 0;
}

// GC-HOOK gets the window as a one-digit bignum and NIL.  The hook is a code
// object that copies its two arguments (frame slots -12 and -16) out.
uint32_t hook_args[2];
int hook_calls;

TEST_F(Allocation, GcHookReceivesTheWindowBignum) {
    test::Code body;
    body.b({0x8F, 0x45, 0x04})                                        // pop [ebp+4]
        .b({0x8B, 0x45, 0xF4}).b({0xA3}).d(reinterpret_cast<uint32_t>(&hook_args[0]))
        .b({0x8B, 0x45, 0xF0}).b({0xA3}).d(reinterpret_cast<uint32_t>(&hook_args[1]))
        .b({0xFF, 0x05}).d(reinterpret_cast<uint32_t>(&hook_calls))   // inc [hook_calls]
        .b({0x8B, 0xC7})                                              // mov eax, edi
        .b({0xC9, 0xC3});                                             // leave; ret
    // Copy the body into a code object in the heap.
    const uint8_t* src = body.finish<const uint8_t*>();
    // The bytes of the instructions above: pop 3, two loads of 3, two stores of 5, inc 6, mov 2,
    // leave and ret 2, 29 in all.
    const uint32_t code_len = 3 + 3 + 5 + 3 + 5 + 6 + 2 + 2;
    // The map that follows the code is sized for the code plus the 8-byte header.
    const uint32_t body_len = code_len + code::map_bytes(code_len + 8);
    const Ref co = allocate(8 + body_len);
    set_u8(co, 0, T_CODE);
    set_u8(co, 1, 2);
    set_u16(co, code::kLength, static_cast<uint16_t>(body_len));
    // The body is zeroed first, so the map bytes after the copied code start as zeros.
    memset(reinterpret_cast<void*>(co + 8), 0, body_len);
    memcpy(reinterpret_cast<void*>(co + 8), src, code_len);
    slot(g.sym[S_GC_HOOK], sym::kFunction) = co;

    // A limit equal to the pointer makes the next allocation collect and so call the hook.
    g.alloc_limit = g.alloc_ptr;
    const uint32_t q = g.alloc_ptr;
    allocate(40);
    // The hook is removed before the checks so that no later collection in this suite calls it.
    slot(g.sym[S_GC_HOOK], sym::kFunction) = g.undefined_function;
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(hook_args[0], q);
    EXPECT_EQ(type_of(q), T_BIGNUM);
    EXPECT_EQ(u16_at(q, 2), 1);
    // The window is the 40-byte request plus the 8-byte bignum, which is already whole words.
    EXPECT_EQ(u32_at(q, 4), g.gc_space + 48);
    EXPECT_EQ(hook_args[1], nil());
}

} // namespace
