// Type descriptors, storage layouts and the conversions between them.
#include <cmath>
#include <cstring>
#include <ctime>

#include "data/typeddata.h"
#include "data/typeddata_internal.h"

namespace vellum {

namespace {

template <typename T> T Load(const void* p, int offset = 0) {
    T v;
    std::memcpy(&v, static_cast<const char*>(p) + offset, sizeof v);
    return v;
}

template <typename T> void Store(void* p, T v, int offset = 0) {
    std::memcpy(static_cast<char*>(p) + offset, &v, sizeof v);
}

// Bytes for each integer type; 0 marks a letter that is not an integer type, which GetDataSize
// passes on as an invalid pair.
int IntegerTypeSize(int type) {
    switch (type) {
    case 'W':
    case 'i':
    case 'l':
    case 'u':
        return 4;
    case 'b':
    case 'h':
        return 1;
    case 's':
    case 'w':
        return 2;
    }
    return 0;
}

// Sizes for class 'a': 'm' is nine int32 tm fields (36 bytes), 's' six int16 fields plus a uint32
// at byte 12 (16 bytes).
int DateTypeSize(int type) {
    switch (type) {
    case 'D':
        return 10;
    case 'Q':
    case 'u':
        return 8;
    case 'T':
    case 'q':
        return 4;
    case 'm':
        return 36;
    case 's':
        return 16;
    }
    return 0;
}

// Class 'd': 'A' is a packed word, 'a' and 'd' six-byte layouts, 'l' the int32 number yyyymmdd.
int DayTypeSize(int type) {
    switch (type) {
    case 'A':
        return 2;
    case 'a':
    case 'd':
        return 6;
    case 'l':
        return 4;
    }
    return 0;
}

// Class 't': 'I' is a packed word, 'i' four bytes ending in hundredths, 't' three int16 fields.
int TimeTypeSize(int type) {
    switch (type) {
    case 'I':
        return 2;
    case 'i':
        return 4;
    case 't':
        return 6;
    }
    return 0;
}

constexpr int64_t kJulian1900 = 2415021; // 1900-01-01
constexpr int64_t kJulian1899 = 2415019; // 1899-12-30
constexpr int64_t kMsPerDay = 86400000;

uint32_t MsOfDay(const DateTimeRec& r) {
    // Milliseconds since midnight: 1:02:03.004 gives (120 + 3600 + 3) * 1000 + 4 = 3723004.
    return (uint32_t(r.minute) * 60 + uint32_t(r.hour) * 3600 + r.second) * 1000u + r.milliseconds;
}

void SplitMs(DateTimeRec& r, uint32_t ms) {
    // Inverse of MsOfDay: 3723004 splits back into 1 h, 2 min, 3 s and 4 ms; a day or more gives
    // an hour above 23.
    r.hour = uint8_t(ms / 3600000);
    r.minute = uint8_t(ms % 3600000 / 60000);
    r.second = uint8_t(ms % 60000 / 1000);
    r.milliseconds = uint16_t(ms % 1000);
}

void SetDate(DateTimeRec& r, int64_t julian) {
    int y, m, d;
    // Only the date fields are written, and the time of day is left as it was.
    CalendarDate(julian, y, m, d);
    r.year = int16_t(y);
    r.month = uint8_t(m);
    r.day = uint8_t(d);
}

// Local-time conversion shared by "T" and "m": normalises out-of-range
// fields the way the C library does.
bool ToLocalTm(const DateTimeRec& r, std::tm& out, int64_t& seconds) {
    std::tm t = {};
    t.tm_year = r.year - 1900;
    t.tm_mon = r.month - 1;
    t.tm_mday = r.day;
    t.tm_hour = r.hour;
    t.tm_min = r.minute;
    t.tm_sec = r.second;
    // -1 lets mktime work out daylight saving itself; milliseconds are not carried into the tm.
    t.tm_isdst = -1;
    std::time_t s = std::mktime(&t);
    if (s == std::time_t(-1)) return false;
    if (int64_t(s) != int64_t(int32_t(s))) return false; // beyond the 32-bit seconds
    out = t;
    seconds = int64_t(s);
    return true;
}

// The fields come from outside (a stored time record), so any int may
// arrive: the sums are taken unsigned, where they wrap instead of overflowing.
void FromTm(DateTimeRec& r, int sec, int min, int hour, int mday, int mon, int year) {
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted back; the results are cut to
    // the record's field widths.
    r.year = int16_t(uint32_t(year) + 1900u);
    r.month = uint8_t(uint32_t(mon) + 1u);
    r.day = uint8_t(mday);
    r.hour = uint8_t(hour);
    r.minute = uint8_t(min);
    // Seconds fold into 0 to 59, so -1 becomes 59 and 61 becomes 1.
    r.second = uint8_t(((sec % 60) + 60) % 60);
}

} // namespace

int64_t JulianDay(int year, int month, int day) {
    // A year of 0 is taken as 1992, and negative years move up by one, so -1 counts as 0 in the
    // arithmetic.
    if (year == 0) year = 1992;
    if (year < 0) ++year;
    int64_t jy, jm;
    // January and February count as months 13 and 14 of the year before.
    if (month > 2) {
        jy = year;
        jm = month + 1;
    } else {
        jy = int64_t(year) - 1;
        jm = int64_t(month) + 13;
    }
    int64_t jul = int64_t(std::floor(365.25 * double(jy))) +
                  int64_t(std::floor(30.6001 * double(jm))) + day + 1720995;
    // At or above this value of day + 31 * (month + 12 * year), a correction of 2 - ja + ja / 4 is
    // added, where ja is jy / 100. Example: 1900-01-01 has jy 1899 and jm 14, giving 693609 + 428
    // + 1 + 1720995 = 2415033; ja 18 subtracts 12, for 2415021, which is kJulian1900.
    if (int64_t(day) + 31 * (int64_t(month) + 12 * int64_t(year)) >= 588829) {
        int64_t ja = int64_t(0.01 * double(jy));
        jul += 2 - ja + int64_t(0.25 * double(ja));
    }
    return jul;
}

void CalendarDate(int64_t julian, int& year, int& month, int& day) {
    int64_t ja;
    // Inverse of JulianDay. Example 2415021: alpha 14, ja 2415033, jb 2416557, jc 6615, jd
    // 2416128, je 14, so the day is 429 - 428 = 1, the month 13 - 12 = 1 and the year 6615 - 4715
    // = 1900.
    if (julian > 2299160) {
        int64_t alpha = int64_t((double(julian) - 1867216.25) / 36524.25);
        ja = julian + 1 + alpha - int64_t(0.25 * double(alpha));
    } else if (julian < 0) {
        ja = julian + 36525 * (1 - julian / 36525);
    } else {
        ja = julian;
    }
    int64_t jb = ja + 1524;
    int64_t jc = int64_t(6680.0 + (double(ja - 2438346) - 122.1) / 365.25);
    int64_t jd = 365 * jc + int64_t(0.25 * double(jc));
    int64_t je = int64_t(double(jb - jd) / 30.6001);
    day = int(jb - jd - int64_t(30.6001 * double(je)));
    int64_t m = je - 1;
    if (m > 12) m -= 12;
    int64_t y = jc - 4715;
    if (m > 2) --y;
    // There is no year 0: results at or below 0 go one lower, which undoes JulianDay's shift for
    // negative years.
    if (y <= 0) --y;
    if (julian < 0) y -= 100 * (1 - julian / 36525);
    month = int(m);
    year = int(y);
}

bool IsLeapYear(int year) {
    // 1900 is not a leap year and 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// 'M' and 'd' take 8 bytes and 'f' takes 4; the other letters fall back to the integer sizes.
int NumberTypeSize(int type) {
    switch (type) {
    case 'M':
    case 'd':
        return 8;
    case 'f':
        return 4;
    }
    return IntegerTypeSize(type);
}

bool IsNumberType(int type) {
    return NumberTypeSize(type) != 0;
}
bool IsIntegerType(int type) {
    return IntegerTypeSize(type) != 0;
}

bool IsDateClass(int cls) {
    return cls == 'a' || cls == 'k' || cls == 'd' || cls == 't';
}

} // namespace vellum

using namespace vellum;

VEXPORT int VAPI ValidClass(int cls) {
    switch (cls) {
    case 'a':
    case 'k':
    case 'd':
    case 't':
    case 'b':
    case 'c':
    case 'n':
    case 'h':
    case 'm':
    case 's':
        return 1;
    }
    return 0;
}

// The same letter means different storage in different classes: 's' is 2 bytes in 'b', 16 in 'a',
// and text (-1) in 'm' and 's'. A result of 0 marks an invalid pair.
VEXPORT int VAPI GetDataSize(int cls, int type) {
    switch (cls) {
    case 'a':
        return DateTypeSize(type);
    case 'k':
        return type == 'T' ? 4 : 0;
    case 'd':
        return DayTypeSize(type);
    case 't':
        return TimeTypeSize(type);
    case 'b':
        return IntegerTypeSize(type);
    case 'c':
    case 'n':
        return NumberTypeSize(type);
    case 'h':
        return type == 'h' ? 1 : 0;
    case 'm':
    case 's':
        return type == 's' ? -1 : 0;
    }
    return 0;
}

VEXPORT int VAPI ValidType(int cls, int type) {
    return GetDataSize(cls, type) != 0 ? 1 : 0;
}

VEXPORT const char* VAPI GetDataTypes(const char* text, char* classOut, char* typeOut,
                                      char* class2Out, char* type2Out) {
    // Without a valid "%" prefix the text counts as plain text ('s', 's') with no second type.
    if (classOut) *classOut = 's';
    if (typeOut) *typeOut = 's';
    if (class2Out) *class2Out = 0;
    if (type2Out) *type2Out = 0;
    if (!text) return text;
    size_t length = std::strlen(text);
    // A length above 2 means text[3] is at worst the terminator. Example: "%nd%kT12" sets n, d and
    // k, T and returns a pointer to "12"; "%nd" returns text + 3; "%zz" returns text unchanged.
    if (text[0] != '%' || length <= 2 || !ValidType(text[1], text[2])) return text;
    if (classOut) *classOut = text[1];
    if (typeOut) *typeOut = text[2];
    if (text[3] != '%' || length <= 5 || !ValidType(text[4], text[5])) return text + 3;
    if (class2Out) *class2Out = text[4];
    if (type2Out) *type2Out = text[5];
    return text + 6;
}

VEXPORT double VAPI NumToDouble(const void* value, int type) {
    if (!value) return 0;
    // Money ('M') and unknown letters give 0.
    switch (type) {
    case 'b':
        return Load<uint8_t>(value);
    case 'h':
        return Load<int8_t>(value);
    case 's':
        return Load<int16_t>(value);
    case 'w':
        return Load<uint16_t>(value);
    case 'i':
    case 'l':
        return Load<int32_t>(value);
    case 'u':
    case 'W':
        return Load<uint32_t>(value);
    case 'f':
        return Load<float>(value);
    case 'd':
        return Load<double>(value);
    }
    return 0;
}

VEXPORT int VAPI DoubleToNum(void* valueOut, int type, double x) {
    if (!valueOut || !IsNumberType(type)) return 0;
    if (type == 'M') return 1; // no conversion from double: the value stays as it was
    if (type == 'd') {
        Store<double>(valueOut, x);
        return 1;
    }
    if (type == 'f') {
        Store<float>(valueOut, static_cast<float>(x));
        return 1;
    }
    // Out-of-range (and not-a-number) values become 0 rather than some
    // arbitrary bit pattern.
    int64_t v = 0;
    // The range covers both int32 and uint32, so negative values for signed types and large values
    // for unsigned types both pass, while NaN fails both tests; the cast truncates toward zero.
    if (x >= -2147483648.0 && x <= 4294967295.0) v = static_cast<int64_t>(x);
    // Narrow types keep only the low bits: 300 as 'b' stores 44, and -1 as 'w' stores 65535.
    switch (type) {
    case 'b':
    case 'h':
        Store<uint8_t>(valueOut, uint8_t(v));
        break;
    case 's':
    case 'w':
        Store<uint16_t>(valueOut, uint16_t(v));
        break;
    default:
        Store<uint32_t>(valueOut, uint32_t(v));
        break;
    }
    return 1;
}

VEXPORT int VAPI DateTimeToData(const DateTimeRec* record, void* valueOut, int type) {
    if (!record || !valueOut) return 0;
    const DateTimeRec& r = *record;
    switch (type) {
    case 'D':
        std::memcpy(valueOut, &r, sizeof r);
        return 1;
    case 'A':
        // Year minus 1980 goes in bits 0 to 6, month in 7 to 10 and day in 11 to 15: year 1990,
        // month 3, day 4 pack to 10 + 384 + 8192 = 8586.
        Store<uint16_t>(valueOut, uint16_t(((r.year - 1980) & 0x7F) | ((r.month & 0x0F) << 7) |
                                           ((r.day & 0x1F) << 11)));
        return 1;
    case 'I':
        // Only even seconds fit: the count is halved here and doubled on reading, so 59 comes back
        // as 58.
        Store<uint16_t>(valueOut, uint16_t((r.hour & 0x1F) | ((r.minute & 0x3F) << 5) |
                                           (((r.second / 2) & 0x1F) << 11)));
        return 1;
    case 'Q':
        // The first word counts days from 1900-01-01; the word at byte 4 is the time of day in
        // milliseconds, built from hour, minute and second.
        Store<int32_t>(valueOut, int32_t(JulianDay(r.year, r.month, r.day) - kJulian1900));
        Store<uint32_t>(valueOut,
                        (uint32_t(r.minute) * 60 + uint32_t(r.hour) * 3600 + r.second) * 1000u, 4);
        return 1;
    case 'q':
        // The uint16 day count wraps outside 0 to 65535; the second word holds the minutes of the
        // day.
        Store<uint16_t>(valueOut, uint16_t(JulianDay(r.year, r.month, r.day) - kJulian1900));
        Store<uint16_t>(valueOut, uint16_t(r.hour * 60 + r.minute), 2);
        return 1;
    case 'u':
        // Days since 1899-12-30 plus the fraction of the day, so noon on that day stores 0.5.
        Store<double>(valueOut, double(JulianDay(r.year, r.month, r.day) - kJulian1899) +
                                    double(MsOfDay(r)) / double(kMsPerDay));
        return 1;
    case 'T': {
        std::tm t;
        int64_t seconds;
        if (!ToLocalTm(r, t, seconds)) return 0;
        Store<int32_t>(valueOut, int32_t(seconds));
        return 1;
    }
    case 'm': {
        std::tm t;
        int64_t seconds;
        if (!ToLocalTm(r, t, seconds)) return 0;
        // Stored in struct tm order, seconds first, with weekday, year day and DST flag as mktime
        // filled them.
        int32_t fields[9] = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                             t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
        std::memcpy(valueOut, fields, sizeof fields);
        return 1;
    }
    case 's': {
        int16_t fields[6] = {r.year, r.month, r.day, r.hour, r.minute, r.second};
        std::memcpy(valueOut, fields, sizeof fields);
        Store<uint32_t>(valueOut, r.milliseconds, 12);
        return 1;
    }
    case 'a':
        Store<uint8_t>(valueOut, r.day);
        Store<uint8_t>(valueOut, r.month, 1);
        Store<int16_t>(valueOut, r.year, 2);
        return 1;
    case 'd': {
        int16_t fields[3] = {r.year, r.month, r.day};
        std::memcpy(valueOut, fields, sizeof fields);
        return 1;
    }
    case 'l':
        // One decimal number yyyymmdd: 1900, 1, 1 becomes 19000101.
        Store<int32_t>(valueOut, int32_t(r.year) * 10000 + r.month * 100 + r.day);
        return 1;
    case 'i': {
        // The last byte holds hundredths, so the last digit of the milliseconds is lost.
        uint8_t fields[4] = {r.hour, r.minute, r.second, uint8_t(r.milliseconds / 10)};
        std::memcpy(valueOut, fields, sizeof fields);
        return 1;
    }
    case 't': {
        int16_t fields[3] = {r.hour, r.minute, r.second};
        std::memcpy(valueOut, fields, sizeof fields);
        return 1;
    }
    }
    return 0;
}

VEXPORT int VAPI DataToDateTime(DateTimeRec* record, const void* value, int type) {
    if (!record) return 0;
    // The record is zeroed first, so fields that a type does not carry (the date for 'I', the time
    // for 'd') read as 0; a null value returns 0 after this.
    std::memset(record, 0, sizeof *record);
    if (!value) return 0;
    DateTimeRec& r = *record;
    // The type letter alone picks the layout, and 'd', 's', 'l' and 'i' take their date and time
    // meanings here, not their number meanings.
    switch (type) {
    case 'D':
        std::memcpy(&r, value, sizeof r);
        return 1;
    case 'A': {
        uint16_t w = Load<uint16_t>(value);
        r.year = int16_t(1980 + (w & 0x7F));
        r.month = uint8_t((w >> 7) & 0x0F);
        r.day = uint8_t(w >> 11);
        return 1;
    }
    case 'I': {
        uint16_t w = Load<uint16_t>(value);
        r.hour = uint8_t(w & 0x1F);
        r.minute = uint8_t((w >> 5) & 0x3F);
        r.second = uint8_t((w >> 11) * 2);
        return 1;
    }
    case 'Q':
        SetDate(r, int64_t(Load<int32_t>(value)) + kJulian1900);
        SplitMs(r, Load<uint32_t>(value, 4));
        return 1;
    case 'q': {
        SetDate(r, int64_t(Load<uint16_t>(value)) + kJulian1900);
        unsigned minutes = Load<uint16_t>(value, 2);
        r.hour = uint8_t(minutes / 60);
        r.minute = uint8_t(minutes % 60);
        return 1;
    }
    case 'u': {
        double x = Load<double>(value);
        // Days beyond any calendar the record can hold (or not a number at
        // all) are refused instead of overflowing the day arithmetic.
        if (!(x > -1e9 && x < 1e9)) return 0;
        // Written as days plus the fraction of the day, so read back with
        // floor: dates before 1899-12-30 keep their time of day.
        double days = std::floor(x);
        // Example: -0.25 gives days -1 and ms 64800000, so 18:00 on the day before 1899-12-30;
        // rounding up to a whole day is carried into the next date below.
        int64_t ms = int64_t(std::floor((x - days) * double(kMsPerDay) + 0.5));
        int64_t day = int64_t(days);
        if (ms >= kMsPerDay) {
            ms -= kMsPerDay;
            ++day;
        }
        SetDate(r, day + kJulian1899);
        SplitMs(r, uint32_t(ms));
        return 1;
    }
    case 'T': {
        std::time_t s = std::time_t(Load<int32_t>(value));
        std::tm* t = std::localtime(&s);
        // localtime gives null for times it cannot convert, and the record then stays zeroed.
        if (!t) return 0;
        FromTm(r, t->tm_sec, t->tm_min, t->tm_hour, t->tm_mday, t->tm_mon, t->tm_year);
        return 1;
    }
    case 'm': {
        int32_t f[9];
        std::memcpy(f, value, sizeof f);
        // Only the first six of the nine stored fields are read; weekday, year day and DST flag
        // are ignored.
        FromTm(r, f[0], f[1], f[2], f[3], f[4], f[5]);
        return 1;
    }
    case 's': {
        int16_t f[6];
        std::memcpy(f, value, sizeof f);
        r.year = f[0];
        r.month = uint8_t(f[1]);
        r.day = uint8_t(f[2]);
        r.hour = uint8_t(f[3]);
        r.minute = uint8_t(f[4]);
        r.second = uint8_t(f[5]);
        // The stored milliseconds word is cut to 16 bits.
        r.milliseconds = uint16_t(Load<uint32_t>(value, 12));
        return 1;
    }
    case 'a':
        r.day = Load<uint8_t>(value);
        r.month = Load<uint8_t>(value, 1);
        r.year = Load<int16_t>(value, 2);
        return 1;
    case 'd': {
        int16_t f[3];
        std::memcpy(f, value, sizeof f);
        r.year = f[0];
        r.month = uint8_t(f[1]);
        r.day = uint8_t(f[2]);
        return 1;
    }
    case 'l': {
        int32_t v = Load<int32_t>(value);
        // Example: 19000101 splits into 1900, 1 and 1; negative numbers give negative parts, which
        // are cast to the field types.
        r.year = int16_t(v / 10000);
        r.month = uint8_t(v / 100 % 100);
        r.day = uint8_t(v % 100);
        return 1;
    }
    case 'i': {
        uint8_t f[4];
        std::memcpy(f, value, sizeof f);
        r.hour = f[0];
        r.minute = f[1];
        r.second = f[2];
        // The stored hundredths times 10, so a stored 45 becomes 450 ms.
        r.milliseconds = uint16_t(f[3] * 10);
        return 1;
    }
    case 't': {
        int16_t f[3];
        std::memcpy(f, value, sizeof f);
        r.hour = uint8_t(f[0]);
        r.minute = uint8_t(f[1]);
        r.second = uint8_t(f[2]);
        return 1;
    }
    }
    return 0;
}
