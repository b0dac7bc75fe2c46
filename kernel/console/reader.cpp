#include "console/reader.h"
#include "console/console.h"
#include "data/lists.h"
#include "data/symbols.h"
#include "exec/call_lisp.h"
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/stack_check.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <cstring>

namespace lisp {

using namespace syntax;

void init_syntax_table() {
    std::memset(g.syntax, 0, sizeof g.syntax);
    g.syntax[3] = 0x04;
    for (int c : {9, 10, 13, 26, 27, 32})
        g.syntax[c] = kWhite | kTerminating;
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

void push_back(uint8_t c) {
    g.pushback = c;
}
uint8_t klass(uint8_t c) {
    return g.syntax[c] & kClass;
}
bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

uint8_t skip_white() {
    uint8_t c;
    do
        c = next_char();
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

// A simple string of n bytes, none of them set yet but the closing NUL.
Ref new_simple_string(uint32_t n) {
    const Ref s = allocate(5 + n);
    set_u8(s, 0, T_SIMPLE_STRING);
    set_u8(s, 1, 0);
    set_u16(s, str::kLength, static_cast<uint16_t>(n));
    set_u8(s, 4 + n, 0);
    return s;
}

// The characters of one token.  A short token stays in this frame; a longer
// one moves to a simple string in the heap that doubles as it fills.  Nothing
// is kept on the C++ heap, since an error may leave the reader at any
// allocation and abandon this frame.  Characters beyond the longest string
// are counted but not kept: such a token is an error anyway.
class TokenText {
  public:
    static constexpr uint32_t kLongest = 0xFFFF;
    void push(uint8_t c) {
        if (size_ < capacity_)
            bytes()[size_] = c;
        else if (capacity_ < kLongest) {
            grow();
            bytes()[size_] = c;
        }
        ++size_;
    }
    uint32_t size() const { return size_; }
    bool in_heap() const { return capacity_ > sizeof local_; }
    // Valid until the next allocation.
    uint8_t* bytes() { return in_heap() ? reinterpret_cast<uint8_t*>(held_[0] + 4) : local_; }
    const Ref* held() { return &held_[0]; }

  private:
    void grow() {
        const uint32_t wider = capacity_ * 2 < kLongest ? capacity_ * 2 : kLongest;
        const Ref s = new_simple_string(wider);
        std::memcpy(reinterpret_cast<void*>(s + 4), bytes(), size_);
        held_[0] = s;
        capacity_ = wider;
    }
    uint8_t local_[256];
    uint32_t size_ = 0, capacity_ = sizeof local_;
    Roots<1> held_;
};

Ref read_symbol_token(uint8_t c) {
    TokenText name;
    if (g.syntax[c] & kTerminating) {
        name.push(c);
    } else {
        for (;;) {
            if (klass(c) == ESCAPE)
                name.push(next_char());
            else
                name.push(static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
            c = next_char();
            if (g.syntax[c] & kTerminating) {
                push_back(c);
                break;
            }
        }
    }
    if (name.size() > TokenText::kLongest) kernel_error(E_NEGATIVE_SIZE, nil());
    if (name.in_heap()) return intern_held(name.held(), name.size());
    return intern_bytes(name.bytes(), name.size());
}

Ref read_string() {
    TokenText text;
    for (uint8_t c = next_char(); klass(c) != STRING; c = next_char())
        text.push(c);
    if (text.size() > TokenText::kLongest) kernel_error(E_NEGATIVE_SIZE, nil());
    const uint32_t n = text.size();
    const Ref s = new_simple_string(n);
    std::memcpy(reinterpret_cast<void*>(s + 4), text.bytes(), n);
    return s;
}

Ref read_macro(uint8_t c) {
    // The macro's function may read again (through SYS-READ), so this path
    // recurses through Lisp and is held to the stack limits.
    check_kernel_stack();
    const Ref s = find_symbol(&c, 1);
    if (!s) kernel_error(E_UNDEFINED_FUNCTION, nil());
    const Ref value = call_function(s, 0, nullptr);
    if (lisp_call_multiple && g.mv_count == 0) return 0; // it produced nothing
    return value;
}

} // namespace

// Lists are read without recursion, so nesting is bounded by the heap alone.
//
// The list being read is its first and last cells.  While one of its elements
// is itself a list being read, the outer list waits in a cell of its own: the
// cell that will hold that element is appended at once, and until the element
// is complete its car holds the outer list's first cell and its cdr the cell
// of the list that waits further out.  So the lists that wait form a chain
// through cells that exist anyway, and a list nested a million deep costs no
// more than its own cells.  A list that waits for its dotted tail has no such
// cell: it waits in three fresh ones, (0 first-cell last-cell . further-out),
// told apart by the fixnum where an element's cell has a cons.
Ref read_object() {
    enum Wanted { ITEM, ELEMENT, TAIL }; // in the innermost open list
    Roots<4> r;    // 0: first cell of the innermost open list, 1: its last cell,
                   // 2: the chain of waiting lists, 3: the object just read
    int depth = 0; // open lists
    Wanted wanted = ITEM;
    for (;;) {
        // The innermost open list's next item: an element, the tail, or its end.
        bool closed = false;
        if (depth > 0 && wanted == ITEM) {
            const uint8_t c = skip_white();
            if (c == '.') {
                wanted = TAIL;
            } else if (klass(c) == CLOSE) {
                closed = true;
            } else if (klass(c) == CLOSE_ALL) {
                push_back(c); // it ends every enclosing list as well
                closed = true;
            } else {
                push_back(c);
                wanted = ELEMENT;
            }
        }

        if (!closed) {
            // One object.
            const uint8_t c = skip_white();
            switch (klass(c)) {
            case ESCAPE:
                r[3] = read_symbol_token(c);
                break;
            case MACRO: {
                const Ref v = read_macro(c);
                if (!v) continue; // it produced nothing: read again
                r[3] = v;
                break;
            }
            case OPEN:
                if (depth > 0 && wanted == ELEMENT) {
                    r[3] = nil();
                    append_to_list(&r[0], &r[1], &r[3]);
                    store_ref(r[1], cons::kCar, r[0]);
                    store_ref(r[1], cons::kCdr, r[2]);
                    r[2] = r[1];
                } else if (depth > 0) {
                    r[3] = make_cons(r[1], r[2]);
                    r[3] = make_cons(r[0], r[3]);
                    r[2] = make_cons(g.fixnum_zero, r[3]);
                }
                ++depth;
                r[0] = r[1] = nil();
                wanted = ITEM;
                continue;
            case STRING:
                r[3] = read_string();
                break;
            default:
                if (c == '-') {
                    const uint8_t d = next_char();
                    push_back(d);
                    if (is_digit(d)) {
                        const uint32_t value = read_digits(next_char());
                        r[3] = make_integer(static_cast<int32_t>(0u - value));
                    } else {
                        r[3] = read_symbol_token(c);
                    }
                } else if (is_digit(c)) {
                    r[3] = make_integer(static_cast<int32_t>(read_digits(c)));
                } else {
                    r[3] = read_symbol_token(c); // also a stray close character
                }
            }
            if (depth == 0) return r[3];
            if (wanted == ELEMENT) {
                append_to_list(&r[0], &r[1], &r[3]);
                wanted = ITEM;
                continue;
            }
            // The dotted tail; whatever follows it up to the close goes.
            if (r[1] == nil())
                r[0] = r[3]; // (. x) reads as x
            else
                store_ref(r[1], cons::kCdr, r[3]);
            uint8_t d;
            do
                d = next_char();
            while (klass(d) != CLOSE);
        }

        // The innermost list is complete: it goes where the list around it
        // waits for it, and every list it completes in turn goes further out.
        for (;;) {
            r[3] = r[0];
            if (--depth == 0) return r[3];
            const Ref waiting = r[2];
            if (is_fixnum(slot(waiting, cons::kCar))) {
                const Ref rest = slot(waiting, cons::kCdr);
                r[0] = slot(rest, cons::kCar);
                r[1] = slot(slot(rest, cons::kCdr), cons::kCar);
                r[2] = slot(slot(rest, cons::kCdr), cons::kCdr);
                if (r[1] == nil())
                    r[0] = r[3];
                else
                    store_ref(r[1], cons::kCdr, r[3]);
                uint8_t d;
                do
                    d = next_char();
                while (klass(d) != CLOSE);
                continue; // that list is complete too
            }
            r[0] = slot(waiting, cons::kCar);
            r[1] = waiting;
            r[2] = slot(waiting, cons::kCdr);
            store_ref(waiting, cons::kCar, r[3]);
            slot(waiting, cons::kCdr) = nil();
            wanted = ITEM;
            break;
        }
    }
}

} // namespace lisp
