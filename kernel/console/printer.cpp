#include "console/printer.h"
#include "console/console.h"
#include "exec/errors.h"
#include "memory/globals.h"
#include "memory/side_stack.h"
#include <cstdio>
#include <cstring>

namespace lisp {

namespace {

// The printed text gathers in `text` and goes to the console when that is
// full and when the object is done: a deeply nested list is millions of
// small pieces, and each console write reaches the window or the file.
char text[4096];
uint32_t text_length = 0;

void flush() {
    if (!text_length) return;
    text[text_length] = 0;
    text_length = 0;
    console_write(text);
}

void write_bytes(const uint8_t* bytes, uint32_t n) {
    while (n > 0) {
        if (text_length == sizeof text - 1) flush();
        uint32_t k = sizeof text - 1 - text_length;
        if (k > n) k = n;
        // A zero byte would end the console's text early; the object
        // printer stops there too.
        const void* zero = std::memchr(bytes, 0, k);
        if (zero) k = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - bytes);
        std::memcpy(text + text_length, bytes, k);
        text_length += k;
        if (zero) return;
        bytes += k;
        n -= k;
    }
}

void write(const char* s) {
    write_bytes(reinterpret_cast<const uint8_t*>(s), std::strlen(s));
}

template <typename... A> void out(const char* format, A... args) {
    char piece[512];
    std::snprintf(piece, sizeof piece, format, args...);
    write(piece);
}

void print_character(uint8_t c) {
    if (c >= 160)
        out("#\\META-%c", c & 127);
    else if (c >= 128)
        out("#\\META-CTRL-%c", (c & 63) | 64);
    else if (c < 32)
        out("#\\CTRL-%c", c | 64);
    else
        out("#\\%c", c);
}

// What is left to do, kept on a stack of its own instead of the processor's,
// so that nesting of any depth prints.  The printer neither allocates nor
// calls Lisp, so the references it holds stay where they are while it runs.
enum Step : uint32_t {
    OBJECT,      // print the object
    LIST_REST,   // the car of this cell is printed: go on with its cdr
    TEXT,        // write the string at this address
    HEAP_OFFSET, // the end of a heap C pointer, whose offset is the value
};
struct Work {
    Step step;
    uint32_t value;
};
SideStack<Work> work;

void later(Step step, uint32_t value) {
    // Without memory for the stack the rest of the object cannot be printed:
    // as with any other exhaustion, Lisp hears of it as an error.
    if (!work.push({step, value})) {
        text_length = 0;
        work.clear();
        kernel_error(E_STORAGE_EXHAUSTED, nil());
    }
}

bool is_cons(Ref x) {
    return !is_fixnum(x) && !is_character(x) && (type_of(x) & 31) == T_CONS;
}

// Writes what needs no more than the object itself; leaves on the stack
// whatever comes later.
void print_one(Ref r) {
    if (is_fixnum(r)) return out("%d", fixnum_value(r));
    if (is_character(r)) return print_character(char_code(r));
    const unsigned long address = r;
    switch (type_of(r) & 31) {
    case T_CONS:
        write("(");
        later(LIST_REST, r);
        later(OBJECT, slot(r, cons::kCar));
        return;
    case T_SYMBOL: {
        const Ref name = r + sym::kName;
        return write_bytes(reinterpret_cast<const uint8_t*>(name + 4), u16_at(name, 2));
    }
    case T_BIGNUM:
        write("#x");
        for (uint32_t i = u16_at(r, 2); i-- > 0;)
            out("%08X", u32_at(r, 4 + 4 * i));
        return;
    case T_FLOAT: {
        double d;
        std::memcpy(&d, reinterpret_cast<const void*>(r + 4), sizeof d);
        return out("%f", d);
    }
    case T_CODE:
        return out("<CODE OBJECT #x%.8lX>", address);
    case T_STRUCTURE:
        return out("<STRUCTURE #x%.8lX>", address);
    case T_SIMPLE_STRING:
        write("\"");
        write_bytes(reinterpret_cast<const uint8_t*>(r + 4), u16_at(r, 2));
        write("\"");
        return;
    case T_CHAR_VECTOR:
        return out("<CHARACTER VECTOR #x%.8lX>", address);
    case T_ARRAY_HEADER:
        return out("<ARRAY #x%.8lX>", address);
    case T_SIMPLE_VECTOR:
        return out("<SIMPLE VECTOR #x%.8lX>", address);
    case T_POINTER_VECTOR:
        return out("<POINTER VECTOR #x%.8lX>", address);
    case T_VALUE_VECTOR:
        return out("<BIT VECTOR #x%.8lX>", address);
    case T_COMPLEX:
        write("#C(");
        later(TEXT, reinterpret_cast<uint32_t>(")"));
        later(OBJECT, slot(r, 8));
        later(TEXT, reinterpret_cast<uint32_t>(","));
        later(OBJECT, slot(r, 4));
        return;
    case T_RATIO:
        later(OBJECT, slot(r, 8));
        later(TEXT, reinterpret_cast<uint32_t>("/"));
        later(OBJECT, slot(r, 4));
        return;
    case T_CLOSURE:
        return out("<CLOSURE #x%.8lX>", address);
    case T_CLOSURE_PACKET:
        return out("<CLOSURE VAR PKT #x%.8lX>", address);
    case T_INSTANCE:
        return out("<CLOS #x%.8lX>", address);
    case T_POSITION:
        return out("#.(MAKE-POSITION %d %d)", static_cast<int32_t>(u32_at(r, 4)),
                   static_cast<int32_t>(u32_at(r, 8)));
    case T_BOX:
        return out("#.(MAKE-BOX %d %d %d %d)", static_cast<int32_t>(u32_at(r, 4)),
                   static_cast<int32_t>(u32_at(r, 8)), static_cast<int32_t>(u32_at(r, 12)),
                   static_cast<int32_t>(u32_at(r, 16)));
    case T_JUMP_CLOSURE:
        return out("<JUMP CLOSURE #x%.8lX>", address);
    case T_SHORT_HANDLE:
        return out("<SHANDLE %d = %d>", byte_at(r, 1), u16_at(r, 2));
    case T_LONG_HANDLE:
        return out("<LHANDLE %d = %d>", u16_at(r, 2), static_cast<int32_t>(u32_at(r, 4)));
    case T_CPOINTER: {
        const unsigned kind = u16_at(r, 2);
        const uint32_t value = u32_at(r, 4), more = u32_at(r, 8);
        switch (byte_at(r, 1)) {
        case 0:
            return out("<CPOINTER.16 %d = #x%.4X:%.4X>", kind, value >> 16, value & 0xFFFF);
        case 1:
            return out("<CPOINTER.32 %d = #x%.4X:%.8lX>", kind, more & 0xFFFF,
                       (unsigned long)value);
        case 2:
            out("<CPOINTER.heap %d = [", kind);
            later(HEAP_OFFSET, value);
            later(OBJECT, more);
            return;
        default:
            return out("<CPOINTER.?(%d) %d = #x%.8lx:%.8lx>", byte_at(r, 1), kind,
                       (unsigned long)more, (unsigned long)value);
        }
    }
    case T_CSTRUCTURE:
        return out("<CSTRUCT %d>", u16_at(r, 4));
    case 27:
    case 28:
        return out("<UNKNOWN TYPE %d AT #x%.8lX>", type_of(r) & 31, address);
    default:
        return; // stream handles, fillers and gaps print nothing
    }
}

} // namespace

void print_object(Ref object) {
    work.clear();
    print_one(object);
    for (Work w; work.pop(w);) {
        switch (w.step) {
        case OBJECT:
            print_one(w.value);
            break;
        case LIST_REST: {
            // Each element is followed by a space; a tail other than NIL
            // comes after a dot.
            write(" ");
            const Ref rest = slot(w.value, cons::kCdr);
            if (is_cons(rest)) {
                later(LIST_REST, rest);
                later(OBJECT, slot(rest, cons::kCar));
            } else if (rest != nil()) {
                write(". ");
                later(TEXT, reinterpret_cast<uint32_t>(")"));
                later(OBJECT, rest);
            } else {
                write(")");
            }
            break;
        }
        case TEXT:
            write(reinterpret_cast<const char*>(w.value));
            break;
        case HEAP_OFFSET:
            out(" + %d>", static_cast<int32_t>(w.value));
            break;
        }
    }
    work.release();
    flush();
}

} // namespace lisp
