// The frame primitives through which the Lisp debugger reads and writes the
// stack (%CATCH-FRAME, %GET-FRAME, %GET-OPEN-FRAME, %GET-FRAME-SPECIALS,
// %SET-FRAME), and the break and stack modes (%BMODE, STACK-OK).
//
// Frames are named by their address, held raw in the first data word of a
// box: a position, box, long handle or C pointer, whose word at +4 is raw.
// A frame address must name a frame of the caller's chain; anything else is
// error 14 with the box, so that no primitive reads or writes the stack at
// an address Lisp made up.
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/lisp_abi.h"
#include "exec/primitives.h"
#include "exec/unwind.h"
#include "memory/barrier.h"

namespace lisp {
namespace {

uint32_t word(uint32_t a) {
    return *reinterpret_cast<const uint32_t*>(a);
}
bool is_object(Ref r) {
    return r >= nil() && r < g.alloc_ptr;
}

Ref check_box(Ref box) {
    if (!is_object(box) || !(type_of(box) == T_POSITION || type_of(box) == T_BOX ||
                             type_of(box) == T_LONG_HANDLE || type_of(box) == T_CPOINTER))
        kernel_error(E_WRONG_TYPE, box);
    return box;
}
void set_box(Ref box, uint32_t value) {
    set_u32(check_box(box), 4, value);
}

// The frame a box names; fp is the primitive's own kernel frame, the start of
// the caller's chain.
uint32_t frame_in(Ref box, uint32_t fp) {
    const uint32_t f = u32_at(check_box(box), 4);
    if (!frame_on_stack(fp, f)) kernel_error(E_WRONG_TYPE, box);
    return f;
}

Ref check_vector(Ref v) {
    if (!is_object(v) || type_of(v) != T_SIMPLE_VECTOR) kernel_error(E_NOT_ARRAY, v);
    return v;
}

// Where a frame's own words begin, below its fixed header.
uint32_t words_start(uint32_t f, int kind) {
    switch (kind) {
    case -1:
        return f - 12;
    case F_KERNEL:
        return f - 8;
    default:
        return f - 16; // catch, trap, trap-most
    }
}

// The lowest address above which a frame's words may lie: the return slot of
// the frame just younger than it (at least the primitive's own frame).
uint32_t younger_bound(uint32_t fp, uint32_t f) {
    uint32_t younger = fp;
    for (uint32_t g2 = fp; g2 && g2 < f; g2 = older_frame(g2))
        younger = g2;
    return younger + FRAME_RETURN;
}

} // namespace
} // namespace lisp

using namespace lisp;

// %CATCH-FRAME: the innermost catch frame for the tag, and the frame older
// than it, into the two boxes.
LISP_PRIMITIVE(prim_catch_frame) {
    PrimArgs a(fp, count);
    check_box(a[1]);
    check_box(a[2]);
    for (uint32_t f = word(nil() + NIL_CATCH_CHAIN); f; f = word(f + CATCH_PREVIOUS))
        if (frame_kind(f) == F_CATCH && word(f + CATCH_TAG) == a[0]) {
            set_box(a[1], f);
            set_box(a[2], word(f));
            return t_sym();
        }
    return nil();
}

// %GET-FRAME: one frame described in a simple vector.
LISP_PRIMITIVE(prim_get_frame) {
    PrimArgs a(fp, count);
    const uint32_t f = frame_in(a[0], fp);
    const Ref v = check_vector(a[2]);
    const uint32_t length = u16_at(v, 2);
    const uint32_t younger = u32_at(check_box(a[1]), 4);
    int filled = 0;
    auto put = [&](Ref x) {
        if (static_cast<uint32_t>(filled) >= length) return false;
        store_ref(v, 4 + 4 * filled, x);
        ++filled;
        return true;
    };
    const int kind = frame_kind(f);
    if (length < 2) return make_fixnum(-static_cast<int>(length));
    set_box(slot(v, 4), f);
    set_box(slot(v, 8), older_frame(f));
    filled = 2;
    if (!put(word(f + FRAME_MARKER))) return make_fixnum(-filled);
    if (!put(has_code_object(kind) ? word(f + FRAME_CODE) : nil())) return make_fixnum(-filled);
    if (kind == F_BASE || kind == F_CALLBACK) return make_fixnum(3);
    if (kind == F_OS) return put(word(f + 8)) ? make_fixnum(5) : make_fixnum(-filled);
    uint32_t bound = younger_bound(fp, f);
    if (younger + FRAME_RETURN > bound && younger < f) bound = younger + FRAME_RETURN;
    for (uint32_t w = words_start(f, kind); w > bound; w -= 4) {
        if (word(w) == 0) break; // a call frame under construction
        if (!put(word(w))) return make_fixnum(-filled);
    }
    return make_fixnum(filled);
}

