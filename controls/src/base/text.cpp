/*
 * Parses caption text into one shared buffer and copies strings with a bound. StringParse returns
 * the same 256-byte static buffer on every call, so each result lasts only until the next call.
 */
#include "base/text.h"

namespace {
constexpr int kParseBufferSize = 256;
char g_parseBuffer[kParseBufferSize];
} // namespace

VEXPORT char* VAPI StringParse(const char* text, int stopChar, int escapeChar, int replaceChar,
                               int replacement, const char** nextOut) {
    char* out = g_parseBuffer;
    int length = 0;
    // A null text gives an empty result and a null next position.
    if (!text) {
        out[0] = 0;
        if (nextOut) *nextOut = text;
        return out;
    }
    const unsigned char stop = static_cast<unsigned char>(stopChar);
    const unsigned char escape = static_cast<unsigned char>(escapeChar);
    const unsigned char replace = static_cast<unsigned char>(replaceChar);
    const char* p = text;
    // Keep scanning past a full buffer so that nextOut still lands after the
    // stop character: a long first part must not shift the parts after it.
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A zero stop, escape or replace character is disabled; a matched stop is consumed.
        if (stop && c == stop) {
            ++p;
            break;
        }
        char put;
        bool have = true;
        if (escape && c == escape) {
            // A trailing escape is consumed without output.
            if (!p[1]) {
                ++p;
                break;
            }
            put = p[1];
            p += 2;
        } else {
            ++p;
            if (replace && c == replace) {
                put = char(replacement);
                // A zero replacement drops the character.
                have = replacement != 0;
            } else {
                put = char(c);
            }
        }
        // Example: with stop ';' and escape '\', "a\;b;c" yields "a;b" and next points at "c".
        if (have && length < kParseBufferSize - 1) out[length++] = put;
    }
    out[length] = 0;
    if (nextOut) *nextOut = p;
    return out;
}

VEXPORT int VAPI _fstrnzcpy(char* destination, const char* source, int size) {
    if (!destination || size == 0) return 0;
    if (!source) {
        destination[0] = 0;
        return 0;
    }
    int n = 0;
    // A negative size copies without bound.
    if (size < 0) {
        while ((destination[n] = source[n]) != 0)
            ++n;
        return n;
    }
    // At most size - 1 characters: size 32 copies 31.
    while (n < size - 1 && source[n]) {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = 0;
    return n;
}
