/* The generic calls and the multiple-value primitives: FUNCALL, APPLY,
   %FUNCALL, VALUES and VALUES-LIST, entered like any primitive (all
   arguments but the last pushed, first first; the last in eax; the count in
   ecx).

   FUNCALL and APPLY build a kernel frame holding their count (raw) and last
   argument, push a call frame for the callee above it and call its normal
   entry directly; the callee's result and multiple-values flag come back
   unchanged, and the primitive then removes its frame and its own stack
   arguments. */
#include "exec/asm_bridge.h"

        .intel_syntax noprefix
        .text

/* edx = the function (not a lambda expression: those are compiled first),
   esi = its type code: pushes the call-frame header or raises error 14. */
        .macro PUSH_HEADER
        cmp     esi, TYPE_SYMBOL
        jne     101f
        push    0
        push    ebp
        push    edx
        push    dword ptr [edx + SYMBOL_FUNCTION]
        jmp     103f
101:    cmp     esi, TYPE_CODE
        je      102f
        cmp     esi, TYPE_CLOSURE
        je      102f
        mov     ebx, edx
        RAISE_ERROR 14
102:    push    0
        push    ebp
        push    edx
        push    edx
103:
        .endm

/* Pushes the stack arguments that follow the function (the n-2 words from
   [ebp + 4n - 4] down to [ebp + 8]); ecx = n. */
        .macro PUSH_MIDDLE_ARGUMENTS
        lea     esi, [ebp + 4 * ecx - 4]
        lea     edx, [ebp + 8]
201:    cmp     esi, edx
        jb      202f
        push    dword ptr [esi]
        sub     esi, 4
        jmp     201b
202:
        .endm

/* Removes the primitive's kernel frame and returns, popping its own stack
   arguments: ecx = its argument count (the last one came in eax). */
        .macro RETURN_POPPING_ARGUMENTS
        mov     esp, ebp
        pop     ebp
        pop     edx
        lea     esp, [esp + 4 * ecx - 4]
        jmp     edx
        .endm

/* The call and the way back: ecx = the callee's argument count. */
        .macro CALL_AND_RETURN
        lea     ebp, [esp + 4 * ecx + 8]
        mov     esi, dword ptr [ebp + FRAME_CODE]
        add     esi, CODE_ENTRY
        call    esi
        mov     ecx, dword ptr [ebp - 8]
        RETURN_POPPING_ARGUMENTS
        .endm

/* edx := the function argument (the deepest; eax when it is the only one),
   esi := its type code; a lambda expression goes to `compile`, anything
   below NIL to error 14. */
        .macro FIND_FUNCTION compile
        mov     edx, eax
        cmp     ecx, 1
        je      301f
        mov     edx, dword ptr [esp + 4 * ecx - 4]
301:    cmp     edx, edi
        jae     302f
        mov     ebx, edx
        RAISE_ERROR 14
302:    movzx   esi, byte ptr [edx]
        cmp     esi, TYPE_CONS
        je      \compile
        .endm

/* The kernel frame of FUNCALL and APPLY (count at fp-8, function at fp-12,
   both scanned by the collector), the callee's frame header, and the
   arguments between the function and the last one. */
        .macro OPEN_CALL
        push    ebp
        mov     ebp, esp
        push    GLOBAL(G_FIXNUM_ZERO)
        push    ecx
        push    eax
        cld
        STACK_GUARD
        PUSH_HEADER
        mov     ecx, dword ptr [ebp - 8]
        PUSH_MIDDLE_ARGUMENTS
        .endm

/* FUNCALL (39): the function, then its arguments. */
        .globl  _prim_funcall
        .p2align 4
_prim_funcall:
        test    ecx, ecx
        jz      wrong_count
        FIND_FUNCTION funcall_compile
        OPEN_CALL
        mov     ecx, dword ptr [ebp - 8]
        dec     ecx
        jz      1f
        push    dword ptr [ebp - 12]
1:      CALL_AND_RETURN

/* A lambda expression as the function: compiled through COMPILE into the
   argument's place, then the call starts again. */
funcall_compile:
        ENTER_C _support_compile_function_argument
        mov     eax, dword ptr [ebp + BRIDGE_EAX]
        mov     ecx, dword ptr [ebp + BRIDGE_ECX]
        LEAVE_C
        jmp     _prim_funcall

/* %FUNCALL (38): FUNCALL in a clean dynamic context: no closure
   environment and an empty catch chain while the function runs.  Both are
   put back when it returns normally, so that the caller's open catches and
   closure variables still work afterwards; a non-local exit out of the call
   leaves them to the unwinder like any exit.

   Its kernel frame holds the saved environment, the saved chain head as two
   fixnums (high and low half: a raw stack address must not sit in a scanned
   frame), the count, and a copy of the stack arguments for FUNCALL, which
   removes them again. */
        .globl  _prim_sys_funcall
        .p2align 4
