// Ordering, copying and comparing typed values.
#include <cstring>

#include "data/typeddata.h"
#include "data/typeddata_internal.h"

namespace {

// memcpy reads a value at any alignment, so records packed at odd offsets are loaded without
// undefined behaviour.
template <typename T> T Load(const void* p, int offset = 0) {
    T v;
    std::memcpy(&v, static_cast<const char*>(p) + offset, sizeof v);
    return v;
}

// Only < is used, so a NaN float or double orders as equal to everything.
template <typename T> int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename T> int VAPI CompareScalar(const void* a, const void* b) {
    return Order(Load<T>(a), Load<T>(b));
}

// Compares fields of type T at the given byte offsets, in order.
template <typename T, int... Offsets> int VAPI CompareFields(const void* a, const void* b) {
    int result = 0;
    ((result = result ? result : Order(Load<T>(a, Offsets), Load<T>(b, Offsets))), ...);
    return result;
}

int VAPI CompareMoney(const void* a, const void* b) {
    // Money is read as two unsigned 32-bit words, and the word at offset 0 decides before the one
    // at offset 4.
    return CompareFields<uint32_t, 0, 4>(a, b);
}

int VAPI CompareText(const void* a, const void* b) {
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    // Only ASCII letters fold to lower case; bytes compare as unsigned, so bytes above 127 sort
    // after ASCII, and a prefix sorts first because its terminator 0 is the smallest byte.
    for (;; ++p, ++q) {
        int x = (*p >= 'A' && *p <= 'Z') ? *p + 32 : *p;
        int y = (*q >= 'A' && *q <= 'Z') ? *q + 32 : *q;
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

int VAPI CompareDateTimeRec(const void* a, const void* b) {
    DateTimeRec x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    int r = Order(x.year, y.year);
    if (!r) r = Order(x.month, y.month);
    if (!r) r = Order(x.day, y.day);
    if (!r) r = Order(x.hour, y.hour);
    if (!r) r = Order(x.minute, y.minute);
    if (!r) r = Order(x.second, y.second);
    if (!r) r = Order(x.milliseconds, y.milliseconds);
    return r;
}

int VAPI CompareSeven(const void* a, const void* b) {
    // Six int16 fields, as DateTimeToData writes type 's' (year to second), then the uint32
    // milliseconds at byte 12.
    int r = CompareFields<int16_t, 0, 2, 4, 6, 8, 10>(a, b);
    return r ? r : Order(Load<uint32_t>(a, 12), Load<uint32_t>(b, 12));
}

// Packed words: year, month, day (or hour, minute, second) from the bits.
int VAPI ComparePackedDate(const void* a, const void* b) {
    // Matches the 'A' packing of DateTimeToData: year offset in bits 0 to 6, month in bits 7 to
    // 10, day in bits 11 to 15, compared in that order.
    uint16_t x = Load<uint16_t>(a), y = Load<uint16_t>(b);
    int r = Order(x & 0x7F, y & 0x7F);
    if (!r) r = Order((x >> 7) & 0x0F, (y >> 7) & 0x0F);
    if (!r) r = Order(x >> 11, y >> 11);
    return r;
}

int VAPI ComparePackedTime(const void* a, const void* b) {
    // Matches the 'I' packing: hour in bits 0 to 4, minute in 5 to 10, halved seconds in 11 to 15.
    uint16_t x = Load<uint16_t>(a), y = Load<uint16_t>(b);
    int r = Order(x & 0x1F, y & 0x1F);
    if (!r) r = Order((x >> 5) & 0x3F, (y >> 5) & 0x3F);
    if (!r) r = Order(x >> 11, y >> 11);
    return r;
}

int VAPI CompareDayMonthYear(const void* a, const void* b) {
    // Type 'a' holds a day byte, a month byte, then an int16 year at offset 2, so the year is read
    // first.
    int r = Order(Load<int16_t>(a, 2), Load<int16_t>(b, 2));
    if (!r) r = Order(Load<uint8_t>(a, 1), Load<uint8_t>(b, 1));
    if (!r) r = Order(Load<uint8_t>(a, 0), Load<uint8_t>(b, 0));
    return r;
}

template <typename Day, typename Time> int VAPI CompareDayThenTime(const void* a, const void* b) {
    // The day count decides, then the time of day stored right after it: at offset 4 for 'Q' and 2
    // for 'q'.
    int r = Order(Load<Day>(a), Load<Day>(b));
    return r ? r : Order(Load<Time>(a, sizeof(Day)), Load<Time>(b, sizeof(Day)));
}

TypedComparator NumberComparator(int type) {
    switch (type) {
    case 'b':
        return CompareScalar<uint8_t>;
    case 'h':
        return CompareScalar<int8_t>;
    case 's':
        return CompareScalar<int16_t>;
    case 'w':
        return CompareScalar<uint16_t>;
    case 'i':
    case 'l':
        return CompareScalar<int32_t>;
    case 'u':
    case 'W':
        return CompareScalar<uint32_t>;
    case 'f':
        return CompareScalar<float>;
    case 'd':
        return CompareScalar<double>;
    case 'M':
        return CompareMoney;
    }
    // Letters with no number comparator give null.
    return nullptr;
}

} // namespace

VEXPORT TypedComparator VAPI GetTypeComparator(int cls, int type) {
    // Invalid class and type pairs get null; classes b, c and n use the number comparators, h a
    // signed byte, and s and m the text comparator.
    if (!ValidType(cls, type)) return nullptr;
    switch (cls) {
    case 'b':
    case 'c':
    case 'n':
        return NumberComparator(type);
    case 'h':
        return CompareScalar<int8_t>;
    case 's':
    case 'm':
        return CompareText;
    }
    // Date and time classes: the storage type decides.
    switch (type) {
    case 'D':
        return CompareDateTimeRec;
    case 's':
        return CompareSeven;
    case 'Q':
        return CompareDayThenTime<int32_t, uint32_t>;
    case 'q':
        return CompareDayThenTime<uint16_t, uint16_t>;
    case 'T':
    case 'l':
        return CompareScalar<int32_t>;
    case 'u':
        return CompareScalar<double>;
    case 'm':
        // Type 'm' holds nine int32 fields in struct tm order with seconds at byte 0 and year at
        // byte 20, so offsets run from 20 down to 0; weekday, year day and DST flag are ignored.
        return CompareFields<int32_t, 20, 16, 12, 8, 4, 0>;
    case 'd':
    case 't':
        // Three int16 fields, year, month, day for 'd' or hour, minute, second for 't', largest
        // unit first.
        return CompareFields<int16_t, 0, 2, 4>;
    case 'a':
        return CompareDayMonthYear;
    case 'A':
        return ComparePackedDate;
    case 'I':
        return ComparePackedTime;
    case 'i':
        // Bytes for hour, minute, second and hundredths.
        return CompareFields<uint8_t, 0, 1, 2, 3>;
    }
    return nullptr;
}

VEXPORT int VAPI CopyTypedValue(void* destination, const void* source, int cls, int type,
                                int size) {
    if (!destination || !source) return 0;
    // A positive size marks a fixed-length record, -1 NUL-terminated text and 0 an invalid pair.
    int bytes = GetDataSize(cls, type);
    if (bytes > 0) {
        // memmove allows source and destination to overlap.
        std::memmove(destination, source, size_t(bytes));
        return bytes;
    }
    // Text is cut to size - 1 characters and always terminated; the result counts the terminator,
    // so "hello" with size 4 gives "hel" and 4. Invalid pairs, or text with size 0 or less, return
    // 0 without writing.
    if (bytes < 0 && size > 0) {
        const char* s = static_cast<const char*>(source);
        char* d = static_cast<char*>(destination);
        int n = 0;
        while (n < size - 1 && s[n]) {
            d[n] = s[n];
            ++n;
        }
        d[n] = 0;
        return n + 1;
    }
    return 0;
}

VEXPORT int VAPI TypedValuesDiffer(const void* a, const void* b, int cls, int type) {
    // A null side counts as no difference.
    if (!a || !b) return 0;
    int bytes = GetDataSize(cls, type);
    if (bytes < 0)
        return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b)) ? 1 : 0;
    // The bytes are compared raw, so an invalid pair (0 bytes) gives 0, and values that compare
    // equal, such as +0.0 and -0.0, still differ.
    return std::memcmp(a, b, size_t(bytes)) ? 1 : 0;
}
