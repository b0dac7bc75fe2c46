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
    E_CODE_TOO_LARGE = 13,
    E_WRONG_TYPE = 14,
    E_USER_BREAK = 15,
    E_NOT_INTEGER = 18,
    E_NEGATIVE_SIZE = 31,
    E_NOT_ARRAY = 32,
    E_DIVISION_BY_ZERO = 36,
    E_NO_CATCH = 49,
    E_JUMP_TARGET_GONE = 53,
    E_NOT_STRUCTURE = 56,
    E_TOO_MANY_KEYS = 63,
    E_UNBOUND_VARIABLE = 64,
    E_CONSTANT = 65,
    E_NO_FILL_POINTER = 66,
    E_ODD_KEYS = 67,
    E_UNKNOWN_KEYWORD = 68,
    E_NO_FUNCTION = 70,
    E_SOFT_STACK_OVERFLOW = 71,
    E_LOAD_FAILED = 72,
    E_NOT_HANDLE = 73,
    E_NOT_LONG_HANDLE = 74,
    E_NOT_CSTRUCTURE = 75,
    E_NOT_CPOINTER = 76,
    E_FOREIGN_KIND_MISMATCH = 77,
    E_NOT_INTEGER_VALUE = 100,
    E_HARD_STACK_OVERFLOW = 241,
};

[[noreturn]] void kernel_error(int code, Ref object);

// Called by KERNEL-ERROR when set, with what SYS-ERROR would receive; tests
// use it to catch errors (it must not return).
using KernelErrorHook = void (*)(int code, Ref object, Ref function);
extern KernelErrorHook kernel_error_hook;

} // namespace lisp
