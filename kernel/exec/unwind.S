/* The unwinding loop and the routines that start a non-local exit:
   Throw_From_Lisp_Code, Unwind_From_Lisp_Code, UnWindStackRelative, and the
   primitives UNWIND-STACK, UNWIND-STACK*, %RETURN-FROM-FRAME and
   %RESTART-FRAME.

   The loop looks at the frame at ebp, asks unwind_step (unwind.cpp) what to
   do and does it.  Taking a frame down stores the loop's address into the
   frame's return slot and enters its exit entry: the exit code undoes the
   frame's dynamic state and returns into the loop with ebp at the next older
   frame and the stack pointer just above the frame it removed.  Between
   steps the loop keeps nothing on the stack: everything lives in the kernel
   globals and in unwind_action. */
#include "exec/asm_bridge.h"

        .intel_syntax noprefix
        .text

ACT_TARGET = 0
ACT_SP = 4
ACT_EAX = 8
ACT_DF = 12
ACT_EBX = 16
ACT_FRAME = 20
ACT_RET = 24
ACT_RESTART = 28
#define ACTION(field) dword ptr [_unwind_action + field]

        .macro DISPATCH
        jmp     dword ptr [unwind_actions + 4 * eax]
        .endm

        .section .rdata, "dr"
        .p2align 2
unwind_actions:
        .long   unwind_loop, act_discard, act_take_down, act_enter, act_jump
        .long   act_restart, act_return, act_error, act_toplevel
        .text

        .p2align 4
        .globl  unwind_loop
unwind_loop:
        mov     edi, GLOBAL(G_NIL)
        cld
        push    ebp
        call    _unwind_step
        add     esp, 4
        DISPATCH

act_discard:
        lea     esp, [ebp + 8]
        mov     ebp, dword ptr [ebp]
        jmp     unwind_loop

act_take_down:
        mov     dword ptr [ebp + FRAME_RETURN], offset unwind_loop
        mov     edi, GLOBAL(G_NIL)
        jmp     ACTION(ACT_TARGET)

/* Sets the flag from ACT_DF and eax from ACT_EAX. */
        .macro LOAD_VALUES
        mov     edi, GLOBAL(G_NIL)
        mov     eax, ACTION(ACT_EAX)
        cld
        cmp     ACTION(ACT_DF), 0
        je      401f
        std
401:
        .endm

act_enter:
        LOAD_VALUES
        jmp     ACTION(ACT_TARGET)

act_jump:
act_return:
        mov     esp, ACTION(ACT_SP)
        LOAD_VALUES
        jmp     ACTION(ACT_TARGET)

/* Restart: the frame's exit code undoes what its body did (bindings,
   closure environment); then the frame is put back as it was and entered
   again at its restart entry, its arguments still in place. */
act_restart:
        mov     ACTION(ACT_SP), esp
        mov     dword ptr [ebp + FRAME_RETURN], offset 1f
        mov     edi, GLOBAL(G_NIL)
        jmp     ACTION(ACT_TARGET)
1:      mov     esp, ACTION(ACT_SP)
        mov     ebp, ACTION(ACT_FRAME)
        mov     eax, ACTION(ACT_RET)
        mov     dword ptr [ebp + FRAME_RETURN], eax
        mov     edi, GLOBAL(G_NIL)
        cld
        jmp     ACTION(ACT_RESTART)

act_error:
        mov     edi, GLOBAL(G_NIL)
        mov     eax, ACTION(ACT_EAX)
        mov     ebx, ACTION(ACT_EBX)
        cld
        jmp     dword ptr [edi + PRIM_SLOT(PRIM_KERNEL_ERROR)]

/* The walk reached a base frame: everything below the top level is gone,
   so the C++ that restarts it runs below the top level's own frame, not on
   the stack where the frames just walked still lie. */
act_toplevel:
        mov     eax, dword ptr [_toplevel_stack]
        test    eax, eax
        jz      1f
        mov     esp, eax
1:      cld
        call    _unwind_to_toplevel
        int3

/* unwind_error_exit(fp): takes the frames from fp outwards down as an ERROR
   exit; the top-level restart after an error, so that exit code undoes
   bindings and cleanups run before the frames are gone.  The C++ frames
   below fp are abandoned (the stack pointer stays below them until the loop
   discards fp). */
        .globl  _unwind_error_exit