// %GET-OPEN-FRAME: a call frame being built inside a Lisp, catch or trap
// frame (its return slot is still 0).
LISP_PRIMITIVE(prim_get_open_frame) {
    PrimArgs a(fp, count);
    const uint32_t f = frame_in(a[0], fp);
    const uint32_t younger = u32_at(check_box(a[1]), 4);
    check_box(a[2]);
    const int kind = frame_kind(f);
    if (kind != -1 && kind != F_CATCH && kind != F_TRAP && kind != F_TRAPMOST) return nil();
    uint32_t bound = younger_bound(fp, f);
    if (younger + FRAME_RETURN > bound && younger < f) bound = younger + FRAME_RETURN;
    for (uint32_t w = words_start(f, kind); w > bound; w -= 4)
        if (word(w) == 0) {
            set_box(a[2], w - 4);
            return t_sym();
        }
    return nil();
}

// %GET-FRAME-SPECIALS: the special variables the frame's exit code restores,
// each with the frame slot that holds its saved value, decoded from the
// binding restores (a frame load into edx, then the symbol as an immediate).
LISP_PRIMITIVE(prim_get_frame_specials) {
    PrimArgs a(fp, count);
    const uint32_t f = frame_in(a[0], fp);
    const Ref v = check_vector(a[1]);
    // Only a Lisp function's exit code restores bindings; other frames hold
    // a body (or nothing) at that word.
    const Ref code = word(f + FRAME_CODE);
    if (frame_kind(f) != -1 || !is_object(code) || type_of(code) != T_CODE) return make_fixnum(0);
    const uint32_t length = u16_at(code, code::kLength);
    const uint32_t map_size = code::map_bytes(length);
    const uint32_t code_size = length - map_size;
    const uint8_t* map = reinterpret_cast<const uint8_t*>(code + code::kBody + code_size);
    const uint32_t exit = u16_at(code, code::kExit);
    const uint32_t vlength = u16_at(v, 2);
    uint32_t filled = 0;
    for (uint32_t k = exit >= code::kBody ? exit - code::kBody : 0; k + 4 <= code_size; ++k) {
        if (!(map[k / 8] & (1u << (k % 8)))) continue;
        const uint32_t r = code + code::kBody + k;
        if (k < 5) continue;
        const int32_t disp = byte_at(r - 4, 0) == 0x8B ? static_cast<int8_t>(byte_at(r - 2, 0))
                                                       : static_cast<int32_t>(u32_at(r - 5, 0));
        if (filled + 2 > vlength) return make_fixnum(-static_cast<int>(filled));
        store_ref(v, 4 + 4 * filled, u32_at(r, 0));
        store_ref(v, 8 + 4 * filled, make_fixnum(-disp / 4 + 1));
        filled += 2;
    }
    return make_fixnum(static_cast<int>(filled));
}

// %SET-FRAME: slots 4 .. count-1 of the vector back into the frame's words.
LISP_PRIMITIVE(prim_set_frame) {
    PrimArgs a(fp, count);
    const uint32_t f = frame_in(a[0], fp);
    const Ref v = check_vector(a[1]);
    const Ref n = a[2];
    if (!is_fixnum(n)) kernel_error(E_NOT_INTEGER, n);
    const int kind = frame_kind(f);
    if (kind == F_BASE || kind == F_CALLBACK) return make_fixnum(3);
    if (kind == F_OS) return make_fixnum(5);
    int end = fixnum_value(n);
    if (end > static_cast<int>(u16_at(v, 2))) end = u16_at(v, 2);
    const uint32_t bound = younger_bound(fp, f);
    int i = 4;
    for (uint32_t w = words_start(f, kind); i < end && w > bound; ++i, w -= 4)
        *reinterpret_cast<Ref*>(w) = slot(v, 4 + 4 * i);
    return make_fixnum(i);
}

// %BMODE: break mode on (a pending request takes effect) or off.
LISP_PRIMITIVE(prim_bmode) {
    PrimArgs a(fp, count);
    const bool was_on = g.break_mode != 0;
    if (a[0] != nil()) {
        g.break_mode = 1;
        g.break_pending = g.break_requested;
    } else {
        g.break_mode = 0;
        g.break_pending = 0;
    }
    return was_on ? t_sym() : nil();
}

// STACK-OK: re-arms the hard-limit report, and with NIL the soft one too.
LISP_PRIMITIVE(prim_stack_ok) {
    PrimArgs a(fp, count);
    g.hard_reported = 0;
    if (a[0] == nil()) g.soft_reported = 0;
    return a[0];
}
