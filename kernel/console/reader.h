// The kernel reader: symbols, decimal integers, strings, lists and macro
// characters, over a 256-entry syntax table.
#pragma once
#include "memory/object.h"

namespace lisp {

namespace syntax {
constexpr uint8_t kWhite = 0x20, kTerminating = 0x10, kClass = 0x0F;
enum Class : uint8_t {
    CONSTITUENT = 0,
    ESCAPE = 1,
    OPEN = 3,
    MACRO = 5,
    CLOSE = 6,
    CLOSE_ALL = 7,
    STRING = 8,
};
} // namespace syntax

// The table as it is when Lisp is entered.
void init_syntax_table();
// Reads one object from the input source (loaded files, then the console).
// It allocates, and may run Lisp code for macro characters.
Ref read_object();
// The next character code (the push-back slot first).
uint8_t next_char();

} // namespace lisp
