// Text forms of typed values: FormatData, ParseData and the edit picture.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/decimal.h"
#include "data/intl.h"
#include "data/typeddata.h"
#include "data/typeddata_internal.h"

namespace vellum {

namespace {

// Callbacks installed by SetTypedDataHost; ParseDataImpl uses them to report invalid input, move
// focus and look up control ids.
TypedDataHost g_host;
// Shared scratch text: CopyToWork overwrites it, FormatDataImpl formats from it, ParseDataImpl
// reads from it, and WorkBuffer hands it out.
char g_work[kWorkSize];

const char* const kDayNames[7] = {"sunday",   "monday", "tuesday", "wednesday",
                                  "thursday", "friday", "saturday"};
const char* const kMonthNames[12] = {"january",   "february", "march",    "april",
                                     "may",       "june",     "july",     "august",
                                     "september", "october",  "november", "december"};
// February is listed as 29; ValidateDateTime shortens it to 28 outside leap years.
const int kMonthLengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Besides ASCII letters, bytes from 0xC0 upward count as letters, except the two values excluded
// here.
bool IsLetter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (u >= 0xC0 && u != 0xD7 && u != 0xF7);
}
// Printable ASCII that is neither letter, digit nor space.
bool IsPunct(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

// Bounded writer into a caller's buffer of size bytes (size >= 1).
class Out {
  public:
    // limit_ keeps one byte for the terminator, and the text stays terminated after every put;
    // characters past the limit are dropped, and full() lets callers stop early.
    Out(char* buffer, int size) : buffer_(buffer), limit_(size - 1) { buffer_[0] = 0; }
    bool full() const { return length_ >= limit_; }
    void put(char c) {
        if (!full()) {
            buffer_[length_++] = c;
            buffer_[length_] = 0;
        }
    }
    void put(const char* s) {
        while (*s)
            put(*s++);
    }
    int length() const { return length_; }

  private:
    char* buffer_;
    int limit_;
    int length_ = 0;
};

// Counts case-insensitively up to limit, e.g. "DDDdd" with limit 4 gives 4.
int RunLength(const char* p, char lowerLetter, int limit) {
    int n = 0;
    while (n < limit && Lower(p[n]) == lowerLetter)
        ++n;
    return n;
}

// The needle must already be lowercase; only the text is folded.
bool ContainsNoCase(const char* text, const char* lowerNeedle) {
    size_t n = std::strlen(lowerNeedle);
    for (; *text; ++text) {
        size_t i = 0;
        while (i < n && Lower(text[i]) == lowerNeedle[i])
            ++i;
        if (i == n) return true;
    }
    return false;
}

// An "m" reads as minutes when an "h" stands right before it or one
// character before it; otherwise it is the month.
bool MinutesAt(const char* picture, const char* at) {
    // In "hh:mm" the first 'm' has 'h' two places back and reads as minutes; the second 'm' fails
    // both tests, so callers consume the run or check the previous 'm'.
    if (at > picture && Lower(at[-1]) == 'h') return true;
    if (at - 1 > picture && Lower(at[-2]) == 'h') return true;
    return false;
}

// width is a minimum: 5 at width 2 prints "05", and width 1 adds no padding while never cutting
// digits.
void PutNumber(Out& out, long value, int width) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%0*ld", width, value);
    out.put(digits);
}

// A day or month name, first letter in the case of the first picture
// letter, the others in the case of the second.
void PutName(Out& out, const char* name, int letters, char first, char second) {
    // letters == 0 prints the whole name; with picture "Ddd" Monday prints as "Mon", and with
    // "DDDD" as "MONDAY".
    for (int i = 0; name[i] && (letters == 0 || i < letters); ++i) {
        char c = name[i];
        out.put(IsUpper(i == 0 ? first : second) ? Upper(c) : c);
    }
}

int DayOfWeek(const DateTimeRec& r) {
    // C++ % can be negative for negative day numbers, so the result is shifted into 0..6 to index
    // kDayNames.
    int64_t w = (JulianDay(r.year, r.month, r.day) + 1) % 7;
    return int(w < 0 ? w + 7 : w);
}

int FormatDateTime(const DateTimeRec& r, const char* picture, char* buffer, int size) {
    Out out(buffer, size);
    const IntlSettings& intl = Intl();
    // Any "ap" anywhere in the picture switches to 12-hour numbers: hour 0 prints 12 and 13 prints
    // 1.
    const bool twelveHour = ContainsNoCase(picture, "ap");
    int hour = r.hour;
    if (twelveHour) {
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    const char* p = picture;
    // Stops once the buffer is full and returns the length written so far.
    while (*p && !out.full()) {
        char c = *p;
        switch (Lower(c)) {
        case '/':
            // A zero separator in the settings drops the character entirely.
            if (intl.dateSep) out.put(intl.dateSep);
            ++p;
            continue;
        case ':':
            if (intl.timeSep) out.put(intl.timeSep);
            ++p;
            continue;
        // Bracketed text is skipped and not printed; an unclosed bracket swallows the rest of the
        // picture.
        case '[':
            while (*p && *p != ']')
                ++p;
            if (*p) ++p;
            continue;
        case '\\':
            ++p;
            if (*p) out.put(*p++);
            continue;
        // The marker uses the 24-hour r.hour, with each letter's case taken from the picture; an
        // 'a' not followed by 'p' is printed literally.
        case 'a':
            if (Lower(p[1]) == 'p') {
                out.put(r.hour >= 12 ? (IsUpper(c) ? 'P' : 'p') : (IsUpper(c) ? 'A' : 'a'));
                out.put(IsUpper(p[1]) ? 'M' : 'm');
                p += 2;
                continue;
            }
            break;
        case 'd': {
            // One or two d's print the day number, three print an abbreviated weekday name, four
            // the full name; a fifth 'd' starts a new run.
            int run = RunLength(p, 'd', 4);
            if (run <= 2) {
                PutNumber(out, r.day, run);
            } else {
                PutName(out, kDayNames[DayOfWeek(r)], run == 3 ? 3 : 0, p[0], p[1]);
            }
            p += run;
            continue;
        }
        case 'm': {
            // Minutes need exactly "mm"; a single 'm' after an 'h' falls through and is printed as
            // a literal.
            if (MinutesAt(picture, p)) {
                int run = RunLength(p, 'm', 2);
                if (run == 2) {
                    PutNumber(out, r.minute, 2);
                    p += 2;
                    continue;
                }
                break;
            }
            int run = RunLength(p, 'm', 4);
            if (run <= 2) {
                PutNumber(out, r.month, run);
            } else if (r.month >= 1 && r.month <= 12) {
                PutName(out, kMonthNames[r.month - 1], run == 3 ? 3 : 0, p[0], p[1]);
            }
            p += run;
            continue;
        }
        case 'h': {
            int run = RunLength(p, 'h', 2);
            PutNumber(out, hour, run);
            p += run;
            continue;
        }
        case 's':
            if (RunLength(p, 's', 2) == 2) {
                PutNumber(out, r.second, 2);
                p += 2;
                continue;
            }
            break;
        case 'f':
            if (RunLength(p, 'f', 2) == 2) {
                // Milliseconds are printed without padding.
                PutNumber(out, r.milliseconds, 1);
                p += 2;
                continue;
            }
            break;
        case 'y': {
            int run = RunLength(p, 'y', 4);
            // "yyyy" prints the full year and "yy" the last two digits; with "yyy" only two
            // letters are used, and the third later prints as a literal 'y'.
            if (run == 4) {
                PutNumber(out, r.year, 4);
                p += 4;
                continue;
            }
            if (run >= 2) {
                PutNumber(out, std::labs(long(r.year) % 100), 2);
                p += 2;
                continue;
            }
            break;
        }
        }
        // Anything not consumed above is copied in its original case.
        out.put(c);
        ++p;
    }
    return out.length();
}

// ---- Edit picture -------------------------------------------------------

struct PictureFields {
    bool day = false, month = false, year = false, fourDigitYear = false;
    bool hour = false, minutes = false, seconds = false;
};

// Expects a lowercase picture; letters inside brackets count too. The second 'm' test keeps the
// tail of "mm" after an 'h' from being taken as a month.
PictureFields FieldsOf(const std::string& picture) {
    PictureFields f;
    const char* base = picture.c_str();
    for (const char* p = base; *p; ++p) {
        if (*p == 'd') f.day = true;
        if (*p == 'y') f.year = true;
        if (*p == 'h') f.hour = true;
        if (*p == 'm' && !MinutesAt(base, p) &&
            !(p > base && p[-1] == 'm' && MinutesAt(base, p - 1)))
            f.month = true;
    }
    f.fourDigitYear = picture.find("yyyy") != std::string::npos;
    f.seconds = picture.find("ss") != std::string::npos;
    return f;
}

// Copies a default picture keeping only the wanted fields; a dropped field
// takes one adjoining separator with it.
std::string ReducePicture(const char* def, const char letters[3], const bool keep[3], char sep,
                          bool othersNeedFirst, bool doubleYear) {
    struct Token {
        std::string text;
        int field; // 0..2, or -1 separator, -2 other
        bool removed;
    };
    std::string picture = def;
    std::vector<Token> tokens;
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        int field = -2;
        for (int k = 0; k < 3; ++k)
            if (c == letters[k]) field = k;
        if (field >= 0) {
            size_t j = i;
            while (j < picture.size() && picture[j] == c)
                ++j;
            std::string run = picture.substr(i, j - i);
            // A year run shorter than four is doubled, so "yy" becomes "yyyy".
            if (doubleYear && c == 'y' && run.size() < 4) run += run;
            tokens.push_back({run, field, !keep[field]});
            i = j;
        } else {
            tokens.push_back({std::string(1, c), c == sep ? -1 : -2, false});
            ++i;
        }
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].field < 0 || !tokens[i].removed) continue;
        if (i + 1 < tokens.size() && tokens[i + 1].field == -1 && !tokens[i + 1].removed)
            tokens[i + 1].removed = true;
        else if (i > 0 && tokens[i - 1].field == -1 && !tokens[i - 1].removed)
            tokens[i - 1].removed = true;
    }
    std::string result;
    for (const Token& t : tokens) {
        if (t.removed) continue;
        if (t.field == -2 && othersNeedFirst && !keep[0]) continue;
        result += t.text;
    }
    return result;
}

