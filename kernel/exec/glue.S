/* Entry glue between the register contract of compiled Lisp code and the
   kernel's C++ code, and the way back from C++ into Lisp.

   Entering a C++ primitive (arguments: all but the last pushed, first first;
   the last in eax; the count in ecx for variable arity):

     fp+8...   the stack arguments (in the caller's frame)
     fp+4      return address
     fp        caller's frame pointer
     fp-4      fixnum 0            kernel frame marker
     fp-8      last argument       (NIL when there is none)
     fp-12     argument count      as a fixnum
     fp-16     0                   bridge os frame: return slot
     fp-20     fp                  bridge: saved frame pointer   <- bridge fp
     fp-24     fixnum 4            bridge: os frame marker
     fp-28     NIL                 bridge: holder (the one word the walk scans)
     fp-32..48 0 0 NIL NIL 0       bridge: count, converter, error code,
                                   error object, pending exit
     fp-52     previous current os frame (raw; below what any walk reads)

   The bridge becomes the current os frame while C++ runs, so frames that are
   started on behalf of C++ link to it and the walk never meets a C++ frame. */

#include "memory/globals_layout.h"

        .intel_syntax noprefix
        .text

/* edx = argument count (or the entry index for the stand-ins),
   ecx = the C++ body, eax = last argument. */
        .p2align 4
glue_common:
        push    ebp
        mov     ebp, esp
        push    dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        cld
        test    edx, edx
        jnz     1f
        mov     eax, dword ptr [_kernel_globals + G_NIL]
1:      push    eax
        movzx   eax, dx
        or      eax, dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        push    eax
        push    0
        push    ebp
        mov     eax, dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        add     eax, 4
        push    eax
        mov     eax, dword ptr [_kernel_globals + G_NIL]
        push    eax
        push    0
        push    0
        push    eax
        push    eax
        push    0
        push    dword ptr [_kernel_globals + G_CURRENT_OS_FRAME]
        lea     eax, [ebp - 20]
        mov     dword ptr [_kernel_globals + G_CURRENT_OS_FRAME], eax

        push    edx
        push    ebp
        call    ecx
        add     esp, 8

        mov     ecx, dword ptr [ebp - 52]
        mov     dword ptr [_kernel_globals + G_CURRENT_OS_FRAME], ecx
        movsx   ecx, word ptr [ebp - 12]
        dec     ecx
        jns     2f
        xor     ecx, ecx
2:      mov     edi, dword ptr [_kernel_globals + G_NIL]
        cmp     dword ptr [_kernel_globals + G_MV_RETURN], 0
        je      3f
        mov     dword ptr [_kernel_globals + G_MV_RETURN], 0
        std
3:      mov     esp, ebp
        pop     ebp
        pop     edx
        lea     esp, [esp + 4 * ecx]
        jmp     edx

/* One entry per C++ primitive: fixed arity passes its count, variable arity
   the count register. */
        .macro CPRIM name, body, arity
        .globl  _\name
        .p2align 4
_\name:
        .if \arity < 0
        mov     edx, ecx
        .else
        mov     edx, \arity
        .endif
        mov     ecx, offset _\body
        jmp     glue_common
        .endm

#define PRIM(index, body, arity) CPRIM body##_entry, body, arity
#define FALLBACK(body, arity) CPRIM body##_entry, body, arity
#include "exec/cprims.def"
#undef PRIM
#undef FALLBACK

/* KERNEL-ERROR (entry 123): jumped to, never called, with the error code
   fixnum in eax, the offending object in ebx and ebp at the failing code's
   frame chain.  The C++ side never returns. */
        .globl  _prim_kernel_error
        .p2align 4
_prim_kernel_error:
        cld
        mov     edi, dword ptr [_kernel_globals + G_NIL]
        push    ebp
        push    ebx
        push    eax
        call    _kernel_error_entry
        int3

/* The support routines that report a failed function entry.  Each is
   jumped to with ebp at the failing function's frame. */
        .globl  _support_wrong_args
        .p2align 4
_support_wrong_args:
        mov     dword ptr [ebp + 4], 1          /* the body never began */
        mov     ebx, dword ptr [_kernel_globals + G_NIL]
        mov     eax, 7
        jmp     raise_fixnum_code
        .globl  _support_unbound_symbol
        .p2align 4
_support_unbound_symbol:
        mov     eax, 64
        jmp     raise_fixnum_code
        .globl  _support_undefined_function
        .p2align 4
_support_undefined_function:
        mov     eax, 5
raise_fixnum_code:
        or      eax, dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        jmp     _prim_kernel_error

/* Entry 363: returns at once, eax untouched. */
        .globl  _prim_return_at_once
        .p2align 4
