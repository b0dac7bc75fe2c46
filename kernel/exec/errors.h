// Kernel errors: every failure a primitive detects ends here with an error
// code fixnum and the offending object.
#pragma once
#include "memory/object.h"

namespace lisp {

enum ErrorCode {
    E_STORAGE_EXHAUSTED = 2,
    E_UNDEFINED_FUNCTION = 5,
    E_WRONG_ARGS = 7,
    E_NOT_SYMBOL = 8,
    E_NOT_LIST = 9,
    E_NOT_PROPER_LIST = 10,
    E_ALWAYS_BOUND = 12,
    E_WRONG_TYPE = 14,
    E_NOT_INTEGER = 18,
    E_NEGATIVE_SIZE = 31,
    E_NOT_ARRAY = 32,
    E_UNBOUND_VARIABLE = 64,
    E_CONSTANT = 65,
    E_NO_FUNCTION = 70,
    E_LOAD_FAILED = 72,
};

[[noreturn]] void kernel_error(int code, Ref object);

// Called by KERNEL-ERROR when set, with what SYS-ERROR would receive; tests
// use it to catch errors (it must not return).
using KernelErrorHook = void (*)(int code, Ref object, Ref function);
extern KernelErrorHook kernel_error_hook;

} // namespace lisp