std::string EditPicture(const char* picture, bool wantDate, bool wantTime) {
    const IntlSettings& intl = Intl();
    std::string result;
    // With no picture the result is the settings' date and/or time picture, joined by a space.
    if (!picture || !*picture) {
        if (wantDate) result = intl.datePicture;
        if (wantTime) {
            if (!result.empty()) result += ' ';
            result += intl.timePicture;
        }
        return result;
    }
    std::string lower;
    for (const char* p = picture; *p; ++p)
        lower += Lower(*p);
    PictureFields f = FieldsOf(lower);
    // The result follows the layout of the settings' pictures; the caller's picture only decides
    // which fields survive.
    bool datePart = wantDate && (f.day || f.month || f.year);
    size_t sep = lower.find(':');
    // With a date present, "mm" counts as minutes only after the first ':', since before it the
    // letters are taken as the month.
    bool minutes = datePart
                       ? (sep != std::string::npos && lower.find("mm", sep) != std::string::npos)
                       : lower.find("mm") != std::string::npos;
    bool timePart = wantTime && (f.hour || minutes || f.seconds);
    if (datePart) {
        const char letters[3] = {'d', 'm', 'y'};
        const bool keep[3] = {f.day, f.month, f.year};
        // A four-digit year in the caller's picture widens a settings picture that lacks "yyyy".
        bool shortYear = std::strstr(intl.datePicture, "yyyy") == nullptr;
        result = ReducePicture(intl.datePicture, letters, keep, '/', false,
                               f.fourDigitYear && shortYear);
    }
    if (timePart) {
        const char letters[3] = {'h', 'm', 's'};
        const bool keep[3] = {f.hour, minutes, f.seconds};
        std::string time = ReducePicture(intl.timePicture, letters, keep, ':', true, false);
        if (!result.empty() && !time.empty()) result += ' ';
        result += time;
    }
    return result;
}

