/* The support routines that compiled code calls on the way into and out of
   a function: entry checks, keyword and rest arguments, closures, multiple
   values and small helpers.  Each has a register contract of its own (see
   docs/codegen.md); they return to the instruction after the call unless
   said otherwise, keep ebp, and leave edi = NIL.  Routines that allocate
   try the allocation inline and otherwise enter C++ (support.cpp) through
   ENTER_C, which may collect. */
#include "exec/asm_bridge.h"

        .intel_syntax noprefix
        .text

/* ---- LispEntrySequence (6) -------------------------------------------------
   In: the new frame complete, esi = code object (or closure), ecx = count;
   the caller's return address on top of the stack.  Checks the stack, polls
   the Pause key every 1000 entries, honours a pending break, then jumps to
   the normal entry, which stores the return address as usual. */
        .globl  _support_lisp_entry
        .p2align 4
_support_lisp_entry:
        cmp     esp, GLOBAL(G_SOFT_LIMIT)
        jb      5f
1:      dec     GLOBAL_WORD(G_POLL_COUNTER)
        jz      4f
2:      cmp     GLOBAL_BYTE(G_BREAK_PENDING), 0
        jne     3f
        lea     edx, [esi + CODE_ENTRY]
        jmp     edx
3:      mov     GLOBAL_BYTE(G_BREAK_REQUESTED), 0
        mov     GLOBAL_BYTE(G_BREAK_PENDING), 0
        mov     eax, 15
        jmp     entry_failed
4:      mov     GLOBAL_WORD(G_POLL_COUNTER), 1000
        push    ecx
        push    esi
        cld
        call    _poll_pause_key
        pop     esi
        pop     ecx
        test    eax, eax
        jz      2b
        mov     GLOBAL_BYTE(G_BREAK_REQUESTED), 1
        mov     dl, GLOBAL_BYTE(G_BREAK_MODE)
        mov     GLOBAL_BYTE(G_BREAK_PENDING), dl
        jmp     2b
5:      cmp     GLOBAL_BYTE(G_SOFT_REPORTED), 0
        jne     6f
        mov     GLOBAL_BYTE(G_SOFT_REPORTED), 1
        mov     eax, 71
        jmp     entry_failed
6:      cmp     esp, GLOBAL(G_HARD_LIMIT)
        ja      1b
        cmp     GLOBAL_BYTE(G_HARD_REPORTED), 0
        jne     1b
        mov     GLOBAL_BYTE(G_HARD_REPORTED), 1
        mov     eax, 241

/* A check failed before the callee's body began: its return slot says so
   (1), so that the unwinders skip its exit code.  eax = error number. */
entry_failed:
        add     esp, 4
        mov     dword ptr [ebp + FRAME_RETURN], 1
        mov     ebx, edi
        or      eax, GLOBAL(G_FIXNUM_ZERO)
        jmp     dword ptr [edi + PRIM_SLOT(PRIM_KERNEL_ERROR)]

/* ---- MakeCallFrameForACC (9) -----------------------------------------------
   In: eax = the object to call.  Pushes the call-frame header (0, the frame
   pointer, identity, code object) and returns with it on the stack.  A
   lambda expression is compiled first through COMPILE. */
        .globl  _support_make_call_frame
        .p2align 4
_support_make_call_frame:
        cmp     eax, edi
        jb      9f
        movzx   edx, byte ptr [eax]
        cmp     edx, TYPE_CODE
        je      1f
        cmp     edx, TYPE_CLOSURE
        je      1f
        cmp     edx, TYPE_SYMBOL
        je      2f
        cmp     edx, TYPE_CONS
        je      3f
9:      mov     ebx, eax
        RAISE_ERROR 14
1:      pop     edx
        push    0
        push    ebp
        push    eax
        push    eax
        jmp     edx
