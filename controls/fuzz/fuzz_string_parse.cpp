// StringParse and the colour readers on any text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text.h"
#include "data/typeddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first four bytes choose the stop, escape and replace characters and the replacement; the
    // rest is the text.
    if (size < 4) return 0;
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    const char* next = nullptr;
    const char* start = text.c_str();
    // end is taken at the first zero, where the parsing stops.
    const char* end = start + std::strlen(start);
    char* out = StringParse(start, data[0], data[1], data[2], data[3], &next);
    // The result must fit the 255-character buffer, and the next position must stay within the
    // scanned text.
    if (std::strlen(out) > 255) __builtin_trap();
    if (next < start || next > end) __builtin_trap();
    uint32_t a = 0, b = 0;
    StringToColor(start, &a);
    std::string caption = start;
    SplitColourGroups(&caption[0], &a, &b);
    char copy[32];
    _fstrnzcpy(copy, start, int(sizeof copy));
    return 0;
}
