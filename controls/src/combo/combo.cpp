// The combo box class "HComb".
#include "core/control.h"

namespace {

struct ComboInstance {
    ControlHeader header;
    BYTE state[64 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

VEXPORT LRESULT VAPI HCombMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<ComboInstance>(window, message, lParam, flag, instance, result))
            return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HCombWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HCombMsgHandler, 0);
}