_prim_sys_funcall:
        test    ecx, ecx
        jz      wrong_count
        push    ebp
        mov     ebp, esp
        push    GLOBAL(G_FIXNUM_ZERO)
        push    dword ptr [edi + NIL_CLOSURE_ENV]
        mov     edx, dword ptr [edi + NIL_CATCH_CHAIN]
        movzx   ebx, dx
        or      ebx, GLOBAL(G_FIXNUM_ZERO)
        push    ebx
        shr     edx, 16
        or      edx, GLOBAL(G_FIXNUM_ZERO)
        push    edx
        push    ecx
        cld
        STACK_GUARD
        lea     edx, [ecx - 1]
1:      test    edx, edx
        jz      2f
        push    dword ptr [ebp + 4 * edx + 4]
        dec     edx
        jmp     1b
2:      mov     dword ptr [edi + NIL_CLOSURE_ENV], edi
        mov     dword ptr [edi + NIL_CATCH_CHAIN], 0
        call    _prim_funcall
        movzx   edx, word ptr [ebp - 16]
        shl     edx, 16
        movzx   ebx, word ptr [ebp - 12]
        or      edx, ebx
        mov     dword ptr [edi + NIL_CATCH_CHAIN], edx
        mov     edx, dword ptr [ebp - 8]
        mov     dword ptr [edi + NIL_CLOSURE_ENV], edx
        mov     ecx, dword ptr [ebp - 20]
        RETURN_POPPING_ARGUMENTS

/* APPLY (40): the function, arguments, and a list of further arguments
   (taken up to its first tail that is not a cons). */
        .globl  _prim_apply
        .p2align 4
_prim_apply:
        cmp     ecx, 2
        jb      wrong_count
        FIND_FUNCTION apply_compile
        OPEN_CALL
        mov     edx, dword ptr [ebp - 8]
        sub     edx, 2
        mov     eax, dword ptr [ebp - 12]
1:      cmp     byte ptr [eax], TYPE_CONS
        jne     2f
        STACK_GUARD
        push    dword ptr [eax + CONS_CAR]
        mov     eax, dword ptr [eax + CONS_CDR]
        inc     edx
        jmp     1b
2:      mov     ecx, edx
        CALL_AND_RETURN

apply_compile:
        ENTER_C _support_compile_function_argument
        mov     eax, dword ptr [ebp + BRIDGE_EAX]
        mov     ecx, dword ptr [ebp + BRIDGE_ECX]
        LEAVE_C
        jmp     _prim_apply

wrong_count:
        mov     ebx, edi
        RAISE_ERROR 7

/* VALUES (230): the arguments into the block, in order; flag set. */
        .globl  _prim_values
        .p2align 4
_prim_values:
        cld
        cmp     ecx, 31
        ja      too_many_values
        mov     GLOBAL(G_MV_COUNT), ecx
        test    ecx, ecx
        jz      3f
        mov     dword ptr [_kernel_globals + G_MV_COUNT + 4 * ecx], eax
        pop     edx
1:      dec     ecx
        jz      2f
        pop     eax
        mov     dword ptr [_kernel_globals + G_MV_COUNT + 4 * ecx], eax
        jmp     1b
2:      mov     eax, GLOBAL(G_MV_SLOT(1))
        std
        jmp     edx
3:      mov     GLOBAL(G_MV_SLOT(1)), edi
        mov     eax, edi
        std
        ret

/* VALUES-LIST (231): the elements of a list into the block; flag set.  A
   cell that is neither a cons nor the final NIL: error 9 with it; more than
   the block holds: error 14 with the list. */
        .globl  _prim_values_list
        .p2align 4
_prim_values_list:
        cld
        xor     ecx, ecx
        mov     edx, eax
1:      cmp     edx, edi
        je      3f
        cmp     byte ptr [edx], TYPE_CONS
        jne     4f
        cmp     ecx, 31
        jae     5f
        inc     ecx
        mov     esi, dword ptr [edx + CONS_CAR]
        mov     dword ptr [_kernel_globals + G_MV_COUNT + 4 * ecx], esi
        mov     edx, dword ptr [edx + CONS_CDR]
        jmp     1b
3:      mov     GLOBAL(G_MV_COUNT), ecx
        test    ecx, ecx
        jz      6f
        mov     eax, GLOBAL(G_MV_SLOT(1))
        std
        ret
6:      mov     GLOBAL(G_MV_SLOT(1)), edi
        mov     eax, edi
        std
        ret
4:      mov     ebx, edx
        RAISE_ERROR 9
5:      mov     ebx, eax
        RAISE_ERROR 14
