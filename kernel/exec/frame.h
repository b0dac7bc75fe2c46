// How kernel C++ code sits inside the frame chain that the collector, the
// unwinders and the backtrace walk.  docs/architecture.md explains the design;
// in short:
//
//  * A C++ primitive is entered through assembly glue that builds a kernel
//    frame (marker fixnum 0) holding the last argument and the argument count
//    as a fixnum, and right below it a "bridge": a complete os frame (marker
//    fixnum 4) whose saved frame pointer is the kernel frame.  The glue makes
//    the bridge the current os frame and then calls C++ on the same stack.
//  * Anything that later starts a frame on behalf of C++ (the collector entry,
//    a call into Lisp) links that frame to the current os frame, never to a
//    C++ frame.  The walk therefore goes new frame -> bridge -> kernel frame ->
//    Lisp caller, and the C++ frames in between are never scanned: an os frame
//    contributes only its word at -8, and the kernel frame's scan stops at the
//    bridge.
//  * References that C++ holds across an allocation live in frame words the
//    walk scans: the primitive's arguments (in the caller's frame), the last
//    argument slot of the glue, or a Roots<N> block.  C++ re-reads them after
//    every call that may allocate.
#pragma once
#include "memory/globals.h"

namespace lisp {

// Offsets in the glue's kernel frame (from its frame pointer).
namespace glue {
constexpr int kMarker = -4;
constexpr int kLastArg = -8;
constexpr int kCount = -12;
constexpr int kBridge = -20;       // frame pointer of the bridge os frame
constexpr int kSavedOsFrame = -52; // previous current os frame (raw, not scanned)
} // namespace glue

// Offsets in an os frame (from its frame pointer).
// Word -32 is raw: the os frame that was current before this one, which an
// unwinder that discards this frame makes current again.
namespace osf {
constexpr int kMarker = -4, kHolder = -8, kCount = -12, kConverter = -16, kErrorCode = -20,
              kErrorObject = -24, kPendingExit = -28, kPrevious = -32;
}

// Frame markers are fixnums 0..6.
enum FrameKind { F_KERNEL = 0, F_CATCH, F_TRAP, F_BASE, F_OS, F_CALLBACK, F_TRAPMOST };

// Frames with a code object at fp-8 (kind -1 is a Lisp function's frame).
inline bool has_code_object(int kind) {
    return kind == -1 || kind == F_CATCH || kind == F_TRAP || kind == F_TRAPMOST;
}

// The arguments of a C++ primitive, read from the frame each time so that a
// collection in between is seen.
class PrimArgs {
  public:
    PrimArgs(uint32_t fp, int count) : fp_(fp), count_(count) {}
    int count() const { return count_; }
    Ref& operator[](int i) const { return *slot(i); }
    Ref* slot(int i) const {
        if (i == count_ - 1) return reinterpret_cast<Ref*>(fp_ + glue::kLastArg);
        return reinterpret_cast<Ref*>(fp_ + 8 + 4 * (count_ - 2 - i));
    }
    uint32_t frame() const { return fp_; }

  private:
    uint32_t fp_;
    int count_;
};

// A block of N reference slots on the C++ stack that the collector scans and
// updates.  It is a kernel frame (the slots) with an os frame below it, linked
// in front of the current os frame, so that it nests like the glue's frames.
// Declare it, store references into it, and read them back after anything
// that may allocate.  It must be destroyed in the reverse order of creation.
template <int N> class Roots {
  public:
    Roots() {
        os_.marker = g.fixnum_zero + F_OS;
        os_.holder = nil();
        os_.count = 0;
        os_.converter = 0;
        os_.error_code = nil();
        os_.error_object = nil();
        os_.pending = 0;
        os_.previous = g.current_os_frame;
        os_.saved_fp = reinterpret_cast<uint32_t>(&kernel_.saved_fp);
        os_.ret = 0;
        for (Ref& r : slots_)
            r = nil();
        kernel_.marker = g.fixnum_zero + F_KERNEL;
        kernel_.saved_fp = g.current_os_frame;
        kernel_.ret = 0;
        g.current_os_frame = reinterpret_cast<uint32_t>(&os_.saved_fp);
        // The whole block, not just the word stored above, is now reachable
        // from outside: the compiler must re-read the slots after any call.
        asm volatile("" : : "r"(this) : "memory");
    }
    ~Roots() { g.current_os_frame = kernel_.saved_fp; }
    Roots(const Roots&) = delete;
    Roots& operator=(const Roots&) = delete;
    Ref& operator[](int i) { return slots_[i]; }

  private:
    // Lowest address first.
    struct {
        uint32_t previous, pending, error_object, error_code, converter, count, holder, marker,
            saved_fp, ret;
    } os_;
    Ref slots_[N];
    struct {
        uint32_t marker, saved_fp, ret;
    } kernel_;
};

// The outermost context of kernel C++ code: a base frame, where every walk
// ends, with an os frame in front of it that becomes the current os frame, so
// that frames started on behalf of C++ link to something the walkers know.
// The start of Lisp holds one; so does any test that runs Lisp code.
class BaseContext {
  public:
    BaseContext() : saved_(g.current_os_frame) { reset(); }
    ~BaseContext() { g.current_os_frame = saved_; }
    // Writes the frames again and makes the os frame current.  A restart
    // point that comes back here after a jump calls it: the unwinder that
    // reached the base ran C++ on the stack just below it.
    void reset() {
        w_.previous = saved_;
        w_.pending = 0;
        w_.error_object = w_.error_code = w_.holder = nil();
        w_.converter = w_.count = 0;
        w_.os_marker = g.fixnum_zero + F_OS;
        w_.os_fp = reinterpret_cast<uint32_t>(&w_.base_fp);
        w_.os_ret = 0;
        w_.base_marker = g.fixnum_zero + F_BASE;
        w_.base_fp = 0;
        w_.base_ret = 0;
        g.current_os_frame = reinterpret_cast<uint32_t>(&w_.os_fp);
    }
    // Its os frame, which code resuming here after a jump makes current again.
    uint32_t os_frame() const { return reinterpret_cast<uint32_t>(&w_.os_fp); }
    BaseContext(const BaseContext&) = delete;
    BaseContext& operator=(const BaseContext&) = delete;

  private:
    struct {
        uint32_t previous, pending, error_object, error_code, converter, count, holder, os_marker,
            os_fp, os_ret;
        uint32_t base_marker, base_fp, base_ret;
    } w_;
    uint32_t saved_;
};

} // namespace lisp