_prim_return_at_once:
        cld
        ret

/* Stand-ins for entries this kernel does not have yet: each pushes its index
   and reports through a C++ body that never returns. */
        .altmacro
        .macro MISSING_ENTRY i
        push    \i
        jmp     missing_primitive_common
        .p2align 4
        .endm
        .macro MISSING_SUPPORT i
        push    \i
        jmp     missing_support_common
        .p2align 4
        .endm

        .p2align 4
        .globl  _missing_primitive_stubs
_missing_primitive_stubs:
        .set    idx, 0
        .rept   364
        MISSING_ENTRY %idx
        .set    idx, idx + 1
        .endr

        .globl  _missing_support_stubs
_missing_support_stubs:
        .set    idx, 0
        .rept   26
        MISSING_SUPPORT %idx
        .set    idx, idx + 1
        .endr
        .noaltmacro

missing_primitive_common:
        pop     edx
        mov     eax, dword ptr [_kernel_globals + G_NIL]
        mov     ecx, offset _prim_missing
        jmp     glue_common
missing_support_common:
        pop     edx
        mov     eax, dword ptr [_kernel_globals + G_NIL]
        mov     ecx, offset _support_missing
        jmp     glue_common

/* Ref lisp_call_raw(Ref identity, Ref code, int nargs, const Ref *args,
                    uint32_t link)
   Calls a compiled function as the kernel does: a call frame whose saved
   frame pointer is `link` (the current os frame, or for an error the failing
   code's frame; never this C++ frame), arguments pushed first first,
   ecx = count, ebp = the new frame, esi = the code object, edi = NIL, and a
   direct call of the normal entry.  The callee removes the whole frame and
   returns with ebp = link; ours is recomputed from esp.  The
   multiple-values flag (DF) is handed back in lisp_call_multiple. */
        .data
        .globl  _lisp_call_multiple
_lisp_call_multiple:
        .long   0
        .text
        .globl  _lisp_call_raw
        .p2align 4
_lisp_call_raw:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        mov     esi, dword ptr [ebp + 12]       /* code object */
        mov     ecx, dword ptr [ebp + 16]       /* count */
        mov     edx, dword ptr [ebp + 20]       /* arguments */
        push    0
        push    dword ptr [ebp + 24]            /* link */
        mov     ebx, esp                        /* the new frame pointer */
        push    dword ptr [ebp + 8]             /* identity */
        push    esi                             /* code object */
        xor     eax, eax
1:      cmp     eax, ecx
        jge     2f
        push    dword ptr [edx + 4 * eax]
        inc     eax
        jmp     1b
2:      mov     ebp, ebx
        mov     edi, dword ptr [_kernel_globals + G_NIL]
        cld
        lea     eax, [esi + 8]
        call    eax
        lea     ebp, [esp + 12]
        pushfd
        pop     edx
        shr     edx, 10
        and     edx, 1
        mov     dword ptr [_lisp_call_multiple], edx
        cld
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

/* Ref primitive_call_raw(int index, int nargs, const Ref *args)
   Calls primitive-table entry `index` as compiled code would, without an
   arity check: all arguments but the last pushed, the last in eax, ecx = the
   count.  The pushed arguments sit in a kernel frame linked to the current
   os frame, so a collection inside the primitive finds and updates them. */
        .globl  _primitive_call_raw
        .p2align 4
_primitive_call_raw:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        mov     ecx, dword ptr [ebp + 12]       /* count */
        mov     edx, dword ptr [ebp + 16]       /* arguments */
        mov     ebx, dword ptr [ebp + 8]        /* index */
        push    0
        push    dword ptr [_kernel_globals + G_CURRENT_OS_FRAME]
        mov     esi, esp                        /* the kernel frame */
        push    dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        mov     eax, dword ptr [_kernel_globals + G_NIL]
        xor     edi, edi
1:      lea     edi, [edi + 1]
        cmp     edi, ecx
        jge     2f
        push    dword ptr [edx + 4 * edi - 4]
        jmp     1b
2:      test    ecx, ecx
        jz      3f
        mov     eax, dword ptr [edx + 4 * ecx - 4]
3:      mov     ebp, esi
        mov     edi, dword ptr [_kernel_globals + G_NIL]
        cld
        call    dword ptr [edi + 4 * ebx - 0x18000]
        /* The primitive keeps ebp (our kernel frame, 20 bytes below our own
           frame pointer) and has popped its stack arguments. */
        lea     ebp, [ebp + 20]
        pushfd
        pop     edx
        shr     edx, 10
        and     edx, 1
        mov     dword ptr [_lisp_call_multiple], edx
        cld
        lea     esp, [ebp - 12]
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret
