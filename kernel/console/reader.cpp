#include "console/reader.h"
#include "console/console.h"
#include "data/lists.h"
#include "data/symbols.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <cstring>
#include <string>

namespace lisp {

using namespace syntax;

void init_syntax_table() {
    std::memset(g.syntax, 0, sizeof g.syntax);
    g.syntax[3] = 0x04;
    for (int c : {9, 10, 13, 26, 27, 32}) g.syntax[c] = kWhite | kTerminating;
    g.syntax['"'] = kTerminating | STRING;
    g.syntax['('] = kTerminating | OPEN;
    g.syntax[')'] = kTerminating | CLOSE;
    g.syntax['\\'] = ESCAPE;
    g.syntax[']'] = kTerminating | CLOSE_ALL;
    g.pushback = 0;
}

uint8_t next_char() {
    if (g.pushback) {
        const uint8_t c = g.pushback;
        g.pushback = 0;
        return c;
    }
    return static_cast<uint8_t>(console_read_char());
}

namespace {

void push_back(uint8_t c) { g.pushback = c; }
uint8_t klass(uint8_t c) { return g.syntax[c] & kClass; }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

uint8_t skip_white() {
    uint8_t c;
    do c = next_char();
    while (g.syntax[c] & kWhite);
    return c;
}

// Decimal digits, accumulated in 32 bits; the first non-digit is pushed back.
uint32_t read_digits(uint8_t first) {
    uint32_t value = 0;
    uint8_t c = first;
    while (is_digit(c)) {
        value = value * 10 + (c - '0');
        c = next_char();
    }
    push_back(c);
    return value;
}

Ref read_symbol_token(uint8_t c) {
    std::string name;
    if (g.syntax[c] & kTerminating) {
        name.push_back(static_cast<char>(c));
    } else {
        for (;;) {
            if (klass(c) == ESCAPE) {
                name.push_back(static_cast<char>(next_char()));
            } else {
                name.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
            }
            c = next_char();
            if (g.syntax[c] & kTerminating) {
                push_back(c);
                break;
            }
        }
    }
    return intern_bytes(reinterpret_cast<const uint8_t*>(name.data()),
                        static_cast<uint32_t>(name.size()));
}

Ref read_string() {
    std::string text;
    for (uint8_t c = next_char(); klass(c) != STRING; c = next_char())
        text.push_back(static_cast<char>(c));
    if (text.size() > 0xFFFF) kernel_error(E_NEGATIVE_SIZE, nil());
    const uint32_t n = static_cast<uint32_t>(text.size());
    const Ref s = allocate(5 + n);
    set_u8(s, 0, T_SIMPLE_STRING);
    set_u8(s, 1, 0);
    set_u16(s, str::kLength, static_cast<uint16_t>(n));
    std::memcpy(reinterpret_cast<void*>(s + 4), text.data(), n);
    set_u8(s, 4 + n, 0);
    return s;
}

Ref read_list() {
    // The list grows at its tail as objects are read; head, tail and the
    // object just read stay in roots while the next one is read.
    Roots<3> r; // 0: head, 1: last cell, 2: the object just read
    r[0] = r[1] = nil();
    for (;;) {
        const uint8_t c = skip_white();
        if (c == '.') {
            r[2] = read_object();
            if (r[1] == nil()) r[0] = r[2]; // (. x) reads as x
            else store_ref(r[1], cons::kCdr, r[2]);
            uint8_t d;
            do d = next_char();
            while (klass(d) != CLOSE);
            return r[0];
        }
        if (klass(c) == CLOSE) return r[0];
        if (klass(c) == CLOSE_ALL) {
            push_back(c);
            return r[0];
        }
        push_back(c);
        r[2] = read_object();
        append_to_list(&r[0], &r[1], &r[2]);
    }
}

Ref read_macro(uint8_t c) {
    const Ref s = find_symbol(&c, 1);
    if (!s) kernel_error(E_UNDEFINED_FUNCTION, nil());
    const Ref value = call_function(s, 0, nullptr);
    if (lisp_call_multiple && g.mv_count == 0) return 0; // it produced nothing
    return value;
}

} // namespace

Ref read_object() {
    for (;;) {
        const uint8_t c = skip_white();
        switch (klass(c)) {
        case ESCAPE: return read_symbol_token(c);
        case MACRO:
            if (const Ref r = read_macro(c)) return r;
            continue;
        case OPEN: return read_list();
        case STRING: return read_string();
        default: break;
        }
        if (c == '-') {
            const uint8_t d = next_char();
            push_back(d);
            if (is_digit(d)) {
                const uint32_t value = read_digits(next_char());
                return make_integer(static_cast<int32_t>(0u - value));
            }
            return read_symbol_token(c);
        }
        if (is_digit(c)) return make_integer(static_cast<int32_t>(read_digits(c)));
        return read_symbol_token(c);
    }
}

} // namespace lisp
