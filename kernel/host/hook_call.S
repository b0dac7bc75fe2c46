// Calls into code the kernel does not control: the hook library's entries
// and the routine run under the structured exception guard.  The hook
// library may be built with either calling convention, so each thunk keeps
// a frame of its own and takes the stack pointer back from it after the
// call instead of trusting the callee to leave it where it was.
        .intel_syntax noprefix
        .text

// uint32_t host_call_1(const void* fn, uint32_t a)
        .globl  _host_call_1
        .def    _host_call_1; .scl 2; .type 32; .endef
_host_call_1:
        push    ebp
        mov     ebp, esp
        push    dword ptr [ebp+12]
        call    dword ptr [ebp+8]
        mov     esp, ebp
        pop     ebp
        ret

// uint32_t host_call_2(const void* fn, uint32_t a, uint32_t b)
        .globl  _host_call_2
        .def    _host_call_2; .scl 2; .type 32; .endef
_host_call_2:
        push    ebp
        mov     ebp, esp
        push    dword ptr [ebp+16]
        push    dword ptr [ebp+12]
        call    dword ptr [ebp+8]
        mov     esp, ebp
        pop     ebp
        ret

// int host_run_with_seh(int (*routine)(), const void* handler)
// The exception registration record {previous, handler} lives in this frame
// at [ebp-8]; it is unlinked again before returning.
        .globl  _host_run_with_seh
        .def    _host_run_with_seh; .scl 2; .type 32; .endef
_host_run_with_seh:
        push    ebp
        mov     ebp, esp
        push    dword ptr [ebp+12]
        push    dword ptr fs:[0]
        mov     dword ptr fs:[0], esp
        call    dword ptr [ebp+8]
        mov     ecx, dword ptr [ebp-8]
        mov     dword ptr fs:[0], ecx
        mov     esp, ebp
        pop     ebp
        ret

// uint32_t host_call_on_stack(const void* fn, uint32_t a, void* top, void* bottom)
// Calls fn(a) (cdecl) on the stack [bottom, top), and comes back to this
// frame's stack: how the exception guard runs its filter when the thread's
// own stack has no room left.  The thread's stack bounds (fs:[4] and fs:[8])
// name the other stack meanwhile, so that an exception raised and handled
// there (as OutputDebugString does) is dispatched, not refused.
        .globl  _host_call_on_stack
        .def    _host_call_on_stack; .scl 2; .type 32; .endef
_host_call_on_stack:
        push    ebp
        mov     ebp, esp
        push    dword ptr fs:[4]
        push    dword ptr fs:[8]
        mov     eax, dword ptr [ebp+16]
        mov     ecx, dword ptr [ebp+20]
        mov     dword ptr fs:[4], eax
        mov     dword ptr fs:[8], ecx
        mov     ecx, dword ptr [ebp+12]
        mov     esp, eax
        push    ecx
        call    dword ptr [ebp+8]
        lea     esp, [ebp-8]
        pop     ecx
        mov     dword ptr fs:[8], ecx
        pop     ecx
        mov     dword ptr fs:[4], ecx
        pop     ebp
        ret
