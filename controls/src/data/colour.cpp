// Colours named in captions: "[r,g,b]" groups or colour names.
#include <cstring>

#include "data/typeddata.h"

namespace {

// Only ASCII A to Z are folded; every other byte passes unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Red goes in the low byte, green in the next and blue in the third: Rgb(1, 2, 3) is 0x030201.
uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
    return r + 256u * g + 65536u * b;
}

// A word with this many letters that starts with this lower-case letter maps to these components.
struct NamedColour {
    int letters;
    char first;
    uint8_t r, g, b;
};

// Names are told apart by their first letter and their length only.
const NamedColour kNames[] = {
    {3, 'r', 255, 0, 0},     {4, 'b', 0, 0, 255},   {4, 'c', 0, 255, 255},   {4, 'd', 0, 127, 127},
    {4, 'g', 127, 127, 127}, {5, 'b', 0, 0, 0},     {5, 'd', 127, 0, 0},     {5, 'g', 0, 255, 0},
    {5, 'l', 192, 192, 192}, {5, 'o', 127, 127, 0}, {5, 'w', 255, 255, 255}, {6, 'd', 0, 0, 127},
    {6, 'p', 127, 0, 127},   {6, 'y', 255, 255, 0}, {7, 'd', 0, 127, 0},     {7, 'm', 255, 0, 255},
};

} // namespace

VEXPORT int VAPI StringToColor(const char* text, uint32_t* colourOut) {
    if (!text) return 0;
    const char* p = text;
    // The bracket is optional, so "12,34,56" and "[12,34,56]" read the same.
    if (*p == '[') ++p;
    if (IsDigit(*p)) {
        unsigned parts[3] = {0, 0, 0};
        // Up to three numbers are read, each ended by a run of non-digits; missing ones stay 0 and
        // anything after the third is ignored. Example: "[12,300]" gives 12, 255 and 0, so 12 +
        // 256 * 255 = 65292.
        for (int i = 0; i < 3 && *p && *p != ']'; ++i) {
            unsigned v = 0;
            while (IsDigit(*p)) {
                // A component cannot exceed 255; longer numbers saturate
                // instead of spilling into the next component.
                v = v * 10 + unsigned(*p++ - '0');
                if (v > 255) v = 255;
            }
            parts[i] = v;
            while (*p && *p != ']' && !IsDigit(*p))
                ++p;
        }
        if (colourOut) *colourOut = Rgb(parts[0], parts[1], parts[2]);
        return 1;
    }
    int letters = 0;
    while (IsLetter(p[letters]))
        ++letters;
    // An empty letter run, as for "" or "-5", fails with 0.
    if (letters == 0) return 0;
    for (const NamedColour& c : kNames) {
        // Only the length and the first letter decide, so any three-letter word starting with r or
        // R gives 255, 0, 0.
        if (c.letters == letters && c.first == Lower(p[0])) {
            if (colourOut) *colourOut = Rgb(c.r, c.g, c.b);
            return 1;
        }
    }
    return 0;
}

VEXPORT int VAPI SplitColourGroups(char* text, uint32_t* positiveColourOut,
                                   uint32_t* negativeColourOut) {
    if (!text) return 0;
    // Bit 1 marks a colour found before the first ";", bit 2 one found between the first and the
    // second.
    int found = 0;
    int section = 0; // number of ";" passed
    char* out = text;
    for (char* p = text; *p;) {
        // An escaped ";" or "[" is kept together with its backslash, and it neither counts as a
        // section break nor opens a group.
        if (*p == '\\' && (p[1] == ';' || p[1] == '[')) {
            *out++ = *p++;
            *out++ = *p++;
        } else if (*p == '[') {
            char* start = p;
            // A "[" with no closing bracket swallows the rest of the text.
            while (*p && *p != ']')
                ++p;
            if (*p) ++p;
            // The group is read before the text is moved over it.
            char group[64];
            // A group longer than 63 characters is parsed from its first 63 only.
            size_t n = size_t(p - start) < sizeof group - 1 ? size_t(p - start) : sizeof group - 1;
            std::memcpy(group, start, n);
            group[n] = 0;
            // Every group is removed from the text, but only the first one that parses in section
            // 0 or 1 sets a colour; other groups vanish. Example: "a[0,0,255];b[red]" leaves "a;b"
            // and returns 3.
            if (section == 0 && !(found & 1) && StringToColor(group, positiveColourOut))
                found |= 1;
            else if (section == 1 && !(found & 2) && StringToColor(group, negativeColourOut))
                found |= 2;
        } else {
            if (*p == ';') ++section;
            *out++ = *p++;
        }
    }
    *out = 0;
    return found;
}
