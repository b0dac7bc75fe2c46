// ParseData on any text, class, storage type and picture: must stay inside
// the value buffer (sized for the longest result the inputs allow).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/typeddata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const char cls = char(data[0]), type = char(data[1]);
    // The rest: picture, a zero byte, then the text.
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t split = rest.find('\0');
    std::string picture = split == std::string::npos ? std::string() : rest.substr(0, split);
    std::string text = split == std::string::npos ? rest : rest.substr(split + 1);
    text = text.c_str();
    // Strings copy the whole text; masks store one character per placeholder.
    std::vector<char> value(text.size() + picture.size() + 64);
    ParseData(nullptr, value.data(), cls, type, picture.c_str(), text.c_str(), nullptr);
    return 0;
}
