// The push button, check box and radio button class "HButt".
#include "core/control.h"

namespace {

struct ButtonInstance {
    ControlHeader header;
    BYTE state[64 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

VEXPORT LRESULT VAPI HButtMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<ButtonInstance>(window, message, lParam, flag, instance, result))
            return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HButtWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HButtMsgHandler, 4);
}
