/* Fast paths of the generic arithmetic primitives for fixnum operands.

   Each entry handles two fixnums (one for 1+ and 1-) itself: the 32-bit
   result of the sign-extended values is returned as a fixnum when it fits 16
   bits, else as a one-digit bignum allocated inline when it fits under the
   allocation limit.  Everything else (other operand types, other argument
   counts, an allocation that must collect) jumps to the C++ body's glue
   entry with the registers and the stack exactly as they came in.

   Registers on entry: the last argument in eax, the one before it at
   [esp + 4], the count in ecx for variable arity.  ebx, edx and esi are
   scratch; ebp, edi and esp are kept. */

#include "memory/globals_layout.h"

        .intel_syntax noprefix
        .text

/* ZF clear (jnz taken) when reg is not a fixnum; uses ebx. */
        .macro NOT_FIXNUM reg
        mov     ebx, \reg
        sub     ebx, dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        cmp     ebx, 0xFFFF
        .endm

/* ebx holds a 32-bit integer result: return it by the integer rule, popping
   `pop` bytes of stack arguments, or go to `slow` when a bignum would have
   to wait for a collection (eax is still the last argument then). */
        .macro RETURN_INTEGER pop, slow
        movsx   edx, bx
        cmp     edx, ebx
        jne     1f
        movzx   eax, bx
        or      eax, dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        cld
        ret     \pop
1:      mov     esi, dword ptr [_kernel_globals + G_ALLOC_PTR]
        lea     edx, [esi + 8]
        cmp     edx, dword ptr [_kernel_globals + G_ALLOC_LIMIT]
        ja      \slow
        mov     dword ptr [_kernel_globals + G_ALLOC_PTR], edx
        mov     dword ptr [esi], 0x00010003     /* type 3, one digit */
        mov     dword ptr [esi + 4], ebx
        mov     eax, esi
        cld
        ret     \pop
        .endm

/* +, -, * of two fixnums. */
        .macro BINARY name, fallback, op
        .globl  _\name
        .p2align 4
_\name:
        cmp     ecx, 2
        jne     _\fallback
        NOT_FIXNUM eax
        ja      _\fallback
        mov     esi, dword ptr [esp + 4]
        NOT_FIXNUM esi
        ja      _\fallback
        movsx   ebx, si
        movsx   edx, ax
        \op     ebx, edx
        RETURN_INTEGER 4, _\fallback
        .endm

        BINARY  prim_plus_fast, prim_plus_entry, add
        BINARY  prim_minus_fast, prim_minus_entry, sub
        BINARY  prim_times_fast, prim_times_entry, imul

/* 1+ and 1- (fixed arity 1; also the support routines that compiled code
   calls when its inline increment does not apply). */
        .macro UNARY name, fallback, op
        .globl  _\name
        .p2align 4
_\name:
        NOT_FIXNUM eax
        ja      _\fallback
        movsx   ebx, ax
        \op     ebx, 1
        RETURN_INTEGER 0, _\fallback
        .endm

        UNARY   prim_one_plus_fast, prim_one_plus_entry, add
        UNARY   prim_one_minus_fast, prim_one_minus_entry, sub

/* <, >, <=, >= and = of two fixnums: T or NIL. */
        .macro CHAIN2 name, fallback, jcc
        .globl  _\name
        .p2align 4
_\name:
        cmp     ecx, 2
        jne     _\fallback
        NOT_FIXNUM eax
        ja      _\fallback
        mov     esi, dword ptr [esp + 4]
        NOT_FIXNUM esi
        ja      _\fallback
        cmp     si, ax
        mov     eax, dword ptr [_kernel_globals + G_STATIC_SYMBOL(SYMBOL_T)]
        \jcc    1f
        mov     eax, dword ptr [_kernel_globals + G_NIL]
1:      cld
        ret     4
        .endm

        CHAIN2  prim_lt_fast, prim_lt_entry, jl
        CHAIN2  prim_gt_fast, prim_gt_entry, jg
        CHAIN2  prim_le_fast, prim_le_entry, jle
        CHAIN2  prim_ge_fast, prim_ge_entry, jge
        CHAIN2  prim_num_equal_fast, prim_num_equal_entry, je

/* The one- and two-argument fixnum-only primitives: no frame, no type
   check; the low 16 bits of any reference serve as its value, and the result
   is always a fixnum or T/NIL. */
        .macro IUNARY name, op
        .globl  _\name
        .p2align 4
_\name:
        \op     ax
        movzx   eax, ax
        or      eax, dword ptr [_kernel_globals + G_FIXNUM_ZERO]
        cld
        ret
        .endm

        IUNARY  prim_i_one_plus, inc
        IUNARY  prim_i_one_minus, dec
        IUNARY  prim_ilognot, not

        .macro ITEST name, jcc
        .globl  _\name
        .p2align 4
_\name:
        test    ax, ax
        mov     eax, dword ptr [_kernel_globals + G_STATIC_SYMBOL(SYMBOL_T)]
        \jcc    1f
        mov     eax, dword ptr [_kernel_globals + G_NIL]
1:      cld
        ret
        .endm

        ITEST   prim_iplusp, jg
        ITEST   prim_izerop, je
        ITEST   prim_iminusp, jl

        .macro ICOMPARE name, jcc
        .globl  _\name
        .p2align 4
_\name:
        mov     edx, dword ptr [esp + 4]
        cmp     dx, ax
        mov     eax, dword ptr [_kernel_globals + G_STATIC_SYMBOL(SYMBOL_T)]
        \jcc    1f
        mov     eax, dword ptr [_kernel_globals + G_NIL]
1:      cld
        ret     4
        .endm

        ICOMPARE prim_ilt, jl
        ICOMPARE prim_igt, jg
        ICOMPARE prim_ile, jle
        ICOMPARE prim_ige, jge