2:      pop     edx
        push    0
        push    ebp
        push    eax
        push    dword ptr [eax + SYMBOL_FUNCTION]
        jmp     edx
        /* A lambda expression: COMPILE makes a code object or closure of it
           (anything else is error 14 there), which is then both identity
           and code object. */
3:      ENTER_C _support_compile_lambda
        LEAVE_C
        jmp     1b

/* ---- multiple values ------------------------------------------------------ */

/* CopyMVBToStack (0): one value: pushes eax; several: pushes them, slot 1
   first.  Clears the flag. */
        .globl  _support_copy_mvb_to_stack
        .p2align 4
_support_copy_mvb_to_stack:
        pop     edx
        pushfd
        test    dword ptr [esp], 0x400
        lea     esp, [esp + 4]
        jnz     1f
        push    eax
        jmp     edx
1:      cld
        mov     ecx, GLOBAL(G_MV_COUNT)
        lea     esi, [_kernel_globals + G_MV_SLOT(1)]
        test    ecx, ecx
        jz      3f
2:      push    dword ptr [esi]
        add     esi, 4
        dec     ecx
        jnz     2b
3:      jmp     edx

/* CopyStackToMVB (1): ecx = m; pops the m words into the block, the deepest
   into slot 1.  Out: eax = slot 1 (NIL for none), flag set. */
        .globl  _support_copy_stack_to_mvb
        .p2align 4
_support_copy_stack_to_mvb:
        pop     edx
        cmp     ecx, 31
        ja      too_many_values
        call    pop_into_block
        std
        jmp     edx

/* Pops ecx words (at most 33; the return address is the one on top) into
   the block; eax := slot 1, NIL when ecx = 0. */
        .globl  pop_into_block
pop_into_block:
        pop     esi
        mov     GLOBAL(G_MV_COUNT), ecx
        test    ecx, ecx
        jz      2f
1:      pop     eax
        mov     dword ptr [_kernel_globals + G_MV_COUNT + 4 * ecx], eax
        dec     ecx
        jnz     1b
        mov     eax, GLOBAL(G_MV_SLOT(1))
        jmp     esi
2:      mov     GLOBAL(G_MV_SLOT(1)), edi
        mov     eax, edi
        jmp     esi

/* More values than the block holds: error 14 with the count. */
        .globl  too_many_values
too_many_values:
        mov     ebx, ecx
        and     ebx, 0xFFFF
        or      ebx, GLOBAL(G_FIXNUM_ZERO)
        cmp     ecx, 0x7FFF
        jbe     1f
        mov     ebx, edi
1:      RAISE_ERROR 14

/* MultipleValueList (12): the list of the values (one value: of eax).
   Keeps the low 16 bits of ecx; clears the flag. */
        .globl  _support_multiple_value_list
        .p2align 4
_support_multiple_value_list:
        pushfd
        pop     ebx
        shr     ebx, 10
        and     ebx, 1
        xor     edx, edx
        ENTER_C _support_multiple_value_list_body
        mov     ecx, dword ptr [ebp + BRIDGE_ECX]
        LEAVE_C
        ret

/* NthValue (13): the index pushed before the call (a fixnum, or a bignum's
   low digit).  Out: eax = that value or NIL; flag clear; the index popped. */
        .globl  _support_nth_value
        .p2align 4
_support_nth_value:
        mov     edx, dword ptr [esp + 4]
        mov     ecx, edx
        sub     ecx, GLOBAL(G_FIXNUM_ZERO)
        cmp     ecx, 0xFFFF
        ja      1f
        movsx   ecx, cx
        jmp     2f
1:      mov     ecx, dword ptr [edx + 4]
2:      pushfd
        test    dword ptr [esp], 0x400
        lea     esp, [esp + 4]
        jnz     3f
        mov     GLOBAL(G_MV_COUNT), 1
        mov     GLOBAL(G_MV_SLOT(1)), eax
