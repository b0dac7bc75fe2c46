// Feeds arbitrary bytes to the image loader's parsing and relocation as the
// file of a single-file image, at two heap bases.  A refused image must be
// left as it was; an accepted one must give back exactly its bytes when it
// is turned into relative form again.  Segment names are formed from the
// same bytes taken as a path.
#include "image/image_format.h"
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace lisp;
using namespace lisp::image;

namespace {

constexpr uint32_t kMaxData = 1u << 22;

void check(bool condition) {
    if (!condition) std::abort();
}

void load_at(uint32_t base, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> block(nilrel::kBelowNil + length + 0x10000, 0xCC);
    std::memcpy(block.data() + nilrel::kBelowNil, data, length);
    const HeapView view{block.data(), base, base + nilrel::kBelowNil + length,
                        base + static_cast<uint32_t>(block.size())};
    std::vector<uint8_t> starts(length / 32 + 1);
    // NIL is a symbol at the start of the object area in every image.
    const Expectation nil_symbol{view.nil(), T_SYMBOL};
    const bool accepted = check_and_relocate(view, starts.data(), &nil_symbol, 1);
    if (accepted) to_relative(view);
    check(std::memcmp(block.data() + nilrel::kBelowNil, data, length) == 0);
}

void segment_names(const uint8_t* data, size_t size) {
    char name[300], out[64];
    const size_t n = size < sizeof name - 1 ? size : sizeof name - 1;
    std::memcpy(name, data, n);
    name[n] = '\0';
    const uint32_t k = size ? data[0] * 4u : 2;
    if (segment_name(name, k, out, sizeof out)) check(std::strlen(out) < sizeof out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    segment_names(data, size);
    Header h;
    if (!decode_header(data, size, &h) || !first_header_ok(h)) return 0;
    if (h.length > size - kHeaderSize || h.length > kMaxData) return 0;
    const uint8_t* payload = data + kHeaderSize;
    // A low base like Wine's first heap, and one far above any program.
    load_at(0x00DB0000, payload, h.length);
    load_at(0x40000000, payload, h.length);
    return 0;
}
