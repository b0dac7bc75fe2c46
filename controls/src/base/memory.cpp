#include "base/memory.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace vellum {

namespace {
// Nothing the library keeps comes near this; a larger request is a damaged
// size, not a need.
constexpr size_t kLargestBlock = size_t(1) << 30;
} // namespace

void* MemAlloc(size_t bytes) {
    if (bytes > kLargestBlock) return nullptr;
    if (bytes == 0) bytes = 1;
#ifdef _WIN32
    return GlobalAlloc(GPTR, bytes);
#else
    return std::calloc(1, bytes);
#endif
}

void MemFree(void* block) {
    if (!block) return;
#ifdef _WIN32
    GlobalFree(block);
#else
    std::free(block);
#endif
}

char* MemStrndup(const char* text, size_t length) {
    char* copy = static_cast<char*>(MemAlloc(length + 1));
    if (copy && length) std::memcpy(copy, text, length);
    return copy;
}

char* MemStrdup(const char* text) {
    return MemStrndup(text ? text : "", text ? std::strlen(text) : 0);
}

} // namespace vellum