3:      cld
        cmp     ecx, GLOBAL(G_MV_COUNT)
        jae     4f
        mov     eax, dword ptr [_kernel_globals + G_MV_SLOT(1) + 4 * ecx]
        ret     4
4:      mov     eax, edi
        ret     4

/* ---- keyword arguments ---------------------------------------------------- */

/* EmptyKeyBlock (2) */
        .globl  _support_empty_key_block
        .p2align 4
_support_empty_key_block:
        mov     GLOBAL(G_KEY_COUNT), 0
        ret

/* CopyToKeyBlock (3): ax = w, the w words below the return address; copies
   them in push order; they stay on the stack.  w > 254: error 63. */
        .globl  _support_copy_to_key_block
        .p2align 4
_support_copy_to_key_block:
        movzx   ecx, ax
        cmp     ecx, 254
        ja      2f
        mov     GLOBAL(G_KEY_COUNT), ecx
        lea     esi, [esp + 4 * ecx]
        lea     edx, [_kernel_globals + G_KEY]
        test    ecx, ecx
        jz      1f
3:      mov     eax, dword ptr [esi]
        mov     dword ptr [edx], eax
        sub     esi, 4
        add     edx, 4
        dec     ecx
        jnz     3b
1:      ret
2:      mov     ebx, ecx
        or      ebx, GLOBAL(G_FIXNUM_ZERO)
        mov     dword ptr [ebp + FRAME_RETURN], 1
        RAISE_ERROR 63

/* ParseKeyBlock (16): the table follows the call: a byte it does not read,
   a byte N | other-keys-allowed << 7, N keywords, N initial values.  Pushes
   the N variables' values (the first keyword's deepest) and returns past
   the table with the block emptied.  The walks go from the last pair to the
   first, so the leftmost occurrence of a keyword wins. */
        .globl  _support_parse_key_block
        .p2align 4
_support_parse_key_block:
        pop     esi
        test    GLOBAL(G_KEY_COUNT), 1
        jnz     9f
        movzx   edx, byte ptr [esi + 1]
        and     edx, 0x7F
        lea     ebx, [esi + 2 + 4 * edx]
        xor     ecx, ecx
1:      cmp     ecx, edx
        jge     2f
        push    dword ptr [ebx + 4 * ecx]
        inc     ecx
        jmp     1b
2:      mov     GLOBAL(G_ALLOW_OTHER_KEYS), edi
        mov     ecx, GLOBAL(G_KEY_COUNT)
3:      sub     ecx, 2
        js      6f
        mov     eax, dword ptr [_kernel_globals + G_KEY + 4 * ecx]
        cmp     eax, GLOBAL(G_STATIC_SYMBOL(SYMBOL_ALLOW_OTHER_KEYS))
        jne     4f
        mov     ebx, dword ptr [_kernel_globals + G_KEY + 4 * ecx + 4]
        mov     GLOBAL(G_ALLOW_OTHER_KEYS), ebx
4:      xor     ebx, ebx
5:      cmp     ebx, edx
        jge     3b
        cmp     eax, dword ptr [esi + 2 + 4 * ebx]
        je      55f
        inc     ebx
        jmp     5b
55:     /* keyword ebx: its slot is esp + 4(N-1-ebx) */
        neg     ebx
        add     ebx, edx
        mov     eax, dword ptr [_kernel_globals + G_KEY + 4 * ecx + 4]
        mov     dword ptr [esp + 4 * ebx - 4], eax
        mov     eax, GLOBAL(G_STATIC_SYMBOL(SYMBOL_UNBOUND))
        mov     dword ptr [_kernel_globals + G_KEY + 4 * ecx], eax
        jmp     3b
6:      test    byte ptr [esi + 1], 0x80
        jnz     8f
        cmp     GLOBAL(G_ALLOW_OTHER_KEYS), edi
        jne     8f
        mov     ecx, GLOBAL(G_KEY_COUNT)
