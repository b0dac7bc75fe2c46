/* The code generator's templates: the machine code that %CG copies for each
   instruction of a compiled function.

   Each template is a record in the section .rdata$cgt: a 16-bit length and
   the bytes.  Its operand fields hold placeholders (0x7F for 8 bits, 0x7FFF
   for 16, 0x7FFF0000 for 32, 0xFFFFFFFF for a 32-bit jump displacement and
   0x7FFFFFFF for a 32-bit label offset) and are listed, in the order the
   generator supplies their values, in a second record in .rdata$cgf: kind,
   size, and the distance of the field's first byte from the template's end
   (the generator patches counting back from the end of what it copied).
   Most templates have a short form (_s: 8-bit operand) and a long form
   (_l: 32-bit operand).

   Register use of the generated code follows the contract with compiled
   code: eax the accumulator, ebx the object register for errors, ecx the
   count, edx the operand register, esi the address register, edi NIL, ebp
   the frame.  Templates may use edx and esi (and ebx, ecx where a row says
   so) as scratch; none of them changes eax or the direction flag (the
   multiple-values flag) unless producing a value is its job.

   Frame slots: slot n is the word at ebp - 4(n-1); the generator turns slot
   numbers into these displacements.  Calls of primitives and support
   routines are the six-byte indirect calls through the tables below NIL
   (FF 97 disp32), which the backtrace decodes. */

#include "exec/cg_fields.h"
#include "exec/lisp_abi.h"

        .intel_syntax noprefix

/* TEMPLATE name ... END_TEMPLATE: one template.  Inside it, FIELD records
   the operand field that ends at the current position. */
.macro TEMPLATE name
        .section .rdata$cgt, "dr"
        .globl  _cgt_\name
_cgt_\name:
        .word   _cgt_\name\()_end - _cgt_\name - 2
        .section .rdata$cgf, "dr"
        .globl  _cgf_\name
_cgf_\name:
        .section .rdata$cgt, "dr"
        .macro FIELD fname, kind, size
_cgt_\name\()__\fname = . - \size
        .section .rdata$cgf, "dr"
        .byte   \kind, \size
        .word   _cgt_\name\()_end - _cgt_\name\()__\fname
        .section .rdata$cgt, "dr"
        .endm
        .macro END_TEMPLATE
_cgt_\name\()_end:
        .section .rdata$cgf, "dr"
        .byte   F_END
        .section .rdata$cgt, "dr"
        .purgem FIELD
        .purgem END_TEMPLATE
        .endm
.endm

/* Jumps to a label operand. */
.macro JMP_SHORT fname
        .byte   0xEB, PH8
        FIELD   \fname, F_REL, 1
.endm
.macro JMP_LONG fname
        .byte   0xE9
        .long   PH_REL32
        FIELD   \fname, F_REL, 4
.endm
.macro JCC_SHORT cc, fname
        .byte   0x70 + \cc, PH8
        FIELD   \fname, F_REL, 1
.endm
.macro JCC_LONG cc, fname
        .byte   0x0F, 0x80 + \cc
        .long   PH_REL32
        FIELD   \fname, F_REL, 4
.endm
CC_AE = 0x3
CC_E = 0x4
CC_NE = 0x5
CC_L = 0xC
CC_GE = 0xD
CC_LE = 0xE
CC_G = 0xF

/* Raising a kernel error from generated code: code k, object in ebx. */
.macro RAISE k
        lea     eax, [edi + NIL_FIXNUM(\k)]
        jmp     dword ptr [edi + PRIM_SLOT(PRIM_KERNEL_ERROR)]
.endm

/* ---- code object header and entry ------------------------------------- */

/* The header (type code 6, the rest filled in when the object is finished)
   and the entry code: the return address into the frame's return slot, and
   one value until something says otherwise. */
TEMPLATE header
        .byte   TYPE_CODE, 0, 0, 0, 0, 0, 0, 0
        pop     dword ptr [ebp + FRAME_RETURN]
        cld
END_TEMPLATE

/* ---- argument counts --------------------------------------------------- */

/* op 0: the accumulator := the argument count as a fixnum. */
TEMPLATE count_to_acc
        lea     eax, [edi + ecx + NIL_FIXNUM_ZERO]
END_TEMPLATE

/* op 1: compare the count with n. */
TEMPLATE cmp_count_s
        cmp     ecx, PH8
        FIELD   n, F_IMM, 1
END_TEMPLATE
TEMPLATE cmp_count_l
        cmp     ecx, PH32
        FIELD   n, F_IMM, 4
END_TEMPLATE

/* op 2: the entry checks, each failing to WrongArgsErr. */
TEMPLATE argc_zero
        test    ecx, ecx
        jz      1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE
TEMPLATE argc_exact_s
        cmp     ecx, PH8
        FIELD   n, F_IMM, 1
        je      1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE
TEMPLATE argc_exact_l
        cmp     ecx, PH32
        FIELD   n, F_IMM, 4
        je      1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE
TEMPLATE argc_min_s
        cmp     ecx, PH8
        FIELD   min, F_IMM, 1
        jge     1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE
