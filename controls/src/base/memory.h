// Blocks that the library hands to hosts or keeps across calls come from the
// global heap, zero-filled, so that a host can free or inspect them with the
// system's own functions.  Natively (the fuzzers) the C heap stands in.
#pragma once

#include <cstddef>

namespace vellum {

// A zero-filled block, or null when memory is short (or bytes is absurd).
void* MemAlloc(size_t bytes);
void MemFree(void* block);

// A zero-filled copy of length bytes of text with a terminator after them.
char* MemStrndup(const char* text, size_t length);
// A copy of a zero-terminated string; a null text gives the empty string.
char* MemStrdup(const char* text);

} // namespace vellum
