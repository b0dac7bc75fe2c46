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
#define G_MV_SLOT(k) (G_MV_COUNT + 4 * (k)) /* slot k = 1..33 */
#define G_KEY_COUNT 248
#define G_KEY 252
#define G_ALLOW_OTHER_KEYS 1268
#define G_NIL 1280
#define G_STATIC_SYMBOL(k) (G_NIL + 4 * (k))
#define G_UNDEFINED_FUNCTION 1416
#define G_BREAK_MODE 1432
#define G_BREAK_REQUESTED 1433
#define G_BREAK_PENDING 1434
#define G_SOFT_REPORTED 1435
#define G_HARD_REPORTED 1436
#define G_POLL_COUNTER 1438
#define G_SOFT_LIMIT 1440
#define G_HARD_LIMIT 1444
#define G_CURRENT_OS_FRAME 1460
#define G_MV_RETURN 1464
#define G_UNSAFE 1468
#define G_UNWIND_KIND 1472
#define G_UNWIND_TAG 1476
#define G_UNWIND_FRAME 1480
#define G_UNWIND_FLAGS 1484
#define G_UNWIND_COUNT 1488
#define G_UNWIND_STACK 1492
#define G_UNWIND_CODE 1496
#define G_UNWIND_RETURN 1500
#define G_UNWIND_SP 1504

/* Static symbols by their index in the globals block. */
#define SYMBOL_T 1
#define SYMBOL_UNBOUND 2
#define SYMBOL_COMPILE 3
#define SYMBOL_SYS_ERROR 9
#define SYMBOL_ERROR 10
#define SYMBOL_THROW 11
#define SYMBOL_SYSTEM_QUIT 12
#define SYMBOL_RETURN_FROM 13
#define SYMBOL_GO 14
#define SYMBOL_ALLOW_OTHER_KEYS 15
#endif
