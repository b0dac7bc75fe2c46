// The kernel's command-line splitter.  Deliberately simpler than the C
// run-time's rules: there is no escape character, and a quote only opens an
// argument when it stands at the argument's start.
#include "host/host.h"

#include <cstdlib>
#include <cstring>

namespace host {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One pass over the line.  With `out` null it only counts arguments and
// text bytes; otherwise it stores the argument pointers and copies the text.
int scan(const char* line, char** out, char* text, size_t* text_bytes) {
    int count = 0;
    size_t bytes = 0;
    const char* p = line;
    for (;;) {
        while (is_space(*p))
            ++p;
        if (*p == '\0')
            break;
        const char* start;
        const char* end;
        if (*p == '"') {
            start = ++p;
            while (*p != '\0' && *p != '"')
                ++p;
            end = p;
            if (*p == '"')
                ++p; // the closing quote is dropped; the next argument starts here
        } else {
            start = p;
            while (*p != '\0' && !is_space(*p))
                ++p;
            end = p;
        }
        size_t length = static_cast<size_t>(end - start);
        if (out) {
            out[count] = text + bytes;
            std::memcpy(text + bytes, start, length);
            text[bytes + length] = '\0';
        }
        bytes += length + 1;
        ++count;
    }
    if (text_bytes)
        *text_bytes = bytes;
    return count;
}

} // namespace

char** split_command_line(const char* line, int* count) {
    if (!line)
        line = "";
    size_t text_bytes = 0;
    int n = scan(line, nullptr, nullptr, &text_bytes);
    size_t pointer_bytes = (static_cast<size_t>(n) + 1) * sizeof(char*);
    char** block = static_cast<char**>(std::malloc(pointer_bytes + text_bytes));
    if (!block) {
        *count = 0;
        return nullptr;
    }
    char* text = reinterpret_cast<char*>(block) + pointer_bytes;
    scan(line, block, text, nullptr);
    block[n] = nullptr;
    *count = n;
    return block;
}

} // namespace host