TEMPLATE argc_min_l
        cmp     ecx, PH32
        FIELD   min, F_IMM, 4
        jge     1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE
TEMPLATE argc_max_s
        cmp     ecx, PH8
        FIELD   max, F_IMM, 1
        jle     1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE
TEMPLATE argc_max_l
        cmp     ecx, PH32
        FIELD   max, F_IMM, 4
        jle     1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_WRONG_ARGS_ERR)]
1:
END_TEMPLATE

/* op 74: the count := the words between the frame pointer and the stack
   pointer, minus n. */
TEMPLATE count_words_s
        mov     ecx, ebp
        sub     ecx, esp
        sar     ecx, 2
        sub     ecx, PH8
        FIELD   n, F_IMM, 1
END_TEMPLATE
TEMPLATE count_words_l
        mov     ecx, ebp
        sub     ecx, esp
        sar     ecx, 2
        sub     ecx, PH32
        FIELD   n, F_IMM, 4
END_TEMPLATE

/* The count loaded before a call (of a primitive, or by op 7/91). */
TEMPLATE set_count_s
        push    PH8
        FIELD   n, F_IMM, 1
        pop     ecx
END_TEMPLATE
TEMPLATE set_count_l
        mov     ecx, PH32
        FIELD   n, F_IMM, 4
END_TEMPLATE

/* ---- calls -------------------------------------------------------------- */

/* A primitive, through its table entry. */
TEMPLATE call_primitive
        call    dword ptr [edi + PH32]
        FIELD   slot, F_IMM, 4
END_TEMPLATE

/* op 3: the call-frame header for the object in the accumulator. */
TEMPLATE make_call_frame
        call    dword ptr [edi + SUPPORT_SLOT(SUP_MAKE_CALL_FRAME_FOR_ACC)]
END_TEMPLATE

/* op 4: the call-frame header for a known code object. */
TEMPLATE header_code
        push    0
        push    ebp
        push    PH32
        FIELD   identity, F_CODE, 4
        push    PH32
        FIELD   code, F_CODE, 4
END_TEMPLATE

/* op 5: the call-frame header for a call through a symbol's function cell. */
TEMPLATE header_symbol
        mov     esi, PH32
        FIELD   symbol, F_REF, 4
        push    0
        push    ebp
        push    esi
        push    dword ptr [esi + SYMBOL_FUNCTION]
END_TEMPLATE

/* op 6: header and call of a code object with no arguments. */
TEMPLATE call_code_no_args
        push    0
        push    ebp
        push    PH32
        FIELD   identity, F_CODE, 4
        push    PH32
        FIELD   code, F_CODE, 4
        lea     ebp, [esp + 8]
        mov     esi, dword ptr [ebp + FRAME_CODE]
        xor     ecx, ecx
        call    dword ptr [edi + SUPPORT_SLOT(SUP_LISP_ENTRY_SEQUENCE)]
END_TEMPLATE

/* op 7: the count, the frame pointer at the new frame (a slot of this one),
   the call through LispEntrySequence. */
TEMPLATE call_checked_s
        push    PH8
        FIELD   n, F_IMM, 1
        pop     ecx
        lea     ebp, [ebp + PH8]
        FIELD   frame, F_IMM, 1
        mov     esi, dword ptr [ebp + FRAME_CODE]
        call    dword ptr [edi + SUPPORT_SLOT(SUP_LISP_ENTRY_SEQUENCE)]
END_TEMPLATE
TEMPLATE call_checked_l
        mov     ecx, PH32
        FIELD   n, F_IMM, 4
        lea     ebp, [ebp + PH32]
        FIELD   frame, F_IMM, 4
        mov     esi, dword ptr [ebp + FRAME_CODE]
        call    dword ptr [edi + SUPPORT_SLOT(SUP_LISP_ENTRY_SEQUENCE)]
END_TEMPLATE

/* op 91: the same, calling the normal entry directly. */
TEMPLATE call_direct_s
        push    PH8
        FIELD   n, F_IMM, 1
        pop     ecx
        lea     ebp, [ebp + PH8]
        FIELD   frame, F_IMM, 1
        mov     esi, dword ptr [ebp + FRAME_CODE]
        add     esi, CODE_ENTRY
        call    esi
END_TEMPLATE
TEMPLATE call_direct_l
        mov     ecx, PH32
        FIELD   n, F_IMM, 4
        lea     ebp, [ebp + PH32]
        FIELD   frame, F_IMM, 4
        mov     esi, dword ptr [ebp + FRAME_CODE]
        add     esi, CODE_ENTRY
        call    esi
END_TEMPLATE

/* ops 8, 9, 130: catch, trap and trap-most frames, and the call of the
   body, a code object of its own that runs in the new frame.  A catch
   frame's tag comes from the accumulator. */
.macro SPECIAL_FRAME kind
        push    0
        push    ebp
        mov     ebp, esp
        lea     edx, [edi + NIL_FIXNUM(\kind)]
        push    edx
        push    PH32
        FIELD   body, F_CODE, 4
        push    dword ptr [edi + NIL_CATCH_CHAIN]
        mov     dword ptr [edi + NIL_CATCH_CHAIN], ebp
