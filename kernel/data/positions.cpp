// Positions (x, y) and boxes (left, top, right, bottom): records of raw
// signed 32-bit fields laid out as the window system's points and
// rectangles, so they can be handed to it as they are.
#include "data/vectors.h"
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/heap.h"

using namespace lisp;

namespace {

namespace pos {
// Word 0 holds the type (see fresh). The fields follow at 4-byte steps, so a position takes 12
// bytes.
constexpr uint32_t kX = 4, kY = 8, kSize = 12;
}
namespace box {
constexpr uint32_t kLeft = 4, kTop = 8, kRight = 12, kBottom = 16, kSize = 20;
// kFields lists the box fields in argument order, so field i is at kFields[i]; for example, i = 2
// (right) is offset 12.
constexpr uint32_t kFields[4] = {kLeft, kTop, kRight, kBottom};
} // namespace box

// A coordinate: a fixnum, sign-extended.
int32_t coordinate(Ref r) {
    // Only a fixnum passes, and anything else is raised as E_NOT_INTEGER with the object itself.
    if (!is_fixnum(r)) kernel_error(E_NOT_INTEGER, r);
    return fixnum_value(r);
}
// of_type returns its argument, so a type check can sit inside an expression.
Ref of_type(Ref r, uint8_t type) {
    if (!is_type(r, type)) kernel_error(E_WRONG_TYPE, r);
    return r;
}
// A field leaves as the fixnum of its low 16 bits.
Ref field(Ref r, uint32_t off) {
    // The stored word is taken back as signed, so a field written from -3 (0xFFFFFFFD) reads back
    // as the fixnum -3.
    return make_fixnum(static_cast<int32_t>(u32_at(r, off)));
}
// The type is written as a whole word, so the bytes above it are zero. The caller fills the
// fields.
Ref fresh(uint8_t type, uint32_t size) {
    const Ref r = allocate(size);
    set_u32(r, 0, type);
    return r;
}
// The comparison is raw, word by word, from offset 4 up to size: two words for a position and four
// for a box. The header is never compared.
bool same_fields(Ref a, Ref b, uint32_t size) {
    for (uint32_t off = 4; off < size; off += 4)
        if (u32_at(a, off) != u32_at(b, off)) return false;
    return true;
}
// Only the field words are copied, and the destination keeps its own header.
void copy_fields(Ref to, Ref from, uint32_t size) {
    for (uint32_t off = 4; off < size; off += 4)
        set_u32(to, off, u32_at(from, off));
}

} // namespace

// MAKE-POSITION (x, y).
LISP_PRIMITIVE(prim_make_position) {
    PrimArgs args(fp, count);
    // Both coordinates are checked before the allocation, so a bad argument raises its error with
    // nothing allocated. The checked values are plain integers that a moving allocation cannot
    // disturb.
    const int32_t x = coordinate(args[0]), y = coordinate(args[1]);
    const Ref p = fresh(T_POSITION, pos::kSize);
    set_u32(p, pos::kX, static_cast<uint32_t>(x));
    set_u32(p, pos::kY, static_cast<uint32_t>(y));
    return p;
}

// NMAKE-POSITION (position, x, y).
LISP_PRIMITIVE(prim_nmake_position) {
    PrimArgs args(fp, count);
    // The given position is refilled in place and returned. Its type is checked before the
    // coordinates, so a wrong first argument is the error reported.
    const Ref p = of_type(args[0], T_POSITION);
    const int32_t x = coordinate(args[1]), y = coordinate(args[2]);
    set_u32(p, pos::kX, static_cast<uint32_t>(x));
    set_u32(p, pos::kY, static_cast<uint32_t>(y));
    return p;
}

// COPY-POSITION (position).
LISP_PRIMITIVE(prim_copy_position) {
    PrimArgs args(fp, count);
    // This call serves only as a check. args[0] is read again after fresh, because the allocation
    // may have moved it.
    of_type(args[0], T_POSITION);
    const Ref p = fresh(T_POSITION, pos::kSize);
    copy_fields(p, args[0], pos::kSize);
    return p;
}

// NCOPY-POSITION (destination, source).
LISP_PRIMITIVE(prim_ncopy_position) {
    PrimArgs args(fp, count);
    // Both types are checked before any word is written, so a failing source leaves the
    // destination untouched.
    const Ref to = of_type(args[0], T_POSITION), from = of_type(args[1], T_POSITION);
    copy_fields(to, from, pos::kSize);
    return to;
}

