// The reader and printer primitives.
#include "console/console.h"
#include "console/printer.h"
#include "console/reader.h"
#include "exec/errors.h"
#include "exec/primitives.h"

using namespace lisp;

namespace {

// Errors unless the argument is a symbol whose name is exactly one byte long; that byte is the
// character the syntax primitives act on.
Ref check_syntax_symbol(Ref s) {
    if (is_fixnum(s) || is_character(s) || s < nil() || type_of(s) != T_SYMBOL)
        kernel_error(E_NOT_SYMBOL, s);
    if (u16_at(s + sym::kName, str::kLength) != 1) kernel_error(E_LOAD_FAILED, nil());
    return s;
}
uint8_t syntax_char(Ref s) { return byte_at(s + sym::kName, 4); }

} // namespace

// A non-NIL argument drops any pushed-back character and, when input comes from the console rather
// than from files, shows a prompt before reading.
LISP_PRIMITIVE(prim_sys_read) {
    PrimArgs a(fp, count);
    if (count > 1) kernel_error(E_WRONG_ARGS, nil());
    if (count == 1 && a[0] != nil()) {
        g.pushback = 0;
        if (!console_reading_files()) console_prompt();
    }
    return read_object();
}

LISP_PRIMITIVE(prim_sys_read_char) {
    (void)fp, (void)count;
    return make_character(next_char());
}

// Putting the character into the push-back slot makes the next read return it again.
LISP_PRIMITIVE(prim_sys_peek_char) {
    (void)fp, (void)count;
    const uint8_t c = next_char();
    g.pushback = c;
    return make_character(c);
}

// The push-back slot holds one character, so a second unread replaces the first.
LISP_PRIMITIVE(prim_sys_unread_char) {
    PrimArgs a(fp, count);
    if (!is_character(a[0])) kernel_error(E_NOT_INTEGER, a[0]);
    g.pushback = char_code(a[0]);
    return a[0];
}

LISP_PRIMITIVE(prim_sys_listen) {
    (void)fp, (void)count;
    return console_input_pending() ? t_sym() : nil();
}

// 0x15 is kTerminating with class MACRO (5), so this is true for any entry sharing one of those
// bits, including whitespace and parentheses.
LISP_PRIMITIVE(prim_getsyntax) {
    PrimArgs a(fp, count);
    const Ref s = check_syntax_symbol(a[0]);
    return (g.syntax[syntax_char(s)] & 0x15) ? t_sym() : nil();
}

LISP_PRIMITIVE(prim_setsyntax) {
    PrimArgs a(fp, count);
    const Ref s = check_syntax_symbol(a[0]);
    // T makes the character a terminating macro; anything else makes it a plain constituent.
    g.syntax[syntax_char(s)] = a[1] == t_sym() ? 0x15 : 0;
    return a[1];
}

// Printing runs inside this primitive's own os frame (the glue's bridge), so
// a window callback that the console's output provokes links to the live
// frames; nothing is skipped by a collection inside it.
LISP_PRIMITIVE(prim_sys_princ) {
    PrimArgs a(fp, count);
    if (count < 1 || count > 2) kernel_error(E_WRONG_ARGS, nil());
    print_object(a[0]);
    return a[0];
}

LISP_PRIMITIVE(prim_sys_print) {
    PrimArgs a(fp, count);
    if (count < 1 || count > 2) kernel_error(E_WRONG_ARGS, nil());
    // Unlike SYS-PRINC, the object starts on a fresh line.
    console_write("\r\n");
    print_object(a[0]);
    return a[0];
}

LISP_PRIMITIVE(prim_sys_terpri) {
    (void)fp;
    if (count > 1) kernel_error(E_WRONG_ARGS, nil());
    console_write("\r\n");
    return nil();
}
