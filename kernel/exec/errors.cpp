#include "exec/errors.h"
#include "console/console.h"
#include "host/host.h"
#include <cstdio>

namespace lisp {

// Until the Lisp error system can be called, a kernel error is reported as a
// fatal message naming the code: it must never return to the failing code.
KernelErrorHook kernel_error_hook = nullptr;

void kernel_error(int code, Ref object) {
    if (kernel_error_hook) kernel_error_hook(code, object);
    char text[96];
    std::snprintf(text, sizeof text, "Kernel error %d (offending object at %08lX)", code,
                  static_cast<unsigned long>(object));
    console_diagnostic(text);
    host::fatal_message(text, 1);
}

} // namespace lisp
