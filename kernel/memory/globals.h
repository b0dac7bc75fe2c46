// The kernel globals block: the machine-level state of the kernel, one block
// of 32-bit words in its own data section (_DATA2).  The memory-management
// words come first and in a fixed order because the collector and the image
// code read them as a unit; everything else follows.
#pragma once
#include "memory/globals_layout.h"
#include "memory/object.h"

namespace lisp {

constexpr int kStaticSymbolCount = 34;
constexpr int kMvSlots = 31;
constexpr int kKeySlots = 254;
constexpr int kImageNameSize = 260;
// The boundary table has rows of ten: at most ten generations of ten steps.
constexpr int kMaxGenerations = 10;
constexpr int kMaxSteps = 10;

// Indexes of the static symbols in KernelGlobals::sym, in creation order.
enum StaticSymbol {
    S_NIL,
    S_T,
    S_UNBOUND,
    S_COMPILE,
    S_QUOTE,
    S_INTERPRETER,
    S_PACKAGES,
    S_ARMED_FINALIZATIONS,
    S_TRIGGERED_FINALIZATIONS,
    S_SYS_ERROR,
    S_ERROR,
    S_THROW,
    S_SYSTEM_QUIT,
    S_RETURN_FROM,
    S_GO,
    S_ALLOW_OTHER_KEYS,
    S_LOAD_CODE_OBJECT,
    S_CLASS_OF,
    S_MODIFY_INSTANCE_FOR_REDEFINED_CLASS,
    S_FULL_SLOT_VALUE,
    S_SLOT_VALUE_UNBOUND,
    S_FULL_SET_SLOT_VALUE,
    S_DO_NOT_SCAVENGE,
    S_L1,
    S_L2,
    S_L3,
    S_L4,
    S_L5,
    S_LISP_WINDOW_PROC,
    S_ENUM_FONTS_PROC,
    S_ENUM_META_FILE_PROC,
    S_ENUM_OBJECTS_PROC,
    S_CALLBACK_HANDLER,
    S_GC_HOOK,
};

struct KernelGlobals {
    // --- memory management, in this order ---
    uint32_t heap_block;       // the heap block as obtained from the system
    uint32_t root_bit_table;   // one bit per word of the object area
    uint32_t page_table_block; // the page-table block as obtained
    uint32_t alloc_ptr;        // where the next object starts
    uint32_t alloc_limit;      // allocation may not pass this
    uint32_t heap_end;         // H + S - 0x10000
    uint32_t requested_size;   // byte count of the allocation that crossed the limit
    uint32_t gc_saved_fp;      // frame and stack pointer at collector entry
    uint32_t gc_saved_sp;
    uint32_t fixnum_zero;
    uint32_t char_zero;
    uint32_t page_table;    // address of the page table proper
    uint32_t gap_total;     // total size of the gaps of the last sweep
    uint32_t first_gap;     // address of the lowest gap
    uint32_t gc_time_ms;    // accumulated collection time
    uint32_t gc_symbol_arg; // package set of the symbol-collecting mode
    uint32_t condemned_start;
    uint32_t condemned_word_index;
    uint32_t remembered_lower_bound;
    // collector settings
    uint32_t gc_space; // allocation window in bytes
    int32_t dynamic_gc;
    int32_t explicit_gc;
    int32_t no_of_generations;
    int32_t promote_after_gcs;
    int32_t gcs_per_generation;
    int32_t next_generation; // the generation selector of the next collection

    // --- the rest of the kernel state ---
    uint32_t heap_size; // S of this run, in bytes
    uint32_t stack_allowance;
    // The multiple-value buffer: the count, then slot k at mv[k - 1].  Up to
    // 31 values; the unwinders put two more words (exit kind and target) in
    // front of them.
    uint32_t mv_count;
    Ref mv[kMvSlots + 2];
    uint32_t key_count; // keyword-argument block
    Ref key[kKeySlots];
    Ref allow_other_keys;
    Ref root_words[2]; // two collector roots, NIL at start-up
    Ref sym[kStaticSymbolCount];
    Ref undefined_function;
    Ref fixed_trampoline;
    Ref variable_trampoline;
    uint32_t static_end; // first byte after the undefined-function object
    // break and stack-check state
    uint8_t break_mode, break_requested, break_pending, soft_reported, hard_reported;
    uint16_t poll_counter;
    uint32_t soft_limit, hard_limit;
    // Lisp entry
    uint32_t lisp_stack_base;
    uint32_t toplevel_frame;
    uint32_t shell_frame;
    uint32_t current_os_frame; // innermost os frame: an OS call's, or a kernel bridge
    uint32_t mv_return;        // set by a kernel primitive that returns several values
    uint32_t unsafe;           // set while collecting or showing the out-of-memory box
    // The unwinders' registers (exec/unwind.cpp): the exit under way, its
    // target and what each algorithm needs to find its way back.
    uint32_t unwind_kind;  // exit kind number: 1 throw, 2 return, 3 restart, 4, 5
    Ref unwind_tag;        // throw tag, or jump closure
    uint32_t unwind_frame; // target frame of a frame return or restart
    uint32_t unwind_flags; // 1 when the values were several (DF set) at the throw
    uint32_t unwind_count; // frames still to take down (UnWindStackRelative)
    uint32_t unwind_stack; // its stack offset and code offset
    uint32_t unwind_code;
    uint32_t unwind_return; // return address and stack of a kind-NIL return to the caller
    uint32_t unwind_sp;
    char image_name[kImageNameSize];
    // the kernel reader
    uint8_t syntax[256];     // character classes, see console/reader.cpp
    uint8_t pushback;        // one pushed-back character code; 0 = empty
    uint32_t report_written; // a post-mortem report was written since the last reset
    // generations: boundary B[g][j] and the countdown of each generation
    uint32_t gen_boundary[kMaxGenerations][kMaxSteps];
    int32_t gen_counter[kMaxGenerations];
};

// The assembly glue knows the block by its symbol name.
extern KernelGlobals g asm("_kernel_globals");

inline Ref nil() {
    return g.sym[S_NIL];
}
inline Ref t_sym() {
    return g.sym[S_T];
}
inline Ref unbound() {
    return g.sym[S_UNBOUND];
}

// Fixnums: fixnum-zero + (v & 0xFFFF).  Characters: char-zero + code.
inline bool is_fixnum(Ref r) {
    return r - g.fixnum_zero <= 0xFFFF;
}
inline int16_t fixnum_value(Ref r) {
    return static_cast<int16_t>(r & 0xFFFF);
}
inline Ref make_fixnum(int32_t v) {
    return g.fixnum_zero | (static_cast<uint32_t>(v) & 0xFFFF);
}
inline bool fits_fixnum(int32_t v) {
    return v >= -32768 && v <= 32767;
}
inline bool is_character(Ref r) {
    return r - g.char_zero <= 0xFF;
}
inline uint8_t char_code(Ref r) {
    return static_cast<uint8_t>(r & 0xFF);
}
inline Ref make_character(uint8_t c) {
    return g.char_zero + c;
}

} // namespace lisp
