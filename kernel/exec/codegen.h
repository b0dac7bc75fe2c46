// The code generator: %CG turns a list of abstract instructions into code
// objects built in place at the end of the heap, from the machine-code
// templates of cg_templates.S.  docs/codegen.md is the reference of every
// opcode.
#pragma once
#include "memory/object.h"
#include <vector>

namespace lisp::cg {

enum Template : uint16_t {
#define TPL(name) TPL_##name,
#include "exec/cg_templates.def"
#undef TPL
    kTemplateCount
};

// One operand field of a template: its kind (cg_fields.h), its size in bytes
// and where it starts, counted back from the template's end.
struct Field {
    uint8_t kind;
    uint8_t size;
    uint16_t from_end;
};

struct TemplateView {
    const uint8_t* bytes;
    uint16_t length;
    std::vector<Field> fields;
};
TemplateView template_view(Template t);
const char* template_name(Template t);

// Limits of one code object: its code ends before kCodeLimit bytes from its
// start, where the scratch area of its reference map begins; the scratch
// area ends kScratchEnd bytes from the start.
constexpr uint32_t kCodeLimit = 0x71BC;
constexpr uint32_t kScratchEnd = 0x7FFF;
constexpr uint32_t kMaxCode = kCodeLimit - 8;
// The room %CG makes sure of before it starts.
constexpr uint32_t kReserve = 0x10000;

// Label values in symbol value cells: a fixnum offset (defined) or, with
// bit 15 set, the offset of the last field of a pending chain.
constexpr uint32_t kPendingLabel = 0x8000;
// A code-object name not yet begun holds the address of the last field
// that refers to it, with bit 31 set.
constexpr uint32_t kPendingCode = 0x80000000u;

} // namespace lisp::cg
