/* Set_Pointer_And_RootBit, the write barrier for compiled code.

   In:  esi = address of a heap slot, edx = the value to store.
   Stores the value; when the slot lies below the value (an older object now
   refers to a younger one), sets the slot's bit in the root-bit table, bit
   (esi - NIL) / 4 of the table read as one long bit string.  Fixnums and
   characters lie below NIL and are never recorded.  Every register but the
   flags comes back as it was: compiled code may keep values across it. */
#include "memory/globals_layout.h"

        .intel_syntax noprefix
        .text
        .globl  _support_set_pointer_and_rootbit
        .p2align 4
_support_set_pointer_and_rootbit:
        mov     dword ptr [esi], edx
        cmp     esi, edx
        jae     1f
        push    eax
        push    ecx
        mov     eax, esi
        sub     eax, dword ptr [_kernel_globals + G_NIL]
        shr     eax, 2
        mov     ecx, dword ptr [_kernel_globals + G_ROOT_BIT_TABLE]
        bts     dword ptr [ecx], eax
        pop     ecx
        pop     eax
1:      ret
