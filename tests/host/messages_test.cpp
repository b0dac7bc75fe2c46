/*
 * Checks the host's non-fatal message boxes by pointing host::message_box_hook at a recorder
 * instead of showing real boxes. Each message function must show exactly one box with its fixed
 * text, a null caption and its own flags. The out-of-memory message must also set lisp::g.unsafe.
 * Each test puts the hook back to null at its end.
 */
#include "host/host.h"
#include "memory/globals.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Seen {
    std::string text;
    const char* caption;
    unsigned flags;
    int count;
} seen;

int watch(const char* text, const char* caption, unsigned flags) {
    // The aggregate assignment copies the text into a std::string but keeps the caption as a
    // pointer, so a null caption can be checked. count carries over plus one, so it reads 1 after
    // one box from a cleared seen.
    seen = {text, caption, flags, seen.count + 1};
    return IDOK;
}

// Boxes with no caption must pass a null caption so the system's own is used.
TEST(Messages, NonFatalBoxes) {
    struct Case {
        void (*show)();
        const char* text;
        unsigned flags;
    } cases[] = {
        {host::out_of_memory_message, "Out of Memory. The Application is Quitting.",
         MB_OK | MB_TASKMODAL | MB_SYSTEMMODAL},
        {host::image_load_failed_message, "Image Loading Failed. The Application is Quitting.",
         MB_OK | MB_SYSTEMMODAL},
        {host::image_save_failed_message, "Image Saving Failed. Is the Disk Full ?",
         MB_OK | MB_SYSTEMMODAL},
    };
    host::message_box_hook = watch;
    for (const Case& c : cases) {
        // Cleared before each case so count starts from 0 and the previous case's text can't
        // match.
        seen = {};
        c.show();
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.caption, nullptr) << c.text;
        EXPECT_EQ(seen.flags, c.flags) << c.text;
    }
    host::message_box_hook = nullptr;
}

TEST(Messages, OutOfMemorySetsTheUnsafeFlag) {
    host::message_box_hook = watch;
    lisp::g.unsafe = 0;
    host::out_of_memory_message();
    EXPECT_NE(lisp::g.unsafe, 0u);
    lisp::g.unsafe = 0;
    host::message_box_hook = nullptr;
}

} // namespace
