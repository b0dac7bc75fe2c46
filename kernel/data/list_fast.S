/* Fast entries of the commonest data primitives: the common case without
   the C++ glue.  Each is entered like any primitive (all arguments but the
   last pushed, first first; the last in eax; edi = NIL) and clears DF.
   Whatever it does not settle itself -- an error, a bignum result, a number
   comparison -- it leaves untouched and jumps to the C++ body's glue entry,
   which then sees exactly the arguments the caller passed.

   Byte 0 of every reference is its type code, fixnums and characters
   included (their spaces are filled with their codes), so one byte compare
   tests the type of any object. */
#include "exec/asm_bridge.h"

        .intel_syntax noprefix
        .text

/* eax := T when the flags say equal, else NIL (flags are read before). */
        .macro RETURN_TRUTH_IF_EQUAL pop
        mov     eax, edi
        jne     1001f
        lea     eax, [edi + NIL_T_OFFSET]
1001:   ret     \pop
        .endm

/* CONS (a, b): the allocation sequence inline; the C++ body when the
   window is full (it collects). */
        .globl  _prim_cons_fast
        .p2align 4
_prim_cons_fast:
        cld
        mov     edx, GLOBAL(G_ALLOC_PTR)
        lea     ecx, [edx + 12]
        cmp     ecx, GLOBAL(G_ALLOC_LIMIT)
        ja      1f
        mov     GLOBAL(G_ALLOC_PTR), ecx
        mov     dword ptr [edx], TYPE_CONS
        mov     ecx, dword ptr [esp + 4]
        mov     dword ptr [edx + CONS_CAR], ecx
        mov     dword ptr [edx + CONS_CDR], eax
        mov     eax, edx
        ret     4
1:      jmp     _prim_cons_entry

/* The fixed accessors: a walk of car/cdr steps on edx; NIL gives NIL at any
   step; anything else that is no cons goes to C++, which raises the error
   with the object met. */
        .macro ACCESSOR name, fallback, s1, s2=0, s3=0
        .globl  _\name
        .p2align 4
_\name:
        cld
        mov     edx, eax
        WALK_STEP \s1
        .if \s2
        WALK_STEP \s2
        .endif
        .if \s3
        WALK_STEP \s3
        .endif
        mov     eax, edx
        ret
2001:   mov     eax, edi
        ret
2002:   jmp     _\fallback
        .endm
        .macro WALK_STEP offset
        cmp     edx, edi
        je      2001f
        cmp     byte ptr [edx], TYPE_CONS
        jne     2002f
        mov     edx, dword ptr [edx + \offset]
        .endm

        ACCESSOR prim_first_fast, prim_first_entry, CONS_CAR
        ACCESSOR prim_rest_fast, prim_rest_entry, CONS_CDR
        ACCESSOR prim_second_fast, prim_second_entry, CONS_CDR, CONS_CAR
        ACCESSOR prim_third_fast, prim_third_entry, CONS_CDR, CONS_CDR, CONS_CAR
        ACCESSOR prim_cddr_fast, prim_cddr_entry, CONS_CDR, CONS_CDR
        ACCESSOR prim_cdddr_fast, prim_cdddr_entry, CONS_CDR, CONS_CDR, CONS_CDR
        ACCESSOR prim_caar_fast, prim_caar_entry, CONS_CAR, CONS_CAR
        ACCESSOR prim_cdar_fast, prim_cdar_entry, CONS_CAR, CONS_CDR

/* EQ (a, b). */
        .globl  _prim_eq_fast
        .p2align 4
_prim_eq_fast:
        cld
        cmp     eax, dword ptr [esp + 4]
        RETURN_TRUTH_IF_EQUAL 4

/* EQL (a, b): the same object, or objects of different types, or of a type
   that is no number with parts, are settled here; two bignums, floats,
   ratios or complex numbers go to C++. */
        .globl  _prim_eql_fast
        .p2align 4
_prim_eql_fast:
        cld
        mov     edx, dword ptr [esp + 4]
        cmp     eax, edx
        je      1f
        movzx   ecx, byte ptr [eax]
        cmp     cl, byte ptr [edx]
        jne     2f
        cmp     cl, 3
        je      3f
        cmp     cl, 4
        je      3f
        cmp     cl, 14
        je      3f
        cmp     cl, 15
        je      3f
2:      mov     eax, edi
        ret     4
1:      lea     eax, [edi + NIL_T_OFFSET]
        ret     4
3:      jmp     _prim_eql_entry

/* EQCAR (x, item): never an error. */
        .globl  _prim_eqcar_fast
        .p2align 4