// ---- Numbers -------------------------------------------------------------

struct NumberSection {
    std::string integerPart; // without the grouping commas
    std::string fractionPart;
    bool point = false;
    bool grouping = false;
};

// A leading bracketed prefix is skipped. Commas before the point only set grouping and are
// removed; everything after the first '.' is kept as the fraction, e.g. "#,##0.00" gives "##0",
// "00" and grouping.
NumberSection ParseSection(const std::string& text) {
    NumberSection s;
    size_t i = 0;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        i = close == std::string::npos ? text.size() : close + 1;
    }
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (s.point) {
            s.fractionPart += c;
        } else if (c == '.') {
            s.point = true;
        } else if (c == ',') {
            s.grouping = true;
        } else {
            s.integerPart += c;
        }
    }
    return s;
}

// The decimals that "*" stands for: those of the shortest decimal text that
// reads back as the same number (single precision for "f"), at most 64.
// Showing every digit of the binary value would turn 0.1 into 55 decimals.
int ShortestFractionDigits(double x, bool single) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, x);
        double back = std::strtod(text, nullptr);
        if (single ? float(back) == float(x) : back == x) {
            int exponent = std::atoi(std::strchr(text, 'e') + 1);
            int decimals = digits - 1 - exponent;
            return decimals < 0 ? 0 : decimals > 64 ? 64 : decimals;
        }
    }
    return 64;
}