7:      sub     ecx, 2
        js      8f
        mov     eax, dword ptr [_kernel_globals + G_KEY + 4 * ecx]
        cmp     eax, GLOBAL(G_STATIC_SYMBOL(SYMBOL_UNBOUND))
        je      7b
        mov     GLOBAL(G_KEY_COUNT), 0
        mov     ebx, eax
        mov     dword ptr [ebp + FRAME_RETURN], 1
        RAISE_ERROR 68
8:      mov     GLOBAL(G_KEY_COUNT), 0
        lea     esi, [esi + 2 + 8 * edx]
        jmp     esi
9:      mov     GLOBAL(G_KEY_COUNT), 0
        mov     ebx, edi
        mov     dword ptr [ebp + FRAME_RETURN], 1
        RAISE_ERROR 67

/* ---- rest arguments -------------------------------------------------------- */

/* ListFromStack (7): ax = m, the m words below the return address, in push
   order.  Out: eax = a fresh list of them, NIL for m = 0; the words popped;
   the low 16 bits of ecx kept. */
        .globl  _support_list_from_stack
        .p2align 4
_support_list_from_stack:
        test    ax, ax
        jnz     1f
        mov     eax, edi
        ret
1:      movzx   eax, ax
        xor     edx, edx
        ENTER_C _support_list_from_stack_body
        movzx   esi, word ptr [ebp + BRIDGE_EAX]
        mov     ecx, dword ptr [ebp + BRIDGE_ECX]
        mov     edx, dword ptr [ebp + 4]
        lea     esi, [ebp + 8 + 4 * esi]
        mov     ebp, dword ptr [ebp]
        mov     esp, esi
        jmp     edx

/* ListToStack (8): eax = a list.  Pushes its elements, first first, and
   returns with them on the stack.  A list ending in another atom: error 10
   with the atom. */
        .globl  _support_list_to_stack
        .p2align 4
_support_list_to_stack:
        pop     edx
1:      cmp     eax, edi
        je      2f
        cmp     byte ptr [eax], TYPE_CONS
        jne     3f
        STACK_GUARD
        push    dword ptr [eax + CONS_CAR]
        mov     eax, dword ptr [eax + CONS_CDR]
        jmp     1b
2:      jmp     edx
3:      mov     ebx, eax
        RAISE_ERROR 10

/* ---- closures ------------------------------------------------------------ */

/* CreateClosureVarPkt (4): edx = n.  A packet of n cells, all NIL, linked to
   the current environment and made current.  Out: eax = NIL.  n outside
   0..65535 (its count is 16 bits): error 31. */
        .globl  _support_create_packet
        .p2align 4
_support_create_packet:
        cmp     edx, 0xFFFF
        ja      9f
        mov     eax, GLOBAL(G_ALLOC_PTR)
        lea     esi, [eax + 4 * edx + PACKET_CELLS]
        cmp     esi, GLOBAL(G_ALLOC_LIMIT)
        ja      8f
        mov     GLOBAL(G_ALLOC_PTR), esi
        mov     ecx, edx
        shl     ecx, 16
        or      ecx, TYPE_PACKET
        mov     dword ptr [eax], ecx
        mov     ecx, dword ptr [edi + NIL_CLOSURE_ENV]
        mov     dword ptr [eax + PACKET_OUTER], ecx
        lea     ecx, [eax + PACKET_CELLS]
1:      cmp     ecx, esi
        jae     2f
        mov     dword ptr [ecx], edi
        add     ecx, 4
        jmp     1b
2:      mov     dword ptr [edi + NIL_CLOSURE_ENV], eax
        mov     eax, edi
        ret
8:      mov     eax, edi
        ENTER_C _support_create_packet_body
        LEAVE_C
        ret
9:      mov     ebx, edi
        RAISE_ERROR 31

/* MakeClosureObject (10): edx = code object.  Out: eax = a closure of it
   over the current environment. */
        .globl  _support_make_closure
        .p2align 4