.endm
.macro CALL_BODY
        mov     esi, dword ptr [ebp + FRAME_CODE]
        add     esi, CODE_ENTRY
        call    esi
.endm
TEMPLATE catch_frame
        SPECIAL_FRAME KIND_CATCH
        push    eax
        CALL_BODY
END_TEMPLATE
TEMPLATE trap_frame
        SPECIAL_FRAME KIND_TRAP
        CALL_BODY
END_TEMPLATE
TEMPLATE trapmost_frame
        SPECIAL_FRAME KIND_TRAPMOST
        CALL_BODY
END_TEMPLATE

/* op 10: return through the frame, which removes it with its arguments. */
TEMPLATE return
        mov     esp, ebp
        pop     ebp
        ret
END_TEMPLATE

/* op 133: continue in the code object in the accumulator, in this frame. */
TEMPLATE transfer
        mov     dword ptr [ebp + FRAME_CODE], eax
        movzx   edx, word ptr [eax + CODE_RESTART]
        add     eax, edx
        jmp     eax
END_TEMPLATE

/* op 134: the primitive-table entry that does nothing. */
TEMPLATE call_nothing
        call    dword ptr [edi + PRIM_SLOT(PRIM_NOTHING)]
END_TEMPLATE

/* ---- support routine calls -------------------------------------------- */

.macro SUPPORT_CALL name, index
TEMPLATE \name
        call    dword ptr [edi + SUPPORT_SLOT(\index)]
END_TEMPLATE
.endm
        SUPPORT_CALL copy_mvb_to_stack, SUP_COPY_MVB_TO_STACK     /* op 73 */
        SUPPORT_CALL copy_stack_to_mvb, SUP_COPY_STACK_TO_MVB     /* op 125 */
        SUPPORT_CALL empty_key_block, SUP_EMPTY_KEY_BLOCK         /* op 56 */
        SUPPORT_CALL copy_to_key_block, SUP_COPY_TO_KEY_BLOCK     /* op 57 */
        SUPPORT_CALL list_from_stack, SUP_LIST_FROM_STACK         /* op 58 */
        SUPPORT_CALL list_to_stack, SUP_LIST_TO_STACK             /* op 59 */
        SUPPORT_CALL parse_key_block, SUP_PARSE_KEY_BLOCK         /* op 60, then its table */
        SUPPORT_CALL multiple_value_list, SUP_MULTIPLE_VALUE_LIST /* op 77 */
        SUPPORT_CALL nth_value, SUP_NTH_VALUE                     /* op 132 */
        SUPPORT_CALL eql_pushed, SUP_EQL_COMPARISON               /* op 89 */
        SUPPORT_CALL throw, SUP_THROW                             /* op 92 */
        SUPPORT_CALL unwind, SUP_UNWIND                           /* op 131 */

/* op 11: UnWindStackRelative with its inline frame count, stack offset and
   the label's code offset. */
TEMPLATE unwind_relative
        call    dword ptr [edi + SUPPORT_SLOT(SUP_UNWIND_STACK_RELATIVE)]
        .word   PH16
        FIELD   frames, F_IMM, 2
        .word   PH16
        FIELD   stack, F_IMM, 2
        .word   PH16
        FIELD   label, F_OFFSET, 2
END_TEMPLATE

/* op 90: EQLComparison with a constant. */
TEMPLATE eql_const
        push    PH32
        FIELD   constant, F_REF, 4
        call    dword ptr [edi + SUPPORT_SLOT(SUP_EQL_COMPARISON)]
END_TEMPLATE

/* op 50: a closure variable packet of n cells. */
TEMPLATE make_packet_s
        push    PH8
        FIELD   n, F_IMM, 1
        pop     edx
        call    dword ptr [edi + SUPPORT_SLOT(SUP_CREATE_CLOSURE_VAR_PKT)]
END_TEMPLATE
TEMPLATE make_packet_l
        mov     edx, PH32
        FIELD   n, F_IMM, 4
        call    dword ptr [edi + SUPPORT_SLOT(SUP_CREATE_CLOSURE_VAR_PKT)]
END_TEMPLATE

/* op 51: a closure of a code object over the current environment. */
TEMPLATE make_closure
        mov     edx, PH32
        FIELD   code, F_CODE, 4
        call    dword ptr [edi + SUPPORT_SLOT(SUP_MAKE_CLOSURE_OBJECT)]
END_TEMPLATE

/* op 52: a jump closure that returns to a label of this code object. */
TEMPLATE make_jump_closure
        mov     edx, PH_OFFSET32
        FIELD   label, F_OFFSET, 4
        call    dword ptr [edi + SUPPORT_SLOT(SUP_MAKE_JUMP_CLOSURE)]
END_TEMPLATE

/* Inline data: the two header bytes of ParseKeyBlock's table, and the words
   of tables (keywords and initial values; jump table entries). */
TEMPLATE data_byte
        .byte   PH8
        FIELD   value, F_IMM, 1