// Returns the text, or an empty optional-like flag through ok when the value
// cannot be shown (not a finite number).
std::string FormatNumber(double x, bool single, const char* picture, bool editForm, bool& ok) {
    ok = true;
    const IntlSettings& intl = Intl();
    // Sections are split at ';': the first serves non-negative values, the second (up to any next
    // ';') negative ones, and then no minus sign is added except in edit form.
    std::string pic = (picture && *picture) ? picture : "*0.*";
    size_t semicolon = pic.find(';');
    std::string first = pic.substr(0, semicolon);
    bool hasSecond = semicolon != std::string::npos;
    std::string second;
    if (hasSecond) second = pic.substr(semicolon + 1, pic.find(';', semicolon + 1) - semicolon - 1);

    bool negative = x < 0;
    bool useSecond = negative && hasSecond;
    bool sign = negative && (!hasSecond || editForm);
    NumberSection s = ParseSection(useSecond ? second : first);

    if (!std::isfinite(x)) {
        ok = false;
        return std::string();
    }
    int places = 0, fractionZeros = 0;
    // '#' and '0' ask for one decimal each and '*' for the shortest round-trip count; trailing
    // zeros are then trimmed but never below the number of '0' places, e.g. "0.0#" shows 1.5 as
    // "1.5" and 1.25 as "1.25".
    for (char c : s.fractionPart) {
        if (c == '#' || c == '0') ++places;
        if (c == '*') places += ShortestFractionDigits(x, single);
        if (c == '0') ++fractionZeros;
    }
    std::string digits, fraction;
    DecimalDigits(x, places, digits, fraction);
    while (int(fraction.size()) > fractionZeros && fraction.back() == '0')
        fraction.pop_back();

    std::string result;
    if (sign) result += '-';
    if (editForm) {
        // Edit form gives bare digits and the decimal separator, with no grouping or literals; a
        // '0' in the integer picture keeps "0" for values below one.
        if (digits.empty() && s.integerPart.find('0') != std::string::npos) digits = "0";
        result += digits;
        if (!fraction.empty()) {
            if (intl.decimalSep) result += intl.decimalSep;
            result += fraction;
        }
        return result;
    }

    // Integer part, filled from the right.
    const std::string& ip = s.integerPart;
    // Digits are placed right to left, and surplus digits spill at the leftmost placeholder.
    // Example: "#,##0" with 1234567 places 7, 6, 5, then 4, 3, 2, 1 at the leftmost '#'. A
    // separator goes before every fourth emitted digit, and the reversed text reads "1,234,567".
    size_t firstPlaceholder = ip.find_first_of("#0*");
    std::string reversed;
    size_t remaining = digits.size();
    int emitted = 0;
    auto emitDigit = [&](char d) {
        if (s.grouping && emitted > 0 && emitted % 3 == 0 && intl.thousandsSep)
            reversed += intl.thousandsSep;
        reversed += d;
        ++emitted;
    };
    auto emitRest = [&] {
        while (remaining > 0)
            emitDigit(digits[--remaining]);
    };
    // Without placeholders the digits end up to the right of every literal, e.g. "$" with 123
    // gives "$123".
    if (firstPlaceholder == std::string::npos) emitRest(); // nowhere else to put them
    for (size_t i = ip.size(); i-- > 0;) {
        char c = ip[i];
        if (c == '#') {
            if (remaining > 0) emitDigit(digits[--remaining]);
        } else if (c == '0') {
            // A '0' pads when digits run out, so 5 under "000" prints "005".
            emitDigit(remaining > 0 ? digits[--remaining] : '0');
        } else if (c == '*') {
            emitRest();
        } else {
            reversed += c;
        }
        if (i == firstPlaceholder) emitRest();
    }
    result.append(reversed.rbegin(), reversed.rend());

    // Fraction part, filled from the left.
    if (s.point) {
        bool onlyPlaceholders = s.fractionPart.find_first_not_of("#*") == std::string::npos;
        // The separator is left out only when no decimals remain and the fraction picture has no
        // '0' or literal.
        if (!(fraction.empty() && onlyPlaceholders) && intl.decimalSep) result += intl.decimalSep;
        size_t next = 0;
        for (char c : s.fractionPart) {
            if (c == '#') {
                if (next < fraction.size()) result += fraction[next++];
            } else if (c == '0') {
                result += next < fraction.size() ? fraction[next++] : '0';
            } else if (c == '*') {
                result.append(fraction, next, std::string::npos);
                next = fraction.size();
            } else {
                result += c;
            }
        }
    }
    return result;
}

