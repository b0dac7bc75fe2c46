#include "console/console.h"
#include <windows.h>

namespace lisp {

namespace {
std::string& transcript() {
    static std::string text;
    return text;
}
} // namespace

// Until the console window exists, diagnostics are kept in the transcript and
// passed to the debugger output so that nothing is lost.
void console_diagnostic(const char* text) {
    transcript() += text;
    transcript() += "\n";
    OutputDebugStringA(text);
}

const std::string& console_transcript() { return transcript(); }

} // namespace lisp
