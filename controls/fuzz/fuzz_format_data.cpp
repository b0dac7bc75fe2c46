// FormatData of any stored bytes with any picture, into buffers of every
// size: the text must fit the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/typeddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 + 40) return 0;
    const char cls = char(data[0]), type = char(data[1]);
    const int bufferSize = data[2] + 1;
    const int editForm = data[3] & 1;
    std::vector<uint8_t> value(data + 4, data + 4 + 40);
    value.push_back(0); // strings and masks are terminated within the value
    std::string picture(reinterpret_cast<const char*>(data + 44), size - 44);
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    int negative = 0;
    int n = FormatData(value.data(), cls, type, picture.c_str(), buffer.data(), bufferSize,
                       &negative, editForm);
    if (bufferSize >= 2) {
        if (n < 0 || n >= bufferSize) __builtin_trap();
        if (std::strlen(buffer.data()) >= size_t(bufferSize)) __builtin_trap();
    }
    return 0;
}
