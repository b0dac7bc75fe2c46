// Saving and loading in one process: a heap is saved, the heap is made again
// at another address and the image loaded into it; damaged files are refused;
// failed saves leave the older image alone; the start-up choice of an image.
#include "../host/test_support.h"
#include "data/lists.h"
#include "host/host.h"
#include "image/image.h"
#include "image/image_format.h"
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include "memory/verify.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lisp;

namespace {

constexpr uint32_t kHeapBytes = 16 * 1048576;

// A heap laid out afresh; with `avoid`, never at that heap block's address.
void fresh_heap(uint32_t avoid = 0) {
    // Frees the current heap and sets the collector settings before a new heap is reserved and set
    // up.
    free_heap();
    g.gc_space = 262144;
    g.dynamic_gc = 0;
    g.explicit_gc = -1;
    g.no_of_generations = 4;
    g.promote_after_gcs = 3;
    g.gcs_per_generation = 6;
    // Reserving this range as PAGE_NOACCESS before reserve_heap keeps the new block from starting
    // at `avoid`. The range is released once the heap is set up. If VirtualAlloc returns nullptr
    // nothing is blocked, and the relocation test then catches it with its ASSERT_NE on nil().
    void* blocker =
        avoid ? VirtualAlloc(reinterpret_cast<void*>(avoid), kHeapBytes, MEM_RESERVE, PAGE_NOACCESS)
              : nullptr;
    ASSERT_TRUE(reserve_heap(kHeapBytes));
    setup_heap();
    if (blocker) VirtualFree(blocker, 0, MEM_RELEASE);
}

// Lays out a simple string by hand: a type byte, a zero byte, a 16-bit length at str::kLength,
// then the text with its terminating zero at str::kData. For "hello image", n is 11 and 16 bytes
// are allocated.
Ref make_string(const char* text) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    const Ref s = allocate(5 + n);
    set_u8(s, 0, T_SIMPLE_STRING);
    set_u8(s, 1, 0);
    set_u16(s, str::kLength, static_cast<uint16_t>(n));
    std::memcpy(reinterpret_cast<void*>(s + str::kData), text, n + 1);
    return s;
}

int kernel_function() {
    return 1;
}
// A function's address, which lies outside the heap. It is stored in the world so that save and
// load must leave a non-heap word unchanged. The cast assumes 32-bit pointers.
const uint32_t kKernelAddress = reinterpret_cast<uint32_t>(&kernel_function);

// The test's world, held by the value of %L1: a structure of a list
// (#\x 7 . "hello image"), a kernel address and a bignum.
void build_world() {
    const Ref text = make_string("hello image");
    const Ref tail = make_cons(make_fixnum(7), text);
    const Ref list = make_cons(make_character('x'), tail);
    const Ref big = make_integer(100000);
    // A 16-byte structure whose slots at 4, 8 and 12 hold the list, the kernel address and the
    // bignum 100000.
    const Ref s = allocate(16);
    set_u8(s, 0, T_STRUCTURE);
    set_u8(s, 1, 0);
    set_u16(s, 2, 3);
    slot(s, 4) = list;
    slot(s, 8) = kKernelAddress;
    slot(s, 12) = big;
    // The value of %L1 is the root from which expect_world finds everything again after a load or
    // a collection.
    store_ref(g.sym[S_L1], sym::kValue, s);
}

// Walks the same shape back from %L1. Each ASSERT stops the walk before a slot of an object of the
// wrong type is read.
void expect_world() {
    const Ref s = slot(g.sym[S_L1], sym::kValue);
    ASSERT_EQ(type_of(s), T_STRUCTURE);
    const Ref list = slot(s, 4);
    ASSERT_EQ(type_of(list), T_CONS);
    EXPECT_EQ(slot(list, 4), make_character('x'));
    const Ref tail = slot(list, 8);
    ASSERT_EQ(type_of(tail), T_CONS);
    EXPECT_EQ(slot(tail, 4), make_fixnum(7));
    const Ref text = slot(tail, 8);
    ASSERT_EQ(type_of(text), T_SIMPLE_STRING);
    EXPECT_STREQ(reinterpret_cast<const char*>(text + 4), "hello image");
    EXPECT_EQ(slot(s, 8), kKernelAddress);
    EXPECT_EQ(integer_value(slot(s, 12)), 100000);
}

// The verifier's findings as one text, empty when the heap is sound.
std::string heap_problems() {
    std::string all;
    for (const std::string& p : verify_heap())
        all += p + "\n";
    return all;
}

