// A work stack outside the processor stack and outside the Lisp heap, for
// kernel code that walks nested Lisp data (the collector's tracer, the
// printer).  Its depth is bounded by the memory the system gives, not by the
// thread's stack: it grows in chunks taken with VirtualAlloc.
//
// It holds raw words: what it holds is not seen by the collector, so only
// code that cannot collect while the stack is in use (the collector itself,
// the printer, which neither allocates nor calls Lisp) may keep references
// in it.
//
// The first chunk is kept for the next use; release() gives back the others.
// An instance is meant to be a static reused by one routine: code abandoned
// by a non-local exit leaves nothing behind but entries that the next use
// clears.
#pragma once
#include <cstdint>
#include <windows.h>

namespace lisp {

template <class T> class SideStack {
  public:
    // false when the system has no memory for another chunk.
    bool push(const T& item) {
        if (!top_ || top_->count == kPerChunk) {
            if (!grow()) return false;
        }
        top_->items[top_->count++] = item;
        return true;
    }
    bool pop(T& item) {
        while (top_ && top_->count == 0) {
            if (!top_->below) return false;
            // An empty chunk above another is kept as the spare, so a stack
            // going up and down across a chunk boundary does not call the
            // system each time.
            Chunk* const empty = top_;
            top_ = empty->below;
            if (spare_) free_chunk(spare_);
            spare_ = empty;
        }
        if (!top_) return false;
        item = top_->items[--top_->count];
        return true;
    }
    bool empty() const {
        for (const Chunk* c = top_; c; c = c->below)
            if (c->count) return false;
        return true;
    }
    void clear() {
        release();
        if (top_) top_->count = 0;
    }
    // Keeps the bottom chunk only.
    void release() {
        if (spare_) free_chunk(spare_);
        spare_ = nullptr;
        while (top_ && top_->below) {
            Chunk* const c = top_;
            top_ = c->below;
            free_chunk(c);
        }
    }

  private:
    static constexpr uint32_t kChunkBytes = 64 * 1024;
    struct Chunk;
    struct Header {
        Chunk* below;
        uint32_t count;
    };
    static constexpr uint32_t kPerChunk = (kChunkBytes - sizeof(Header)) / sizeof(T);
    struct Chunk : Header {
        T items[kPerChunk];
    };

    bool grow() {
        Chunk* c = spare_;
        spare_ = nullptr;
        if (!c) {
            c = static_cast<Chunk*>(
                VirtualAlloc(nullptr, sizeof(Chunk), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            if (!c) return false;
        }
        c->below = top_;
        c->count = 0;
        top_ = c;
        return true;
    }
    static void free_chunk(Chunk* c) { VirtualFree(c, 0, MEM_RELEASE); }

    Chunk* top_ = nullptr;
    Chunk* spare_ = nullptr;
};

} // namespace lisp
