// Typed values and international settings: storage layouts, text forms in
// both directions, colours, ordering and copying.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "vellum_api.h"

namespace {

// Every test starts from the same separators and default pictures,
// whatever the machine's own settings are.
class TypedData : public ::testing::Test {
  protected:
    // The same reset runs before and after every case, so a case that changes a separator or
    // default picture cannot leak that change into the next case.
    void SetUp() override { ResetIntl(); }
    void TearDown() override { ResetIntl(); }
    static void ResetIntl() {
        V().SetDecimalSep('.');
        V().SetThousandsSep(',');
        V().SetDateSep('/');
        V().SetTimeSep(':');
        V().SetDefDateFormat("mm/dd/yyyy");
        V().SetDefTimeFormat("h:mm:ss ap");
    }
    // FormatData writes into a 256-byte buffer filled with 0x55 bytes, so a missing terminator
    // would show up as stray characters. The size can be smaller than the buffer, which lets a
    // case test cutting. The count FormatData returns goes to result when one is given, and the
    // string is read from the buffer up to its first zero byte.
    static std::string Format(const void* value, char cls, char type, const char* picture,
                              int size = 128, int editForm = 0, int* result = nullptr,
                              int* negative = nullptr) {
        char buffer[256];
        std::memset(buffer, 0x55, sizeof buffer);
        // FormatData takes the negative flag before the edit-form switch, which is the reverse of
        // this helper's parameter order.
        int n = V().FormatData(value, cls, type, picture, buffer, size, negative, editForm);
        if (result) *result = n;
        return buffer;
    }
};

// The record starts zeroed, so any field not passed stays 0. Each argument is only narrowed to its
// field's width, so a month of 13 or a day of 32 reaches the conversions unchanged, and the
// normalising and clamping cases rely on that.
DateTimeRec Rec(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    DateTimeRec r = {};
    r.year = int16_t(y);
    r.month = uint8_t(mo);
    r.day = uint8_t(d);
    r.hour = uint8_t(h);
    r.minute = uint8_t(mi);
    r.second = uint8_t(s);
    r.milliseconds = uint16_t(ms);
    return r;
}

// Fields are printed without padding as year-month-day hour:minute:second.milliseconds; for
// example 1994-05-04 13:45:31.250 becomes "1994-5-4 13:45:31.250".
std::string Show(const DateTimeRec& r) {
    char text[64];
    wsprintfA(text, "%d-%d-%d %d:%d:%d.%d", r.year, r.month, r.day, r.hour, r.minute, r.second,
              r.milliseconds);
    return text;
}

// ---- Type descriptors ------------------------------------------------------

TEST_F(TypedData, EveryClassAndStorageTypeHasItsSize) {
    struct Row {
        char cls;
        // The letter at position i of types has the size sizes[i]; the string classes 'm' and 's'
        // report -1.
        const char* types; // type letters with the size of each, in order
        std::vector<int> sizes;
    };
    const Row rows[] = {
        {'a', "DQuTqms", {10, 8, 8, 4, 4, 36, 16}},
        {'k', "T", {4}},
        {'d', "Aadl", {2, 6, 6, 4}},
        {'t', "Iit", {2, 4, 6}},
        {'b', "Wilubhsw", {4, 4, 4, 4, 1, 1, 2, 2}},
        {'n', "MdfWilubhsw", {8, 8, 4, 4, 4, 4, 4, 1, 1, 2, 2}},
        {'c', "MdfWilubhsw", {8, 8, 4, 4, 4, 4, 4, 1, 1, 2, 2}},
        {'h', "h", {1}},
        {'m', "s", {-1}},
        {'s', "s", {-1}},
    };
    // For each class the loop sweeps every character from 'A' to 'z', including the punctuation
    // between 'Z' and 'a'. A letter in the row's list must report its listed size and be valid;
    // every other character must report size 0 and be invalid.
    for (const Row& row : rows) {
        EXPECT_EQ(V().ValidClass(row.cls), 1) << row.cls;
        for (int t = 'A'; t <= 'z'; ++t) {
            const char* at = std::strchr(row.types, t);
            int expected = (at && t != 0) ? row.sizes[size_t(at - row.types)] : 0;
            EXPECT_EQ(V().GetDataSize(row.cls, t), expected) << row.cls << char(t);
            EXPECT_EQ(V().ValidType(row.cls, t), expected != 0 ? 1 : 0) << row.cls << char(t);
        }
    }
    // None of these characters is a class: the uppercase forms of valid letters, letters with no
    // class, '%', '0' and space.
    for (char c : std::string("ABeiluxz%0 "))
        EXPECT_EQ(V().ValidClass(c), 0) << c;
}

TEST_F(TypedData, GetDataTypesReadsUpToTwoPrefixes) {
    struct Case {
        const char* text;
        const char* expected; // class, type, class2, type2 ('-' for 0)
        const char* rest;
    } cases[] = {
        {"%dA%nl12", "dAnl", "12"}, {"%zz", "ss--", "%zz"},       {"%dA", "dA--", ""},
        {"%dA%", "dA--", "%"},      {"%nl%zz", "nl--", "%zz"},    {"%n", "ss--", "%n"},
        {"plain", "ss--", "plain"}, {"%sx%ss", "ss--", "%sx%ss"},
    };
    // A valid first prefix followed by a bad one, as in "%nl%zz", keeps the first prefix and
    // returns the text from the bad one. A bad type in the first prefix, as in "%sx%ss", rejects
    // both, gives the default 's','s' and returns the whole text.
    for (const Case& c : cases) {
        // The outputs start as '?', so a field the call never writes would show as '?' rather than
        // as '-'.
        char out[4] = {'?', '?', '?', '?'};
        const char* rest = V().GetDataTypes(c.text, &out[0], &out[1], &out[2], &out[3]);
        std::string got;
        for (char ch : out)
            got += ch ? ch : '-';
        EXPECT_EQ(got, c.expected) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    // Outputs are optional.
    EXPECT_STREQ(V().GetDataTypes("%tI rest", nullptr, nullptr, nullptr, nullptr), " rest");
}

// ---- Date and time layouts ---------------------------------------------------

TEST_F(TypedData, DateStorageLayouts) {
    // Every field of the record is non-zero, so each layout shows by its read-back which fields it
    // keeps and at what precision.
    const DateTimeRec r = Rec(1994, 5, 4, 13, 45, 31, 250);
    struct Layout {
        char type;
        std::vector<uint8_t> bytes;
        const char* back; // the record read back
    };
    // le16, le32 and cat build the expected little-endian byte strings, which are compared byte
    // for byte with what DateTimeToData writes.
    auto le16 = [](int v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto le32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                    uint8_t(v >> 24)};
    };
    // 'u' is a day count plus a fraction of a day: 49531250 of 86400000 ms is 13:45:31.250. Its
    // 34458 is two more than the 'Q' day 34456 because 'Q' counts from 1900-01-01 and 'u' counts
    // from 1899-12-30.
    double u = 34458 + 49531250.0 / 86400000.0;
    std::vector<uint8_t> ubytes(8);
    std::memcpy(ubytes.data(), &u, 8);
    // Worked layouts: 'A' packs 14, 5 and 4 at weights 1, 128 and 2048. 'I' packs hour 13, minute
    // 45 and 15 at weight 2048, so the second is kept in two-second steps and 31 reads back as 30.
    // 'Q' holds 49531000 ms and drops the 250. 'q' holds 825 minutes. 'a' stores day, month and
    // then 0x07CA, which is 1994. 'l' stores 19940504 as a decimal number. 'i' holds 25 hundredths
    // for 250 ms.
    const Layout layouts[] = {
        {'D', cat({le16(1994), {5, 4, 13, 45, 31, 0}, le16(250)}), "1994-5-4 13:45:31.250"},
        {'A', le16(14 + 5 * 128 + 4 * 2048), "1994-5-4 0:0:0.0"},
        {'I', le16(13 + 45 * 32 + 15 * 2048), "0-0-0 13:45:30.0"},
        {'Q', cat({le32(34456), le32(49531000)}), "1994-5-4 13:45:31.0"},
        {'q', cat({le16(34456), le16(13 * 60 + 45)}), "1994-5-4 13:45:0.0"},
        {'u', ubytes, "1994-5-4 13:45:31.250"},
        {'s', cat({le16(1994), le16(5), le16(4), le16(13), le16(45), le16(31), le32(250)}),
         "1994-5-4 13:45:31.250"},
        {'a', {4, 5, 0xCA, 0x07}, "1994-5-4 0:0:0.0"},
        {'d', cat({le16(1994), le16(5), le16(4)}), "1994-5-4 0:0:0.0"},
        {'l', le32(19940504), "1994-5-4 0:0:0.0"},
        {'i', {13, 45, 31, 25}, "0-0-0 13:45:31.250"},
        {'t', cat({le16(13), le16(45), le16(31)}), "0-0-0 13:45:31.0"},
    };
    for (const Layout& l : layouts) {
        uint8_t value[40];
        // The 0xEE fill shows which bytes past the layout's own size were left untouched.
        std::memset(value, 0xEE, sizeof value);
        ASSERT_EQ(V().DateTimeToData(&r, value, l.type), 1) << l.type;
        EXPECT_EQ(std::vector<uint8_t>(value, value + l.bytes.size()), l.bytes) << l.type;
        // Nothing is written past the type's size ("a" leaves its last two bytes alone).
        int size =
            V().GetDataSize(l.type == 'A' || l.type == 'a' || l.type == 'd' || l.type == 'l' ? 'd'
                            : l.type == 'I' || l.type == 'i' || l.type == 't'                ? 't'
                                                                                             : 'a',
                            l.type);
        // A type letter is valid only under its own class, so the size is looked up under 'd' for
        // A, a, d and l, under 't' for I, i and t, and under 'a' otherwise. For 'a' the class size
        // is 6 but only four bytes are written, hence the extra check on value[4].
        EXPECT_EQ(value[size], 0xEE) << l.type;
        if (l.type == 'a') {
            EXPECT_EQ(value[4], 0xEE);
        }
        DateTimeRec back;
        // Because of the 0x77 fill, a field that DataToDateTime did not set would show up; fields
        // a layout lacks must come back as 0.
        std::memset(&back, 0x77, sizeof back);
        ASSERT_EQ(V().DataToDateTime(&back, value, l.type), 1) << l.type;
        EXPECT_EQ(Show(back), l.back) << l.type;
    }
}

TEST_F(TypedData, SerialDaysAndTheirEdges) {
    // Day 0 of 'u' is 1899-12-30, so 1900-01-01 at noon is two days plus half a day, which is 2.5.
    double u = -1;
    DateTimeRec r = Rec(1899, 12, 30);
    V().DateTimeToData(&r, &u, 'u');
    EXPECT_EQ(u, 0.0);
    r = Rec(1900, 1, 1, 12);
    V().DateTimeToData(&r, &u, 'u');
    EXPECT_EQ(u, 2.5);

    // A year 0 counts as 1992.
    int32_t q[2];
    // 1994-05-04 is 'Q' day 34456. 1992-05-04 lies 730 days before it (365 + 365, since 29 Feb
    // 1992 comes before May), which gives 33726.
    r = Rec(0, 5, 4);
    V().DateTimeToData(&r, q, 'Q');
    EXPECT_EQ(q[0], 33726);
    r = Rec(1900, 1, 1);
    V().DateTimeToData(&r, q, 'Q');
    EXPECT_EQ(q[0], 0);

    // Before the serial origin the time of day survives the round trip.
    r = Rec(1899, 12, 29, 6);
    // The value is day -1 plus a quarter day for 06:00, so the time fraction is added to the
    // negative day, not taken away from it.
    V().DateTimeToData(&r, &u, 'u');
    EXPECT_EQ(u, -0.75);
    DateTimeRec back;
    V().DataToDateTime(&back, &u, 'u');
    EXPECT_EQ(Show(back), "1899-12-29 6:0:0.0");

    // A fraction that rounds up to a whole day moves to the next day.
    u = 1.0 - 1e-12;
    // Without the rounding, this value would be day 0 just before midnight. With it, the date
    // moves to day 1, which is 1899-12-31.
    V().DataToDateTime(&back, &u, 'u');
    EXPECT_EQ(Show(back), "1899-12-31 0:0:0.0");

    // Values no calendar can hold are refused, not converted.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300}) {
        // NaN, both infinities and 1e300 each return 0.
        EXPECT_EQ(V().DataToDateTime(&back, &bad, 'u'), 0) << bad;
    }
}