// Runs a collection with next_generation at -1 and gc_saved_fp at 0, then sets next_generation
// back to g.dynamic_gc, which fresh_heap made 0.
void collect_everything() {
    g.next_generation = -1;
    g.gc_saved_fp = 0;
    run_collection();
    g.next_generation = g.dynamic_gc;
}

// The data of an image file (the header's stamp differs from save to save).
std::string data_of(const std::string& file) {
    const std::string bytes = test::read_file(file);
    // A file shorter than a header gives "", just as a missing file does through read_file.
    return bytes.size() < image::kHeaderSize ? "" : bytes.substr(image::kHeaderSize);
}

class ImageFiles : public ::testing::Test {
  protected:
    // Every test starts from world.img, saved from a fresh heap. It keeps that heap's NIL address,
    // heap block and allocation end, so later heaps can be steered away from the block and
    // compared against it.
    void SetUp() override {
        fresh_heap();
        build_world();
        image_path = dir.file("world.img");
        ASSERT_EQ(save_image(image_path.c_str(), 0), 0);
        saved_nil = nil();
        saved_block = g.heap_block;
        saved_end = g.alloc_ptr;
    }
    void TearDown() override {
        free_space_hook = nullptr;
        host::message_box_hook = nullptr;
        image_dialog_hook = nullptr;
    }
    test::ScratchDir dir;
    std::string image_path;
    uint32_t saved_nil = 0, saved_block = 0, saved_end = 0;
};

TEST_F(ImageFiles, SaveLeavesTheHeapAsItWas) {
    expect_world();
    EXPECT_EQ(heap_problems(), "");
    const std::string bytes = test::read_file(image_path);
    // The data runs from NIL to alloc_ptr. With a segment size of 0, the whole image is one file:
    // segment 1 of 1.
    ASSERT_EQ(bytes.size(), image::kHeaderSize + (g.alloc_ptr - nil()));
    image::Header h;
    ASSERT_TRUE(
        image::decode_header(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &h));
    EXPECT_EQ(h.segment, 1u);
    EXPECT_EQ(h.count, 1u);
    EXPECT_EQ(h.length, g.alloc_ptr - nil());
    // The file holds the relative form: NIL's value cell names NIL itself.
    uint32_t nil_value;
    std::memcpy(&nil_value, bytes.data() + image::kHeaderSize + sym::kValue, 4);
    EXPECT_EQ(nil_value, static_cast<uint32_t>(nilrel::kBelowNil));
}

TEST_F(ImageFiles, LoadsAtAnotherBaseAndSavesTheSameBytesAgain) {
    // Blocking the saved block forces a different base, so the load must relocate every heap
    // reference.
    fresh_heap(saved_block);
    ASSERT_NE(nil(), saved_nil) << "the heap must lie elsewhere for this test";
    ASSERT_EQ(load_image(image_path.c_str()), 0);
    EXPECT_EQ(g.alloc_ptr - nil(), saved_end - saved_nil);
    expect_world();
    EXPECT_EQ(heap_problems(), "");
    // Everything below NIL is this heap's again, and so are the root words.
    EXPECT_EQ(u32_at(nil(), static_cast<uint32_t>(nilrel::kCatchChain)), 0u);
    EXPECT_EQ(slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv)), nil());
    EXPECT_EQ(g.root_words[0], nil());
    EXPECT_EQ(byte_at(g.fixnum_zero, 1234), T_FIXNUM);
    EXPECT_EQ(g.gen_boundary[0][0], g.alloc_ptr);

    const std::string again = dir.file("again.img");
    ASSERT_EQ(save_image(again.c_str(), 0), 0);
    // Turning the loaded heap back into relative form must give the same bytes. Only the header's
    // stamp may differ, which is why data_of drops the header.
    EXPECT_TRUE(data_of(again) == data_of(image_path));

    // A full collection after the load must keep the world intact and leave the heap sound.
    collect_everything();
    expect_world();
    EXPECT_EQ(heap_problems(), "");
}

