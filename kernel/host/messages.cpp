// The kernel's message boxes.  All of them pass through message_box so that
// tests can see text, caption and flags without a box on the screen.
#include "host/host.h"
#include "memory/globals.h"

#include <cstdlib>

namespace host {

int (*message_box_hook)(const char*, const char*, unsigned) = nullptr;

int message_box(const char* text, const char* caption, unsigned flags) {
    if (message_box_hook) return message_box_hook(text, caption, flags);
    return MessageBoxA(nullptr, text, caption, flags);
}

void fatal_message(const char* text, int exit_code) {
    message_box(text, "ZKV Critical Error", MB_OK | MB_SYSTEMMODAL);
    // The normal exit path: streams are flushed and exit handlers run.
    std::exit(exit_code);
}

void out_of_memory_message() {
    // Windows must not call back into Lisp while this box runs its loop.
    lisp::g.unsafe = 1;
    message_box("Out of Memory. The Application is Quitting.", nullptr,
                MB_OK | MB_TASKMODAL | MB_SYSTEMMODAL);
}

void image_load_failed_message() {
    // The heap is no longer one Lisp may run in: Windows must not call back
    // into it while the box runs its loop, and the run ends after it.
    lisp::g.unsafe = 1;
    message_box("Image Loading Failed. The Application is Quitting.", nullptr,
                MB_OK | MB_SYSTEMMODAL);
}

void image_save_failed_message() {
    // The box runs its own message loop inside a primitive: no callback may
    // enter Lisp until it is closed.
    const uint32_t unsafe = lisp::g.unsafe;
    lisp::g.unsafe = 1;
    message_box("Image Saving Failed. Is the Disk Full ?", nullptr, MB_OK | MB_SYSTEMMODAL);
    lisp::g.unsafe = unsafe;
}

void message_beep(unsigned type) {
    MessageBeep(type);
}

} // namespace host