_support_make_closure:
        mov     eax, GLOBAL(G_ALLOC_PTR)
        lea     esi, [eax + CLOSURE_SIZE]
        cmp     esi, GLOBAL(G_ALLOC_LIMIT)
        ja      8f
        mov     GLOBAL(G_ALLOC_PTR), esi
        .globl  fill_closure
fill_closure:
        mov     dword ptr [eax], TYPE_CLOSURE
        mov     ecx, dword ptr [edi + NIL_CLOSURE_ENV]
        mov     dword ptr [eax + CLOSURE_ENV], ecx
        /* movsx esi,si; mov esi,code; mov [ebp-8],esi; add esi,8; jmp esi */
        mov     dword ptr [eax + CLOSURE_STUB], 0xBEF6BF0F
        mov     dword ptr [eax + CLOSURE_CODE], edx
        mov     dword ptr [eax + CLOSURE_STUB + 8], 0x83F87589
        mov     dword ptr [eax + CLOSURE_STUB + 12], 0xE6FF08C6
        ret
8:      mov     eax, edi
        ENTER_C _support_allocate_closure
        mov     edx, dword ptr [ebp + BRIDGE_EDX]
        LEAVE_C
        jmp     fill_closure

/* MakeJumpClosure (11): edx = label offset in the caller's code object.
   Out: eax = a jump closure of the caller's code object (its frame's slot
   -8), its frame pointer and its stack pointer after this call returns. */
        .globl  _support_make_jump_closure
        .p2align 4
_support_make_jump_closure:
        mov     eax, GLOBAL(G_ALLOC_PTR)
        lea     esi, [eax + JUMP_SIZE]
        cmp     esi, GLOBAL(G_ALLOC_LIMIT)
        ja      8f
        mov     GLOBAL(G_ALLOC_PTR), esi
1:      shl     edx, 16
        or      edx, TYPE_JUMP_CLOSURE
        mov     dword ptr [eax], edx
        mov     ecx, dword ptr [ebp + FRAME_CODE]
        mov     dword ptr [eax + JUMP_CODE], ecx
        mov     dword ptr [eax + JUMP_FP], ebp
        lea     ecx, [esp + 4]
        mov     dword ptr [eax + JUMP_SP], ecx
        ret
8:      mov     eax, edi
        ENTER_C _support_allocate_jump_closure
        mov     edx, dword ptr [ebp + BRIDGE_EDX]
        LEAVE_C
        jmp     1b

/* ---- small helpers ---------------------------------------------------------- */

/* CG_Get_Instruction_Pointer (17): esi := the return address. */
        .globl  _support_get_instruction_pointer
        .p2align 4
_support_get_instruction_pointer:
        mov     esi, dword ptr [esp]
        ret

/* Tag_GoTo_From_Lisp_Code (18): a table of 32-bit displacements follows the
   call, indexed by eax's type code; jumps to the entry's end plus its value. */
        .globl  _support_tag_goto
        .p2align 4
_support_tag_goto:
        pop     esi
        movzx   edx, byte ptr [eax]
        lea     esi, [esi + 4 * edx]
        add     esi, dword ptr [esi]
        add     esi, 4
        jmp     esi

/* The slow half of STACK_GUARD. */
        .globl  stack_guard_slow
stack_guard_slow:
        cmp     GLOBAL_BYTE(G_SOFT_REPORTED), 0
        jne     1f
        mov     GLOBAL_BYTE(G_SOFT_REPORTED), 1
        mov     ebx, GLOBAL(G_NIL)
        RAISE_ERROR 71
1:      cmp     esp, GLOBAL(G_HARD_LIMIT)
        ja      2f
        mov     GLOBAL_BYTE(G_HARD_REPORTED), 1
        mov     ebx, GLOBAL(G_NIL)
        RAISE_ERROR 241
2:      ret
