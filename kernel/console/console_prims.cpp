// The console's primitives and the small start-up primitives that hand
// command-line and instance data to Lisp.
#include "console/console.h"
#include "exec/errors.h"
#include "exec/lisp_entry.h"
#include "exec/primitives.h"
#include "host/host.h"
#include <string>

using namespace lisp;

namespace {

// Kept for the Lisp side for the life of the process; the kernel never reads
// it and images do not save it.
uint8_t boot_mode = 0;

// The objects that carry one 32-bit data word at +4: a long handle (its
// value) and a C pointer (its address).  Anything else would have a word of
// its header, or of the fixnum or character space, overwritten.
Ref data_word_object(Ref r) {
    if (is_fixnum(r) || is_character(r) ||
        (type_of(r) != T_LONG_HANDLE && type_of(r) != T_CPOINTER))
        kernel_error(E_WRONG_TYPE, r);
    return r;
}

} // namespace

// (%LOAD name): the file's forms are read next, before anything else.
LISP_PRIMITIVE(prim_load) {
    PrimArgs a(fp, count);
    const Ref name = a[0];
    if (is_fixnum(name) || is_character(name) || type_of(name) != T_SIMPLE_STRING)
        kernel_error(E_WRONG_TYPE, name);
    bool opened;
    {
        // Gone before the error exit, which would abandon it.
        const std::string path(reinterpret_cast<const char*>(name + str::kData),
                               u16_at(name, str::kLength));
        opened = push_input_file(path.c_str()) == 0;
    }
    if (!opened) kernel_error(E_LOAD_FAILED, name);
    return t_sym();
}

LISP_PRIMITIVE(prim_exit_to_shell) {
    (void)fp;
    (void)count;
    close_console();
    exit_to_shell();
}

// (SYS-IODIALOG handle): the console's window, when it is open.
LISP_PRIMITIVE(prim_sys_iodialog) {
    PrimArgs a(fp, count);
    const Ref target = data_word_object(a[0]);
    HWND window = console_window();
    if (!window) return nil();
    set_u32(target, 4, reinterpret_cast<uint32_t>(window));
    return t_sym();
}

// (WIN-MAIN-ARGS instance previous command-line)
LISP_PRIMITIVE(prim_win_main_args) {
    PrimArgs a(fp, count);
    for (int i = 0; i < 3; ++i)
        data_word_object(a[i]);
    set_u32(a[0], 4, reinterpret_cast<uint32_t>(host::startup.instance));
    set_u32(a[1], 4, reinterpret_cast<uint32_t>(host::startup.prev_instance));
    set_u32(a[2], 4, reinterpret_cast<uint32_t>(host::startup.command_line));
    return a[2];
}

// (BOOTMODE new): the mode before; a fixnum argument sets it.
LISP_PRIMITIVE(prim_bootmode) {
    PrimArgs a(fp, count);
    const Ref before = make_fixnum(boot_mode);
    if (is_fixnum(a[0])) boot_mode = static_cast<uint8_t>(fixnum_value(a[0]) & 0xFF);
    return before;
}

LISP_PRIMITIVE(prim_dummy_call) {
    (void)fp;
    (void)count;
    return nil();
}

// (CV x): stops here under a debugger; otherwise the breakpoint exception
// goes where every processor exception goes.
LISP_PRIMITIVE(prim_cv) {
    (void)fp;
    (void)count;
    asm volatile("int3");
    return nil();
}
