// The list class "HList".
#include "core/control.h"

namespace {

struct ListInstance {
    ControlHeader header;
    BYTE state[120 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

VEXPORT LRESULT VAPI HListMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<ListInstance>(window, message, lParam, flag, instance, result)) return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HListWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HListMsgHandler, 0);
}
