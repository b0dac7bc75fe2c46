// The picture decoders on any bytes: a file is either decoded into a
// consistent bitmap or refused, never read outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/dibparse.h"

using namespace vellum;

static void CheckDib(const DecodedDib& dib) {
    const int rows = dib.height < 0 ? -dib.height : dib.height;
    const size_t stride = ((size_t(dib.width) * size_t(dib.bitCount) + 31) / 32) * 4;
    if (dib.bits.size() != stride * size_t(rows)) __builtin_trap();
    if (dib.info.size() != 40 + size_t(dib.colours) * 4) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exact-size copies so that the sanitizer sees any read past the end.
    std::vector<uint8_t> bytes(data, data + size);
    DecodedDib dib;
    if (DecodeBmpFile(bytes.data(), bytes.size(), dib)) CheckDib(dib);
    DecodedDib packed;
    if (DecodePackedDib(bytes.data(), bytes.size(), packed)) CheckDib(packed);
    size_t offset = 0, length = 0;
    if (FindIconImage(bytes.data(), bytes.size(), 32, offset, length)) {
        if (offset > size || length > size - offset) __builtin_trap();
    }
    return 0;
}
