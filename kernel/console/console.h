// The console's output side as the rest of the kernel sees it.
#pragma once
#include <string>

namespace lisp {

// Writes a diagnostic line (collector and heap messages) to the console.
// The run goes on.
void console_diagnostic(const char* text);
// Everything written since start-up (tests read this).
const std::string& console_transcript();

} // namespace lisp
