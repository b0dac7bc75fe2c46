/*
 * Defines the one kernel globals block and checks, when the kernel is built, that each field the
 * assembly glue reads by offset sits exactly where the layout constants say, so that C++ and the
 * glue agree on every word.
 */
#include "memory/globals.h"

namespace lisp {

// The block lives in its own section so that it is one contiguous, findable
// unit of kernel state.
__attribute__((section("_DATA2"))) KernelGlobals g asm("_kernel_globals");

// Any field that moves, through a new member or a changed type before it, stops the build with
// that field's name as the message.
#define CHECK_OFFSET(field, value) static_assert(offsetof(KernelGlobals, field) == (value), #field)
CHECK_OFFSET(heap_block, 0);
CHECK_OFFSET(root_bit_table, G_ROOT_BIT_TABLE);
CHECK_OFFSET(alloc_ptr, G_ALLOC_PTR);
CHECK_OFFSET(alloc_limit, G_ALLOC_LIMIT);
CHECK_OFFSET(requested_size, G_REQUESTED_SIZE);
CHECK_OFFSET(gc_saved_fp, G_GC_SAVED_FP);
CHECK_OFFSET(gc_saved_sp, G_GC_SAVED_SP);
CHECK_OFFSET(fixnum_zero, G_FIXNUM_ZERO);
CHECK_OFFSET(char_zero, G_CHAR_ZERO);
// Twenty-five 32-bit memory-management words come before this field, from heap_block to
// gcs_per_generation, so it lies at 25 × 4 = 100.
CHECK_OFFSET(next_generation, 100);
CHECK_OFFSET(mv_count, G_MV_COUNT);
CHECK_OFFSET(key_count, G_KEY_COUNT);
CHECK_OFFSET(key, G_KEY);
CHECK_OFFSET(allow_other_keys, G_ALLOW_OTHER_KEYS);
// S_NIL is index 0, so the start of the static-symbol array is NIL's own word.
CHECK_OFFSET(sym, G_NIL);
CHECK_OFFSET(undefined_function, G_UNDEFINED_FUNCTION);
CHECK_OFFSET(break_mode, G_BREAK_MODE);
CHECK_OFFSET(break_requested, G_BREAK_REQUESTED);
CHECK_OFFSET(break_pending, G_BREAK_PENDING);
CHECK_OFFSET(soft_reported, G_SOFT_REPORTED);
CHECK_OFFSET(hard_reported, G_HARD_REPORTED);
CHECK_OFFSET(poll_counter, G_POLL_COUNTER);
CHECK_OFFSET(soft_limit, G_SOFT_LIMIT);
CHECK_OFFSET(hard_limit, G_HARD_LIMIT);
CHECK_OFFSET(current_os_frame, G_CURRENT_OS_FRAME);
CHECK_OFFSET(mv_return, G_MV_RETURN);
CHECK_OFFSET(unsafe, G_UNSAFE);
CHECK_OFFSET(unwind_kind, G_UNWIND_KIND);
CHECK_OFFSET(unwind_tag, G_UNWIND_TAG);
CHECK_OFFSET(unwind_frame, G_UNWIND_FRAME);
CHECK_OFFSET(unwind_flags, G_UNWIND_FLAGS);
CHECK_OFFSET(unwind_count, G_UNWIND_COUNT);
CHECK_OFFSET(unwind_stack, G_UNWIND_STACK);
CHECK_OFFSET(unwind_code, G_UNWIND_CODE);
CHECK_OFFSET(unwind_return, G_UNWIND_RETURN);
CHECK_OFFSET(unwind_sp, G_UNWIND_SP);
// The other SYMBOL_ indexes must follow the StaticSymbol enum's order; inserting a symbol there
// shifts them all.
static_assert(SYMBOL_T == S_T && SYMBOL_UNBOUND == S_UNBOUND && SYMBOL_COMPILE == S_COMPILE &&
              SYMBOL_SYS_ERROR == S_SYS_ERROR && SYMBOL_ERROR == S_ERROR &&
              SYMBOL_THROW == S_THROW && SYMBOL_SYSTEM_QUIT == S_SYSTEM_QUIT &&
              SYMBOL_RETURN_FROM == S_RETURN_FROM && SYMBOL_GO == S_GO &&
              SYMBOL_ALLOW_OTHER_KEYS == S_ALLOW_OTHER_KEYS);

} // namespace lisp
