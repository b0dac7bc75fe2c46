// The edit field classes "HEdit" and "HEdit_SS" (one window procedure).
#include "core/control.h"

namespace {

struct EditInstance {
    ControlHeader header;
    BYTE state[64 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

VEXPORT LRESULT VAPI HEditMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<EditInstance>(window, message, lParam, flag, instance, result)) return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HEditWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HEditMsgHandler, 0);
}
