// SYS-SAVE-IMAGE, SYS-LOAD-IMAGE and KERNEL-VERSION.
#include "console/console.h"
#include "exec/errors.h"
#include "exec/lisp_entry.h"
#include "exec/primitives.h"
#include "exec/toplevel.h"
#include "host/host.h"
#include "image/image.h"
#include "image/image_format.h"
#include <windows.h>

using namespace lisp;

namespace {

// The file name of both primitives: a simple string, as %LOAD takes it.
Ref checked_name(Ref name) {
    if (is_fixnum(name) || is_character(name) || name < nil() || name >= g.alloc_ptr ||
        type_of(name) != T_SIMPLE_STRING)
        kernel_error(E_WRONG_TYPE, name);
    return name;
}

// The segment size: a fixnum, or the first data word of another object (a
// bignum's low digit).  False for what has no data word.
bool segment_kilobytes(Ref size, int32_t* kilobytes) {
    if (is_fixnum(size)) {
        *kilobytes = fixnum_value(size);
        return true;
    }
    if (is_character(size) || size < nil() || size >= g.alloc_ptr) return false;
    *kilobytes = static_cast<int32_t>(u32_at(size, 4));
    return true;
}

} // namespace

LISP_PRIMITIVE(prim_sys_save_image) {
    PrimArgs a(fp, count);
    const Ref name = checked_name(a[0]);
    char path[MAX_PATH];
    int32_t kilobytes = 0;
    const bool saved = lisp_string_to_path(name, path, sizeof path) &&
                       segment_kilobytes(a[1], &kilobytes) && save_image(path, kilobytes) == 0;
    if (saved) return t_sym();
    host::image_save_failed_message();
    return nil();
}

LISP_PRIMITIVE(prim_sys_load_image) {
    PrimArgs a(fp, count);
    const Ref name = checked_name(a[0]);
    char path[MAX_PATH];
    // A name too long for a path names no file that could be opened.
    const int result = lisp_string_to_path(name, path, sizeof path) ? load_image(path) : -1;
    if (result == -1) kernel_error(E_LOAD_FAILED, a[0]);
    if (result != 0) {
        // The heap is partly replaced: nothing of Lisp may run any more.
        host::image_load_failed_message();
        close_console();
        exit_to_shell();
    }
    // The frames on the stack belong to the old heap: the top level starts
    // afresh and calls the new image's INTERPRETER.
    restart_toplevel();
}

LISP_PRIMITIVE(prim_kernel_version) {
    (void)fp;
    (void)count;
    return make_fixnum(static_cast<int32_t>(image::kFormatVersion));
}
