// The unwinders' decisions, frame by frame (the loop is in unwind.S).
//
// A pending exit is described by the block in the multiple-value buffer:
// kind, target, values (the throw of compiled code keeps its tag apart until
// a trap frame needs the block).  Every error an exit can raise (no catch for
// the tag, a stale jump closure, a bad argument) is found before any frame is
// touched.
#include "exec/unwind.h"
#include "console/console.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/lisp_abi.h"
#include "exec/toplevel.h"

namespace lisp {

extern "C" {
UnwindAction unwind_action;
}
LeaveCallback leave_callback = nullptr;

namespace {

uint32_t word(uint32_t a) {
    return *reinterpret_cast<const uint32_t*>(a);
}
UnwindAction& act = unwind_action;

Ref& mv_slot(uint32_t k) {
    return g.mv[k - 1];
} // k = 1..33
Ref first_value() {
    return g.mv_count ? mv_slot(1) : nil();
}

bool is_object(Ref r) {
    return r >= nil() && r < g.alloc_ptr;
}
bool has_type(Ref r, uint8_t t) {
    return is_object(r) && type_of(r) == t;
}

uint32_t code_of(uint32_t fp) {
    return word(fp + FRAME_CODE);
}
uint32_t exit_entry(uint32_t fp) {
    return code_of(fp) + u16_at(code_of(fp), code::kExit);
}

int error(int code, Ref object) {
    act.eax = make_fixnum(code);
    act.ebx = object;
    return A_ERROR;
}

// Run the frame's exit code and come back to the loop one frame further out;
// a frame whose entry failed (return slot 1) has no state to undo.
int take_down(uint32_t fp) {
    if (word(fp + FRAME_RETURN) == 1) return A_DISCARD;
    act.target = exit_entry(fp);
    return A_TAKE_DOWN;
}

// Kernel, os and base frames hold nothing to undo.  An os frame that goes
// makes the one before it current again; at a base frame nobody took the
// exit, and the run goes back to the top level.
int discard(uint32_t fp, int kind) {
    if (kind == F_OS) g.current_os_frame = word(fp + OS_PREVIOUS);
    if (kind == F_BASE) return A_TOPLEVEL;
    return A_DISCARD;
}

int leave(uint32_t fp) {
    if (leave_callback) return leave_callback(fp, static_cast<int>(g.unwind_kind));
    console_diagnostic("Attempt to unwind through a CALLBACK frame.");
    return A_TOPLEVEL;
}

// Control goes back to Lisp through the frame's exit entry, its return
// address as it stands.
int enter(uint32_t fp, Ref value, bool several) {
    act.target = exit_entry(fp);
    act.eax = value;
    act.df = several ? 1 : 0;
    return A_ENTER;
}

void drop_header() {
    const uint32_t n = g.mv_count;
    for (uint32_t k = 3; k <= n; ++k)
        mv_slot(k - 2) = mv_slot(k);
    g.mv_count = n >= 2 ? n - 2 : 0;
    if (!g.mv_count) mv_slot(1) = nil();
}

void push_header(Ref kind, Ref target) {
    for (uint32_t k = g.mv_count; k >= 1; --k)
        mv_slot(k + 2) = mv_slot(k);
    mv_slot(1) = kind;
    mv_slot(2) = target;
    g.mv_count += 2;
}

bool catch_exists(Ref tag) {
    for (uint32_t f = word(nil() + NIL_CATCH_CHAIN); f; f = word(f + CATCH_PREVIOUS))
        if (frame_kind(f) == F_CATCH && word(f + CATCH_TAG) == tag) return true;
    return false;
}

// Is `target` a frame of the chain that starts at fp?
bool in_chain(uint32_t fp, uint32_t target) {
    for (uint32_t f = fp; f && f <= target; f = older_frame(f)) {
        if (f == target) return true;
        const uint32_t next = older_frame(f);
        if (next && next <= f) return false; // a broken chain
    }
    return false;
}

// The values of a list into the block behind `first` header slots.
int values_from_list(Ref list, uint32_t first) {
    uint32_t n = first;
    Ref l = list;
    for (; l != nil(); l = slot(l, cons::kCdr)) {
        if (!has_type(l, T_CONS)) return error(E_NOT_LIST, l);
        if (n - first >= static_cast<uint32_t>(kMvSlots)) return error(E_WRONG_TYPE, list);
        mv_slot(++n) = slot(l, cons::kCar);
    }
    g.mv_count = n;
    if (!n) mv_slot(1) = nil();
    return A_LOOP;
}

// ---- one step of each loop ----------------------------------------------

int throw_step(uint32_t fp, int kind) {
    switch (kind) {
    case -1:
        return take_down(fp);
    case F_CATCH:
        if (word(fp + CATCH_TAG) == g.unwind_tag)
            return enter(fp, first_value(), g.unwind_flags != 0);
        return take_down(fp);
    case F_TRAP:
    case F_TRAPMOST:
        // The protected form returns; its cleanup sees THROW and the tag in
        // front of the values and hands them back to Unwind_From_Lisp_Code.
        push_header(g.sym[S_THROW], g.unwind_tag);
        return enter(fp, first_value(), true);
    case F_CALLBACK:
        return leave(fp);
    default:
        return discard(fp, kind);
    }
}

int general_step(uint32_t fp, int kind) {
    const Ref exit_kind = mv_slot(1);
    switch (kind) {
    case -1:
        return take_down(fp);
    case F_TRAPMOST:
        if (exit_kind == g.sym[S_SYSTEM_QUIT]) return take_down(fp);
        return enter(fp, first_value(), true);
    case F_TRAP:
        return enter(fp, first_value(), true);
    case F_CATCH:
        if (exit_kind == g.sym[S_THROW] && word(fp + CATCH_TAG) == mv_slot(2)) {
            drop_header();
            return enter(fp, first_value(), true);
        }
        return take_down(fp);
    case F_CALLBACK:
        return leave(fp);
    default:
        return discard(fp, kind);
    }
}

int jump_step(uint32_t fp, int kind) {
    const Ref j = mv_slot(2);
    switch (kind) {
    case -1:
        if (fp != u32_at(j, JUMP_FP)) return take_down(fp);
        act.sp = u32_at(j, JUMP_SP);
        act.target = slot(j, JUMP_CODE) + u16_at(j, JUMP_LABEL);
        if (mv_slot(1) == g.sym[S_RETURN_FROM]) {
            drop_header();
            act.eax = first_value();
            act.df = 1;
        } else {
            act.eax = nil();
            act.df = 0;
        }
        return A_JUMP;
    case F_CATCH:
        return take_down(fp);
    case F_TRAP:
    case F_TRAPMOST:
        return enter(fp, first_value(), true);
    case F_CALLBACK:
        return leave(fp);
    default:
        return discard(fp, kind);
    }
}

int frame_step(uint32_t fp, int kind) {
    const uint32_t target = g.unwind_frame;
    if (fp < target) {
        switch (kind) {
        case -1:
        case F_CATCH:
        case F_TRAP:
            return take_down(fp);
        case F_CALLBACK:
            return leave(fp);
        case F_TRAPMOST:
            // Its cleanup does not run, but the chain must not keep pointing
            // at a frame that is about to be popped.
            set_u32(nil(), NIL_CATCH_CHAIN, word(fp + CATCH_PREVIOUS));
            return A_DISCARD;
        default:
            return discard(fp, kind); // kernel, os, base
        }
    }
    if (g.unwind_kind == X_RETURN) return enter(target, first_value(), true);
    const Ref code = code_of(target);
    act.frame = target;
    act.ret = word(target + FRAME_RETURN);
    act.target = exit_entry(target);
    act.restart = code + u16_at(code, code::kRestart);
    return A_RESTART;
}

int relative_step(uint32_t fp, int kind) {
    if (g.unwind_count > 0) {
        --g.unwind_count;
        return has_code_object(kind) ? take_down(fp) : discard(fp, kind);
    }
    act.sp = fp + static_cast<int16_t>(g.unwind_stack);
    act.target = code_of(fp) + g.unwind_code;
    act.eax = first_value();
    act.df = 1;
    return A_JUMP;
}

// Algorithm C: the block reads kind, target, values.
int dispatch_block(uint32_t fp) {
    if (g.mv_count < 2) {
        g.mv_count = 0;
        mv_slot(1) = nil();
    }
    const Ref kind = g.mv_count ? mv_slot(1) : nil();
    const Ref target = g.mv_count ? mv_slot(2) : nil();
    if (kind == g.sym[S_THROW]) {
        if (!catch_exists(target)) return error(E_NO_CATCH, target);
        g.unwind_kind = X_GENERAL;
        return A_LOOP;
    }
    if (kind == g.sym[S_ERROR] || kind == g.sym[S_SYSTEM_QUIT]) {
        g.unwind_kind = X_GENERAL;
        return A_LOOP;
    }
    if (kind == g.sym[S_RETURN_FROM] || kind == g.sym[S_GO]) {
        const bool valid =
            has_type(target, T_JUMP_CLOSURE) && u32_at(target, JUMP_SP) >= g.unwind_sp &&
            in_chain(fp, u32_at(target, JUMP_FP)) && frame_kind(u32_at(target, JUMP_FP)) == -1 &&
            code_of(u32_at(target, JUMP_FP)) == slot(target, JUMP_CODE);
        if (!valid) return error(E_JUMP_TARGET_GONE, nil());
        g.unwind_kind = X_JUMP;
        return A_LOOP;
    }
    // No exit: the values go back to the caller.
    drop_header();
    act.eax = first_value();
    act.df = 1;
    act.sp = g.unwind_sp;
    act.target = g.unwind_return;
    return A_RETURN;
}

// A frame that a box names, for the primitives that take one.
bool box_object(Ref box) {
    return is_object(box) && (type_of(box) == T_POSITION || type_of(box) == T_BOX ||
                              type_of(box) == T_LONG_HANDLE || type_of(box) == T_CPOINTER);
}

} // namespace

uint32_t older_frame(uint32_t fp) {
    switch (frame_kind(fp)) {
    case F_BASE:
        return 0;
    case F_CALLBACK:
        return word(fp - 8);
    default:
        return word(fp);
    }
}

bool frame_on_stack(uint32_t fp, uint32_t frame) {
    return in_chain(fp, frame);
}

int frame_kind(uint32_t fp) {
    const Ref marker = word(fp + FRAME_MARKER);
    if (!is_fixnum(marker)) return -1;
    const int k = fixnum_value(marker);
    return k >= 0 && k <= 6 ? k : static_cast<int>(F_KERNEL);
}

} // namespace lisp

