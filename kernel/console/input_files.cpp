// The input file stack: %LOAD pushes a file, and the reader takes its
// characters from the innermost open file until it ends, then from the next
// one, and finally from the console.
#include "console/console.h"
#include "console/console_state.h"
#include "host/host.h"
#include <cstdio>

namespace lisp {

namespace {

struct InputFile {
    FILE* stream;
    unsigned char buffer[4096];
    uint16_t count;    // valid bytes in the buffer
    uint16_t position; // next byte to hand out
};

InputFile files[kMaxInputFiles];
int depth = 0;

} // namespace

int input_file_depth() { return depth; }
bool console_reading_files() { return depth > 0; }

// A tenth file is refused like one that cannot be opened: the stack has
// room for nine.
int push_input_file(const char* name) {
    if (depth >= kMaxInputFiles) return -1;
    FILE* stream = std::fopen(name, "rb");
    if (!stream) return -1;
    InputFile& f = files[depth++];
    f.stream = stream;
    f.count = 0;
    f.position = 0;
    return 0;
}

void pop_input_file() {
    if (depth == 0) return;
    InputFile& f = files[--depth];
    std::fclose(f.stream);
    f.stream = nullptr;
    host::message_beep(100);
    if (depth == 0) {
        console_prompt();
        host::message_beep(100);
    }
}

void close_all_input_files() {
    while (depth > 0) pop_input_file();
    drop_script_rest();
}

int console_read_char() {
    for (;;) {
        if (depth == 0) return console_read_console_char();
        InputFile& f = files[depth - 1];
        if (f.position == f.count) {
            f.count = static_cast<uint16_t>(std::fread(f.buffer, 1, sizeof f.buffer, f.stream));
            f.position = 0;
        }
        if (f.count != 0) return f.buffer[f.position++];
        pop_input_file();
    }
}

} // namespace lisp