END_TEMPLATE
TEMPLATE data_ref
        .long   PH32
        FIELD   object, F_REF, 4
END_TEMPLATE
TEMPLATE data_label
        .long   PH_REL32
        FIELD   label, F_REL, 4
END_TEMPLATE

/* op 62: a jump table on the count.  CG_Get_Instruction_Pointer gives the
   address of the compare; the table of label displacements (data_label
   entries) follows the jump, each entry's target being its own end plus
   its value.  A count at or above the limit goes to the default. */
TEMPLATE jump_table
        call    dword ptr [edi + SUPPORT_SLOT(SUP_GET_INSTRUCTION_POINTER)]
2:      cmp     ecx, PH32
        FIELD   limit, F_IMM, 4
        JCC_LONG CC_AE, default
        lea     esi, [esi + 4 * ecx + (3f - 2b)]
        add     esi, dword ptr [esi]
        add     esi, 4
        jmp     esi
3:
END_TEMPLATE

/* ops 113, 114: search the list in the accumulator for the key pushed before
   (EQ, or EQL through EQLComparison), then dispatch on the result through
   Tag_GoTo_From_Lisp_Code: a two-entry table (data_label) follows, entry 0
   for a cons (found) and entry 1 for NIL. */
TEMPLATE memq_dispatch
        pop     edx
1:      cmp     eax, edi
        je      2f
        cmp     dword ptr [eax + CONS_CAR], edx
        je      2f
        mov     eax, dword ptr [eax + CONS_CDR]
        jmp     1b
2:      call    dword ptr [edi + SUPPORT_SLOT(SUP_TAG_GOTO)]
END_TEMPLATE
TEMPLATE memql_dispatch
1:      cmp     eax, edi
        je      2f
        push    eax
        push    dword ptr [eax + CONS_CAR]
        mov     eax, dword ptr [esp + 8]
        call    dword ptr [edi + SUPPORT_SLOT(SUP_EQL_COMPARISON)]
        pop     eax
        je      2f
        mov     eax, dword ptr [eax + CONS_CDR]
        jmp     1b
2:      pop     edx
        call    dword ptr [edi + SUPPORT_SLOT(SUP_TAG_GOTO)]
END_TEMPLATE

/* ---- jumps -------------------------------------------------------------- */

/* op 63 */
TEMPLATE jmp_s
        JMP_SHORT target
END_TEMPLATE
TEMPLATE jmp_l
        JMP_LONG target
END_TEMPLATE

/* ops 64-71 and 124: conditional jumps, short and long. */
.macro JCC_PAIR name, cc
TEMPLATE \name\()_s
        JCC_SHORT \cc, target
END_TEMPLATE
TEMPLATE \name\()_l
        JCC_LONG \cc, target
END_TEMPLATE
.endm
        JCC_PAIR je, CC_E
        JCC_PAIR jne, CC_NE
        JCC_PAIR jl, CC_L
        JCC_PAIR jge, CC_GE
        JCC_PAIR jle, CC_LE
        JCC_PAIR jg, CC_G

/* The compare with NIL in front of ops 12, 64 and 65. */
TEMPLATE cmp_nil
        cmp     eax, edi
END_TEMPLATE

/* ops 12-18: the accumulator := T when the condition holds, else NIL (T's
   address with its low byte cleared). */
.macro BOOLEAN name, cc
TEMPLATE \name
        lea     eax, [edi + NIL_T_OFFSET]
        .byte   0x70 + \cc, 2
        xor     al, al
END_TEMPLATE
.endm
        BOOLEAN t_if_e, CC_E
        BOOLEAN t_if_ne, CC_NE
        BOOLEAN t_if_l, CC_L
        BOOLEAN t_if_le, CC_LE
        BOOLEAN t_if_g, CC_G
        BOOLEAN t_if_ge, CC_GE

/* ---- constants and the stack ------------------------------------------- */

/* ops 19, 21, 26, 34, 32, 55: a constant into the accumulator, onto the
   stack, or into edx, ebx, esi or ecx. */
TEMPLATE const_acc
        mov     eax, PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE
TEMPLATE const_push
        push    PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE
TEMPLATE const_edx
        mov     edx, PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE
TEMPLATE const_ebx
        mov     ebx, PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE
TEMPLATE const_esi
        mov     esi, PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE
TEMPLATE const_ecx
        mov     ecx, PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE

/* ops 53, 87: compare the accumulator with a constant. */
TEMPLATE cmp_const
        cmp     eax, PH32
        FIELD   constant, F_REF, 4
END_TEMPLATE

/* op 20 */
TEMPLATE load_nil
        mov     eax, edi
END_TEMPLATE

/* ops 31, 33, 39 */
TEMPLATE pop_acc
        pop     eax
END_TEMPLATE
TEMPLATE push_nil
        push    edi
END_TEMPLATE
TEMPLATE push_acc
        push    eax
END_TEMPLATE

/* op 54: n NILs, by a loop when n is large, or as many as the low 16 bits
   of the accumulator say. */
TEMPLATE push_nils_loop
        mov     edx, PH32
        FIELD   n, F_IMM, 4