TEST_F(TypedData, DayNumbersRoundTripAcrossTheCalendars) {
    // From Julian-calendar dates through the 1582 switch to far years.
    for (int32_t days = -700000; days <= 400000; days += 997) {
        // Steps of 997 from -700000 to 400000 give about 1100 day numbers on both sides of 1582.
        // Each must survive a trip to a record and back, so the two calendar conversions must
        // agree with each other.
        int32_t q[2] = {days, 0};
        DateTimeRec r;
        ASSERT_EQ(V().DataToDateTime(&r, q, 'Q'), 1);
        int32_t again[2] = {0, 0};
        V().DateTimeToData(&r, again, 'Q');
        ASSERT_EQ(again[0], days) << Show(r);
    }
    // The switch itself: 1582-10-04 is followed by 1582-10-15.
    int32_t a[2], b[2];
    DateTimeRec r1 = Rec(1582, 10, 4), r2 = Rec(1582, 10, 15);
    V().DateTimeToData(&r1, a, 'Q');
    V().DateTimeToData(&r2, b, 'Q');
    // The two dates are eleven days apart on paper but only one day number apart.
    EXPECT_EQ(b[0] - a[0], 1);
}

TEST_F(TypedData, LocalTimeLayoutsRoundTripAndNormalise) {
    DateTimeRec r = Rec(1994, 5, 4, 13, 45, 31);
    int32_t t = 0;
    ASSERT_EQ(V().DateTimeToData(&r, &t, 'T'), 1);
    DateTimeRec back;
    ASSERT_EQ(V().DataToDateTime(&back, &t, 'T'), 1);
    EXPECT_EQ(Show(back), "1994-5-4 13:45:31.0");

    // 'm' fills nine 32-bit fields. Worked for 1994-05-04: month from 0 gives 4, years since 1900
    // give 94, weekday 3 counts Sunday as 0, and day 123 is 31+28+31+30 plus 3.
    int32_t m[9];
    ASSERT_EQ(V().DateTimeToData(&r, m, 'm'), 1);
    EXPECT_EQ(m[0], 31);
    EXPECT_EQ(m[1], 45);
    EXPECT_EQ(m[2], 13);
    EXPECT_EQ(m[3], 4);
    EXPECT_EQ(m[4], 4);
    EXPECT_EQ(m[5], 94);
    EXPECT_EQ(m[6], 3);   // Wednesday
    EXPECT_EQ(m[7], 123); // day of the year from 0
    ASSERT_EQ(V().DataToDateTime(&back, m, 'm'), 1);
    EXPECT_EQ(Show(back), "1994-5-4 13:45:31.0");

    // Out-of-range fields are normalised by the conversion.
    r = Rec(1994, 13, 32, 12);
    // Month 13 of 1994 is January 1995, and its 32nd day is February 1, which gives years 95,
    // month index 1 and day 1.
    ASSERT_EQ(V().DateTimeToData(&r, m, 'm'), 1);
    EXPECT_EQ(m[5], 95);
    EXPECT_EQ(m[4], 1); // February 1995
    EXPECT_EQ(m[3], 1);

    // Years the local-time conversion cannot represent are refused and the
    // value is left as it was.
    for (char type : {'T', 'm'}) {
        // The nine 11s show that nothing is written when a conversion is refused.
        DateTimeRec old = Rec(1900, 1, 1, 12);
        int32_t untouched[9] = {11, 11, 11, 11, 11, 11, 11, 11, 11};
        EXPECT_EQ(V().DateTimeToData(&old, untouched, type), 0) << type;
        EXPECT_EQ(untouched[0], 11) << type;
    }

    // Reading takes the seconds modulo 60.
    m[0] = 75;
    V().DataToDateTime(&back, m, 'm');
    EXPECT_EQ(back.second, 15);
}

