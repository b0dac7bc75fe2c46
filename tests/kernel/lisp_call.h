// Calling primitives the way compiled code does, from tests.
#pragma once
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/primitive_table.h"
#include "machine_code.h"
#include "memory/heap.h"
#include <csetjmp>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace lisp::test {

// Machine code that does what compiled code does to call a primitive:
//   a kernel frame linked to the current os frame (so that a collection
//   during the call also reaches and updates the test's Roots and anything
//   else further out), then a Lisp frame (identity T, code slot NIL) in which
//   it pushes all arguments but the last, loads the last into eax, the count
//   into ecx and NIL into edi, and calls through the table entry.
// Returns eax; *flags receives EFLAGS right after the call.
using Caller = uint32_t(__cdecl*)(uint32_t* flags);
inline Caller build_caller(int index, const std::vector<Ref>& args, bool set_df = false,
                           uint32_t eax_in = 0) {
    test::Code c;
    c.b({0x55, 0x89, 0xE5})    // push ebp; mov ebp, esp
        .b({0x53, 0x56, 0x57}) // push ebx, esi, edi (C's, never scanned)
        .b({0x6A, 0x00})       // push 0: the kernel frame's return slot
        .b({0xFF, 0x35})       // push [g.current_os_frame]: its saved fp
        .d(reinterpret_cast<uint32_t>(&g.current_os_frame))
        .b({0x89, 0xE3})                    // mov ebx, esp: the kernel frame
        .push_imm(g.fixnum_zero + F_KERNEL) // its marker
        .b({0x6A, 0x00, 0x53, 0x89, 0xE3})  // push 0; push ebx; mov ebx, esp
        .push_imm(t_sym())                  // identity
        .push_imm(nil())                    // code object slot
        .b({0x89, 0xDD});                   // mov ebp, ebx
    for (size_t i = 0; i + 1 < args.size(); ++i)
        c.push_imm(args[i]);
    c.mov_eax(args.empty() ? eax_in : args.back()).mov_ecx(static_cast<uint32_t>(args.size()));
    c.mov_edi(nil());
    if (set_df) c.b({0xFD}); // std
    c.call_nil_relative(-0x18000 + 4 * index);
    c.b({0x9C, 0x5A})                // pushfd; pop edx
        .b({0xFC})                   // cld: C++ expects DF clear, and a
                                     // primitive returning several values sets it
        .b({0x89, 0xEC, 0x5D})       // mov esp, ebp; pop ebp (now the kernel frame)
        .b({0x83, 0xC4, 0x10})       // add esp, 16: return slot, marker, kernel frame
        .b({0x5F, 0x5E, 0x5B})       // pop edi, esi, ebx
        .b({0x8B, 0x4C, 0x24, 0x08}) // mov ecx, [esp+8] (flags pointer)
        .b({0x89, 0x11})             // mov [ecx], edx
        .b({0x5D, 0xC3});            // pop ebp; ret
    return c.finish<Caller>();
}

// A code object in the heap whose body is `machine` (entered at +8 with the
// Lisp calling convention), followed by an empty reference map.
inline Ref make_code_object(const std::vector<uint8_t>& body) {
    // The body, then an exit entry of its own (mov esp, ebp; pop ebp; ret),
    // so that an unwinder taking the frame down returns instead of running
    // the body again.
    std::vector<uint8_t> machine = body;
    machine.insert(machine.end(), {0x8B, 0xE5, 0x5D, 0xC3});
    uint32_t length = static_cast<uint32_t>(machine.size());
    while (length < machine.size() + code::map_bytes(length) || (8 + length) % 4)
        ++length;
    const Ref co = allocate(8 + length);
    memset(reinterpret_cast<void*>(co + code::kBody), 0, length);
    memcpy(reinterpret_cast<void*>(co + code::kBody), machine.data(), machine.size());
    set_u8(co, 0, T_CODE);
    set_u8(co, code::kArgs, 0);
    set_u16(co, code::kLength, static_cast<uint16_t>(length));
    set_u16(co, code::kExit, static_cast<uint16_t>(code::kBody + body.size()));
    set_u16(co, code::kRestart, code::kBody);
    return co;
}

// Calls the primitive of that name (or alias) through the table.
inline Ref call_prim(const char* name, const std::vector<Ref>& args) {
    const int index = find_primitive(name);
    uint32_t flags;
    return build_caller(index, args)(&flags);
}

// Runs f; returns the kernel error code it raised, or -1 when none.  The
// offending object goes to *object.
inline std::jmp_buf& error_jump() {
    static std::jmp_buf buf;
    return buf;
}
inline int& error_code() {
    static int code;
    return code;
}
inline Ref& error_object() {
    static Ref object;
    return object;
}
inline Ref& error_function() {
    static Ref function;
    return function;
}
inline int catch_error(const std::function<void()>& f, Ref* object = nullptr) {
    const uint32_t os_frame = g.current_os_frame;
    // The dynamic state that abandoned frames may have changed.
    const uint32_t catch_chain = u32_at(nil() + nilrel::kCatchChain, 0);
    const Ref closure_env = slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv));
    kernel_error_hook = [](int code, Ref obj, Ref function) {
        error_code() = code;
        error_object() = obj;
        error_function() = function;
        std::longjmp(error_jump(), 1);
    };
    volatile int result = -1;
    if (setjmp(error_jump()) == 0) {
        f();
    } else {
        result = error_code();
        if (object) *object = error_object();
    }
    kernel_error_hook = nullptr;
    g.current_os_frame = os_frame; // the abandoned frames' bridges are gone
    if (result != -1) {
        set_u32(nil() + nilrel::kCatchChain, 0, catch_chain);
        slot(nil(), static_cast<uint32_t>(nilrel::kClosureEnv)) = closure_env;
        g.key_count = 0;
    }
    return result;
}

} // namespace lisp::test