1:      push    edi
        dec     edx
        jnz     1b
END_TEMPLATE
TEMPLATE push_nils_acc
        movzx   edx, ax
        test    edx, edx
        jz      2f
1:      push    edi
        dec     edx
        jnz     1b
2:
END_TEMPLATE

/* op 45: the stack pointer := a slot's address. */
TEMPLATE set_sp_s
        lea     esp, [ebp + PH8]
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE set_sp_l
        lea     esp, [ebp + PH32]
        FIELD   slot, F_IMM, 4
END_TEMPLATE

/* op 88: pop and compare with the accumulator. */
TEMPLATE pop_cmp
        pop     edx
        cmp     edx, eax
END_TEMPLATE

/* op 72 */
TEMPLATE clear_mv
        cld
END_TEMPLATE

/* op 85: compare the accumulator's type code with k. */
TEMPLATE cmp_type
        cmp     byte ptr [eax], PH8
        FIELD   type, F_IMM, 1
END_TEMPLATE

/* ---- frame slots --------------------------------------------------------- */

/* ops 22, 27, 35: this frame's slots. */
TEMPLATE load_slot_s
        mov     eax, dword ptr [ebp + PH8]
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE load_slot_l
        mov     eax, dword ptr [ebp + PH32]
        FIELD   slot, F_IMM, 4
END_TEMPLATE
TEMPLATE store_slot_s
        mov     dword ptr [ebp + PH8], eax
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE store_slot_l
        mov     dword ptr [ebp + PH32], eax
        FIELD   slot, F_IMM, 4
END_TEMPLATE
TEMPLATE push_slot_s
        push    dword ptr [ebp + PH8]
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE push_slot_l
        push    dword ptr [ebp + PH32]
        FIELD   slot, F_IMM, 4
END_TEMPLATE

/* ops 23, 28, 36: slots of an enclosing function's frame: edx follows the
   saved frame pointers (outer_frame, then outer_frame_next depth-1 times). */
TEMPLATE outer_frame
        mov     edx, dword ptr [ebp]
END_TEMPLATE
TEMPLATE outer_frame_next
        mov     edx, dword ptr [edx]
END_TEMPLATE
TEMPLATE load_outer_s
        mov     eax, dword ptr [edx + PH8]
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE load_outer_l
        mov     eax, dword ptr [edx + PH32]
        FIELD   slot, F_IMM, 4
END_TEMPLATE
TEMPLATE store_outer_s
        mov     dword ptr [edx + PH8], eax
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE store_outer_l
        mov     dword ptr [edx + PH32], eax
        FIELD   slot, F_IMM, 4
END_TEMPLATE
TEMPLATE push_outer_s
        push    dword ptr [edx + PH8]
        FIELD   slot, F_IMM, 1
END_TEMPLATE
TEMPLATE push_outer_l
        push    dword ptr [edx + PH32]
        FIELD   slot, F_IMM, 4
END_TEMPLATE

/* ---- closure variables --------------------------------------------------- */

/* ops 24, 25, 29, 30, 37, 38: edx := the current packet (env), or an outer
   one (env, then env_outer depth times); then a cell of it. */
TEMPLATE env
        mov     edx, dword ptr [edi + NIL_CLOSURE_ENV]
END_TEMPLATE
TEMPLATE env_outer
        mov     edx, dword ptr [edx + PACKET_OUTER]
END_TEMPLATE
TEMPLATE load_cell_s
        mov     eax, dword ptr [edx + PH8]
        FIELD   cell, F_IMM, 1
END_TEMPLATE
TEMPLATE load_cell_l
        mov     eax, dword ptr [edx + PH32]
        FIELD   cell, F_IMM, 4
END_TEMPLATE
TEMPLATE push_cell_s
        push    dword ptr [edx + PH8]
        FIELD   cell, F_IMM, 1
END_TEMPLATE
TEMPLATE push_cell_l
        push    dword ptr [edx + PH32]
        FIELD   cell, F_IMM, 4
END_TEMPLATE
TEMPLATE store_cell_s
        lea     esi, [edx + PH8]
        FIELD   cell, F_IMM, 1
        mov     edx, eax
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE
TEMPLATE store_cell_l
        lea     esi, [edx + PH32]
        FIELD   cell, F_IMM, 4
        mov     edx, eax
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE

/* op 61: copy a frame slot into a cell of the current packet. */
TEMPLATE slot_to_cell_s
        mov     edx, dword ptr [ebp + PH8]
        FIELD   slot, F_IMM, 1
        mov     esi, dword ptr [edi + NIL_CLOSURE_ENV]
        add     esi, PH8
        FIELD   cell, F_IMM, 1
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE
TEMPLATE slot_to_cell_l
        mov     edx, dword ptr [ebp + PH32]
        FIELD   slot, F_IMM, 4
        mov     esi, dword ptr [edi + NIL_CLOSURE_ENV]
        add     esi, PH32
        FIELD   cell, F_IMM, 4
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE

/* op 46: closure entry.  The frame's identity is the closure, or the symbol
   whose function cell holds it when the call went through the symbol. */
