// Symbol helpers shared by the symbol primitives and the kernel reader.
#pragma once
#include "memory/object.h"
#include <cstdint>

namespace lisp {

// The symbol of the oblist whose name is exactly these bytes, or 0.
Ref find_symbol(const uint8_t* name, uint32_t length);
// That symbol, made and appended to the oblist when absent.  The name must
// not lie in the heap: making the symbol may move heap objects.
Ref intern_bytes(const uint8_t* name, uint32_t length);
// The same for the first `length` bytes of a simple string held in a root
// slot, which is read again after the symbol is made.
Ref intern_held(const Ref* string, uint32_t length);

} // namespace lisp
