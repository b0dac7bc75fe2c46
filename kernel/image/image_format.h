// The image file format and the conversion of a heap between its absolute
// form (in memory) and its relative form (in a file).  Nothing here touches
// files, the operating system or the kernel's globals: the heap is passed as
// a view, so the same code runs in the kernel and, natively, under a fuzzer.
#pragma once
#include "memory/object.h"
#include <cstddef>
#include <cstdint>

namespace lisp::image {

constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kFormatVersion = 0x4302;
constexpr uint32_t kChunk = 30720; // bytes per data read or write
constexpr uint32_t kMaxSegments = 999;
constexpr char kMagic[8] = {'W', 'I', 'N', '3', 'I', 'M', 'A', 'G'};
// This kernel's build tag.  It names the layouts, the static area and the
// tables below NIL: change it whenever any of them changes, so that no image
// of another build is ever taken for one of ours.  The last character is the
// letter the image selection dialog shows.
constexpr char kBuildTag[8] = {'B', 'C', 'L', '3', '0', '7', '-', 'K'};
constexpr const char* kKernelVersionText = "3.0.7";

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t stamp;
    uint32_t segment;
    uint32_t count;
    char tag[8];
    uint32_t length;
};

void encode_header(const Header& h, uint8_t out[kHeaderSize]);
// False when fewer than kHeaderSize bytes are given.
bool decode_header(const uint8_t* bytes, size_t size, Header* h);
// The header of this kernel's files (segment number, count and length to
// be filled in).
Header new_header(uint32_t stamp);
// Magic and build tag only: what the image check of the start-up looks at.
bool is_our_image(const Header& h);
// The first (or only) file: magic, version 0x4302, segment 1, our tag.
bool first_header_ok(const Header& h);
// Segment k >= 2 of the save that `first` began: magic, a version 0x430x,
// the same stamp and count, number k, our tag.
bool continuation_header_ok(const Header& h, const Header& first, uint32_t k);

// The name of segment k (k >= 2) of an image named `name`: the extension
// padded with underscores to a dot and three characters, the number written
// into those three.  False when k is out of 2..999 or the result does not fit
// in `size` bytes with its terminator.
bool segment_name(const char* name, uint32_t k, char* out, size_t size);

// The number of segments of `length` bytes split into segments of
// `segment_bytes`: never an empty last segment.  0 when segment_bytes is 0.
uint32_t segment_count(uint32_t length, uint32_t segment_bytes);

// A heap as the conversions see it.  The address a lives at
// bytes + (a - base); base is the 64 KB aligned start of the heap, NIL lies
// 0x20000 above it, the objects run from NIL to `end`, and every address from
// base to `block_end` belongs to the heap (values there are stored relative
// to base, every other value is an address outside, stored negated).
struct HeapView {
    uint8_t* bytes;
    uint32_t base;
    uint32_t end;
    uint32_t block_end;
    uint32_t nil() const { return base + nilrel::kBelowNil; }
};

// The size of the object at address r by the size rule, with the header read
// from `view`; 0 for codes that are no heap object.  64 bits: a hostile
// 32-bit length cannot wrap.
uint64_t object_size_at(const HeapView& view, uint32_t r);

// Saving: every reference slot from NIL to the end into relative form, and
// back.  Only for a heap that is known to be sound (the kernel's own).
void to_relative(const HeapView& view);
void to_absolute(const HeapView& view);

// An object that must be found at a given address of the loaded heap (the
// static objects the kernel's globals name).
struct Expectation {
    uint32_t address;
    uint8_t type;
};

// Loading: checks the data from NIL to the end as a heap in relative form —
// every object has a valid type and a size that fits, a symbol is followed by
// its name, a code object's map marks only places inside its code, every
// slot names an object start, the region below NIL, or an address outside
// the heap block; every expectation names an object of its type — and only
// then converts it to absolute form.  `starts` is scratch of
// (end - NIL) / 32 + 1 bytes.  False (and the data unchanged) when the heap
// is refused.
bool check_and_relocate(const HeapView& view, uint8_t* starts, const Expectation* expected,
                        size_t expected_count);

} // namespace lisp::image