TEST_F(TypedData, DateConversionsRefuseBadArguments) {
    DateTimeRec r = Rec(1994, 5, 4);
    uint8_t value[40];
    // An unknown type letter, a null record or a null value each return 0.
    EXPECT_EQ(V().DateTimeToData(&r, value, 'x'), 0);
    EXPECT_EQ(V().DateTimeToData(nullptr, value, 'D'), 0);
    EXPECT_EQ(V().DateTimeToData(&r, nullptr, 'D'), 0);
    std::memset(&r, 0x33, sizeof r);
    EXPECT_EQ(V().DataToDateTime(&r, value, 'x'), 0);
    // DataToDateTime clears the record before it checks the type, so a refused call leaves zeros
    // instead of the 0x33 fill.
    EXPECT_EQ(Show(r), "0-0-0 0:0:0.0"); // cleared first
    EXPECT_EQ(V().DataToDateTime(&r, nullptr, 'D'), 0);
}

// ---- Numbers ------------------------------------------------------------------

TEST_F(TypedData, DoubleToNumKeepsTheLowBitsOfEachWidth) {
    struct Case {
        char type;
        double x;
        uint32_t bits;
    } cases[] = {
        {'b', -1, 0xFF},
        {'b', 256.7, 0x00},
        {'h', -5.9, 0xFB},
        {'w', -1, 0xFFFF},
        {'s', 70000, 70000 & 0xFFFF},
        {'i', -2147483648.0, 0x80000000},
        {'l', 1.99, 1},
        {'u', 4294967295.0, 0xFFFFFFFF},
        {'W', -1, 0xFFFFFFFF},
        {'u', 4294967296.0, 0},
        {'i', -2147483649.0, 0},
        {'i', NAN, 0},
    };
    // 256.7 is cut to 256, whose low byte is 0. -5.9 is cut toward zero to -5, which is 0xFB.
    // Values outside the 32-bit range, and NaN, store 0 instead of wrapping.
    for (const Case& c : cases) {
        uint32_t value = 0xA5A5A5A5;
        ASSERT_EQ(V().DoubleToNum(&value, c.type, c.x), 1) << c.type << c.x;
        int size = V().GetDataSize('n', c.type);
        // A 4-byte size gets an all-ones mask directly, because shifting a 32-bit 1 left by 32 is
        // undefined in C++.
        uint32_t mask = size == 4 ? 0xFFFFFFFF : (1u << (8 * size)) - 1;
        EXPECT_EQ(value & mask, c.bits) << c.type << " " << c.x;
        // The bytes above the type's width must keep the A5 fill.
        EXPECT_EQ(value & ~mask, 0xA5A5A5A5 & ~mask) << "wrote past the width of " << c.type;
    }
    double d = 0;
    V().DoubleToNum(&d, 'd', 1e300);
    EXPECT_EQ(d, 1e300);
    float f = 0;
    V().DoubleToNum(&f, 'f', 0.1);
    EXPECT_EQ(f, 0.1f);
    uint8_t money[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(V().DoubleToNum(money, 'M', 5), 1);
    // 'M' reports success but leaves every byte as it was.
    EXPECT_EQ(money[0], 1); // the money type has no conversion
    EXPECT_EQ(V().DoubleToNum(&d, 'x', 1), 0);
}

TEST_F(TypedData, NumToDoubleWidensBySignedness) {
    // With four 0xFF bytes, each width reads all ones: signed types give -1 and unsigned types
    // their maximum. The unknown 'x' and 'M' read as 0.
    uint8_t bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    struct Case {
        char type;
        double expected;
    } cases[] = {{'b', 255},          {'h', -1}, {'w', 65535}, {'s', -1}, {'u', 4294967295.0},
                 {'W', 4294967295.0}, {'i', -1}, {'l', -1},    {'x', 0},  {'M', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(V().NumToDouble(bytes, c.type), c.expected) << c.type;
    EXPECT_EQ(V().NumToDouble(nullptr, 'i'), 0);
}

TEST_F(TypedData, NumberPictures) {
    struct Case {
        double value;
        const char* picture;
        int editForm;
        int size;
        const char* text;
        int negative;
    } cases[] = {
        {1234.5, "#,##0.00", 0, 128, "1,234.50", 0},
        {1234.5, "#,##0.00", 0, 5, "####", 0},
        {1234.5, "#,##0.00", 0, 8, "#######", 0}, // needs 8 characters and a terminator
        {1234.5, "#,##0.00", 0, 9, "1,234.50", 0},
        {1234.5, "#,##0.00", 1, 128, "1234.50", 0},
        {-3, "0;(0)", 0, 128, "(3)", 1},
        {-3, "0", 0, 128, "-3", 1},
        {-3, "0;(0)", 1, 128, "-3", 1},
        {-1234.5, "#,##0.00;[red](#,##0.00)", 0, 128, "(1,234.50)", 1},
        {2.0, "#.##", 0, 128, "2", 0},
        {0.5, "#.##", 0, 128, ".5", 0},
        {0.5, "0.00", 0, 128, "0.50", 0},
        {2.05, "#.0#", 0, 128, "2.05", 0},
        {2.5, "#.0#", 0, 128, "2.5", 0},
        {1234567, "#,##0", 0, 128, "1,234,567", 0},
        {1000000, "#,###", 0, 128, "1,000,000", 0},
        {5, "$#,##0.00", 0, 128, "$5.00", 0},
        {5, "0,000", 0, 128, "0,005", 0},
        {7, "000", 0, 128, "007", 0},
        {12, "(#)", 0, 128, "(12)", 0},
        {12345, "#", 0, 128, "12345", 0},
        {2.5, "0", 0, 128, "3", 0}, // half away from zero
        {-2.5, "0", 0, 128, "-3", 1},
        {0.125, "0.00", 0, 128, "0.13", 0}, // an exact tie
        {1.005, "0.00", 0, 128, "1.00", 0}, // just below the tie in binary
        {9.996, "0.00", 0, 128, "10.00", 0},
        {1234.5678, "", 0, 128, "1234.5678", 0},
        {0.1, "", 0, 128, "0.1", 0},
        {1.0 / 3, "0.*", 0, 128, "0.3333333333333333", 0},
        {3, "", 0, 128, "3", 0},
        {0, "", 1, 128, "0", 0},
        {1e20, "0", 0, 128, "100000000000000000000", 0},
        {1.5, "0.00 kg", 0, 128, "1.50 kg", 0},
        {12.5, ".##", 0, 128, "12.5", 0}, // no integer placeholder: the digits are kept
    };
    for (const Case& c : cases) {
        int result = -1, negative = -1;
        std::string text =
            Format(&c.value, 'n', 'd', c.picture, c.size, c.editForm, &result, &negative);
        EXPECT_EQ(text, c.text) << c.value << " with " << c.picture << " edit " << c.editForm;
        // The count is the text's length. The exception is a row made only of '#', meaning output
        // that did not fit, which returns 0.
        EXPECT_EQ(result,
                  text[0] == '#' && std::string(c.text).find_first_not_of('#') == std::string::npos
                      ? 0
                      : int(text.size()))
            << c.picture;
        // The negative flag reports the value's sign whether or not the picture shows a minus, as
        // in the edit-form case "-3".
        EXPECT_EQ(negative, c.negative) << c.value;
    }
}

TEST_F(TypedData, NumbersOfEveryStorageTypeFormat) {
    struct Case {
        char type;
        uint64_t bits;
        const char* text;
    } cases[] = {
        {'b', 200, "200"},
        {'h', 0xFB, "-5"},
        {'s', 0xFED4, "-300"},
        {'w', 0xFFFF, "65535"},
        {'i', 0x80000000, "-2147483648"},
        {'l', 42, "42"},
        {'u', 0xFFFFFFFF, "4294967295"},
        {'W', 7, "7"},
    };
    for (const Case& c : cases) {
        // The 'n' and 'c' classes must format the same storage the same way. On this little-endian
        // platform each width reads its bytes from the start of the 64-bit variable.
        EXPECT_EQ(Format(&c.bits, 'n', c.type, "0"), c.text) << c.type;
        EXPECT_EQ(Format(&c.bits, 'c', c.type, "0"), c.text) << c.type;
    }
    float f = 0.1f;
    EXPECT_EQ(Format(&f, 'n', 'f', ""), "0.1");
    uint8_t money[8] = {1};
    int result = -1;
    // 'M' produces empty text and a count of 0.
    EXPECT_EQ(Format(money, 'n', 'M', "0", 128, 0, &result), "");
    EXPECT_EQ(result, 0);
    // A value that has no digits becomes a row of "#".
    double inf = INFINITY;
    // Infinity has no digits, so with size 6 the result is five '#' and a count of 0.
    EXPECT_EQ(Format(&inf, 'n', 'd', "0", 6, 0, &result), "#####");
    EXPECT_EQ(result, 0);
}

TEST_F(TypedData, ReadingNumbers) {
    struct Case {
        const char* text;
        char type;
        double expected;
    } cases[] = {
        {"1,234.50", 'd', 1234.5},
        {"-12", 'i', -12},
        {"(3)", 'i', 3},
        {"abc", 'd', 0},
        {"1.5", 'i', 1},
        {"-1.5", 'i', -1},
        {"300", 'b', 44},
        {"5000000000", 'l', 0},
        {"4294967295", 'u', 4294967295.0},
        {"-2147483648", 'i', -2147483648.0},
        {"1.5", 'f', 1.5},
        {"$ 7.25 ", 'd', 7.25},
        {"", 'd', 0},
        {"1-2", 'd', 1},
    };
    for (const Case& c : cases) {
        uint8_t value[8] = {};
        // Every text here returns 0, and "abc" and "" store 0. Parentheses do not make the value
        // negative. "1.5" is cut to 1 for an integer. "300" in a byte keeps 300-256=44.
        // "5000000000" stores 0. Reading stops at the '-' in "1-2".
        EXPECT_EQ(V().ParseData(nullptr, value, 'n', c.type, "", c.text, nullptr), 0) << c.text;
        EXPECT_EQ(V().NumToDouble(value, c.type), c.expected) << c.text;
    }
    uint8_t money[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // 'M' returns 0 but stores nothing, so the 9s stay.
    EXPECT_EQ(V().ParseData(nullptr, money, 'n', 'M', "", "12", nullptr), 0);
    EXPECT_EQ(money[0], 9);
    double d;
    // An unknown type or an unknown class returns non-zero.
    EXPECT_NE(V().ParseData(nullptr, &d, 'n', 'x', "", "12", nullptr), 0);
    EXPECT_NE(V().ParseData(nullptr, &d, 'z', 's', "", "12", nullptr), 0);
    // A very long text is cut, not overrun.
    std::string longText(5000, '9');
    // 5000 nines are cut to a shorter text before conversion, and the result is still a number
    // above 1e120.
    EXPECT_EQ(V().ParseData(nullptr, &d, 'n', 'd', "", longText.c_str(), nullptr), 0);
    EXPECT_GT(d, 1e120);
}

// ---- Dates and times as text ------------------------------------------------------

TEST_F(TypedData, DatePictures) {
    const DateTimeRec r = Rec(1994, 5, 4, 13, 45, 31, 250);
    struct Case {
        const char* picture;
        const char* text;
    } cases[] = {
        {"dddd, mmmm d, yyyy", "wednesday, may 4, 1994"},
        {"Dddd, Mmmm d", "Wednesday, May 4"},
        {"DDD MMM", "WED MAY"},
        {"dDDD mMMM", "wEDNESDAY mAY"},
        {"dd/mm/yy", "04/05/94"},
        {"d/m/yyyy", "4/5/1994"},
        {"yyyy-mm-dd", "1994-05-04"},
        {"hh:mm:ss", "13:45:31"},
        {"h:mm AP", "1:45 PM"},
        {"h:mm ap", "1:45 pm"},
        {"h:mm aP", "1:45 pM"},
        {"mm/dd/yyyy hh:mm", "05/04/1994 13:45"},
        {"hmm", "1345"}, // minutes right after the hour
        {"h m", "13 m"}, // a single minute letter is literal
        {"ff", "250"},
        {"f s y", "f s y"},
        {"yyy", "94y"},
        {"ddddd", "wednesday4"},
        {"\\d\\m d", "dm 4"},
        {"[blue]d", "4"},
        {"at", "at"},
    };
    // Each picture is applied to the same record. Runs of letters that are no placeholder pass
    // through, and a run longer than any placeholder splits: "yyy" gives "94" and then "y", and
    // "ddddd" gives the day name and then "4".
    for (const Case& c : cases)
        EXPECT_EQ(Format(&r, 'a', 'D', c.picture), c.text) << c.picture;

    DateTimeRec early = Rec(1994, 5, 4, 0, 5);
    // In 12-hour form, hour 0 shows as 12 am and hour 12 as 12 PM.
    EXPECT_EQ(Format(&early, 'a', 'D', "h:mm ap"), "12:05 am");
    DateTimeRec noon = Rec(1994, 5, 4, 12, 0);
    EXPECT_EQ(Format(&noon, 'a', 'D', "h:mm AP"), "12:00 PM");

    // A month out of range has no name.
    DateTimeRec odd = Rec(1994, 13, 4);
    // Neither the bracketed "[mmm]" nor "mmmm" for month 13 produces text; the "|" stays and "mm"
    // prints 13.
    EXPECT_EQ(Format(&odd, 'a', 'D', "[mmm]mmmm|mm"), "|13");

    // Output stops at the buffer.
    int result = 0;
    // Size 4 leaves room for three characters and the terminator, so the count is 3.
    EXPECT_EQ(Format(&r, 'a', 'D', "dddd", 4, 0, &result), "wed");
    EXPECT_EQ(result, 3);
}

TEST_F(TypedData, EmptyAndEditPicturesFollowTheDefaults) {
    const DateTimeRec r = Rec(1994, 5, 4, 13, 45, 31);
    const DateTimeRec midnight = Rec(1994, 5, 4);
    // An empty picture uses the default date picture followed by the default time picture, but at
    // midnight only the date shows. The 'd' and 't' classes use just their own half.
    EXPECT_EQ(Format(&r, 'a', 'D', ""), "05/04/1994 1:45:31 pm");
    EXPECT_EQ(Format(&midnight, 'a', 'D', ""), "05/04/1994");
    uint8_t day[6];
    V().DateTimeToData(&r, day, 'd');
    EXPECT_EQ(Format(day, 'd', 'd', ""), "05/04/1994");
    uint8_t time[6];
    V().DateTimeToData(&r, time, 't');
    EXPECT_EQ(Format(time, 't', 't', ""), "1:45:31 pm");
    // With the edit form, the picture is replaced by its edit picture, here "mm/dd/yyyy h:mm ap"
    // as in the BuildEditPicture table below.
    EXPECT_EQ(Format(&r, 'a', 'D', "dd/mm/yy hh:mm", 128, 1), "05/04/1994 1:45 pm");
    EXPECT_EQ(Format(&r, 'a', 'D', "dddd", 128, 1), "04");
    // An invalid type letter gives empty text.
    EXPECT_EQ(Format(&r, 'a', 'x', "dddd"), "");
}

TEST_F(TypedData, EditPictureKeepsOnlyTheFieldsOfThePicture) {
    struct Case {
        const char* picture;
        int date, time;
        const char* expected;
    } cases[] = {
        {"", 1, 1, "mm/dd/yyyy h:mm:ss ap"},
        {"", 1, 0, "mm/dd/yyyy"},
        {"", 0, 1, "h:mm:ss ap"},
        {"", 0, 0, ""},
        {"mm/yy", 1, 1, "mm/yyyy"},
        {"dd mmmm", 1, 0, "mm/dd"},
        {"yyyy", 1, 0, "yyyy"},
        {"hh:mm", 0, 1, "h:mm ap"},
        {"hh:mm", 1, 1, "h:mm ap"},
        {"ss", 0, 1, "ss"},
        {"dd/mm/yy hh:mm", 1, 1, "mm/dd/yyyy h:mm ap"},
        {"DD/MM/YY HH:MM:SS", 1, 1, "mm/dd/yyyy h:mm:ss ap"},
        {"dd/mm/yy hh:mm", 1, 0, "mm/dd/yyyy"},
        {"dd/mm/yy hh:mm", 0, 1, "h:mm ap"},
    };
    for (const Case& c : cases) {
        char out[128];
        std::memset(out, 0x55, sizeof out);
        // Fields named in the picture are taken in the default pictures' order and with their
        // separators. A two-digit year widens to four, and a time keeps the default's hour form
        // and am/pm marker. The date and time flags drop whole halves, and the return value is the
        // length.
        int n = V().BuildEditPicture(c.picture, c.date, c.time, out);
        EXPECT_STREQ(out, c.expected) << c.picture << " " << c.date << c.time;
        EXPECT_EQ(n, int(std::strlen(c.expected)));
    }
    // A two-digit default year grows to four digits when the picture asks.
    V().SetDefDateFormat("dd/mm/yy");
    char out[128];
    // With a default of "dd/mm/yy", a picture with a four-digit year widens the year, while a
    // two-digit one keeps "yy".
    V().BuildEditPicture("dd/mm/yyyy", 1, 0, out);
    EXPECT_STREQ(out, "dd/mm/yyyy");
    V().BuildEditPicture("dd/mm/yy", 1, 0, out);
    EXPECT_STREQ(out, "dd/mm/yy");
}

TEST_F(TypedData, ReadingDatesAndTimesValidates) {
    struct Case {
        char cls, type;
        const char* picture;
        const char* text;
        int result;
        const char* record;
    } cases[] = {
        {'a', 'D', "", "05/04/1994 1:45:31 pm", 0, "1994-5-4 13:45:31.0"},
        {'d', 'd', "", "05/04/1994", 0, "1994-5-4 0:0:0.0"},
        {'d', 'd', "", "5/4/94", 0, "1994-5-4 0:0:0.0"},
        {'d', 'd', "", "02/31/1995", 1, "1995-2-28 0:0:0.0"},
        {'d', 'd', "", "02/29/1996", 0, "1996-2-29 0:0:0.0"},
        {'d', 'd', "", "02/29/2000", 0, "2000-2-29 0:0:0.0"},
        {'d', 'd', "", "02/29/1900", 1, "1900-2-28 0:0:0.0"},
        {'d', 'd', "", "13/01/1994", 1, "1994-12-1 0:0:0.0"},
        {'d', 'd', "", "257/01/1994", 1, "1994-12-1 0:0:0.0"}, // no wrap to month 1
        {'d', 'd', "", "00/00/1994", 1, "1994-1-1 0:0:0.0"},
        {'d', 'd', "", "01/01/2500", 0, "1925-1-1 0:0:0.0"},
        {'d', 'd', "", "", 1, "1900-1-1 0:0:0.0"},
        {'d', 'd', "mm/yy", "13/94", 1, "1994-12-0 0:0:0.0"}, // no day in the picture: not checked
        {'d', 'd', "", "05/04/-1", 0, "-1-5-4 0:0:0.0"},
        {'d', 'd', "", "05/04/99999", 0, "1999-5-4 0:0:0.0"}, // four digits read, then folded
        {'t', 't', "", "1:75:00 pm", 1, "0-0-0 13:59:0.0"},
        {'t', 't', "", "12:30:00 am", 0, "0-0-0 0:30:0.0"},
        {'t', 't', "", "12:30:00 pm", 0, "0-0-0 12:30:0.0"},
        {'t', 't', "", "11:30:00 PM", 0, "0-0-0 23:30:0.0"},
        {'t', 't', "", "1:02:75", 1, "0-0-0 1:2:59.0"},
        {'t', 't', "hh:mm", "25:10", 1, "0-0-0 23:10:0.0"},
        {'t', 't', "hh:mm", "9999:10", 1, "0-0-0 23:9:0.0"},
        {'t', 'i', "", "1:02:03 am", 0, "0-0-0 1:2:3.0"},
    };
    // A result of 1 marks a corrected value. Examples: February 31 becomes 28; 1900 is no leap
    // year but 2000 is; month 13 and 257 both become 12; zeros become 1; empty text gives
    // 1900-1-1; minutes above 59 become 59; "12:30:00 am" becomes hour 0.
    for (const Case& c : cases) {
        uint8_t value[40];
        // Zeroed storage means any field ParseData does not write reads back as 0, as the day does
        // in the "mm/yy" case.
        std::memset(value, 0, sizeof value);
        EXPECT_EQ(V().ParseData(nullptr, value, c.cls, c.type, c.picture, c.text, nullptr),
                  c.result)
            << c.text;
        DateTimeRec r;
        V().DataToDateTime(&r, value, c.type);
        EXPECT_EQ(Show(r), c.record) << c.text;
    }
}

TEST_F(TypedData, DateReadingFollowsTheSeparatorsAndDefaults) {
    V().SetDefDateFormat("dd/mm/yyyy");
    V().SetDateSep('.');
    int16_t d[3];
    // With a day-first default and '.' as separator, "04.05.1994" is read as day 4 of May. The
    // three int16 fields hold year, month and day.
    EXPECT_EQ(V().ParseData(nullptr, d, 'd', 'd', "", "04.05.1994", nullptr), 0);
    EXPECT_EQ(d[0], 1994);
    EXPECT_EQ(d[1], 5);
    EXPECT_EQ(d[2], 4);
    EXPECT_EQ(Format(d, 'd', 'd', ""), "04.05.1994");
}

int WINAPI RejectEverything(HWND, int id, void* value) {
    // The built-in clamping is skipped: the month stays as typed.
    const int16_t* d = static_cast<const int16_t*>(value);
    // Returning non-zero refuses the value. The result is 7 plus the id passed, so the expected 7
    // below shows the id is 0 here.
    return d[1] == 13 ? 7 + id : 0;
}

TEST_F(TypedData, ValidatorReplacesTheBuiltInCheck) {
    int16_t d[3];
    // ParseData returns the validator's result, and the month 13 and day 40 stay stored unclamped.
    EXPECT_EQ(V().ParseData(nullptr, d, 'd', 'd', "", "13/40/1994", RejectEverything), 7);
    EXPECT_EQ(d[1], 13);
    EXPECT_EQ(d[2], 40);
    EXPECT_EQ(V().ParseData(nullptr, d, 'd', 'd', "", "12/01/1994", RejectEverything), 0);
}

TEST_F(TypedData, NullArguments) {
    char buffer[16] = "x";
    int negative = 5;
    double v = 1;
    // A null value returns 0 and also clears the negative flag.
    EXPECT_EQ(V().FormatData(nullptr, 'n', 'd', "", buffer, 16, &negative, 0), 0);
    EXPECT_EQ(negative, 0);
    EXPECT_EQ(V().FormatData(&v, 'n', 'd', "", nullptr, 16, nullptr, 0), 0);
    // A size of 1 leaves room for only the terminator, so the call returns 0.
    EXPECT_EQ(V().FormatData(&v, 'n', 'd', "", buffer, 1, nullptr, 0), 0);
    // A null picture acts like an empty one, so 1.0 shows as "1".
    EXPECT_EQ(V().FormatData(&v, 'n', 'd', nullptr, buffer, 16, nullptr, 0), 1);
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(V().ParseData(nullptr, nullptr, 'n', 'd', "", "1", nullptr), 0);
    // Null text returns 0 and leaves the value at 1.
    EXPECT_EQ(V().ParseData(nullptr, &v, 'n', 'd', "", nullptr, nullptr), 0);
    EXPECT_EQ(v, 1);
}

// ---- Booleans, characters, strings and masks ----------------------------------------

TEST_F(TypedData, Booleans) {
    struct Format_ {
        uint32_t value;
        const char* picture;
        const char* text;
        int negative;
    } formats[] = {
        {1, "Yes;No", "Yes", 0}, {0, "Yes;No", "No", 1}, {5, "", "TRUE", 0},
        {0, "", "FALSE", 1},     {0, "On", "On", 1},     {1, "On", "On", 0},
    };
    // "true;false" pictures pick a section by the value, and an empty picture gives TRUE or FALSE.
    // A one-section picture shows the same text either way. Any non-zero value counts as true, and
    // false sets the negative flag.
    for (const auto& f : formats) {
        int negative = -1;
        EXPECT_EQ(Format(&f.value, 'b', 'l', f.picture, 128, 0, nullptr, &negative), f.text);
        EXPECT_EQ(negative, f.negative);
    }
    uint32_t yes = 1;
    // Size 3 keeps two characters.
    EXPECT_EQ(Format(&yes, 'b', 'l', "Yes;No", 3), "Ye");
    // Only the storage width counts.
    uint32_t highOnly = 0x100;
    // 0x100 has no bits in the low byte, so 'b' reads false, while the two bytes of 's' include
    // the set bit.
    EXPECT_EQ(Format(&highOnly, 'b', 'b', ""), "FALSE");
    EXPECT_EQ(Format(&highOnly, 'b', 's', ""), "TRUE");

    struct Parse {
        const char* text;
        const char* picture;
        uint32_t expected;
    } parses[] = {
        {"Y", "Yes;No", 1},
        {"", "Yes;No", 1},
        {"No", "Yes;No", 0},
        {"yes", "Yes;No", 0},
        {"Yes please", "Yes;No", 1},
        {"anything", "On", 1},
        {"TRUE", "", 1},
        {"F", "", 0},
    };
    // With "Yes;No": "Y" and "" read as true; "yes" reads as false, so case matters; "Yes please"
    // reads as true. With the one-section "On", any text reads as true.
    for (const auto& p : parses) {
        for (char type : std::string("WiluBhsw")) {
            // 'B' is not a valid type for class 'b', so it is skipped here.
            if (!V().ValidType('b', type)) continue;
            // The fifth byte is a guard that even 4-byte types must not reach.
            uint8_t value[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
            EXPECT_EQ(V().ParseData(nullptr, value, 'b', type, p.picture, p.text, nullptr), 0);
            int size = V().GetDataSize('b', type);
            uint32_t stored = 0;
            // Only the type's width is copied into the zeroed 32-bit value, so stored holds
            // exactly what was written.
            std::memcpy(&stored, value, size_t(size));
            EXPECT_EQ(stored, p.expected) << p.text << " " << type;
            EXPECT_EQ(value[size], 0xEE) << type;
        }
    }
}

TEST_F(TypedData, CharactersAndStrings) {
    char c = 'x';
    int result = 0;
    EXPECT_EQ(Format(&c, 'h', 'h', "", 128, 0, &result), "x");
    EXPECT_EQ(result, 1);
    char read = 0;
    // A character value takes the first character of the text.
    EXPECT_EQ(V().ParseData(nullptr, &read, 'h', 'h', "", "zebra", nullptr), 0);
    EXPECT_EQ(read, 'z');

    // Size 4 keeps three characters and returns 3.
    EXPECT_EQ(Format("hello", 's', 's', "", 4, 0, &result), "hel");
    EXPECT_EQ(result, 3);
    char out[16];
    EXPECT_EQ(V().ParseData(nullptr, out, 's', 's', "", "copied", nullptr), 0);
    EXPECT_STREQ(out, "copied");
}

TEST_F(TypedData, Masks) {
    struct Case {
        const char* picture;
        const char* stored;
        const char* text;
    } formats[] = {
        {"(###) ###-####", "5551234", "(555) 123-4___"},
        {"(###) ###-####", "(555) 1234567", "(555) 123-4567"},
        {"@@-##", "ab12", "ab-12"},
        {"@@-##", "a1", "a -__"},
        {"\\#-##", "12", "#-12"},
        {"!*&", ".x9", ".x9"},
        {"!*&", "", "-  "},
        {"[red]##", "42", "42"},
    };
    // Literal characters come from the picture, and the stored text fills the placeholders. A '#'
    // with no digit shows '_'. Stored characters that match the literals, as in "(555) 1234567",
    // are consumed as those literals.
    for (const Case& c : formats)
        EXPECT_EQ(Format(c.stored, 'm', 's', c.picture), c.text) << c.picture;
    // Size 6 leaves room for five characters, which is exactly "(555)".
    EXPECT_EQ(Format("5551234", 'm', 's', "(###) ###-####", 6), "(555)");

    struct Parse {
        const char* picture;
        const char* text;
        const char* stored;
    } parses[] = {
        {"(###) ###-####", "(555) 123-4___", "5551234"},
        {"###-##", "555", "555__"},
        {"###", "12a", "12"},
        {"@@-##", "xy-34", "xy34"},
        {"!*&", "", "-  "},
    };
    for (const Parse& p : parses) {
        char value[32];
        std::memset(value, 0x55, sizeof value);
        // Reading drops the literals. It keeps '_' for digit places left empty, so "555" under
        // "###-##" gives "555__", and it stops at a non-digit, so "12a" gives "12".
        EXPECT_EQ(V().ParseData(nullptr, value, 'm', 's', p.picture, p.text, nullptr), 0);
        EXPECT_STREQ(value, p.stored) << p.picture << " " << p.text;
    }
}

// ---- Colours ----------------------------------------------------------------------

TEST_F(TypedData, ColourNamesAndNumbers) {
    struct Case {
        const char* text;
        int found;
        COLORREF colour;
    } cases[] = {
        {"[255,0,0]", 1, RGB(255, 0, 0)},
        {"red", 1, RGB(255, 0, 0)},
        {"RED", 1, RGB(255, 0, 0)},
        {"[0,128]", 1, RGB(0, 128, 0)},
        {"12 34 56", 1, RGB(12, 34, 56)},
        {"blue", 1, RGB(0, 0, 255)},
        {"cyan", 1, RGB(0, 255, 255)},
        {"dark", 1, RGB(0, 127, 127)},
        {"gray", 1, RGB(127, 127, 127)},
        {"black", 1, RGB(0, 0, 0)},
        {"dkred", 1, RGB(127, 0, 0)},
        {"green", 1, RGB(0, 255, 0)},
        {"ltgry", 1, RGB(192, 192, 192)},
        {"olive", 1, RGB(127, 127, 0)},
        {"white", 1, RGB(255, 255, 255)},
        {"dkblue", 1, RGB(0, 0, 127)},
        {"purple", 1, RGB(127, 0, 127)},
        {"yellow", 1, RGB(255, 255, 0)},
        {"dkgreen", 1, RGB(0, 127, 0)},
        {"magenta", 1, RGB(255, 0, 255)},
        {"[blue]", 1, RGB(0, 0, 255)},
        {"[999,0,0]", 1, RGB(255, 0, 0)},
        {"navy", 0, 0xABCDEF},
        {"", 0, 0xABCDEF},
        {"[", 0, 0xABCDEF},
        {"orange", 0, 0xABCDEF},
    };
    // The 0xABCDEF start shows that unknown names and a lone "[" leave the colour untouched. Names
    // match in any case, a missing number counts as 0, and 999 becomes 255.
    for (const Case& c : cases) {
        COLORREF colour = 0xABCDEF;
        EXPECT_EQ(V().StringToColor(c.text, &colour), c.found) << c.text;
        EXPECT_EQ(colour, c.colour) << c.text;
    }
}

TEST_F(TypedData, ColourGroupsAreTakenOutOfCaptions) {
    struct Case {
        const char* caption;
        const char* text;
        int found;
        COLORREF positive, negative;
    } cases[] = {
        {"[red]Text;[blue]Neg", "Text;Neg", 3, RGB(255, 0, 0), RGB(0, 0, 255)},
        {"[0,0,255]x", "x", 1, RGB(0, 0, 255), 1},
        {"x;y;[red]z", "x;y;z", 0, 1, 1},
        {"a\\[b]", "a\\[b]", 0, 1, 1},
        {"a\\;[red]b", "a\\;b", 1, RGB(255, 0, 0), 1},
        {"[navy]x", "x", 0, 1, 1},
        {"[red", "", 1, RGB(255, 0, 0), 1},
    };
    for (const Case& c : cases) {
        char text[64];
        // SplitColourGroups edits the caption in place, so each caption is copied into a writable
        // buffer first.
        std::strcpy(text, c.caption);
        COLORREF positive = 1, negative = 1;
        // Bit 1 of the result reports a positive colour and bit 2 a negative one. Groups in a
        // third section are left in the text, as are escaped brackets. An unknown name is still
        // removed, and an unterminated "[red" takes the rest of the text.
        EXPECT_EQ(V().SplitColourGroups(text, &positive, &negative), c.found) << c.caption;
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(positive, c.positive) << c.caption;
        EXPECT_EQ(negative, c.negative) << c.caption;
    }
}

// ---- Ordering and copying ------------------------------------------------------------

TEST_F(TypedData, Comparators) {
    // Values are padded to 40 bytes so that any type's width read from a pair stays inside its
    // vector.
    auto bytes = [](std::initializer_list<int> list) {
        std::vector<uint8_t> v;
        for (int b : list)
            v.push_back(uint8_t(b));
        v.resize(40, 0);
        return v;
    };
    auto rec = [](DateTimeRec r, char type) {
        std::vector<uint8_t> v(40, 0);
        V().DateTimeToData(&r, v.data(), type);
        return v;
    };
    auto dbl = [](double x) {
        std::vector<uint8_t> v(40, 0);
        std::memcpy(v.data(), &x, 8);
        return v;
    };
    struct Case {
        char cls, type;
        std::vector<uint8_t> a, b;
        int expected;
    } cases[] = {
        {'n', 'i', bytes({0xFF, 0xFF, 0xFF, 0xFF}), bytes({1}), -1},
        {'n', 'u', bytes({0xFF, 0xFF, 0xFF, 0xFF}), bytes({1}), 1},
        {'n', 'h', bytes({0xFF}), bytes({1}), -1},
        {'n', 'b', bytes({0xFF}), bytes({1}), 1},
        {'n', 's', bytes({0x00, 0x80}), bytes({1}), -1},
        {'n', 'w', bytes({0x00, 0x80}), bytes({1}), 1},
        {'n', 'd', dbl(1.5), dbl(1.25), 1},
        {'b', 'l', bytes({1}), bytes({1}), 0},
        {'n', 'M', bytes({1, 0, 0, 0, 0, 0, 0, 0}), bytes({0, 0, 0, 0, 5, 0, 0, 0}), 1},
        {'h', 'h', bytes({0xFF}), bytes({'a'}), -1},
        {'s', 's', bytes({'a', 'b', 'c'}), bytes({'A', 'B', 'D'}), -1},
        {'s', 's', bytes({'a', 'b', 'c'}), bytes({'A', 'B', 'C'}), 0},
        {'m', 's', bytes({'b'}), bytes({'A', 'B'}), 1},
        {'a', 'D', rec(Rec(1994, 5, 4, 1), 'D'), rec(Rec(1994, 5, 4, 0, 59), 'D'), 1},
        {'a', 'Q', rec(Rec(1994, 5, 4, 1), 'Q'), rec(Rec(1994, 5, 5), 'Q'), -1},
        {'a', 'q', rec(Rec(1994, 5, 4, 2), 'q'), rec(Rec(1994, 5, 4, 1), 'q'), 1},
        {'a', 'u', rec(Rec(1800, 1, 1), 'u'), rec(Rec(1900, 1, 1), 'u'), -1},
        {'a', 's', rec(Rec(1994, 5, 4, 0, 0, 0, 2), 's'), rec(Rec(1994, 5, 4, 0, 0, 0, 1), 's'), 1},
        {'a', 'm', rec(Rec(1995, 1, 1), 'm'), rec(Rec(1994, 12, 31), 'm'), 1},
        {'d', 'a', rec(Rec(1994, 5, 4), 'a'), rec(Rec(1993, 12, 31), 'a'), 1},
        {'d', 'd', rec(Rec(1994, 5, 4), 'd'), rec(Rec(1994, 6, 1), 'd'), -1},
        {'d', 'l', rec(Rec(1994, 5, 4), 'l'), rec(Rec(1994, 5, 4), 'l'), 0},
        {'d', 'A', rec(Rec(1994, 5, 4), 'A'), rec(Rec(1994, 4, 30), 'A'), 1},
        {'t', 'I', rec(Rec(0, 0, 0, 1, 0, 0), 'I'), rec(Rec(0, 0, 0, 0, 59, 58), 'I'), 1},
        {'t', 'i', rec(Rec(0, 0, 0, 1, 0, 0, 10), 'i'), rec(Rec(0, 0, 0, 1, 0, 0, 20), 'i'), -1},
        {'t', 't', rec(Rec(0, 0, 0, 1, 2, 3), 't'), rec(Rec(0, 0, 0, 1, 2, 3), 't'), 0},
    };
    // Each pair is also compared in reverse, and the result must be the negation. The 'i' and 'u',
    // 'h' and 'b', and 's' and 'w' pairs show the signedness of each width, and string classes
    // compare without regard to case.
    for (const Case& c : cases) {
        Comparator compare = V().GetTypeComparator(c.cls, c.type);
        ASSERT_NE(compare, nullptr) << c.cls << c.type;
        EXPECT_EQ(compare(c.a.data(), c.b.data()), c.expected) << c.cls << c.type;
        EXPECT_EQ(compare(c.b.data(), c.a.data()), -c.expected) << c.cls << c.type;
    }
    int32_t t1 = 100, t2 = -100;
    // The 'k','T' comparator is signed: 100 compares above -100.
    EXPECT_EQ(V().GetTypeComparator('k', 'T')(&t1, &t2), 1);
    EXPECT_EQ(V().GetTypeComparator('n', 'x'), nullptr);
    EXPECT_EQ(V().GetTypeComparator('k', 'D'), nullptr);
}

TEST_F(TypedData, CopyingAndDifferences) {
    DateTimeRec a = Rec(1994, 5, 4), b = {};
    // Copying returns the byte count, here the 10 bytes of a 'D' record.
    EXPECT_EQ(V().CopyTypedValue(&b, &a, 'a', 'D', 0), 10);
    EXPECT_EQ(V().TypedValuesDiffer(&a, &b, 'a', 'D'), 0);
    b.milliseconds = 1;
    EXPECT_EQ(V().TypedValuesDiffer(&a, &b, 'a', 'D'), 1);

    char text[8];
    std::memset(text, 'z', sizeof text);
    // A size of 3 copies two characters and a terminator and returns 3, so text[3] keeps its 'z'.
    EXPECT_EQ(V().CopyTypedValue(text, "hello", 's', 's', 3), 3);
    EXPECT_STREQ(text, "he");
    EXPECT_EQ(text[3], 'z');
    // The difference test is case-sensitive, unlike the string comparator.
    EXPECT_EQ(V().TypedValuesDiffer("abc", "ABC", 's', 's'), 1);
    EXPECT_EQ(V().TypedValuesDiffer("abc", "abc", 'm', 's'), 0);
    // A null value reports no difference, and an invalid type copies nothing.
    EXPECT_EQ(V().TypedValuesDiffer(nullptr, "abc", 's', 's'), 0);
    EXPECT_EQ(V().CopyTypedValue(text, "x", 'n', 'x', 8), 0);
}

// ---- International settings ---------------------------------------------------------

TEST_F(TypedData, SettersRefuseLettersDigitsAndHighCharacters) {
    double v = 1234.5;
    // A letter, a digit and a character above 127 are each refused with 0, and the decimal
    // separator stays '.'.
    EXPECT_EQ(V().SetDecimalSep('a'), 0);
    EXPECT_EQ(V().SetDecimalSep('5'), 0);
    EXPECT_EQ(V().SetDecimalSep(200), 0);
    EXPECT_EQ(Format(&v, 'n', 'd', "#,##0.00"), "1,234.50");
    EXPECT_EQ(V().SetDecimalSep(','), 1);
    EXPECT_EQ(V().SetThousandsSep(' '), 1);
    // Worked: 1234.5 with a ',' decimal and a ' ' thousands separator gives "1 234,50", and
    // reading "1 234,5" gives 1234.5 back.
    EXPECT_EQ(Format(&v, 'n', 'd', "#,##0.00"), "1 234,50");
    double back = 0;
    V().ParseData(nullptr, &back, 'n', 'd', "", "1 234,5", nullptr);
    EXPECT_EQ(back, 1234.5);

    DateTimeRec r = Rec(1994, 5, 4, 13, 45, 31);
    EXPECT_EQ(V().SetTimeSep('.'), 1);
    EXPECT_EQ(V().SetDateSep('Z'), 0);
    // The ':' in a picture prints the current time separator, and the refused 'Z' changes nothing.
    EXPECT_EQ(Format(&r, 'a', 'D', "hh:mm"), "13.45");

    // A default date picture lacking a day, or a null one, is refused with 0.
    EXPECT_EQ(V().SetDefDateFormat("mm/yy"), 0);
    EXPECT_EQ(V().SetDefDateFormat(nullptr), 0);
    EXPECT_EQ(V().SetDefDateFormat("YYYY-MM-DD"), 1);
    uint8_t d[6];
    V().DateTimeToData(&r, d, 'd');
    // Only '/' stands for the date separator, so the hyphens print as they are.
    EXPECT_EQ(Format(d, 'd', 'd', ""), "1994-05-04"); // hyphens stay literal
    EXPECT_EQ(V().SetDefTimeFormat("hh"), 0);
    EXPECT_EQ(V().SetDefTimeFormat(nullptr), 0);
    EXPECT_EQ(V().SetDefTimeFormat("HH:MM"), 1);
    uint8_t t[6];
    V().DateTimeToData(&r, t, 't');
    // The default "HH:MM" together with the '.' time separator gives "13.45".
    EXPECT_EQ(Format(t, 't', 't', ""), "13.45");
    // Only the first 15 characters of a picture are kept.
    EXPECT_EQ(V().SetDefTimeFormat("hh:mm:ss 1234567890"), 1);
    char out[128];
    V().BuildEditPicture("", 0, 1, out);
    // The 19-character picture is kept as its first 15 characters: "hh:mm:ss " is 9 and "123456"
    // is 6.
    EXPECT_STREQ(out, "hh:mm:ss 123456");
}

// The profile section is changed for the test and put back afterwards.
class IntlProfile : public TypedData {
  protected:
    // These keys of the Intl profile section are saved in SetUp and restored in TearDown.
    const char* keys_[7] = {"sThousand",  "sDecimal", "sDate", "sTime",
                            "sShortDate", "iTLZero",  "iTime"};
    std::string saved_[7];
    bool present_[7] = {};
    void SetUp() override {
        for (int i = 0; i < 7; ++i) {
            char value[64];
            // The default is a value no real setting is expected to equal, so receiving it back
            // means the key is absent.
            GetProfileStringA("Intl", keys_[i], "\x01", value, sizeof value);
            present_[i] = std::strcmp(value, "\x01") != 0;
            saved_[i] = value;
        }
    }
    void TearDown() override {
        for (int i = 0; i < 7; ++i)
            WriteProfileStringA("Intl", keys_[i], present_[i] ? saved_[i].c_str() : nullptr);
        // The settings are reloaded from the restored profile first, and only then does the base
        // TearDown reset the separators and pictures.
        V().GetIntlSettings();
        TypedData::TearDown();
    }
    static void Set(const char* key, const char* value) {
        ASSERT_TRUE(WriteProfileStringA("Intl", key, value)) << key;
    }
};

TEST_F(IntlProfile, FormattingFollowsTheProfile) {
    Set("sDate", ".");
    Set("sShortDate", "dd.MM.yyyy");
    Set("sThousand", ".");
    Set("sDecimal", ",");
    Set("sTime", ":");
    Set("iTLZero", "1");
    Set("iTime", "1");
    // GetIntlSettings returns 1 with this profile and 0 after iTLZero and iTime are set to 0
    // below.
    EXPECT_EQ(V().GetIntlSettings(), 1);

    DateTimeRec r = Rec(1994, 5, 4, 9, 5, 7);
    uint8_t d[6];
    V().DateTimeToData(&r, d, 'd');
    EXPECT_EQ(Format(d, 'd', 'd', ""), "04.05.1994");
    char picture[128];
    V().BuildEditPicture("", 1, 1, picture);
    // The edit picture keeps '/' and a 24-hour "hh" even though the profile's date separator is
    // '.'.
    EXPECT_STREQ(picture, "dd/mm/yyyy hh:mm:ss");
    uint8_t t[6];
    V().DateTimeToData(&r, t, 't');
    // 9:05:07 shows as "09:05:07", with a leading zero and no am/pm marker.
    EXPECT_EQ(Format(t, 't', 't', ""), "09:05:07");
    double v = 1234.5;
    EXPECT_EQ(Format(&v, 'n', 'd', "#,##0.00"), "1.234,50");
    int16_t back[3];
    EXPECT_EQ(V().ParseData(nullptr, back, 'd', 'd', "", "31.12.1999", nullptr), 0);
    EXPECT_EQ(back[0], 1999);
    EXPECT_EQ(back[1], 12);
    EXPECT_EQ(back[2], 31);

    Set("iTLZero", "0");
    Set("iTime", "0");
    EXPECT_EQ(V().GetIntlSettings(), 0);
    // With both keys at 0, the same time shows in 12-hour form without a leading zero.
    EXPECT_EQ(Format(t, 't', 't', ""), "9:05:07 am");

    // An empty separator shows nothing.
    Set("sThousand", "");
    V().GetIntlSettings();
    // An empty thousands separator prints nothing between the digit groups.
    EXPECT_EQ(Format(&v, 'n', 'd', "#,##0.00"), "1234,50");
}

} // namespace

VELLUM_TEST_MAIN()