TEST_F(ImageFiles, SegmentsHoldTheHeapInOrder) {
    const std::string name = dir.file("seg.img");
    // A size of 4 gives 4096-byte segments. A data length of 10000, for example, would make 3
    // files of 4096, 4096 and 1808 bytes.
    ASSERT_EQ(save_image(name.c_str(), 4), 0);
    const uint32_t length = g.alloc_ptr - nil();
    const uint32_t count = (length + 4095) / 4096;
    std::string joined;
    for (uint32_t k = 1; k <= count; ++k) {
        char file[MAX_PATH];
        if (k == 1)
            std::strcpy(file, name.c_str());
        else
            ASSERT_TRUE(image::segment_name(name.c_str(), k, file, sizeof file));
        const std::string bytes = test::read_file(file);
        image::Header h;
        ASSERT_TRUE(
            image::decode_header(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &h))
            << k;
        EXPECT_EQ(h.segment, k);
        EXPECT_EQ(h.count, count);
        EXPECT_EQ(h.length, k < count ? 4096u : length - 4096 * (count - 1));
        joined += bytes.substr(image::kHeaderSize);
    }
    // No file may exist for the segment after the last one.
    char past[MAX_PATH];
    ASSERT_TRUE(image::segment_name(name.c_str(), count + 1, past, sizeof past));
    EXPECT_FALSE(test::file_exists(past));
    EXPECT_TRUE(joined == data_of(image_path));

    fresh_heap(saved_block);
    ASSERT_EQ(load_image(name.c_str()), 0);
    expect_world();
    EXPECT_EQ(heap_problems(), "");
}

TEST_F(ImageFiles, ARenameThatFailsPutsTheOlderSetBack) {
    const std::string name = dir.file("set.img");
    ASSERT_EQ(save_image(name.c_str(), 4), 0);
    const uint32_t old_count = (g.alloc_ptr - nil() + 4095) / 4096;
    ASSERT_GE(old_count, 2u);
    std::vector<std::string> files, old_bytes;
    // The loop runs one past the set. files[old_count] is then the name of the next segment, and
    // its bytes are "" because read_file gives that for a missing file.
    for (uint32_t k = 1; k <= old_count + 1; ++k) {
        char file[MAX_PATH];
        if (k == 1)
            std::strcpy(file, name.c_str());
        else
            ASSERT_TRUE(image::segment_name(name.c_str(), k, file, sizeof file));
        files.push_back(file);
        old_bytes.push_back(test::read_file(file));
    }
    // A folder where the new set's next segment would go: that rename fails
    // after the older segments were already replaced.
    ASSERT_TRUE(CreateDirectoryA(files[old_count].c_str(), nullptr));
    build_world();
    // With 2 KB segments, the grown heap needs at least 2 × old_count - 1 files. That is at least
    // old_count + 1 when old_count is 2 or more, so the save reaches the blocked name and must
    // fail.
    EXPECT_EQ(save_image(name.c_str(), 2), -1);
    for (uint32_t i = 0; i < old_count; ++i)
        EXPECT_TRUE(test::read_file(files[i]) == old_bytes[i]) << files[i];
    char next[MAX_PATH];
    ASSERT_TRUE(image::segment_name(name.c_str(), old_count + 2, next, sizeof next));
    EXPECT_FALSE(test::file_exists(next));
    WIN32_FIND_DATAA found;
    // No temporary file of the failed save may stay behind.
    HANDLE h = FindFirstFileA((dir.path() + "\\*.tmp").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << found.cFileName;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    RemoveDirectoryA(files[old_count].c_str());
    // The older set still loads.
    fresh_heap(saved_block);
    EXPECT_EQ(load_image(name.c_str()), 0);
}

// Each case damages one field of the saved file and expects -2. The header fields touched sit at 8
// (version), 16 (segment number), 20 (segment count), from 24 (tag) and at 32 (data length); the
// data begins with NIL's symbol, whose first byte is its type.
TEST_F(ImageFiles, RefusesDamagedFiles) {
    const std::string good = test::read_file(image_path);
    auto put32 = [](std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const uint32_t length = static_cast<uint32_t>(good.size() - image::kHeaderSize);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"shorter than a header", [](std::string& b) { b.resize(20); }},
        {"data cut short", [](std::string& b) { b.resize(b.size() - 4); }},
        {"version 0x4303", [&](std::string& b) { put32(b, 8, 0x4303); }},
        {"segment number 2", [&](std::string& b) { put32(b, 16, 2); }},
        {"segment count 0", [&](std::string& b) { put32(b, 20, 0); }},
        {"segment count 1000", [&](std::string& b) { put32(b, 20, 1000); }},
        {"one byte of the tag", [](std::string& b) { b[26] ^= 1; }},
        {"data length 0", [&](std::string& b) { put32(b, 32, 0); }},
        {"data length that wraps", [&](std::string& b) { put32(b, 32, 0xFFFFFFF0); }},
        {"data length of no whole word", [&](std::string& b) { put32(b, 32, length - 2); }},
        {"two segments, the second missing", [&](std::string& b) { put32(b, 20, 2); }},
        {"NIL's value past the data",
         [&](std::string& b) {
             // In the file's relative form NIL sits at kBelowNil. So kBelowNil + length points at
             // the end of the data, and kBelowNil + 4 points into NIL itself.
             put32(b, image::kHeaderSize + sym::kValue, nilrel::kBelowNil + length);
         }},
        {"NIL's value inside NIL",
         [&](std::string& b) {
             put32(b, image::kHeaderSize + sym::kValue, nilrel::kBelowNil + 4);
         }},
        {"NIL no symbol", [](std::string& b) { b[image::kHeaderSize] = T_CONS; }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string file = dir.file("bad.img");
        test::write_file(file, bytes);
        // A fresh heap for every case, so no case loads over what an earlier failure left behind.
        fresh_heap();
        EXPECT_EQ(load_image(file.c_str()), -2) << c.what;
    }
    fresh_heap();
    const uint32_t before = g.alloc_ptr;
    // A missing file gives -1, and the heap must be as before: the same allocation end and no
    // verifier finding.
    EXPECT_EQ(load_image(dir.file("missing.img").c_str()), -1);
    EXPECT_EQ(g.alloc_ptr, before);
    EXPECT_EQ(heap_problems(), "");
}

// Changing the version byte or leaving out the data still passes, since the check reads only magic
// and tag. A changed tag or magic byte fails, as do a file cut at 30 bytes (inside the tag at 24
// to 31), an empty file and a missing one.
TEST_F(ImageFiles, ImageCheckLooksAtMagicAndTag) {
    const std::string good = test::read_file(image_path);
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"good", good, true},
        {"another version",
         [&] {
             std::string b = good;
             b[8] = 0x7F;
             return b;
         }(),
         true},
        {"header only, no data", good.substr(0, image::kHeaderSize), true},
        {"tag changed",
         [&] {
             std::string b = good;
             b[31] = 'X';
             return b;
         }(),
         false},
        {"magic changed",
         [&] {
             std::string b = good;
             b[0] = 'w';
             return b;
         }(),
         false},
        {"cut inside the tag", good.substr(0, 30), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::string file = dir.file("check.img");
        test::write_file(file, c.bytes);
        EXPECT_EQ(image_check(file.c_str()), c.ok) << c.what;
    }
    EXPECT_FALSE(image_check(dir.file("none.img").c_str()));
}

