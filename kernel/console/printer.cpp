#include "console/printer.h"
#include "console/console.h"
#include "memory/globals.h"
#include <cstdio>
#include <cstring>

namespace lisp {

namespace {

// Each formatted piece goes to the console before the next is made.
char piece[512];

template <typename... A> void out(const char* format, A... args) {
    std::snprintf(piece, sizeof piece, format, args...);
    console_write(piece);
}

void write_bytes(const uint8_t* bytes, uint32_t n) {
    while (n > 0) {
        const uint32_t k = n < sizeof piece - 1 ? n : sizeof piece - 1;
        std::memcpy(piece, bytes, k);
        piece[k] = 0;
        console_write(piece);
        bytes += k;
        n -= k;
    }
}

void print_character(uint8_t c) {
    if (c >= 160) out("#\\META-%c", c & 127);
    else if (c >= 128) out("#\\META-CTRL-%c", (c & 63) | 64);
    else if (c < 32) out("#\\CTRL-%c", c | 64);
    else out("#\\%c", c);
}

void print_cpointer(Ref r) {
    const unsigned kind = u16_at(r, 2);
    const uint32_t value = u32_at(r, 4), more = u32_at(r, 8);
    switch (byte_at(r, 1)) {
    case 0: out("<CPOINTER.16 %d = #x%.4X:%.4X>", kind, value >> 16, value & 0xFFFF); break;
    case 1: out("<CPOINTER.32 %d = #x%.4X:%.8lX>", kind, more & 0xFFFF, (unsigned long)value); break;
    case 2:
        out("<CPOINTER.heap %d = [", kind);
        print_object(more);
        out(" + %d>", static_cast<int32_t>(value));
        break;
    default:
        out("<CPOINTER.?(%d) %d = #x%.8lx:%.8lx>", byte_at(r, 1), kind, (unsigned long)more,
            (unsigned long)value);
    }
}

} // namespace

void print_object(Ref r) {
    if (is_fixnum(r)) return out("%d", fixnum_value(r));
    if (is_character(r)) return print_character(char_code(r));
    const unsigned long address = r;
    switch (type_of(r) & 31) {
    case T_CONS: {
        console_write("(");
        Ref x = r;
        // The elements follow the cdr chain iteratively; only cars recurse.
        for (; !is_fixnum(x) && !is_character(x) && (type_of(x) & 31) == T_CONS;
             x = slot(x, cons::kCdr)) {
            print_object(slot(x, cons::kCar));
            console_write(" ");
        }
        if (x != nil()) {
            console_write(". ");
            print_object(x);
        }
        console_write(")");
        return;
    }
    case T_SYMBOL: {
        const Ref name = r + sym::kName;
        return write_bytes(reinterpret_cast<const uint8_t*>(name + 4), u16_at(name, 2));
    }
    case T_BIGNUM:
        console_write("#x");
        for (uint32_t i = u16_at(r, 2); i-- > 0;) out("%08X", u32_at(r, 4 + 4 * i));
        return;
    case T_FLOAT: {
        double d;
        std::memcpy(&d, reinterpret_cast<const void*>(r + 4), sizeof d);
        return out("%f", d);
    }
    case T_CODE: return out("<CODE OBJECT #x%.8lX>", address);
    case T_STRUCTURE: return out("<STRUCTURE #x%.8lX>", address);
    case T_SIMPLE_STRING:
        console_write("\"");
        write_bytes(reinterpret_cast<const uint8_t*>(r + 4), u16_at(r, 2));
        console_write("\"");
        return;
    case T_CHAR_VECTOR: return out("<CHARACTER VECTOR #x%.8lX>", address);
    case T_ARRAY_HEADER: return out("<ARRAY #x%.8lX>", address);
    case T_SIMPLE_VECTOR: return out("<SIMPLE VECTOR #x%.8lX>", address);
    case T_POINTER_VECTOR: return out("<POINTER VECTOR #x%.8lX>", address);
    case T_VALUE_VECTOR: return out("<BIT VECTOR #x%.8lX>", address);
    case T_COMPLEX:
        console_write("#C(");
        print_object(slot(r, 4));
        console_write(",");
        print_object(slot(r, 8));
        console_write(")");
        return;
    case T_RATIO:
        print_object(slot(r, 4));
        console_write("/");
        print_object(slot(r, 8));
        return;
    case T_CLOSURE: return out("<CLOSURE #x%.8lX>", address);
    case T_CLOSURE_PACKET: return out("<CLOSURE VAR PKT #x%.8lX>", address);
    case T_INSTANCE: return out("<CLOS #x%.8lX>", address);
    case T_POSITION:
        return out("#.(MAKE-POSITION %d %d)", static_cast<int32_t>(u32_at(r, 4)),
                   static_cast<int32_t>(u32_at(r, 8)));
    case T_BOX:
        return out("#.(MAKE-BOX %d %d %d %d)", static_cast<int32_t>(u32_at(r, 4)),
                   static_cast<int32_t>(u32_at(r, 8)), static_cast<int32_t>(u32_at(r, 12)),
                   static_cast<int32_t>(u32_at(r, 16)));
    case T_JUMP_CLOSURE: return out("<JUMP CLOSURE #x%.8lX>", address);
    case T_SHORT_HANDLE: return out("<SHANDLE %d = %d>", byte_at(r, 1), u16_at(r, 2));
    case T_LONG_HANDLE:
        return out("<LHANDLE %d = %d>", u16_at(r, 2), static_cast<int32_t>(u32_at(r, 4)));
    case T_CPOINTER: return print_cpointer(r);
    case T_CSTRUCTURE: return out("<CSTRUCT %d>", u16_at(r, 4));
    case 27:
    case 28: return out("<UNKNOWN TYPE %d AT #x%.8lX>", type_of(r) & 31, address);
    default: return; // stream handles, fillers and gaps print nothing
    }
}

} // namespace lisp