_prim_eqcar_fast:
        cld
        mov     edx, dword ptr [esp + 4]
        cmp     byte ptr [edx], TYPE_CONS
        jne     1f
        cmp     eax, dword ptr [edx + CONS_CAR]
        RETURN_TRUTH_IF_EQUAL 4
1:      mov     eax, edi
        ret     4

/* LENGTH-LIST (list): a proper list of at most 32767 conses; longer ones
   (a bignum result) and improper ones go to C++. */
        .globl  _prim_length_list_fast
        .p2align 4
_prim_length_list_fast:
        cld
        mov     edx, eax
        xor     ecx, ecx
1:      cmp     byte ptr [edx], TYPE_CONS
        jne     2f
        inc     ecx
        mov     edx, dword ptr [edx + CONS_CDR]
        jmp     1b
2:      cmp     edx, edi
        jne     3f
        cmp     ecx, 32767
        ja      3f
        mov     eax, GLOBAL(G_FIXNUM_ZERO)
        or      eax, ecx
        ret
3:      jmp     _prim_length_list_entry

/* MEMBERQ (item, list). */
        .globl  _prim_memberq_fast
        .p2align 4
_prim_memberq_fast:
        cld
        mov     edx, eax
        mov     ecx, dword ptr [esp + 4]
1:      cmp     byte ptr [edx], TYPE_CONS
        jne     2f
        cmp     ecx, dword ptr [edx + CONS_CAR]
        je      3f
        mov     edx, dword ptr [edx + CONS_CDR]
        jmp     1b
2:      cmp     edx, edi
        jne     4f
        mov     eax, edi
        ret     4
3:      mov     eax, edx
        ret     4
4:      jmp     _prim_memberq_entry

/* ASSOCQ (item, alist): elements that are no conses are skipped; whatever
   ends the list ends the search. */
        .globl  _prim_assocq_fast
        .p2align 4
_prim_assocq_fast:
        cld
        mov     edx, eax
        mov     ecx, dword ptr [esp + 4]
1:      cmp     byte ptr [edx], TYPE_CONS
        jne     3f
        mov     eax, dword ptr [edx + CONS_CAR]
        mov     edx, dword ptr [edx + CONS_CDR]
        cmp     byte ptr [eax], TYPE_CONS
        jne     1b
        cmp     ecx, dword ptr [eax + CONS_CAR]
        jne     1b
        ret     4
3:      mov     eax, edi
        ret     4

/* NTHCDR (n, list) and NTH (n, list) for a fixnum n over a list that the
   walk does not leave: the cdr taken n times, NIL once the walk meets NIL.
   A bignum count, a first argument of another type, or an atom met on the
   way go to C++. */
        .macro NTH_WALK fallback
        mov     ecx, dword ptr [esp + 4]
        mov     edx, ecx
        sub     edx, GLOBAL(G_FIXNUM_ZERO)
        cmp     edx, 0xFFFF
        ja      3f
        movsx   ecx, cx
        mov     edx, eax
        cmp     edx, edi
        je      1f
        cmp     byte ptr [edx], TYPE_CONS
        jne     3f
1:      test    ecx, ecx
        jle     2f
        cmp     edx, edi
        je      2f
        cmp     byte ptr [edx], TYPE_CONS
        jne     3f
        mov     edx, dword ptr [edx + CONS_CDR]
        dec     ecx
        jmp     1b
3:      jmp     _\fallback
2:
        .endm

        .globl  _prim_nthcdr_fast
        .p2align 4
_prim_nthcdr_fast:
        cld
        NTH_WALK prim_nthcdr_entry
        mov     eax, edx
        ret     4

        .globl  _prim_nth_fast
        .p2align 4
_prim_nth_fast:
        cld
        NTH_WALK prim_nth_entry
        cmp     edx, edi
        je      4f
        cmp     byte ptr [edx], TYPE_CONS
        jne     5f
        mov     eax, dword ptr [edx + CONS_CAR]
        ret     4
4:      mov     eax, edi
        ret     4
5:      jmp     _prim_nth_entry

/* The type predicates that one or a few byte compares settle. */
        .macro TYPE_PREDICATE name, code
        .globl  _\name
        .p2align 4