TEST_F(ImageFiles, AFailedSaveKeepsTheOlderImage) {
    const std::string good = test::read_file(image_path);
    const std::string seg = dir.file("seg.img");
    ASSERT_EQ(save_image(seg.c_str(), 4), 0);
    char seg2[MAX_PATH];
    ASSERT_TRUE(image::segment_name(seg.c_str(), 2, seg2, sizeof seg2));
    // The older images this test must find untouched: world.img and the first two files of a set
    // saved with 4 KB segments.
    const std::string seg1_bytes = test::read_file(seg), seg2_bytes = test::read_file(seg2);
    // Something new in the heap, so a save that succeeded would differ.
    build_world();

    // Static so the captureless free-space lambdas, which must convert to a function pointer, can
    // count their calls.
    static int calls;
    // The cases cover: free space of 0; exactly the data plus 16384 bytes, which is still refused;
    // a hook reporting 1 GB for two calls and 0 from the third on; 4194304 KB, whose 4194304 ×
    // 1024 = 2^32 is 0 in 32 bits; -1; and 1 KB segments of a heap grown past 999 KB.
    struct Case {
        const char* what;
        const std::string* path;
        int32_t kilobytes;
        int64_t (*space)(const char*);
    } cases[] = {
        {"no free space", &image_path, 0, [](const char*) -> int64_t { return 0; }},
        {"exactly the data and the spare room", &image_path, 0,
         [](const char*) -> int64_t { return int64_t(g.alloc_ptr - nil()) + 16384; }},
        {"space ends at the third segment", &seg, 4,
         [](const char*) -> int64_t { return ++calls < 3 ? 1 << 30 : 0; }},
        {"segment size that wraps to 0", &image_path, 4194304, nullptr},
        {"negative segment size", &image_path, -1, nullptr},
        {"more than 999 segments", &image_path, 0, nullptr},
    };
    for (const Case& c : cases) {
        calls = 0;
        free_space_hook = c.space;
        int32_t kilobytes = c.kilobytes;
        if (std::string(c.what) == "more than 999 segments") {
            // 1 KB segments of a heap made larger than 999 KB.
            const Ref text = allocate(8 + 1024 * 1024);
            set_u32(text, 0, T_CHAR_VECTOR);
            set_u32(text, 4, 1024 * 1024);
            kilobytes = 1;
        }
        EXPECT_EQ(save_image(c.path->c_str(), kilobytes), -1) << c.what;
        // Whatever failed, the single image and both segment files keep their bytes.
        EXPECT_TRUE(test::read_file(image_path) == good) << c.what;
        EXPECT_TRUE(test::read_file(seg) == seg1_bytes) << c.what;
        EXPECT_TRUE(test::read_file(seg2) == seg2_bytes) << c.what;
    }
    free_space_hook = nullptr;
    // Nothing but the images in the folder: no temporary file is left.
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir.path() + "\\*.tmp").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << found.cFileName;
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
    // The heap is whole after every failure.
    EXPECT_EQ(heap_problems(), "");
    // More than 4 GB free is plenty.
    free_space_hook = [](const char*) -> int64_t { return int64_t(5) << 30; };
    EXPECT_EQ(save_image(image_path.c_str(), 0), 0);
    // build_world added objects since the first save, so a successful save changes the file. The 5
    // GB hook stays set until TearDown clears it.
    EXPECT_FALSE(test::read_file(image_path) == good);
    // A folder that does not exist.
    EXPECT_EQ(save_image(dir.file("no\\such\\dir.img").c_str(), 0), -1);
}

