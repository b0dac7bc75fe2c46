// The binary form of a grid definition (its settings and fields, not its
// rows), read and written through functions that the caller supplies, so
// that files, resources and any other store share one reader and writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grid/griddef.h"

// Fills buffer with exactly bytes bytes and returns 0, or returns non-zero.
typedef int(VAPI* GridReader)(void* context, void* buffer, int bytes);
// Writes bytes bytes from buffer and returns 0, or returns non-zero.
typedef int(VAPI* GridWriter)(void* context, const void* buffer, int bytes);

// The versions of the form.  The two oldest lack the units and the minimum
// rows; the oldest also predates the scroll-bar flags.
constexpr uint16_t kGridFileVersion1 = 0x4847;
constexpr uint16_t kGridFileVersion2 = 0x4848;
constexpr uint16_t kGridFileVersion3 = 0x4849;
constexpr uint16_t kGridFileVersion4 = 0x484A;

VEXPORT GridDef* VAPI HGLoad(GridReader reader, void* context);
VEXPORT int VAPI HGSave(GridWriter writer, void* context, int version, GridDef* def);

namespace vellum {

// Reads a definition from bytes in memory (a resource, a fuzzer's input).
GridDef* LoadGridFromMemory(const void* bytes, size_t size);

} // namespace vellum