// ---- Masked text -----------------------------------------------------------

bool FitsMask(char placeholder, char c) {
    // '#' takes digits, '@' letters, '!' punctuation, '&' letters or digits, and '*' any of these
    // or a space.
    switch (placeholder) {
    case '#':
        return IsDigit(c);
    case '@':
        return IsLetter(c);
    case '!':
        return IsPunct(c);
    case '&':
        return IsLetter(c) || IsDigit(c);
    case '*':
        return IsLetter(c) || IsDigit(c) || IsPunct(c) || c == ' ';
    }
    return false;
}

bool IsMaskPlaceholder(char c) {
    return c == '#' || c == '@' || c == '!' || c == '&' || c == '*';
}

// Shown for an unfilled placeholder: '_' for digits, '-' for punctuation, a space otherwise.
char EmptyMark(char placeholder) {
    return placeholder == '#' ? '_' : placeholder == '!' ? '-' : ' ';
}

// Calls visit(placeholder, literal) for each element of a mask picture:
// placeholder is 0 for a literal.
template <typename Visit> void WalkMask(const char* picture, Visit visit) {
    // Brackets are skipped and a backslash makes the next character literal; a false return from
    // visit ends the walk.
    for (const char* p = picture; p && *p;) {
        if (*p == '[') {
            while (*p && *p != ']')
                ++p;
            if (*p) ++p;
        } else if (*p == '\\') {
            ++p;
            if (!*p) break;
            if (!visit(0, *p++)) break;
        } else if (IsMaskPlaceholder(*p)) {
            if (!visit(*p++, 0)) break;
        } else {
            if (!visit(0, *p++)) break;
        }
    }
}

// Stored characters that do not fit the current placeholder are skipped, and a literal consumes a
// matching stored character. For example, stored "5551234" under "###-####" gives "555-1234", and
// stored "12" under "###" gives "12_".
int FormatMask(const char* stored, const char* picture, char* buffer, int size) {
    Out out(buffer, size);
    const char* s = stored;
    WalkMask(picture, [&](char placeholder, char literal) {
        if (placeholder) {
            while (*s && !FitsMask(placeholder, *s))
                ++s;
            out.put(*s ? *s++ : EmptyMark(placeholder));
        } else {
            out.put(literal);
            if (*s == literal) ++s;
        }
        return !out.full();
    });
    return out.length();
}

// valueOut needs room for one character per placeholder plus the terminator. A character that does
// not fit stops the walk, so the value ends there, and when text runs out the remaining
// placeholders get their empty marks.
void ParseMask(const char* text, const char* picture, char* valueOut) {
    const char* t = text;
    char* v = valueOut;
    WalkMask(picture, [&](char placeholder, char literal) {
        if (placeholder) {
            if (!*t) {
                *v++ = EmptyMark(placeholder);
                return true;
            }
            if (!FitsMask(placeholder, *t)) return false;
            *v++ = *t++;
        } else if (*t && *t == literal) {
            ++t;
        }
        return true;
    });
    *v = 0;
}

