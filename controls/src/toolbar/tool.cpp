// The toolbar class "HTool".
#include "core/control.h"

namespace {

struct ToolInstance {
    ControlHeader header;
    BYTE state[40 - sizeof(ControlHeader)];
};

} // namespace

using namespace vellum;

static LRESULT VAPI HToolMsgHandler(HWND window, UINT message, WPARAM, LPARAM lParam,
                                    int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        LRESULT result = 0;
        if (Lifecycle<ToolInstance>(window, message, lParam, flag, instance, result)) return result;
        *flag = 1;
        return 0;
    });
}

VEXPORT LRESULT VAPI HToolWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HToolMsgHandler, 0);
}
