/* Byte offsets of the globals-block words that the assembly glue uses.
   Plain #defines so that the .S files can include this too; globals.cpp
   checks every one against the C++ layout. */
#ifndef GLOBALS_LAYOUT_H
#define GLOBALS_LAYOUT_H
#define G_ROOT_BIT_TABLE 4
#define G_ALLOC_PTR 12
#define G_ALLOC_LIMIT 16
#define G_REQUESTED_SIZE 24
#define G_GC_SAVED_FP 28
#define G_GC_SAVED_SP 32
#define G_FIXNUM_ZERO 36
#define G_CHAR_ZERO 40
#define G_MV_COUNT 112
#define G_NIL 1276
#define G_CURRENT_OS_FRAME 1456
#define G_MV_RETURN 1460
#endif
