/* Assembly macros shared by the support routines and the assembly
   primitives (include after `.intel_syntax noprefix`).

   ENTER_C body: from a routine entered by a call, with its return address
   on top of the stack, builds the same frames the glue of C++ primitives
   builds and calls `body(fp)` (cdecl):

     fp+4      return address (into Lisp code: relocated by the collector)
     fp        caller's frame pointer
     fp-4      fixnum 0           kernel frame marker
     fp-8      eax                scanned: a reference or a small number
     fp-12     edx                scanned: a reference or a small number
     fp-16..48 bridge os frame    (its frame pointer at fp-20)
     fp-52     previous current os frame   (raw: nothing below the bridge
     fp-56     ecx                           is ever scanned)
     fp-60     esi
     fp-64     ebx

   The walk takes the saved eax and edx for objects: a routine puts only
   references or small numbers there before ENTER_C (never a stale return
   address or the allocation pointer).

   The bridge becomes the current os frame, so whatever the body starts (a
   collection, a call into Lisp) links to the frames of the routine's
   caller, which the collector then scans and updates: the body re-reads
   fp-8 and fp-12 and the caller's words after anything that may allocate.
   On return eax holds the body's result, edi = NIL and the bridge is gone
   from the os-frame chain; LEAVE_C then removes the frames, leaving the
   return address on top of the stack. */
#ifndef ASM_BRIDGE_H
#define ASM_BRIDGE_H
#include "exec/lisp_abi.h"
#include "memory/globals_layout.h"

/* Assembly text: not for the C++ formatter. */
// clang-format off

#define GLOBAL(offset) dword ptr [_kernel_globals + (offset)]
#define GLOBAL_BYTE(offset) byte ptr [_kernel_globals + (offset)]
#define GLOBAL_WORD(offset) word ptr [_kernel_globals + (offset)]

/* Saved registers in an ENTER_C frame. */
#define BRIDGE_EAX (-8)
#define BRIDGE_EDX (-12)
#define BRIDGE_ECX (-56)
#define BRIDGE_ESI (-60)
#define BRIDGE_EBX (-64)

        .macro ENTER_C body
        push    ebp
        mov     ebp, esp
        push    GLOBAL(G_FIXNUM_ZERO)
        push    eax
        push    edx
        push    0
        push    ebp
        mov     edx, GLOBAL(G_FIXNUM_ZERO)
        add     edx, KIND_OS
        push    edx
        mov     edx, GLOBAL(G_NIL)
        push    edx
        push    0
        push    0
        push    edx
        push    edx
        push    0
        push    GLOBAL(G_CURRENT_OS_FRAME)
        lea     edx, [ebp - 20]
        mov     GLOBAL(G_CURRENT_OS_FRAME), edx
        push    ecx
        push    esi
        push    ebx
        cld
        push    ebp
        call    \body
        add     esp, 4
        mov     edx, dword ptr [ebp - 52]
        mov     GLOBAL(G_CURRENT_OS_FRAME), edx
        mov     edi, GLOBAL(G_NIL)
        .endm

        .macro LEAVE_C
        mov     esp, ebp
        pop     ebp
        .endm

/* Raise kernel error k (a number) with the object in ebx: a jump to
   KERNEL-ERROR with ebp at the caller's frames. */
        .macro RAISE_ERROR k
        mov     eax, \k
        or      eax, GLOBAL(G_FIXNUM_ZERO)
        mov     edi, GLOBAL(G_NIL)
        jmp     dword ptr [edi + PRIM_SLOT(PRIM_KERNEL_ERROR)]
        .endm

/* The stack guard of the routines that push without bound (FUNCALL, APPLY,
   ListToStack): below the soft limit, error 71 once; at or below the hard
   limit, error 241 every time (kernel routines cannot go on there the way
   a Lisp function may).  Uses no register but the flags. */
        .macro STACK_GUARD
        cmp     esp, GLOBAL(G_SOFT_LIMIT)
        jae     9001f
        call    stack_guard_slow
9001:
        .endm

// clang-format on

#endif
