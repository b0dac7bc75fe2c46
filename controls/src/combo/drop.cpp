// The drop-down list class "HDrop": the list class with its own procedure.
// It never takes the focus or the activation: a click hands the focus to the
// combo box's field (kept in the extra bytes after the instance) and a button
// release closes the open drop-down.
#include "combo/combo.h"
#include "core/control.h"
#include "list/list.h"

using namespace vellum;

namespace {

constexpr int kFieldIndex = 4;

HWND FieldOf(HWND window) {
    return reinterpret_cast<HWND>(GetWindowLongPtrA(window, kFieldIndex));
}

bool IsPopup(HWND window) {
    HWND parent = GetParent(window);
    return !parent || parent == GetDesktopWindow() ||
           !(GetWindowLongA(window, GWL_STYLE) & WS_CHILD);
}

LRESULT VAPI HDropMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             int* useDefault, void* instance) {
    switch (message) {
    case WM_MOUSEACTIVATE:
        if (useDefault) *useDefault = 0;
        return MA_NOACTIVATE;
    case WM_CREATE: {
        LRESULT r = ListMessage(window, message, wParam, lParam, useDefault, instance);
        // A pop-up list shows its focus brush, as the focused list would.
        if (IsPopup(window)) {
            LRESULT brush = SendMessageA(window, HLM_GETFOCUSBRUSH, 0, 0);
            SendMessageA(window, HLM_SETBKBRUSH, WPARAM(brush), 0);
        }
        return r;
    }
    case WM_LBUTTONUP: {
        LRESULT r = ListMessage(window, message, wParam, lParam, useDefault, instance);
        if (IsWindow(window)) {
            auto* header = static_cast<ControlHeader*>(instance);
            if (header && header->notify)
                PostMessageA(header->notify, HCM_DROPRELEASED, 0, reinterpret_cast<LPARAM>(window));
        }
        return r;
    }
    }
    return ListMessage(window, message, wParam, lParam, useDefault, instance);
}

} // namespace

namespace vellum {
// The window that a click on a drop-down list focuses instead of the list;
// null for other lists.
HWND DropFocusTarget(HWND window) {
    char name[8] = {};
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, "HDrop") != 0) return nullptr;
    return FieldOf(window);
}
} // namespace vellum

VEXPORT LRESULT VAPI HDropWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HDropMsgHandler, 0);
}