// ---- Booleans ------------------------------------------------------------

void SplitBoolean(const char* picture, std::string& trueText, std::string& falseText,
                  bool& hasFalse) {
    // Without ';' both states show the same text.
    std::string pic = (picture && *picture) ? picture : "TRUE;FALSE";
    size_t semicolon = pic.find(';');
    hasFalse = semicolon != std::string::npos;
    trueText = pic.substr(0, semicolon);
    falseText = hasFalse ? pic.substr(semicolon + 1) : trueText;
}

bool BooleanValue(const void* value, int type) {
    // memcpy reads 2- and 4-byte values without requiring aligned storage.
    switch (GetDataSize('b', type)) {
    case 1:
        return *static_cast<const uint8_t*>(value) != 0;
    case 2: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        return v != 0;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        return v != 0;
    }
    }
}

void StoreBoolean(void* valueOut, int type, bool value) {
    uint32_t v = value ? 1 : 0;
    std::memcpy(valueOut, &v, size_t(GetDataSize('b', type))); // little-endian: low bytes first
}

// ---- Dates and times: reading --------------------------------------------

bool IsFieldLetter(char c) {
    return c == 'd' || c == 'f' || c == 'h' || c == 'm' || c == 's' || c == 'y';
}

// Reads the number of a field from at most count characters of text (plus
// one more under the rule of the caller); returns the characters consumed.
int ReadField(const char* text, int count, bool mayTakeOneMore, long& value) {
    int n = 0;
    while (n < count && text[n]) {
        // A separator typed early ends the field: "5/4/1994" reads like
        // "05/04/1994" instead of losing the separator to the month.
        if (!IsDigit(text[n]) && n > 0 && IsDigit(text[n - 1])) break;
        ++n;
    }
    if (n == count && mayTakeOneMore && IsDigit(text[n])) ++n;
    int i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long v = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        if (v < 1000000) v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return n;
}