TEMPLATE closure_entry
        push    dword ptr [edi + NIL_CLOSURE_ENV]
        mov     edx, dword ptr [ebp + FRAME_MARKER]
        cmp     byte ptr [edx], TYPE_SYMBOL
        jne     1f
        mov     edx, dword ptr [edx + SYMBOL_FUNCTION]
1:      mov     edx, dword ptr [edx + CLOSURE_ENV]
        mov     dword ptr [edi + NIL_CLOSURE_ENV], edx
END_TEMPLATE

/* op 47: restore the closure environment from a slot. */
TEMPLATE restore_env_s
        mov     edx, dword ptr [ebp + PH8]
        FIELD   slot, F_IMM, 1
        mov     dword ptr [edi + NIL_CLOSURE_ENV], edx
END_TEMPLATE
TEMPLATE restore_env_l
        mov     edx, dword ptr [ebp + PH32]
        FIELD   slot, F_IMM, 4
        mov     dword ptr [edi + NIL_CLOSURE_ENV], edx
END_TEMPLATE

/* op 48: unlink this catch, trap or trap-most frame from the catch chain. */
TEMPLATE unlink_catch
        mov     edx, dword ptr [ebp + CATCH_PREVIOUS]
        mov     dword ptr [edi + NIL_CATCH_CHAIN], edx
END_TEMPLATE

/* op 49: the closure environment := its outer packet. */
TEMPLATE env_pop
        mov     edx, dword ptr [edi + NIL_CLOSURE_ENV]
        mov     edx, dword ptr [edx + PACKET_OUTER]
        mov     dword ptr [edi + NIL_CLOSURE_ENV], edx
END_TEMPLATE

/* ---- special variables --------------------------------------------------- */

/* op 40: push a special variable's value, unbound ones to UnboundSymbolErr. */
TEMPLATE push_special_checked
        mov     ebx, PH32
        FIELD   symbol, F_REF, 4
        mov     edx, dword ptr [ebx + SYMBOL_VALUE]
        lea     esi, [edi + NIL_UNBOUND_OFFSET]
        cmp     edx, esi
        jne     1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_UNBOUND_SYMBOL_ERR)]
1:      push    edx
END_TEMPLATE

/* op 41 */
TEMPLATE push_special
        mov     ebx, PH32
        FIELD   symbol, F_REF, 4
        push    dword ptr [ebx + SYMBOL_VALUE]
END_TEMPLATE

/* op 42 */
TEMPLATE load_special_checked
        mov     ebx, PH32
        FIELD   symbol, F_REF, 4
        mov     eax, dword ptr [ebx + SYMBOL_VALUE]
        lea     edx, [edi + NIL_UNBOUND_OFFSET]
        cmp     eax, edx
        jne     1f
        jmp     dword ptr [edi + SUPPORT_SLOT(SUP_UNBOUND_SYMBOL_ERR)]
1:
END_TEMPLATE

/* op 86 */
TEMPLATE load_special
        mov     eax, PH32
        FIELD   symbol, F_REF, 4
        mov     eax, dword ptr [eax + SYMBOL_VALUE]
END_TEMPLATE

/* op 43: store a slot into a special variable's value cell.  In exit code
   this is the binding restore: a frame load into edx with an 8- or 32-bit
   displacement directly followed by the symbol as a 32-bit immediate, the
   shape %GET-FRAME-SPECIALS decodes. */
TEMPLATE set_special_from_slot_s
        mov     edx, dword ptr [ebp + PH8]
        FIELD   slot, F_IMM, 1
        mov     esi, PH32
        FIELD   symbol, F_REF, 4
        add     esi, SYMBOL_VALUE
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE
TEMPLATE set_special_from_slot_l
        mov     edx, dword ptr [ebp + PH32]
        FIELD   slot, F_IMM, 4
        mov     esi, PH32
        FIELD   symbol, F_REF, 4
        add     esi, SYMBOL_VALUE
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE

/* op 44 */
TEMPLATE set_special_from_acc
        mov     esi, PH32
        FIELD   symbol, F_REF, 4
        add     esi, SYMBOL_VALUE
        mov     edx, eax
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE

/* op 123: bind a special variable: its value onto the stack (it becomes a
   slot of the frame), the new value from a slot into the cell. */
TEMPLATE bind_special_s
        mov     esi, PH32
        FIELD   symbol, F_REF, 4
        push    dword ptr [esi + SYMBOL_VALUE]
        mov     edx, dword ptr [ebp + PH8]
        FIELD   slot, F_IMM, 1
        add     esi, SYMBOL_VALUE
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE
TEMPLATE bind_special_l
        mov     esi, PH32
        FIELD   symbol, F_REF, 4
        push    dword ptr [esi + SYMBOL_VALUE]
        mov     edx, dword ptr [ebp + PH32]
        FIELD   slot, F_IMM, 4
        add     esi, SYMBOL_VALUE
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE

/* ---- lists ---------------------------------------------------------------- */

