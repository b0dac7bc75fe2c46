// The small kernel code objects that stand in function cells: the two
// trampolines through which a primitive's symbol calls its table entry, the
// undefined-function object, and the standalone trampolines that
// SYMBOL-FUNCTION copies.  Bytes are complete code objects, header first;
// displacements inside them are relative to the NIL register.
#pragma once
#include <cstdint>

namespace lisp {

extern const uint8_t kFixedTrampoline[52];
extern const uint8_t kVariableTrampoline[37];
extern const uint8_t kUndefinedFunction[24];
extern const uint8_t kStandaloneVariable[34];
extern const uint8_t kStandaloneFixed[47];

// Where the standalone ones take their patches (offsets from the object start).
constexpr uint32_t kStandaloneVariableIndex = 8 + 10;
constexpr uint32_t kStandaloneFixedCount = 8 + 5;
constexpr uint32_t kStandaloneFixedIndex = 8 + 21;

} // namespace lisp
