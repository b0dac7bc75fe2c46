#include "memory/globals.h"

namespace lisp {

// The block lives in its own section so that it is one contiguous, findable
// unit of kernel state.
__attribute__((section("_DATA2"))) KernelGlobals g asm("_kernel_globals");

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
CHECK_OFFSET(next_generation, 100);
CHECK_OFFSET(mv_count, G_MV_COUNT);
CHECK_OFFSET(sym, G_NIL);
CHECK_OFFSET(current_os_frame, G_CURRENT_OS_FRAME);
CHECK_OFFSET(mv_return, G_MV_RETURN);

} // namespace lisp