_\name:
        cld
        cmp     byte ptr [eax], \code
        RETURN_TRUTH_IF_EQUAL 0
        .endm

        TYPE_PREDICATE prim_consp_fast, 0
        TYPE_PREDICATE prim_symbolp_fast, 1
        TYPE_PREDICATE prim_fixnump_fast, 2
        TYPE_PREDICATE prim_bignump_fast, 3
        TYPE_PREDICATE prim_floatp_fast, 4
        TYPE_PREDICATE prim_characterp_fast, 5
        TYPE_PREDICATE prim_code_object_p_fast, 6
        TYPE_PREDICATE prim_structurep_fast, 7
        TYPE_PREDICATE prim_simple_string_p_fast, 8
        TYPE_PREDICATE prim_char_vector_p_fast, 9
        TYPE_PREDICATE prim_array_header_p_fast, 10
        TYPE_PREDICATE prim_simple_vector_p_fast, 11
        TYPE_PREDICATE prim_pointer_vector_p_fast, 12
        TYPE_PREDICATE prim_value_vector_p_fast, 13
        TYPE_PREDICATE prim_complexp_fast, 14
        TYPE_PREDICATE prim_ratiop_fast, 15
        TYPE_PREDICATE prim_closurep_fast, 16
        TYPE_PREDICATE prim_stream_handle_p_fast, 18
        TYPE_PREDICATE prim_objectp_fast, 19
        TYPE_PREDICATE prim_positionp_fast, 20
        TYPE_PREDICATE prim_boxp_fast, 21
        TYPE_PREDICATE prim_lhandlep_fast, 24
        TYPE_PREDICATE prim_cpointerp_fast, 25
        TYPE_PREDICATE prim_cstructurep_fast, 26

        .globl  _prim_null_fast
        .p2align 4
_prim_null_fast:
        cld
        cmp     eax, edi
        RETURN_TRUTH_IF_EQUAL 0

        .globl  _prim_atom_fast
        .p2align 4
_prim_atom_fast:
        cld
        cmp     byte ptr [eax], TYPE_CONS
        mov     eax, edi
        je      1f
        lea     eax, [edi + NIL_T_OFFSET]
1:      ret

        .globl  _prim_listp_fast
        .p2align 4
_prim_listp_fast:
        cld
        cmp     eax, edi
        je      1f
        cmp     byte ptr [eax], TYPE_CONS
        RETURN_TRUTH_IF_EQUAL 0
1:      lea     eax, [edi + NIL_T_OFFSET]
        ret

/* True when the type code lies in [lo, hi]; or is one of two codes. */
        .macro RANGE_PREDICATE name, lo, hi
        .globl  _\name
        .p2align 4
_\name:
        cld
        movzx   ecx, byte ptr [eax]
        sub     ecx, \lo
        cmp     ecx, \hi - \lo
        mov     eax, edi
        ja      1f
        lea     eax, [edi + NIL_T_OFFSET]
1:      ret
        .endm

        RANGE_PREDICATE prim_integerp_fast, 2, 3
        RANGE_PREDICATE prim_arrayp_fast, 8, 13

        .globl  _prim_compiled_function_p_fast
        .p2align 4
_prim_compiled_function_p_fast:
        cld
        movzx   ecx, byte ptr [eax]
        mov     eax, edi
        cmp     ecx, TYPE_CODE
        je      1f
        cmp     ecx, TYPE_CLOSURE
        jne     2f
1:      lea     eax, [edi + NIL_T_OFFSET]
2:      ret

        .globl  _prim_numberp_fast
        .p2align 4
_prim_numberp_fast:
        cld
        movzx   ecx, byte ptr [eax]
        mov     eax, edi
        cmp     ecx, 2
        je      1f
        cmp     ecx, 3
        je      1f
        cmp     ecx, 4
        je      1f
        cmp     ecx, 14
        je      1f
        cmp     ecx, 15
        jne     2f
1:      lea     eax, [edi + NIL_T_OFFSET]
2:      ret

/* EQLComparison (support routine 5): one operand pushed, the other in eax;
   ZF set when they are EQL; the pushed operand is popped and eax kept.  Two
   numbers of one type with parts go through C++, entered with nothing of
   this routine pushed. */
        .globl  _support_eql_comparison
        .p2align 4
_support_eql_comparison:
        cmp     eax, dword ptr [esp + 4]
        je      2f
        mov     edx, dword ptr [esp + 4]
        movzx   ecx, byte ptr [eax]
        cmp     cl, byte ptr [edx]
        jne     1f
        cmp     cl, 3
        je      3f
        cmp     cl, 4
        je      3f
        cmp     cl, 14
        je      3f
        cmp     cl, 15
        je      3f
1:      test    esp, esp                /* ZF clear */
2:      ret     4
3:      ENTER_C _eql_slow
        mov     ecx, eax
        mov     eax, dword ptr [ebp + BRIDGE_EAX]
        LEAVE_C
        cmp     ecx, 1
        ret     4