// Both failure boxes run a message loop: no callback may enter Lisp while
// they show, and after the save's box the run goes on as before.
TEST(ImageBoxes, CallbacksStayOutWhileTheyShow) {
    // Static so the captureless hook can store the g.unsafe it sees while a box is up: 1 during
    // each box, and 0 again after the save's box.
    static uint32_t unsafe_seen;
    host::message_box_hook = [](const char*, const char*, unsigned) {
        unsafe_seen = g.unsafe;
        return IDOK;
    };
    g.unsafe = 0;
    unsafe_seen = 0;
    host::image_save_failed_message();
    EXPECT_EQ(unsafe_seen, 1u);
    EXPECT_EQ(g.unsafe, 0u);
    unsafe_seen = 0;
    host::image_load_failed_message();
    EXPECT_EQ(unsafe_seen, 1u);
    host::message_box_hook = nullptr;
    g.unsafe = 0;
}

// The save cursor shows while the files are written, and the cursor from
// before comes back afterwards, also when the save fails.
TEST_F(ImageFiles, SaveShowsItsCursorAndPutsTheOldOneBack) {
    // The instance is set before load_cursors, and ICON_ISAVE is then loaded from this same module
    // for the comparison.
    host::startup.instance = GetModuleHandleA(nullptr);
    host::load_cursors();
    // Static so the captureless space hooks can record the cursor. They run inside save_image, so
    // GetCursor there shows the cursor in use during the save.
    static HCURSOR during;
    const HCURSOR save_cursor = LoadCursorA(GetModuleHandleA(nullptr), "ICON_ISAVE");
    ASSERT_NE(save_cursor, nullptr);
    const HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    struct Case {
        const char* what;
        int64_t (*space)(const char*);
        int result;
    } cases[] = {
        {"saved",
         [](const char*) -> int64_t {
             during = GetCursor();
             return int64_t(1) << 30;
         },
         0},
        {"failed",
         [](const char*) -> int64_t {
             during = GetCursor();
             return 0;
         },
         -1},
    };
    for (const Case& c : cases) {
        // Set before each case, so the cursor that must come back is known.
        SetCursor(arrow);
        during = nullptr;
        free_space_hook = c.space;
        EXPECT_EQ(save_image(image_path.c_str(), 0), c.result) << c.what;
        EXPECT_EQ(during, save_cursor) << c.what;
        EXPECT_EQ(GetCursor(), arrow) << c.what;
    }
}

TEST(ImagePaths, LispNamesThatDoNotFitAreRefused) {
    fresh_heap();
    // With 8 bytes, 7 characters and the terminating zero fit; 8 characters are refused rather
    // than cut.
    char out[8];
    EXPECT_TRUE(lisp_string_to_path(make_string("abcdefg"), out, sizeof out));
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_FALSE(lisp_string_to_path(make_string("abcdefgh"), out, sizeof out));
    // The name ends at its first zero byte.
    const Ref cut = make_string("ab_cdefghijk");
    set_u8(cut, str::kData + 2, 0);
    EXPECT_TRUE(lisp_string_to_path(cut, out, sizeof out));
    EXPECT_STREQ(out, "ab");
}

} // namespace