using namespace lisp;

// One step of the loop at frame fp.
extern "C" int unwind_step(uint32_t fp) {
    const int kind = frame_kind(fp);
    switch (g.unwind_kind) {
    case X_THROW:
        return throw_step(fp, kind);
    case X_RETURN:
    case X_RESTART:
        return frame_step(fp, kind);
    case X_GENERAL:
        return general_step(fp, kind);
    case X_JUMP:
        return jump_step(fp, kind);
    case X_RELATIVE:
        return relative_step(fp, kind);
    default:
        return A_TOPLEVEL;
    }
}

// Throw_From_Lisp_Code: the tag is in g.unwind_tag, the values in the block.
extern "C" int unwind_throw_start(uint32_t) {
    if (!catch_exists(g.unwind_tag)) return error(E_NO_CATCH, g.unwind_tag);
    g.unwind_kind = X_THROW;
    return A_LOOP;
}

// Unwind_From_Lisp_Code: the block is in place.
extern "C" int unwind_dispatch_block(uint32_t fp) {
    return dispatch_block(fp);
}

// UNWIND-STACK: (values kind target).
extern "C" int unwind_stack_start(uint32_t fp, Ref list, Ref kind, Ref target) {
    mv_slot(1) = kind;
    mv_slot(2) = target;
    const int r = values_from_list(list, 2);
    if (r != A_LOOP) return r;
    return dispatch_block(fp);
}