/* ops 105, 106: CAR and CDR of a cons inline; of NIL, NIL; else error 9. */
.macro LIST_ACCESS name, offset
TEMPLATE \name
        cmp     byte ptr [eax], TYPE_CONS
        jne     1f
        mov     eax, dword ptr [eax + \offset]
        jmp     2f
1:      cmp     eax, edi
        je      2f
        mov     ebx, eax
        RAISE   9
2:
END_TEMPLATE
.endm
        LIST_ACCESS car, CONS_CAR
        LIST_ACCESS cdr, CONS_CDR

/* ops 107, 108: RPLACA and RPLACD: the cons pushed, the value in the
   accumulator; the result is the cons. */
.macro LIST_STORE name, offset
TEMPLATE \name
        pop     esi
        cmp     byte ptr [esi], TYPE_CONS
        je      1f
        mov     ebx, esi
        RAISE   9
1:      mov     edx, eax
        mov     eax, esi
        add     esi, \offset
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
END_TEMPLATE
.endm
        LIST_STORE rplaca, CONS_CAR
        LIST_STORE rplacd, CONS_CDR

/* ops 103, 104: 1- and 1+ of a fixnum inline on its low 16 bits; anything
   else, or a 16-bit overflow (the change undone first), through the full
   primitive's support entry. */
.macro STEP name, op, undo, support
TEMPLATE \name
        lea     edx, [eax - NIL_FIXNUM_ZERO]
        sub     edx, edi
        cmp     edx, 0xFFFF
        ja      1f
        \op     ax, 1
        jno     2f
        \undo   ax, 1
1:      call    dword ptr [edi + SUPPORT_SLOT(\support)]
2:
END_TEMPLATE
.endm
        STEP one_minus, sub, add, SUP_ONE_MINUS_UNDERFLOW
        STEP one_plus, add, sub, SUP_ONE_PLUS_OVERFLOW

/* ---- fixnum arithmetic on the low 16 bits of the accumulator ------------ */

/* Binary operations take their first operand from the stack (pushed before)
   and the second from the accumulator; the high half of the accumulator
   (fixnum-zero's) is kept.  Results wrap within 16 bits. */

/* op 78 */
TEMPLATE fx_add
        pop     edx
        add     ax, dx
END_TEMPLATE
/* op 79: pushed - accumulator */
TEMPLATE fx_sub
        pop     edx
        sub     dx, ax
        mov     ax, dx
END_TEMPLATE
/* op 80 */
TEMPLATE fx_mul
        pop     edx
        imul    dx
END_TEMPLATE
/* op 81: pushed / accumulator, truncating.  Divided in 32 bits, so that
   -32768 / -1 wraps instead of faulting; a zero divisor is error 36. */
TEMPLATE fx_div
        pop     edx
        movsx   ebx, ax
        test    ebx, ebx
        jnz     1f
        mov     ebx, edi
        RAISE   36
1:      movsx   eax, dx
        cdq
        idiv    ebx
        movzx   eax, ax
        lea     eax, [edi + eax + NIL_FIXNUM_ZERO]
END_TEMPLATE
/* op 82: flags of pushed - accumulator */
TEMPLATE fx_cmp
        pop     edx
        cmp     dx, ax
END_TEMPLATE
/* op 83 */
TEMPLATE fx_cmp0
        cmp     ax, 0
END_TEMPLATE
/* op 84 */
TEMPLATE fx_cmpk_s
        cmp     ax, PH8
        FIELD   k, F_IMM, 1
END_TEMPLATE
TEMPLATE fx_cmpk_l
        cmp     ax, PH16
        FIELD   k, F_IMM, 2
END_TEMPLATE
/* ops 93-96 */
TEMPLATE fx_and
        pop     edx
        and     ax, dx
END_TEMPLATE
TEMPLATE fx_or
        pop     edx
        or      ax, dx
END_TEMPLATE
TEMPLATE fx_xor
        pop     edx
        xor     ax, dx
END_TEMPLATE
TEMPLATE fx_not
        not     ax
END_TEMPLATE
/* ops 97, 98: add or subtract a constant */
TEMPLATE fx_addk_s
        add     ax, PH8
        FIELD   k, F_IMM, 1
END_TEMPLATE
TEMPLATE fx_addk_l
        add     ax, PH16
        FIELD   k, F_IMM, 2
END_TEMPLATE
TEMPLATE fx_subk_s
        sub     ax, PH8
        FIELD   k, F_IMM, 1
END_TEMPLATE
TEMPLATE fx_subk_l
        sub     ax, PH16
        FIELD   k, F_IMM, 2
END_TEMPLATE
/* ops 99, 100: add or subtract the low 16 bits of the count */
TEMPLATE fx_add_count
        add     ax, cx
END_TEMPLATE
TEMPLATE fx_sub_count
        sub     ax, cx
END_TEMPLATE
/* op 101: multiply by a constant */
TEMPLATE fx_mulk_s
        imul    ax, ax, PH8
        FIELD   k, F_IMM, 1
END_TEMPLATE
TEMPLATE fx_mulk_l
        imul    ax, ax, PH16
        FIELD   k, F_IMM, 2
