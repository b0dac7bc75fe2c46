// Calling convention and linkage of the library's exports.  The pure parts of
// the library (typed data, text, international settings, picture decoding)
// also build natively for the fuzzers, where there is no stdcall.
#pragma once

#ifdef _WIN32
#define VAPI __stdcall
#else
#define VAPI
#endif

#define VEXPORT extern "C"
