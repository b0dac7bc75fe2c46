#include "exec/errors.h"

namespace lisp {

KernelErrorHook kernel_error_hook = nullptr;

} // namespace lisp