END_TEMPLATE
/* op 102: divide by a constant (truncating; zero is error 36 when run) */
TEMPLATE fx_divk
        mov     ebx, PH32
        FIELD   k, F_IMM, 4
        test    ebx, ebx
        jnz     1f
        mov     ebx, edi
        RAISE   36
1:      movsx   eax, ax
        cdq
        idiv    ebx
        movzx   eax, ax
        lea     eax, [edi + eax + NIL_FIXNUM_ZERO]
END_TEMPLATE
/* ops 126-129: shifts by the low byte of the count or by a constant */
TEMPLATE fx_shl_count
        shl     ax, cl
END_TEMPLATE
TEMPLATE fx_sar_count
        sar     ax, cl
END_TEMPLATE
TEMPLATE fx_shlk
        shl     ax, PH8
        FIELD   k, F_IMM, 1
END_TEMPLATE
TEMPLATE fx_sark
        sar     ax, PH8
        FIELD   k, F_IMM, 1
END_TEMPLATE

/* ---- element access ------------------------------------------------------ */

/* ops 109-112, 115, 116: at a constant byte offset k.  Loads take the
   object in the accumulator; stores take it from the stack and the value in
   the accumulator, which stays the result.  Bytes and 16-bit elements come
   back as fixnums and are stored from the low bits of the value (a fixnum's
   or a character's); 32-bit elements are objects, stored through the write
   barrier. */
.macro AT_OFFSET name, form, size
TEMPLATE \name\()_s
        \form   \size, PH8, 1
END_TEMPLATE
TEMPLATE \name\()_l
        \form   \size, PH32, 4
END_TEMPLATE
.endm
.macro LOAD_K size, k, w
        .if \size == 4
        mov     eax, dword ptr [eax + \k]
        FIELD   k, F_IMM, \w
        .else
        .if \size == 1
        movzx   edx, byte ptr [eax + \k]
        .else
        movzx   edx, word ptr [eax + \k]
        .endif
        FIELD   k, F_IMM, \w
        lea     eax, [edi + edx + NIL_FIXNUM_ZERO]
        .endif
.endm
.macro STORE_K size, k, w
        pop     esi
        .if \size == 1
        mov     byte ptr [esi + \k], al
        FIELD   k, F_IMM, \w
        .elseif \size == 2
        mov     word ptr [esi + \k], ax
        FIELD   k, F_IMM, \w
        .else
        lea     esi, [esi + \k]
        FIELD   k, F_IMM, \w
        mov     edx, eax
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
        .endif
.endm
        AT_OFFSET ld8_k, LOAD_K, 1
        AT_OFFSET ld16_k, LOAD_K, 2
        AT_OFFSET ld32_k, LOAD_K, 4
        AT_OFFSET st8_k, STORE_K, 1
        AT_OFFSET st16_k, STORE_K, 2
        AT_OFFSET st32_k, STORE_K, 4

/* ops 117-122: element i of the data that starts at byte offset k, i a
   fixnum.  Loads: the object pushed, the index in the accumulator.  Stores:
   the object and then the index pushed, the value in the accumulator. */
.macro LOAD_I size, k, w
        pop     esi
        movzx   edx, ax
        .if \size == 1
        movzx   edx, byte ptr [esi + edx + \k]
        FIELD   k, F_IMM, \w
        lea     eax, [edi + edx + NIL_FIXNUM_ZERO]
        .elseif \size == 2
        movzx   edx, word ptr [esi + 2 * edx + \k]
        FIELD   k, F_IMM, \w
        lea     eax, [edi + edx + NIL_FIXNUM_ZERO]
        .else
        mov     eax, dword ptr [esi + 4 * edx + \k]
        FIELD   k, F_IMM, \w
        .endif
.endm
.macro STORE_I size, k, w
        pop     edx
        pop     esi
        movzx   edx, dx
        .if \size == 1
        mov     byte ptr [esi + edx + \k], al
        FIELD   k, F_IMM, \w
        .elseif \size == 2
        mov     word ptr [esi + 2 * edx + \k], ax
        FIELD   k, F_IMM, \w
        .else
        lea     esi, [esi + 4 * edx + \k]
        FIELD   k, F_IMM, \w
        mov     edx, eax
        call    dword ptr [edi + SUPPORT_SLOT(SUP_SET_POINTER_AND_ROOTBIT)]
        .endif
.endm
        AT_OFFSET ld8_i, LOAD_I, 1
        AT_OFFSET ld16_i, LOAD_I, 2
        AT_OFFSET ld32_i, LOAD_I, 4
        AT_OFFSET st8_i, STORE_I, 1
        AT_OFFSET st16_i, STORE_I, 2
        AT_OFFSET st32_i, STORE_I, 4

/* ---- the table the generator reads ----------------------------------- */

/* One row per template, in the order of cg_templates.def: the record and
   its field list. */
        .section .rdata, "dr"
        .p2align 2
        .globl  _cg_template_table
_cg_template_table:
#define TPL(name) .long _cgt_##name, _cgf_##name
#include "exec/cg_templates.def"
#undef TPL
        .long   0, 0
