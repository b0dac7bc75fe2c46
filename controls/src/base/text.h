// Caption text helpers shared by every control.
#pragma once

#include "base/vapi.h"

// Copies text into the shared 256-byte parse buffer up to the first
// unescaped stop character and returns the buffer.
VEXPORT char* VAPI StringParse(const char* text, int stopChar, int escapeChar, int replaceChar,
                               int replacement, const char** nextOut);

// Bounded copy that always terminates; returns the number of characters copied.
VEXPORT int VAPI _fstrnzcpy(char* destination, const char* source, int size);