// UNWIND-STACK*: kind, target, values as arguments; `args` points at the
// first of `n`, the last one given apart.
extern "C" int unwind_stack_star_start(uint32_t fp, int n, const Ref* deepest, Ref last) {
    if (n < 2) return error(E_WRONG_ARGS, nil());
    if (n > kMvSlots + 2) return error(E_WRONG_TYPE, make_fixnum(n));
    for (int k = 1; k < n; ++k)
        mv_slot(k) = deepest[-(k - 1)];
    mv_slot(n) = last;
    g.mv_count = n;
    return dispatch_block(fp);
}

// %RETURN-FROM-FRAME and %RESTART-FRAME: the frame must be on the stack,
// and one whose code object has the entry to use; a box naming anything
// else is a target that is gone (error 53), refused before any frame is
// touched.
extern "C" int unwind_frame_start(uint32_t fp, Ref box, Ref list, int restart) {
    if (!box_object(box)) return error(E_WRONG_TYPE, box);
    const uint32_t target = u32_at(box, 4);
    const int kind = in_chain(fp, target) ? frame_kind(target) : F_KERNEL;
    if (restart ? (kind != -1 || word(target + FRAME_RETURN) == 1) : !has_code_object(kind))
        return error(E_JUMP_TARGET_GONE, nil());
    if (!restart) {
        const int r = values_from_list(list, 0);
        if (r != A_LOOP) return r;
    }
    g.unwind_frame = target;
    g.unwind_kind = restart ? X_RESTART : X_RETURN;
    return A_LOOP;
}

// UnWindStackRelative: frames to take down, then a jump within the function.
extern "C" int unwind_relative_start(uint32_t) {
    g.unwind_kind = X_RELATIVE;
    return A_LOOP;
}

// The top-level restart after an error: an ERROR exit with no values.
extern "C" int unwind_error_start(uint32_t fp) {
    g.mv_count = 0;
    push_header(g.sym[S_ERROR], nil());
    return dispatch_block(fp);
}

// The exit reached the bottom of the stack.
extern "C" void unwind_to_toplevel() {
    restart_toplevel();
}