// POSITION= (position1, position2).
LISP_PRIMITIVE(prim_position_equal) {
    PrimArgs args(fp, count);
    const Ref a = of_type(args[0], T_POSITION), b = of_type(args[1], T_POSITION);
    return same_fields(a, b, pos::kSize) ? t_sym() : nil();
}

LISP_PRIMITIVE(prim_position_x) {
    PrimArgs args(fp, count);
    return field(of_type(args[0], T_POSITION), pos::kX);
}
LISP_PRIMITIVE(prim_position_y) {
    PrimArgs args(fp, count);
    return field(of_type(args[0], T_POSITION), pos::kY);
}
LISP_PRIMITIVE(prim_set_position_x) {
    PrimArgs args(fp, count);
    const Ref p = of_type(args[0], T_POSITION);
    set_u32(p, pos::kX, static_cast<uint32_t>(coordinate(args[1])));
    // A setter returns the new coordinate argument, not the position.
    return args[1];
}
LISP_PRIMITIVE(prim_set_position_y) {
    PrimArgs args(fp, count);
    const Ref p = of_type(args[0], T_POSITION);
    set_u32(p, pos::kY, static_cast<uint32_t>(coordinate(args[1])));
    return args[1];
}

// MAKE-BOX (left, top, right, bottom).
LISP_PRIMITIVE(prim_make_box) {
    PrimArgs args(fp, count);
    int32_t v[4];
    for (int i = 3; i >= 0; --i) // bottom first, as the fields are checked
        v[i] = coordinate(args[i]);
    // The box is allocated only once all four coordinates have passed.
    const Ref b = fresh(T_BOX, box::kSize);
    for (int i = 0; i < 4; ++i)
        set_u32(b, box::kFields[i], static_cast<uint32_t>(v[i]));
    return b;
}

// NMAKE-BOX (box, left, top, right, bottom).
LISP_PRIMITIVE(prim_nmake_box) {
    PrimArgs args(fp, count);
    // Here the coordinates are args[1] to args[4], hence 1 + i. All four are checked before any
    // field is overwritten, so an error leaves the box as it was.
    const Ref b = of_type(args[0], T_BOX);
    int32_t v[4];
    for (int i = 3; i >= 0; --i)
        v[i] = coordinate(args[1 + i]);
    for (int i = 0; i < 4; ++i)
        set_u32(b, box::kFields[i], static_cast<uint32_t>(v[i]));
    return b;
}

// COPY-BOX (box).
LISP_PRIMITIVE(prim_copy_box) {
    PrimArgs args(fp, count);
    of_type(args[0], T_BOX);
    // args[0] is read again after fresh for the same reason as in COPY-POSITION.
    const Ref b = fresh(T_BOX, box::kSize);
    copy_fields(b, args[0], box::kSize);
    return b;
}

// NCOPY-BOX (destination, source).
LISP_PRIMITIVE(prim_ncopy_box) {
    PrimArgs args(fp, count);
    const Ref to = of_type(args[0], T_BOX), from = of_type(args[1], T_BOX);
    copy_fields(to, from, box::kSize);
    return to;
}

// BOX= (box1, box2).
LISP_PRIMITIVE(prim_box_equal) {
    PrimArgs args(fp, count);
    const Ref a = of_type(args[0], T_BOX), b = of_type(args[1], T_BOX);
    return same_fields(a, b, box::kSize) ? t_sym() : nil();
}

// Each expansion defines a reader prim_box_NAME and a setter prim_set_box_NAME for one field
// offset. They follow the same checks and return values as the position accessors.
#define BOX_FIELD(name, off)                                                                       \
    LISP_PRIMITIVE(prim_box_##name) {                                                              \
        PrimArgs args(fp, count);                                                                  \
        return field(of_type(args[0], T_BOX), off);                                                \
    }                                                                                              \
    LISP_PRIMITIVE(prim_set_box_##name) {                                                          \
        PrimArgs args(fp, count);                                                                  \
        const Ref b = of_type(args[0], T_BOX);                                                     \
        set_u32(b, off, static_cast<uint32_t>(coordinate(args[1])));                               \
        return args[1];                                                                            \
    }
// The four expansions yield eight primitives; for example, prim_box_top and prim_set_box_top both
// use offset 8.
BOX_FIELD(left, box::kLeft)
BOX_FIELD(top, box::kTop)
BOX_FIELD(right, box::kRight)
BOX_FIELD(bottom, box::kBottom)
#undef BOX_FIELD