uint8_t ByteField(long v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void ReadDateTime(const char* picture, const char* text, DateTimeRec& r) {
    bool minutes = false;
    const char* p = picture;
    const char* t = text;
    // Picture and text advance in step; each other picture character consumes one text character
    // whether or not it matches, and fields not reached keep the caller's values.
    while (*p && *t) {
        char c = *p;
        if (IsFieldLetter(c)) {
            int run = 0;
            while (p[run] == c)
                ++run;
            char after = p[run];
            // Only a field followed by a literal may take one more digit; adjacent fields keep
            // their exact widths.
            bool takeMore = after != 0 && !IsFieldLetter(after);
            long v;
            t += ReadField(t, run, takeMore, v);
            switch (c) {
            case 'd':
                r.day = ByteField(v);
                break;
            case 'f':
                r.milliseconds = uint16_t(v & 0xFF);
                break;
            case 'h':
                r.hour = ByteField(v);
                minutes = true;
                break;
            case 'm':
                if (minutes)
                    r.minute = ByteField(v);
                else
                    r.month = ByteField(v);
                break;
            case 's':
                r.second = ByteField(v);
                break;
            case 'y':
                r.year = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
                break;
            }
            p += run;
        } else if (c == 'a') {
            // Text 'a' turns 12 into 0, and anything else adds 12 to hours below 12. With picture
            // "ap", the 'p' then skips one more text character as a literal.
            if (*t == 'a' || *t == 'A') {
                if (r.hour == 12) r.hour = 0;
            } else if (r.hour < 12) {
                r.hour = uint8_t(r.hour + 12);
            }
            ++p;
            ++t;
        } else {
            ++p;
            ++t;
        }
    }
}

// Clamps the fields into range; returns true when one was out of range.
bool ValidateDateTime(DateTimeRec& r, const char* picture, bool date, bool time) {
    bool invalid = false;
    bool all = !picture || !*picture;
    std::string lower;
    for (const char* p = picture; p && *p; ++p)
        lower += Lower(*p);
    PictureFields f = FieldsOf(lower);
    if (date) {
        if (all || f.year) {
            if (r.year >= 0 && r.year <= 99)
                r.year = int16_t(1900 + r.year);
            else if (r.year > 2200)
                r.year = int16_t(r.year / 100 + 1900);
        }
        if (all || f.month) {
            if (r.month < 1 || r.month > 12) {
                invalid = true;
                r.month = r.month < 1 ? 1 : 12;
            }
        }
        if (all || f.day) {
            int month = (r.month >= 1 && r.month <= 12) ? r.month : 1;
            int length = kMonthLengths[month - 1];
            // With month 2 in a non-leap year, day 30 is clamped to 28 and reported.
            if (month == 2 && !IsLeapYear(r.year)) length = 28;
            if (r.day < 1 || r.day > length) {
                invalid = true;
                r.day = uint8_t(r.day < 1 ? 1 : length);
            }
        }
    }
    if (time) {
        // The hour is in 24-hour form once the am/pm marker has been read,
        // so the same range holds with or without the marker.
        if (r.hour > 23) {
            invalid = true;
            r.hour = 23;
        }
        if (r.minute > 59) {
            invalid = true;
            r.minute = 59;
        }
        if (r.second > 59) {
            invalid = true;
            r.second = 59;
        }
    }
    return invalid;
}

void CopyToWork(const std::string& text) {
    // Text longer than kWorkSize - 1 is cut so that the terminator fits.
    size_t n = text.size() < size_t(kWorkSize - 1) ? text.size() : size_t(kWorkSize - 1);
    std::memcpy(g_work, text.data(), n);
    g_work[n] = 0;
}

int FormatDataImpl(const void* value, int cls, int type, const char* picture, char* buffer,
                   int size, int* negativeOut, int editForm) {
    buffer[0] = 0;
    if (!ValidType(cls, type)) return 0;
    if (picture == nullptr) picture = "";
    switch (cls) {
    case 'a':
    case 'k':
    case 'd':
    case 't': {
        DateTimeRec r;
        if (!DataToDateTime(&r, value, type)) return 0;
        const char* effective = picture;
        // Edit form or an empty picture uses the settings-based edit picture; a class with both
        // date and time drops the time for an exact midnight when no picture is given.
        if (editForm || !*picture) {
            bool wantDate = cls != 't', wantTime = cls != 'd';
            if (wantDate && wantTime && !*picture && r.hour == 0 && r.minute == 0 &&
                r.second == 0 && r.milliseconds == 0)
                wantTime = false;
            CopyToWork(EditPicture(picture, wantDate, wantTime));
            effective = g_work;
        }
        return FormatDateTime(r, effective, buffer, size);
    }
    case 'b': {
        std::string t, f;
        bool hasFalse;
        SplitBoolean(picture, t, f, hasFalse);
        bool v = BooleanValue(value, type);
        // negativeOut is 1 for false and 0 for true.
        if (negativeOut) *negativeOut = v ? 0 : 1;
        Out out(buffer, size);
        out.put((v ? t : f).c_str());
        return out.length();
    }
    case 'c':
    case 'n': {
        if (type == 'M') return 0;
        double x = NumToDouble(value, type);
        if (negativeOut) *negativeOut = x < 0 ? 1 : 0;
        bool ok;
        std::string text = FormatNumber(x, type == 'f', picture, editForm != 0, ok);
        // A non-finite value or text that does not fit fills the buffer with '#' and returns 0.
        if (!ok || int(text.size()) >= size) {
            std::memset(buffer, '#', size_t(size - 1));
            buffer[size - 1] = 0;
            return 0;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return int(text.size());
    }
    case 'h':
        // Writes two bytes, which FormatData's size check of at least 2 allows.
        buffer[0] = *static_cast<const char*>(value);
        buffer[1] = 0;
        return 1;
    case 's': {
        Out out(buffer, size);
        out.put(static_cast<const char*>(value));
        return out.length();
    }
    case 'm':
        return FormatMask(static_cast<const char*>(value), picture, buffer, size);
    }
    return 0;
}

int ParseDataImpl(void* window, void* valueOut, int cls, int type, const char* picture,
                  const char* text, TypedValidator validator) {
    if (!ValidClass(cls)) return 1;
    if (!ValidType(cls, type)) return 1;
    if (picture == nullptr) picture = "";
    int result = 0;
    switch (cls) {
    case 'a':
    case 'k':
    case 'd':
    case 't': {
        DateTimeRec r = {};
        bool date = cls != 't', time = cls != 'd';
        CopyToWork(EditPicture(picture, date, time));
        // r starts zeroed, so fields the picture or text lacks stay 0 before validation.
        if (g_work[0]) ReadDateTime(g_work, text, r);
        // Built-in validation runs only without a validator; invalid input still stores the
        // clamped value, and focus moves only if notifyInvalid returns nonzero.
        if (!validator && ValidateDateTime(r, picture, date, time)) {
            result = 1;
            if (window && g_host.notifyInvalid && g_host.notifyInvalid(window) && g_host.giveFocus)
                g_host.giveFocus(window);
        }
        if (!DateTimeToData(&r, valueOut, type)) return 1;
        break;
    }
    case 'b': {
        std::string t, f;
        bool hasFalse;
        SplitBoolean(picture, t, f, hasFalse);
        bool v = true;
        // The text counts as true when it matches the start of the true text up to the shorter
        // length, so "T" or an empty text reads as TRUE. Without a ';' the value is always true.
        if (hasFalse) {
            size_t n = std::strlen(text);
            if (n > t.size()) n = t.size();
            v = std::strncmp(text, t.c_str(), n) == 0;
        }
        StoreBoolean(valueOut, type, v);
        break;
    }
    case 'c':
    case 'n': {
        if (type == 'M') break;
        const char decimal = Intl().decimalSep;
        std::string filtered;
        // Only digits, '-' and the decimal separator survive, so with a '.' separator "1,234.5"
        // parses as 1234.5.
        for (const char* p = text; *p; ++p) {
            if (decimal && *p == decimal)
                filtered += '.';
            else if (IsDigit(*p) || *p == '-')
                filtered += *p;
        }
        CopyToWork(filtered);
        DoubleToNum(valueOut, type, std::strtod(g_work, nullptr));
        break;
    }
    case 'h':
        *static_cast<char*>(valueOut) = text[0];
        break;
    case 's':
        std::strcpy(static_cast<char*>(valueOut), text);
        break;
    case 'm':
        ParseMask(text, picture, static_cast<char*>(valueOut));
        break;
    }
    // A validator's result replaces any earlier one, and a nonzero result gives focus back to the
    // window.
    if (validator) {
        int id = g_host.controlId ? g_host.controlId(window) : 0;
        result = validator(window, id, valueOut);
        if (result && window && g_host.giveFocus) g_host.giveFocus(window);
    }
    return result;
}

} // namespace

void SetTypedDataHost(const TypedDataHost& host) {
    g_host = host;
}
const TypedDataHost& Host() {
    return g_host;
}
char* WorkBuffer() {
    return g_work;
}

} // namespace vellum

