#include "image/image_format.h"
#include <cstring>

namespace lisp::image {

namespace {

void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads and writes of the heap through the view.  Code objects keep their
// references at unaligned places, so every access copies bytes.
struct Access {
    const HeapView& v;
    uint8_t* at(uint32_t a) const { return v.bytes + (a - v.base); }
    uint8_t u8(uint32_t a) const { return *at(a); }
    uint16_t u16(uint32_t a) const {
        uint16_t x;
        std::memcpy(&x, at(a), 2);
        return x;
    }
    uint32_t u32(uint32_t a) const {
        uint32_t x;
        std::memcpy(&x, at(a), 4);
        return x;
    }
    void set32(uint32_t a, uint32_t x) const { std::memcpy(at(a), &x, 4); }
};

uint64_t round4(uint64_t n) {
    return (n + 3) & ~uint64_t(3);
}

bool valid_width(uint8_t w) {
    return w == 1 || w == 2 || w == 4 || w == 8 || w == 16 || w == 32;
}

// Calls f(slot address) for every reference slot of the object at r, as the
// collector's fix table visits them.
template <class F> void for_each_slot(const Access& m, uint32_t r, F&& f) {
    switch (m.u8(r)) {
    case T_CONS:
    case T_COMPLEX:
    case T_RATIO:
        f(r + 4), f(r + 8);
        break;
    case T_SYMBOL:
        f(r + 4), f(r + 8), f(r + 12), f(r + 16);
        break;
    case T_CODE: {
        const uint32_t length = m.u16(r + code::kLength);
        const uint32_t map_size = code::map_bytes(length);
        const uint32_t body = r + code::kBody;
        for (uint32_t i = 0; i < map_size; ++i) {
            const uint8_t bits = m.u8(body + length - map_size + i);
            for (uint32_t bit = 0; bit < 8; ++bit)
                if (bits & (1u << bit)) f(body + 8 * i + bit);
        }
        break;
    }
    case T_STRUCTURE:
    case T_SIMPLE_VECTOR:
        for (uint32_t i = 0, n = m.u16(r + 2); i < n; ++i)
            f(r + 4 + 4 * i);
        break;
    case T_ARRAY_HEADER:
        f(r + 4);
        for (uint32_t i = 0, n = m.u16(r + 2); i < n; ++i)
            f(r + 16 + 4 * i);
        break;
    case T_POINTER_VECTOR:
        for (uint32_t i = 0, n = m.u32(r + 4); i < n; ++i)
            f(r + 8 + 4 * i);
        break;
    case T_CLOSURE:
        f(r + 4), f(r + 12);
        if (m.u16(r + 2) != 0) f(r + 24), f(r + 28);
        break;
    case T_INSTANCE:
        f(r + 24), f(r + 28);
        break;
    case T_CLOSURE_PACKET:
        f(r + 4);
        for (uint32_t i = 0, n = m.u16(r + 2); i < n; ++i)
            f(r + 8 + 4 * i);
        break;
    case T_CPOINTER:
        if (m.u8(r + 1) == 2) f(r + 8);
        break;
    case T_JUMP_CLOSURE:
        f(r + 4);
        break;
    default:
        break;
    }
}

// Replaces every reference slot of a heap known to be sound, object by
// object in order, by f(its value).  Conses and simple vectors, most of any
// heap, take a short way.
template <class F> void convert_slots(const Access& m, F&& f) {
    for (uint32_t r = m.v.nil(); r < m.v.end;) {
        switch (m.u8(r)) {
        case T_CONS:
            m.set32(r + 4, f(m.u32(r + 4)));
            m.set32(r + 8, f(m.u32(r + 8)));
            r += 12;
            continue;
        case T_SIMPLE_VECTOR: {
            const uint32_t n = m.u16(r + 2);
            for (uint32_t i = 0; i < n; ++i)
                m.set32(r + 4 + 4 * i, f(m.u32(r + 4 + 4 * i)));
            r += 4 + 4 * n;
            continue;
        }
        default: {
            const uint64_t size = object_size_at(m.v, r);
            if (size == 0) return;
            for_each_slot(m, r, [&](uint32_t s) { m.set32(s, f(m.u32(s))); });
            r += static_cast<uint32_t>(size);
        }
        }
    }
}

// The shape checks of one object of a loaded heap that its size alone does
// not make: whatever the collector would read or write beyond the size rule.
bool shape_ok(const Access& m, uint32_t r, uint64_t size) {
    switch (m.u8(r)) {
    case T_SYMBOL:
        // The collector marks the name behind a symbol without looking.
        return uint64_t(r) + size < m.v.end && m.u8(r + sym::kName) == T_SIMPLE_STRING;
    case T_CODE: {
        const uint32_t length = m.u16(r + code::kLength);
        if (length > code::kMaxBody) return false;
        const uint32_t map_size = code::map_bytes(length);
        const uint32_t code_size = length - map_size;
        const uint32_t body = r + code::kBody;
        // Each marked reference is four bytes of its own.  Two that share
        // bytes would both be relocated, and the second would then hold a
        // value that no check has seen.
        uint32_t free_from = 0; // the first position a next reference may take
        for (uint32_t i = 0; i < map_size; ++i) {
            const uint8_t bits = m.u8(body + code_size + i);
            for (uint32_t bit = 0; bit < 8; ++bit) {
                if (!(bits & (1u << bit))) continue;
                const uint32_t at = 8 * i + bit;
                if (at + 4 > code_size || at < free_from) return false;
                free_from = at + 4;
            }
        }
        return true;
    }
    case T_CLOSURE: {
        const uint32_t n = m.u16(r + 2);
        return n == 0 || n == 2;
    }
    case T_VALUE_VECTOR:
        return valid_width(m.u8(r + 3));
    default:
        return true;
    }
}

bool start_bit(const uint8_t* starts, uint32_t index) {
    return starts[index / 8] & (1u << (index % 8));
}

} // namespace

void encode_header(const Header& h, uint8_t out[kHeaderSize]) {
    std::memcpy(out, h.magic, 8);
    put32(out + 8, h.version);
    put32(out + 12, h.stamp);
    put32(out + 16, h.segment);
    put32(out + 20, h.count);
    std::memcpy(out + 24, h.tag, 8);
    put32(out + 32, h.length);
}

bool decode_header(const uint8_t* bytes, size_t size, Header* h) {
    if (size < kHeaderSize) return false;
    std::memcpy(h->magic, bytes, 8);
    h->version = get32(bytes + 8);
    h->stamp = get32(bytes + 12);
    h->segment = get32(bytes + 16);
    h->count = get32(bytes + 20);
    std::memcpy(h->tag, bytes + 24, 8);
    h->length = get32(bytes + 32);
    return true;
}

Header new_header(uint32_t stamp) {
    Header h;
    std::memcpy(h.magic, kMagic, 8);
    h.version = kFormatVersion;
    h.stamp = stamp;
    h.segment = 1;
    h.count = 1;
    std::memcpy(h.tag, kBuildTag, 8);
    h.length = 0;
    return h;
}

bool is_our_image(const Header& h) {
    return std::memcmp(h.magic, kMagic, 8) == 0 && std::memcmp(h.tag, kBuildTag, 8) == 0;
}

bool first_header_ok(const Header& h) {
    return is_our_image(h) && h.version == kFormatVersion && h.segment == 1;
}

bool continuation_header_ok(const Header& h, const Header& first, uint32_t k) {
    return is_our_image(h) && (h.version >> 4) == 0x430 && h.stamp == first.stamp &&
           h.segment == k && h.count == first.count;
}

bool segment_name(const char* name, uint32_t k, char* out, size_t size) {
    if (k < 2 || k > kMaxSegments) return false;
    // The extension is what follows the last dot after the last separator.
    const size_t length = std::strlen(name);
    size_t file_start = 0;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') file_start = i + 1;
    size_t dot = length;
    for (size_t i = length; i > file_start; --i)
        if (name[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    const size_t extension = length - dot; // with its dot; 0 when there is none
    const size_t padded = extension < 4 ? 4 : extension;
    if (dot + padded + 1 > size) return false;
    std::memcpy(out, name, dot);
    out[dot] = '.';
    for (size_t i = 1; i < padded; ++i)
        out[dot + i] = i < extension ? name[dot + i] : '_';
    out[dot + padded] = '\0';
    out[dot + 3] = static_cast<char>('0' + k % 10);
    if (k > 9) out[dot + 2] = static_cast<char>('0' + k / 10 % 10);
    if (k > 99) out[dot + 1] = static_cast<char>('0' + k / 100 % 10);
    return true;
}

uint32_t segment_count(uint32_t length, uint32_t segment_bytes) {
    if (segment_bytes == 0) return 0;
    const uint32_t count = length / segment_bytes + (length % segment_bytes != 0);
    return count == 0 ? 1 : count;
}

uint64_t object_size_at(const HeapView& view, uint32_t r) {
    const Access m{view};
    switch (m.u8(r)) {
    case T_CONS:
    case T_FLOAT:
    case T_COMPLEX:
    case T_RATIO:
    case T_POSITION:
        return 12;
    case T_SYMBOL:
        return 24;
    case T_BIGNUM:
        return 4 + 4 * uint64_t(m.u16(r + 2));
    case T_CODE:
        return round4(8 + uint64_t(m.u16(r + 2)));
    case T_STRUCTURE:
    case T_SIMPLE_VECTOR:
        return 4 + 4 * uint64_t(m.u16(r + 2));
    case T_SIMPLE_STRING:
        return round4(5 + uint64_t(m.u16(r + 2)));
    case T_CHAR_VECTOR:
        return round4(8 + uint64_t(m.u32(r + 4)));
    case T_ARRAY_HEADER:
        return 16 + 4 * uint64_t(m.u16(r + 2));
    case T_POINTER_VECTOR:
        return 8 + 4 * uint64_t(m.u32(r + 4));
    case T_VALUE_VECTOR: {
        const uint64_t n = m.u32(r + 4);
        const uint8_t w = m.u8(r + 3);
        uint64_t bytes = 0;
        switch (w) {
        case 1:
            bytes = (n + 7) / 8;
            break;
        case 2:
            bytes = (n + 3) / 4;
            break;
        case 4:
            bytes = (n + 1) / 2;
            break;
        case 8:
            bytes = n;
            break;
        case 16:
            bytes = 2 * n;
            break;
        case 32:
            bytes = 4 * n;
            break;
        default:
            return 0;
        }
        return round4(8 + bytes);
    }
    case T_CLOSURE:
        return 24 + 4 * uint64_t(m.u16(r + 2));
    case T_CLOSURE_PACKET:
        return 8 + 4 * uint64_t(m.u16(r + 2));
    case T_INSTANCE:
        return 32;
    case T_BOX:
        return 20;
    case T_JUMP_CLOSURE:
        return 16;
    case T_SHORT_HANDLE:
    case T_FILLER:
        return 4;
    case T_LONG_HANDLE:
        return 8;
    case T_CPOINTER:
        return 12;
    case T_CSTRUCTURE:
        return round4(8 + uint64_t(m.u16(r + 6)));
    default:
        // Fixnums and characters live outside the object area; stream
        // handles, the unused codes, gap records and marked objects never
        // belong to a heap at rest.
        return 0;
    }
}

void to_relative(const HeapView& view) {
    const uint32_t base = view.base, block_end = view.block_end;
    convert_slots(Access{view},
                  [=](uint32_t p) { return p >= base && p < block_end ? p - base : 0u - p; });
}

void to_absolute(const HeapView& view) {
    const uint32_t base = view.base;
    convert_slots(Access{view},
                  [=](uint32_t v) { return static_cast<int32_t>(v) <= 0 ? 0u - v : v + base; });
}

namespace {

// What a slot of a heap in relative form may hold, and its absolute form.
struct SlotRule {
    uint32_t base, block_end, data_length;
    const uint8_t* starts;

    // Nothing (0), an address outside the heap block (stored negated), a
    // place below NIL, or the start of a saved object.
    bool ok(uint32_t v) const {
        if (static_cast<int32_t>(v) <= 0) {
            const uint32_t p = 0u - v;
            return v == 0 || p < base || p >= block_end;
        }
        if (v < nilrel::kBelowNil) return true;
        const uint32_t in_area = v - nilrel::kBelowNil;
        return in_area < data_length && in_area % 4 == 0 && start_bit(starts, in_area / 4);
    }
    uint32_t absolute(uint32_t v) const { return static_cast<int32_t>(v) <= 0 ? 0u - v : v + base; }
};

// The object sizes of the first walk.  The common small objects are sized
// here without the general rule; everything else goes through it.
inline uint64_t walk_size(const Access& m, uint32_t r, uint8_t type) {
    switch (type) {
    case T_CONS:
        return 12;
    case T_SIMPLE_VECTOR:
        return 4 + 4 * uint64_t(m.u16(r + 2));
    default:
        return object_size_at(m.v, r);
    }
}

} // namespace

bool check_and_relocate(const HeapView& view, uint8_t* starts, const Expectation* expected,
                        size_t expected_count) {
    const Access m{view};
    const uint32_t nil = view.nil();
    if (view.end < nil || (view.end - nil) % 4 != 0 || view.block_end < view.end) return false;
    std::memset(starts, 0, (view.end - nil) / 32 + 1);

    // 1. The objects parse from NIL to the end, and each has a shape the
    //    collector can walk without leaving it.  This walk looks only at
    //    headers; it leaves the map of object starts that the slot checks
    //    below need, whichever way a slot points.
    for (uint32_t r = nil; r < view.end;) {
        const uint8_t type = m.u8(r);
        const uint64_t size = walk_size(m, r, type);
        if (size == 0 || uint64_t(r) + size > view.end) return false;
        if (type != T_CONS && type != T_SIMPLE_VECTOR && !shape_ok(m, r, size)) return false;
        const uint32_t index = (r - nil) / 4;
        starts[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
        r += static_cast<uint32_t>(size);
    }

    // 2. The objects the kernel names by address are where it expects them.
    for (size_t i = 0; i < expected_count; ++i) {
        const uint32_t a = expected[i].address;
        if (a < nil || a >= view.end || (a - nil) % 4 != 0 || !start_bit(starts, (a - nil) / 4) ||
            m.u8(a) != expected[i].type)
            return false;
    }

    // 3. One walk checks the slots of each object and, when they all hold,
    //    converts them to absolute form at once, while they are at hand.  A
    //    refused slot sends the objects already converted back to relative
    //    form, so that a refused heap is left exactly as it was read.
    const SlotRule rule{view.base, view.block_end, view.end - nil, starts};
    uint32_t r = nil;
    bool ok = true;
    while (r < view.end) {
        switch (m.u8(r)) {
        case T_CONS: {
            const uint32_t car = m.u32(r + 4), cdr = m.u32(r + 8);
            if (!rule.ok(car) || !rule.ok(cdr)) {
                ok = false;
                break;
            }
            m.set32(r + 4, rule.absolute(car));
            m.set32(r + 8, rule.absolute(cdr));
            r += 12;
            continue;
        }
        case T_SIMPLE_VECTOR: {
            const uint32_t n = m.u16(r + 2);
            for (uint32_t i = 0; i < n && ok; ++i)
                ok = rule.ok(m.u32(r + 4 + 4 * i));
            if (!ok) break;
            for (uint32_t i = 0; i < n; ++i)
                m.set32(r + 4 + 4 * i, rule.absolute(m.u32(r + 4 + 4 * i)));
            r += 4 + 4 * n;
            continue;
        }
        default: {
            for_each_slot(m, r, [&](uint32_t s) { ok = ok && rule.ok(m.u32(s)); });
            if (!ok) break;
            for_each_slot(m, r, [&](uint32_t s) { m.set32(s, rule.absolute(m.u32(s))); });
            r += static_cast<uint32_t>(object_size_at(view, r));
            continue;
        }
        }
        break; // a refused slot in the object at r
    }
    if (!ok) {
        HeapView converted = view;
        converted.end = r;
        to_relative(converted);
        return false;
    }
    return true;
}

} // namespace lisp::image
