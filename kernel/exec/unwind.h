// Non-local exits: the unwinders that take frames down one by one.
//
// The loop itself is assembly (unwind.S); what to do with each frame is
// decided here.  A decision is an action the assembly carries out, with its
// operands in `unwind_action`.  The decisions run on the stack below the
// frame being looked at and return before anything is taken down, so no C++
// frame has to survive a frame's exit code moving the stack pointer up.
#pragma once
#include "memory/globals.h"

namespace lisp {

// Exit kinds numbers, kept in g.unwind_kind (and recorded in an os frame's
// pending-exit word when an exit crosses a callback).
enum ExitKind {
    X_THROW = 1,    // throw from compiled code
    X_RETURN = 2,   // %RETURN-FROM-FRAME
    X_RESTART = 3,  // %RESTART-FRAME
    X_GENERAL = 4,  // ERROR, SYSTEM-QUIT, or THROW from a block
    X_JUMP = 5,     // RETURN-FROM or GO through a jump closure
    X_RELATIVE = 6, // UnWindStackRelative within one function
};

// What the assembly does next.
enum UnwindActionCode {
    A_LOOP,      // look at the frame at ebp
    A_DISCARD,   // drop the frame without running anything
    A_TAKE_DOWN, // run its exit code with the loop as its return address
    A_ENTER,     // enter an exit entry as it stands: control goes back to Lisp
    A_JUMP,      // set the stack pointer and jump into Lisp
    A_RESTART,   // run the frame's exit code, then re-enter it at its restart entry
    A_RETURN,    // return to the caller of the unwinding routine with the values
    A_ERROR,     // raise a kernel error before any frame was touched
    A_TOPLEVEL,  // the exit reached the bottom without a taker
};

struct UnwindAction {
    uint32_t target;  // exit entry, jump target or return address
    uint32_t sp;      // stack pointer for A_JUMP and A_RETURN
    uint32_t eax;     // the accumulator; the error code for A_ERROR
    uint32_t df;      // 1: several values (the flag set)
    uint32_t ebx;     // the offending object for A_ERROR
    uint32_t frame;   // A_RESTART: the frame
    uint32_t ret;     // A_RESTART: its return address
    uint32_t restart; // A_RESTART: its restart entry
};
extern "C" UnwindAction unwind_action;

// The callback subsystem leaves a callback frame during an exit (returning to
// the operating system with the exit recorded in the os frame); until it
// installs this, no callback frame can exist.
using LeaveCallback = int (*)(uint32_t frame, int kind);
extern LeaveCallback leave_callback;

// The frame chain as the unwinders and the frame primitives follow it: the
// next older frame (a callback frame continues at its os frame), 0 at a
// base frame.
uint32_t older_frame(uint32_t fp);
// The kind of frame at fp: 0..6 for the special kinds, -1 for a Lisp frame.
int frame_kind(uint32_t fp);
// Is `frame` one of the frames of the chain that starts at fp?
bool frame_on_stack(uint32_t fp, uint32_t frame);

} // namespace lisp