using namespace vellum;

VEXPORT int VAPI FormatData(const void* value, int cls, int type, const char* picture, char* buffer,
                            int size, int* negativeOut, int editForm) {
    // negativeOut is reset first so that every early return leaves it at 0.
    if (negativeOut) *negativeOut = 0;
    if (!value || !buffer || size < 2) return 0;
    try {
        return FormatDataImpl(value, cls, type, picture, buffer, size, negativeOut, editForm);
    } catch (...) {
        buffer[0] = 0;
        return 0;
    }
}

VEXPORT int VAPI ParseData(void* window, void* valueOut, int cls, int type, const char* picture,
                           const char* text, TypedValidator validator) {
    // Returns 0 without writing anything when the value or text is null; exceptions map to 1.
    if (!valueOut || !text) return 0;
    try {
        return ParseDataImpl(window, valueOut, cls, type, picture, text, validator);
    } catch (...) {
        return 1;
    }
}

// out must hold kWorkSize bytes; the return value is the length written.
VEXPORT int VAPI BuildEditPicture(const char* picture, int wantDate, int wantTime, char* out) {
    if (!out) return 0;
    try {
        std::string s = EditPicture(picture, wantDate != 0, wantTime != 0);
        size_t n = s.size() < size_t(kWorkSize - 1) ? s.size() : size_t(kWorkSize - 1);
        std::memcpy(out, s.data(), n);
        out[n] = 0;
        return int(n);
    } catch (...) {
        out[0] = 0;
        return 0;
    }
}
