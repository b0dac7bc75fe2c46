// The drop-down list class "HDrop", a copy of the list class with its own procedure.
#include "core/control.h"

namespace {

struct DropInstance {
    ControlHeader header;
    BYTE state[120 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

static LRESULT VAPI HDropMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                    int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<DropInstance>(window, message, lParam, flag, instance, result)) return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HDropWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HDropMsgHandler, 0);
}
