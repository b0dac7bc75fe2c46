/*
 * Holds one process-wide set of separators and default date and time pictures. LoadIntlSettings
 * fills it from an IntlSource, and the exported setters change single values later. Each setter
 * checks its input and returns 1 when it stores the value, or 0 when the old value stays. Intl()
 * hands every reader the same object. Pictures are kept in lower case, at most 15 characters plus
 * the terminator.
 */
#include "data/intl.h"

#include <cstring>

namespace vellum {

namespace {

IntlSettings g_intl;

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool HasLetter(const char* text, char lower) {
    for (; *text; ++text)
        if (Lower(*text) == lower) return true;
    return false;
}

// A separator may be any 7-bit character that cannot be read as part of a
// field: letters and digits would be taken for picture fields or values.
bool AcceptableSeparator(int ch) {
    if (ch < 0 || ch > 127) return false;
    if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))
        return false;
    return true;
}

// Stores only when the character passes AcceptableSeparator, so a return of 0 leaves the previous
// separator in place.
int SetSeparator(char& slot, int ch) {
    if (!AcceptableSeparator(ch)) return 0;
    slot = char(ch);
    return 1;
}

// Copies at most 15 characters, lowering each one, and always writes the terminator, so a
// 20-character picture keeps only its first 15.
void StoreLowerPicture(char (&slot)[16], const char* picture) {
    int i = 0;
    for (; i < 15 && picture[i]; ++i)
        slot[i] = Lower(picture[i]);
    slot[i] = 0;
}

} // namespace

IntlSettings& Intl() {
    return g_intl;
}

int LoadIntlSettings(IntlSource& source) {
    char text[32];
    // Every key is read into the same 32-byte buffer and only its first character is kept, so a
    // value of ", " gives ','.
    auto firstChar = [&](const char* key, const char* def) {
        source.getString(key, def, text, sizeof text);
        return text[0];
    };
    g_intl.thousandsSep = firstChar("sThousand", ",");
    g_intl.decimalSep = firstChar("sDecimal", ".");
    g_intl.dateSep = firstChar("sDate", "/");
    g_intl.timeSep = firstChar("sTime", ":");

    char shortDate[16] = {};
    source.getString("sShortDate", "mm/dd/yyyy", shortDate, sizeof shortDate);
    // Forces termination in case the source filled all 16 bytes.
    shortDate[15] = 0;
    for (char* p = shortDate; *p; ++p) {
        *p = Lower(*p);
        // Each occurrence of the current date separator becomes the '/' placeholder, so
        // "DD.MM.YYYY" with separator '.' is stored as "dd/mm/yyyy".
        if (g_intl.dateSep != 0 && *p == Lower(g_intl.dateSep)) *p = '/';
    }
    std::memcpy(g_intl.datePicture, shortDate, sizeof shortDate);

    char timePicture[16] = {};
    // With iTLZero non-zero and iTime 0 this builds "hh:mm:ss ap", which is 11 characters and fits
    // in 16. With iTLZero 0 and iTime 1 it builds "h:mm:ss".
    if (source.getInt("iTLZero", 0) != 0) std::strcat(timePicture, "h");
    std::strcat(timePicture, "h:mm:ss");
    int result = source.getInt("iTime", 0);
    if (result == 0) std::strcat(timePicture, " ap");
    std::memcpy(g_intl.timePicture, timePicture, sizeof timePicture);
    // The iTime value is the result of the last read, and the caller receives it.
    return result;
}

} // namespace vellum

using vellum::g_intl;

VEXPORT int VAPI SetDecimalSep(int ch) {
    return vellum::SetSeparator(g_intl.decimalSep, ch);
}
VEXPORT int VAPI SetThousandsSep(int ch) {
    return vellum::SetSeparator(g_intl.thousandsSep, ch);
}
VEXPORT int VAPI SetDateSep(int ch) {
    return vellum::SetSeparator(g_intl.dateSep, ch);
}
VEXPORT int VAPI SetTimeSep(int ch) {
    return vellum::SetSeparator(g_intl.timeSep, ch);
}

// A picture is accepted only when it contains d, m and y in either case. Otherwise the old picture
// is kept and 0 is returned.
VEXPORT int VAPI SetDefDateFormat(const char* picture) {
    if (!picture || !vellum::HasLetter(picture, 'd') || !vellum::HasLetter(picture, 'm') ||
        !vellum::HasLetter(picture, 'y'))
        return 0;
    vellum::StoreLowerPicture(g_intl.datePicture, picture);
    return 1;
}

// A time picture needs at least an h and an m in either case.
VEXPORT int VAPI SetDefTimeFormat(const char* picture) {
    if (!picture || !vellum::HasLetter(picture, 'h') || !vellum::HasLetter(picture, 'm')) return 0;
    vellum::StoreLowerPicture(g_intl.timePicture, picture);
    return 1;
}
