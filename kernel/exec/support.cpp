// The C++ halves of the support routines and assembly primitives: what they
// do when an allocation does not fit under the limit (the collector may run),
// when they must call Lisp (COMPILE), and polling the Pause key.  Each body is
// entered through ENTER_C (asm_bridge.h) with the frame pointer of the
// routine's kernel frame; the registers the routine was called with are in
// that frame, and the words its caller pushed lie above it.
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "memory/heap.h"
#include <windows.h>

namespace lisp {

namespace {

// Offsets in an ENTER_C frame (asm_bridge.h).
constexpr int kEax = -8, kEdx = -12, kEcx = -56, kEbx = -64;

uint32_t& word(uint32_t fp, int offset) {
    return *reinterpret_cast<uint32_t*>(fp + offset);
}

bool is_function_object(Ref f) {
    return f >= nil() && f < g.alloc_ptr && (type_of(f) == T_CODE || type_of(f) == T_CLOSURE);
}

// A lambda expression made a function: COMPILE with (name definition), the
// name being NIL.  What comes back must be callable.
Ref compile_lambda(Ref expression) {
    const Ref args[2] = {nil(), expression};
    const Ref f = call_function(g.sym[S_COMPILE], 2, args);
    if (!is_function_object(f)) kernel_error(E_WRONG_TYPE, f);
    return f;
}

} // namespace

bool (*pause_key_source)() = nullptr;

} // namespace lisp

using namespace lisp;

// MakeCallFrameForACC's lambda expression (in eax).
extern "C" Ref support_compile_lambda(uint32_t fp) {
    return compile_lambda(word(fp, kEax));
}

// FUNCALL's and APPLY's function argument when it is a lambda expression:
// replaced in place by the compiled function.  With n arguments the function
// is the deepest stack argument, or the accumulator when it is the only one.
extern "C" Ref support_compile_function_argument(uint32_t fp) {
    const int n = static_cast<int>(word(fp, kEcx));
    uint32_t* place = n == 1 ? &word(fp, kEax) : &word(fp, 4 * n);
    const Ref f = compile_lambda(*place);
    *place = f;
    return f;
}

// ListFromStack: m = the low 16 bits of the accumulator, the m words above
// the return address, the first element deepest.
extern "C" Ref support_list_from_stack_body(uint32_t fp) {
    const uint32_t m = word(fp, kEax) & 0xFFFF;
    const Ref list = allocate(cons::kSize * m); // may collect: the words are re-read below
    for (uint32_t k = 0; k < m; ++k) {
        const Ref c = list + cons::kSize * k;
        set_u32(c, 0, T_CONS);
        slot(c, cons::kCar) = word(fp, 8 + 4 * (m - 1 - k));
        slot(c, cons::kCdr) = k + 1 < m ? c + cons::kSize : nil();
    }
    return list;
}

// CreateClosureVarPkt when the packet does not fit: n = edx (0..65535).
extern "C" Ref support_create_packet_body(uint32_t fp) {
    const uint32_t n = word(fp, kEdx);
    const Ref p = allocate(8 + 4 * n);
    set_u32(p, 0, T_CLOSURE_PACKET | (n << 16));
    slot(p, 4) = slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv));
    for (uint32_t i = 0; i < n; ++i)
        slot(p, 8 + 4 * i) = nil();
    slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv)) = p;
    return nil();
}

// The allocation of MakeClosureObject and MakeJumpClosure when it does not
// fit; the assembly fills the object in.
extern "C" Ref support_allocate_closure(uint32_t) {
    return allocate(24);
}
extern "C" Ref support_allocate_jump_closure(uint32_t) {
    return allocate(16);
}

// MultipleValueList: ebx = 1 when there were several values (the flag).
// The values are copied where the collector sees them before allocating.
extern "C" Ref support_multiple_value_list_body(uint32_t fp) {
    if (!word(fp, kEbx)) {
        Roots<1> r;
        r[0] = word(fp, kEax);
        const Ref c = allocate(cons::kSize);
        set_u32(c, 0, T_CONS);
        slot(c, cons::kCar) = r[0];
        slot(c, cons::kCdr) = nil();
        return c;
    }
    const uint32_t n = g.mv_count > kMvSlots ? kMvSlots : g.mv_count;
    if (n == 0) return nil();
    Roots<kMvSlots> r;
    for (uint32_t i = 0; i < n; ++i)
        r[static_cast<int>(i)] = g.mv[i];
    const Ref list = allocate(cons::kSize * n);
    for (uint32_t k = 0; k < n; ++k) {
        const Ref c = list + cons::kSize * k;
        set_u32(c, 0, T_CONS);
        slot(c, cons::kCar) = r[static_cast<int>(k)];
        slot(c, cons::kCdr) = k + 1 < n ? c + cons::kSize : nil();
    }
    return list;
}

// LispEntrySequence's poll: was the Pause key pressed since the last poll?
// Tests replace the source.
extern "C" int poll_pause_key() {
    if (pause_key_source) return pause_key_source() ? 1 : 0;
    return (GetAsyncKeyState(VK_PAUSE) & 1) ? 1 : 0;
}
