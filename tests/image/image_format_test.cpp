// The image format without files or a live heap: headers, segment names and
// counts, and the checks and relocation of a loaded heap, on a small heap
// built by hand in a buffer at a made-up base.
#include "image/image_format.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lisp;
using namespace lisp::image;

namespace {

TEST(ImageHeader, EncodesAndDecodesEveryField) {
    Header h = new_header(0x01020304);
    h.segment = 3;
    h.count = 7;
    h.length = 0xA0B0C0D0;
    uint8_t bytes[kHeaderSize];
    encode_header(h, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "WIN3IMAG");
    EXPECT_EQ(bytes[8], 0x02);
    EXPECT_EQ(bytes[9], 0x43);
    EXPECT_EQ(bytes[12], 0x04);
    EXPECT_EQ(bytes[16], 3);
    EXPECT_EQ(bytes[20], 7);
    EXPECT_EQ(std::memcmp(bytes + 24, kBuildTag, 8), 0);
    EXPECT_EQ(bytes[35], 0xA0);
    Header back;
    ASSERT_TRUE(decode_header(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.version, 0x4302u);
    EXPECT_EQ(back.stamp, 0x01020304u);
    EXPECT_EQ(back.segment, 3u);
    EXPECT_EQ(back.count, 7u);
    EXPECT_EQ(back.length, 0xA0B0C0D0u);
    EXPECT_TRUE(first_header_ok(new_header(5)));
    // A file shorter than a header has no header at all.
    EXPECT_FALSE(decode_header(bytes, kHeaderSize - 1, &back));
}

TEST(ImageHeader, AcceptsOnlyItsOwnFirstAndContinuationFiles) {
    const Header first = [] {
        Header h = new_header(42);
        h.count = 3;
        return h;
    }();
    struct Case {
        const char* what;
        void (*change)(Header&);
        bool as_first, as_segment2;
    } cases[] = {
        {"unchanged", [](Header&) {}, true, false},
        {"segment 2", [](Header& h) { h.segment = 2; }, false, true},
        {"version 0x4303", [](Header& h) { h.version = 0x4303; }, false, false},
        {"segment 2, version 0x430F",
         [](Header& h) {
             h.segment = 2;
             h.version = 0x430F;
         },
         false, true},
        {"segment 2, version 0x4310",
         [](Header& h) {
             h.segment = 2;
             h.version = 0x4310;
         },
         false, false},
        {"segment 2, other stamp",
         [](Header& h) {
             h.segment = 2;
             h.stamp = 43;
         },
         false, false},
        {"segment 2, other count",
         [](Header& h) {
             h.segment = 2;
             h.count = 4;
         },
         false, false},
        {"one byte of the tag", [](Header& h) { h.tag[3] ^= 1; }, false, false},
        {"last letter of the tag", [](Header& h) { h.tag[7] = 'X'; }, false, false},
        {"magic", [](Header& h) { h.magic[0] = 'X'; }, false, false},
    };
    for (const Case& c : cases) {
        Header h = first;
        c.change(h);
        EXPECT_EQ(first_header_ok(h), c.as_first) << c.what;
        EXPECT_EQ(continuation_header_ok(h, first, 2), c.as_segment2) << c.what;
    }
    // The image check looks at magic and tag only.
    Header odd = first;
    odd.version = 0x9999;
    odd.segment = 77;
    EXPECT_TRUE(is_our_image(odd));
}

TEST(ImageSegments, NamesAndCounts) {
    struct Case {
        const char* name;
        uint32_t k;
        const char* expected; // nullptr: refused
    } cases[] = {
        {"LISP.IMG", 2, "LISP.IM2"},
        {"LISP.IMG", 12, "LISP.I12"},
        {"LISP.IMG", 123, "LISP.123"},
        {"A.IMG", 10, "A.I10"},
        {"A", 2, "A.__2"},
        {"A.I", 2, "A.I_2"},
        {"A.", 5, "A.__5"},
        {"A.IMAGE", 2, "A.IM2GE"},
        {"C:\\my.dir\\A", 2, "C:\\my.dir\\A.__2"},
        {"z:/tmp/x.y/seg.img", 3, "z:/tmp/x.y/seg.im3"},
        {"A.IMG", 1, nullptr},
        {"A.IMG", 1000, nullptr},
    };
    for (const Case& c : cases) {
        char out[64];
        const bool ok = segment_name(c.name, c.k, out, sizeof out);
        ASSERT_EQ(ok, c.expected != nullptr) << c.name << " " << c.k;
        if (ok) {
            EXPECT_STREQ(out, c.expected) << c.name << " " << c.k;
        }
    }
    char small[8];
    EXPECT_TRUE(segment_name("ABC.IMG", 2, small, sizeof small)); // 7 characters
    EXPECT_FALSE(segment_name("ABCD.IMG", 2, small, sizeof small));
    EXPECT_FALSE(segment_name("ABCD", 2, small, sizeof small)); // grows to 8

    // Never a last segment without data.
    EXPECT_EQ(segment_count(100, 50), 2u);
    EXPECT_EQ(segment_count(101, 50), 3u);
    EXPECT_EQ(segment_count(49, 50), 1u);
    EXPECT_EQ(segment_count(0xFFFFFFFC, 1024), 4194304u);
}

// A small heap in relative form: NIL (a symbol and its name), a cons, a
// simple vector, a code object with one mapped reference, a float.
class Heap {
  public:
    static constexpr uint32_t kBase = 0x12340000;
    static constexpr uint32_t kNil = kBase + nilrel::kBelowNil;
    static constexpr uint32_t kKernelWord = 0x00401234; // outside the heap block

    Heap() : block_(nilrel::kBelowNil + 0x1000, 0) {
        // NIL: a symbol whose cells name itself and a kernel address.
        add({1, 0, 0, 0}), add32(rel(kNil)), add32(rel(kNil)), add32(rel(kNil)),
            add32(0u - kKernelWord), add32(0);
        add({8, 0, 3, 0}), add({'N', 'I', 'L', 0});
        cons_ = here();
        add({0, 0, 0, 0}), add32(rel(kNil)), add32(0xFF05); // cdr: a character (below NIL)
        vector_ = here();
        add({11, 0, 2, 0}), add32(rel(cons_)), add32(rel(kNil));
        code_ = here();
        // A body of 18 bytes: 16 of code, 2 of map; a reference at 4.
        add({6, 0, 18, 0}), add({8, 0, 8, 0});
        add({0x90, 0x90, 0x90, 0x90}), add32(rel(vector_)), add({0x90, 0x90, 0x90, 0x90}),
            add({0xC3, 0x90, 0x90, 0x90});
        add({0x10, 0x00, 0, 0}); // map bytes, then padding to 4
        float_ = here();
        add({4, 0, 0, 0}), add32(0), add32(0x3FF00000);
        end_ = here();
    }

    HeapView view() {
        return HeapView{block_.data(), kBase, end_, kBase + static_cast<uint32_t>(block_.size())};
    }
    uint32_t word(uint32_t a) const {
        uint32_t w;
        std::memcpy(&w, block_.data() + (a - kBase), 4);
        return w;
    }
    void set(uint32_t a, uint32_t w) { std::memcpy(block_.data() + (a - kBase), &w, 4); }
    void set8(uint32_t a, uint8_t b) { block_[a - kBase] = b; }
    std::vector<uint8_t> data() const {
        return std::vector<uint8_t>(block_.begin() + nilrel::kBelowNil,
                                    block_.begin() + (end_ - kBase));
    }
    bool load(const Expectation* e = nullptr, size_t n = 0) {
        std::vector<uint8_t> starts((end_ - kNil) / 32 + 1, 0xFF);
        return check_and_relocate(view(), starts.data(), e, n);
    }
    static uint32_t rel(uint32_t a) { return a - kBase; }

    uint32_t cons_, vector_, code_, float_, end_;

  private:
    uint32_t here() const { return kNil + static_cast<uint32_t>(fill_); }
    void add(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            block_[nilrel::kBelowNil + fill_++] = b;
    }
    void add32(uint32_t w) {
        add({uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)});
    }

    std::vector<uint8_t> block_;
    size_t fill_ = 0;
};

TEST(ImageRelocation, MovesHeapReferencesAndKeepsTheRest) {
    Heap h;
    const Expectation nil_symbol{Heap::kNil, T_SYMBOL};
    ASSERT_TRUE(h.load(&nil_symbol, 1));
    EXPECT_EQ(h.word(Heap::kNil + 4), Heap::kNil);
    EXPECT_EQ(h.word(Heap::kNil + 16), Heap::kKernelWord);
    EXPECT_EQ(h.word(Heap::kNil + 20), 0u); // not a slot: the index words
    EXPECT_EQ(h.word(h.cons_ + 8), Heap::kBase + 0xFF05);
    EXPECT_EQ(h.word(h.vector_ + 4), h.cons_);
    EXPECT_EQ(h.word(h.code_ + 8 + 4), h.vector_);
    EXPECT_EQ(h.word(h.code_ + 8), 0x90909090u); // code bytes are no slots
    EXPECT_EQ(h.word(h.float_ + 8), 0x3FF00000u);

    // Back to relative form gives the file's bytes again.
    Heap original;
    to_relative(h.view());
    EXPECT_EQ(h.data(), original.data());
}

TEST(ImageRelocation, RefusesDamagedHeapsAndLeavesThemAsTheyWere) {
    struct Case {
        const char* what;
        void (*damage)(Heap&);
    } cases[] = {
        {"invalid type code", [](Heap& h) { h.set8(h.float_, 27); }},
        {"a fixnum's type code (size 0)", [](Heap& h) { h.set8(h.float_, 2); }},
        {"a gap record", [](Heap& h) { h.set8(h.float_, 30); }},
        {"a mark bit", [](Heap& h) { h.set8(h.cons_, 0x80); }},
        {"vector longer than the data", [](Heap& h) { h.set(h.vector_, 0xFFFF000B); }},
        {"slot past the data", [](Heap& h) { h.set(h.cons_ + 4, Heap::rel(h.end_)); }},
        {"slot far past the data", [](Heap& h) { h.set(h.cons_ + 4, 0x7FFFFFF0); }},
        {"slot inside an object", [](Heap& h) { h.set(h.cons_ + 4, Heap::rel(h.vector_ + 4)); }},
        {"slot not word aligned", [](Heap& h) { h.set(h.cons_ + 4, Heap::rel(h.vector_ + 1)); }},
        {"outside address inside the heap block",
         [](Heap& h) { h.set(h.cons_ + 4, 0u - (Heap::kNil + 8)); }},
        // Code of 16 bytes: a reference may start at 12 at the latest.
        {"code reference running into the map", [](Heap& h) { h.set8(h.code_ + 8 + 17, 0x20); }},
        {"code reference at the last code byte", [](Heap& h) { h.set8(h.code_ + 8 + 17, 0x80); }},
        // The map of the fixture marks a reference at 4; one at 5 to 7 would
        // share its bytes, one at 8 is a neighbour.
        {"code references sharing bytes", [](Heap& h) { h.set8(h.code_ + 8 + 16, 0x30); }},
        {"code references sharing one byte", [](Heap& h) { h.set8(h.code_ + 8 + 16, 0x90); }},
        {"code body longer than the limit", [](Heap& h) { h.set(h.code_, 0x80000006); }},
        {"symbol without its name", [](Heap& h) { h.set8(Heap::kNil + 24, 0); }},
        {"closure with one extra slot",
         [](Heap& h) {
             h.set(h.vector_, 0x00010010); // a 28-byte closure over the vector and code
         }},
        {"value vector of width 3",
         [](Heap& h) {
             h.set(h.vector_, 0x0300000D);
             h.set(h.vector_ + 4, 0);
         }},
        // Faults behind objects whose slots hold: those objects must be
        // given back in the form they were read in.
        {"last vector slot inside an object",
         [](Heap& h) { h.set(h.vector_ + 8, Heap::rel(h.cons_ + 4)); }},
        {"code reference past the data", [](Heap& h) { h.set(h.code_ + 8 + 4, 0x7FFFFFF0); }},
        {"code reference to an outside address inside the heap block",
         [](Heap& h) { h.set(h.code_ + 8 + 4, 0u - h.float_); }},
        {"float turned into a cons whose cdr is no object start",
         [](Heap& h) {
             h.set8(h.float_, 0);
             h.set(h.float_ + 4, Heap::rel(h.vector_));
             h.set(h.float_ + 8, Heap::rel(h.float_ + 4));
         }},
    };
    for (const Case& c : cases) {
        Heap h;
        c.damage(h);
        const std::vector<uint8_t> before = h.data();
        EXPECT_FALSE(h.load()) << c.what;
        EXPECT_EQ(h.data(), before) << c.what;
    }
}

TEST(ImageRelocation, TakesCodeReferencesSideBySide) {
    // References at 0 and 4 of the fixture's code, next to each other: both
    // move.
    Heap h;
    h.set8(h.code_ + 8 + 16, 0x11); // map byte 0: positions 0 and 4
    h.set(h.code_ + 8, Heap::rel(h.cons_));
    ASSERT_TRUE(h.load());
    EXPECT_EQ(h.word(h.code_ + 8), h.cons_);
    EXPECT_EQ(h.word(h.code_ + 8 + 4), h.vector_);
}

TEST(ImageRelocation, RefusesExpectationsThatDoNotHold) {
    const Expectation cases[] = {
        {Heap::kNil, T_CONS},       // wrong type
        {Heap::kNil + 4, T_SYMBOL}, // no object start
        {Heap::kNil - 4, T_SYMBOL}, // below the data
        {0x7FFFFFF0, T_SYMBOL},     // far above
    };
    for (const Expectation& e : cases) {
        Heap h;
        EXPECT_FALSE(h.load(&e, 1)) << std::hex << e.address;
    }
    Heap h;
    const Expectation good[] = {{Heap::kNil, T_SYMBOL}, {h.code_, T_CODE}};
    EXPECT_TRUE(h.load(good, 2));
}

TEST(ImageRelocation, RefusesADataLengthThatIsNoWholeNumberOfWords) {
    Heap h;
    HeapView v = h.view();
    v.end -= 2;
    std::vector<uint8_t> starts(64);
    EXPECT_FALSE(check_and_relocate(v, starts.data(), nullptr, 0));
}

TEST(ImageRelocation, AnOutsideAddressAboveTheHeapSurvivesBothWays) {
    // The heap may lie below the program: an address above the heap block is
    // no heap address and must not move.
    Heap h;
    const uint32_t above = Heap::kBase + 0x01000000;
    h.set(h.cons_ + 4, 0u - above);
    ASSERT_TRUE(h.load());
    EXPECT_EQ(h.word(h.cons_ + 4), above);
    to_relative(h.view());
    EXPECT_EQ(h.word(h.cons_ + 4), 0u - above);
}

} // namespace
