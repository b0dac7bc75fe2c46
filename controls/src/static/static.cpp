// The static text, picture and line class "HStat".
#include "core/control.h"

namespace {

struct StaticInstance {
    ControlHeader header;
    BYTE state[44 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

VEXPORT LRESULT VAPI HStatMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<StaticInstance>(window, message, lParam, flag, instance, result))
            return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HStatWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HStatMsgHandler, 0);
}
