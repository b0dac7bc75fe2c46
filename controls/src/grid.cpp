// The data grid class "HGrid".
#include "control.h"

namespace {

struct GridInstance {
    ControlHeader header;
    // The header plus these opaque bytes always total 24 + 96 = 120 bytes, whatever size
    // ControlHeader has.
    BYTE state[(24 + 96) - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

static LRESULT VAPI HGridMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                    int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        // Lifecycle gets the first chance at each message; when it takes the message, its result
        // is returned.
        if (Lifecycle<GridInstance>(window, message, lParam, flag, instance, result)) return result;
        *flag = 1;
        // Any message Lifecycle does not take sets the flag, so default handling runs.
        return 0;
    });
}

VEXPORT LRESULT VAPI HGridWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HGridMsgHandler, 0);
}
