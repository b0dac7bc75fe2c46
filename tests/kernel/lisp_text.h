// Lisp objects from text, read by the kernel's own reader.
#pragma once
#include "console/console.h"
#include "console/reader.h"
#include "data/symbols.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <windows.h>

namespace lisp::test {

// Reads one object from `text` (through a file on the input stack, as a
// script would be read).  The text is followed by a space, so the reader
// never waits on the console.
inline Ref read_text(const std::string& text) {
    static bool syntax_ready = false;
    if (!syntax_ready) {
        init_syntax_table();
        syntax_ready = true;
    }
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string name = std::string(dir) + "lisp_text.lsp";
    FILE* f = std::fopen(name.c_str(), "wb");
    const std::string body = text + " ";
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
    close_all_input_files();
    g.pushback = 0;
    push_input_file(name.c_str());
    return read_object();
}

inline Ref symbol(const char* name) {
    return intern_bytes(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

} // namespace lisp::test
