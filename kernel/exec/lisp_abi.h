/* The machine-level contract between compiled Lisp code and the kernel, as
   plain #defines so that the assembly sources and C++ share one copy.
   Everything here is frozen by the compiled code that images carry.

   Compiled code keeps NIL in edi and reaches the kernel through the block
   below it; frames are chained through ebp. */
#ifndef LISP_ABI_H
#define LISP_ABI_H

/* The NIL-relative block (byte offsets from NIL). */
#define NIL_PRIMITIVES (-0x18000)  /* 364 words: the primitive table */
#define NIL_SUPPORT (-0x16000)     /* 26 words: the support routine table */
#define NIL_CATCH_CHAIN (-0x14000) /* innermost catch, trap or trap-most frame */
#define NIL_CLOSURE_ENV (-0x13FFC) /* the current closure variable packet */
#define NIL_FIXNUM_ZERO (-0x10000) /* fixnum 0; fixnum k is NIL_FIXNUM_ZERO + k */
#define NIL_FIXNUM(k) (NIL_FIXNUM_ZERO + (k))
#define PRIM_SLOT(i) (NIL_PRIMITIVES + 4 * (i))
#define SUPPORT_SLOT(i) (NIL_SUPPORT + 4 * (i))

/* The static symbols T and UNBOUND follow NIL at fixed distances: NIL and T
   are 24-byte symbols with 8-byte names behind them.  NIL's address is 64 KB
   aligned, so clearing the low byte of T's address gives NIL. */
#define NIL_T_OFFSET 0x20
#define NIL_UNBOUND_OFFSET 0x40

/* Support routine table indexes. */
#define SUP_COPY_MVB_TO_STACK 0
#define SUP_COPY_STACK_TO_MVB 1
#define SUP_EMPTY_KEY_BLOCK 2
#define SUP_COPY_TO_KEY_BLOCK 3
#define SUP_CREATE_CLOSURE_VAR_PKT 4
#define SUP_EQL_COMPARISON 5
#define SUP_LISP_ENTRY_SEQUENCE 6
#define SUP_LIST_FROM_STACK 7
#define SUP_LIST_TO_STACK 8
#define SUP_MAKE_CALL_FRAME_FOR_ACC 9
#define SUP_MAKE_CLOSURE_OBJECT 10
#define SUP_MAKE_JUMP_CLOSURE 11
#define SUP_MULTIPLE_VALUE_LIST 12
#define SUP_NTH_VALUE 13
#define SUP_ONE_MINUS_UNDERFLOW 14
#define SUP_ONE_PLUS_OVERFLOW 15
#define SUP_PARSE_KEY_BLOCK 16
#define SUP_GET_INSTRUCTION_POINTER 17
#define SUP_TAG_GOTO 18
#define SUP_THROW 19
#define SUP_UNWIND 20
#define SUP_UNBOUND_SYMBOL_ERR 21
#define SUP_UNDEFINED_FUNCTION_ERR 22
#define SUP_UNWIND_STACK_RELATIVE 23
#define SUP_WRONG_ARGS_ERR 24
#define SUP_SET_POINTER_AND_ROOTBIT 25

/* Primitive table indexes the templates and routines use. */
#define PRIM_KERNEL_ERROR 123
#define PRIM_NOTHING 363

/* Frames: offsets from the frame pointer. */
#define FRAME_RETURN 4       /* return address; 0 while built, 1 after a failed entry */
#define FRAME_MARKER (-4)    /* function identity, or the fixnum of a special kind */
#define FRAME_CODE (-8)      /* code object of a Lisp, catch, trap or trap-most frame */
#define FRAME_ARG1 (-12)     /* first argument of a Lisp frame */
#define CATCH_PREVIOUS (-12) /* next outer frame of the catch chain (raw) */
#define CATCH_TAG (-16)
#define OS_PREVIOUS (-32) /* the os frame that was current before this one (raw) */

/* Frame kinds: the marker is the fixnum of the kind. */
#define KIND_KERNEL 0
#define KIND_CATCH 1
#define KIND_TRAP 2
#define KIND_BASE 3
#define KIND_OS 4
#define KIND_CALLBACK 5
#define KIND_TRAPMOST 6

/* Object layouts the assembly touches. */
#define TYPE_CONS 0
#define TYPE_SYMBOL 1
#define TYPE_BIGNUM 3
#define TYPE_CODE 6
#define TYPE_CLOSURE 16
#define TYPE_PACKET 17
#define TYPE_JUMP_CLOSURE 22
#define SYMBOL_FUNCTION 4
#define SYMBOL_VALUE 8
#define CONS_CAR 4
#define CONS_CDR 8
#define CODE_EXIT 4
#define CODE_RESTART 6
#define CODE_ENTRY 8
#define PACKET_OUTER 4
#define PACKET_CELLS 8
#define CLOSURE_ENV 4
#define CLOSURE_STUB 8
#define CLOSURE_CODE 12
#define CLOSURE_SIZE 24
#define JUMP_LABEL 2
#define JUMP_CODE 4
#define JUMP_FP 8
#define JUMP_SP 12
#define JUMP_SIZE 16

#endif