_unwind_error_exit:
        mov     ebp, dword ptr [esp + 4]
        mov     edi, GLOBAL(G_NIL)
        cld
        push    ebp
        call    _unwind_error_start
        add     esp, 4
        DISPATCH

/* Continues an exit after an OS call returned with one pending: ebp = the
   os frame, the exit's state in the globals. */
        .globl  _unwind_continue
_unwind_continue:
        jmp     unwind_loop

/* Throw_From_Lisp_Code (19): the tag pushed before the call, the values in
   eax (one) or the block (flag set). */
        .globl  _support_throw
        .p2align 4
_support_throw:
        pushfd
        pop     ecx
        shr     ecx, 10
        and     ecx, 1
        mov     GLOBAL(G_UNWIND_FLAGS), ecx
        jnz     1f
        mov     GLOBAL(G_MV_COUNT), 1
        mov     GLOBAL(G_MV_SLOT(1)), eax
1:      cld
        add     esp, 4
        pop     eax
        mov     GLOBAL(G_UNWIND_TAG), eax
        push    ebp
        call    _unwind_throw_start
        add     esp, 4
        DISPATCH

/* Unwind_From_Lisp_Code (20): ecx words on the stack, kind, target and the
   values in push order. */
        .globl  _support_unwind
        .p2align 4
_support_unwind:
        pop     edx
        cmp     ecx, 33
        ja      too_many_values
        mov     GLOBAL(G_UNWIND_RETURN), edx
        call    pop_into_block
        mov     GLOBAL(G_UNWIND_SP), esp
        cld
        push    ebp
        call    _unwind_dispatch_block
        add     esp, 4
        DISPATCH

/* UnWindStackRelative (23): after the call, 16-bit frame count, signed
   16-bit stack offset, 16-bit code offset.  The values in eax (one) or the
   block. */
        .globl  _support_unwind_relative
        .p2align 4
_support_unwind_relative:
        pushfd
        test    dword ptr [esp], 0x400
        lea     esp, [esp + 4]
        jnz     2f
        mov     GLOBAL(G_MV_COUNT), 1
        mov     GLOBAL(G_MV_SLOT(1)), eax
2:      cld
        pop     esi
        movzx   ecx, word ptr [esi]
        mov     GLOBAL(G_UNWIND_COUNT), ecx
        movzx   ecx, word ptr [esi + 2]
        mov     GLOBAL(G_UNWIND_STACK), ecx
        movzx   ecx, word ptr [esi + 4]
        mov     GLOBAL(G_UNWIND_CODE), ecx
        push    ebp
        call    _unwind_relative_start
        add     esp, 4
        DISPATCH

/* UNWIND-STACK (41): a list of values, a kind, a target (eax). */
        .globl  _prim_unwind_stack
        .p2align 4
_prim_unwind_stack:
        cld
        mov     edx, dword ptr [esp]
        mov     GLOBAL(G_UNWIND_RETURN), edx
        lea     edx, [esp + 12]
        mov     GLOBAL(G_UNWIND_SP), edx
        mov     ecx, esp
        push    eax
        push    dword ptr [ecx + 4]
        push    dword ptr [ecx + 8]
        push    ebp
        call    _unwind_stack_start
        add     esp, 16
        DISPATCH

/* UNWIND-STACK* (42): kind, target, values as arguments. */
        .globl  _prim_unwind_stack_star
        .p2align 4
_prim_unwind_stack_star:
        cld
        mov     edx, dword ptr [esp]
        mov     GLOBAL(G_UNWIND_RETURN), edx
        lea     edx, [esp + 4 * ecx]
        mov     GLOBAL(G_UNWIND_SP), edx
        sub     edx, 4
        push    eax
        push    edx
        push    ecx
        push    ebp
        call    _unwind_stack_star_start
        add     esp, 16
        DISPATCH

/* %RETURN-FROM-FRAME (113): a frame box and a list of values. */
        .globl  _prim_return_from_frame
        .p2align 4
_prim_return_from_frame:
        cld
        push    0
        push    eax
        push    dword ptr [esp + 12]
        push    ebp
        call    _unwind_frame_start
        add     esp, 16
        DISPATCH

/* %RESTART-FRAME (114): a frame box. */
        .globl  _prim_restart_frame
        .p2align 4
_prim_restart_frame:
        cld
        push    1
        push    edi
        push    eax
        push    ebp
        call    _unwind_frame_start
        add     esp, 16
        DISPATCH
