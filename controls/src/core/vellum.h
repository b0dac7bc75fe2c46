// What every control of the library shares: the instance header, the common
// messages, the shared window procedure and the notification rules.
#pragma once

#include <windows.h>

#include <cstddef>

#include "base/vapi.h"

// Common messages.
constexpr UINT HM_GETMODIFY = WM_USER + 113;
constexpr UINT HM_SETMODIFY = WM_USER + 114;
constexpr UINT HM_SETNONOTIFY = WM_USER + 119;
constexpr UINT HM_GETNONOTIFY = WM_USER + 120;
constexpr UINT HM_GETINSTANCE = WM_USER + 123;
constexpr UINT HM_SETINSTANCE = WM_USER + 124;
constexpr UINT HM_GETNOTIFYWND = WM_USER + 125;
constexpr UINT HM_SETNOTIFYWND = WM_USER + 126;
constexpr UINT HM_GETSTYLE = WM_USER + 127;
constexpr UINT HM_SETSTYLE = WM_USER + 128;
constexpr UINT HM_CANCEL = WM_USER + 131;

// The grid asks its notify window for its brush with this message.
constexpr UINT WM_CTLCOLORGRID = WM_USER + 424;

// Posted to an edit field to take the focus back once the current focus
// change is over.
constexpr UINT HEM_REFOCUS = WM_USER + 31;

// Notification sent when ParseData had to clamp a date or time.
constexpr int HN_INVALIDVALUE = 0x602;

// Header flags.
constexpr WORD HF_NONOTIFY = 0x0800;
constexpr WORD HF_CANCEL = 0x1000;
constexpr WORD HF_MODIFIED = 0x2000;

// Colour kinds of ControlBrush.
enum ColourKind { CK_EDIT = 1, CK_LISTBOX = 2, CK_BUTTON = 3, CK_STATIC = 6, CK_GRID = 21 };

struct ControlHeader {
    HWND window;
    HWND notify;
    DWORD id;
    HFONT font;
    WORD flags;
    DWORD style;
};
static_assert(offsetof(ControlHeader, flags) == 16 && offsetof(ControlHeader, style) == 20,
              "the header layout is shared with hosts");

typedef LRESULT(VAPI* MsgHandler)(HWND, UINT, WPARAM, LPARAM, int* useDefault, void* instance);

namespace vellum {

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);
HCURSOR ArrowCursor();
HCURSOR IBeamCursor();

// Runs a message through a class's handler and the common messages.
LRESULT SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, MsgHandler handler,
                      int instanceIndex);

// WM_NCCREATE and WM_NCDESTROY for a control whose instance block has the
// given size.  CreateInstance returns the new block, or null when the
// allocation failed (the handler then returns 0 with the flag clear).
ControlHeader* CreateInstance(HWND window, LPARAM createParams, size_t bytes, int* useDefault);
void DestroyInstance(HWND window, void* instance, int* useDefault);

// Sends a WM_COMMAND notification; non-zero when the receiver cancelled.
LRESULT Notify(ControlHeader* control, int code);

// The brush the notify window gives for painting a control of this kind.
HBRUSH ControlBrush(ControlHeader* control, HDC dc, int kind);

// A three-dimensional frame in a control's non-client area, for its
// WM_NCCALCSIZE and WM_NCPAINT: the default handling, then the client shrunk
// by the inset at each side, or the frame of this Draw3DBorder kind drawn
// round the whole window.
LRESULT InsetClient(HWND window, WPARAM wParam, LPARAM lParam, int inset);
LRESULT PaintFrame(HWND window, WPARAM wParam, LPARAM lParam, int kind);

// 2834 or 2609 when the control sits in a form or dialog editor, else 0.
int DesignHostTest(HWND window);

// The header of a window of this library's classes, or null.
ControlHeader* FindControl(HWND window);

// Keeps C++ exceptions from crossing into the caller (Windows or a host).
template <typename F> LRESULT Guarded(F body, LRESULT onError = 0) {
    try {
        return body();
    } catch (...) {
        return onError;
    }
}

} // namespace vellum

// Window procedures and message handlers of the classes.
#define VELLUM_DECLARE_CLASS(Name)                                                                 \
    VEXPORT LRESULT VAPI Name##Wnd(HWND, UINT, WPARAM, LPARAM);                                    \
    VEXPORT LRESULT VAPI Name##MsgHandler(HWND, UINT, WPARAM, LPARAM, int*, void*);

VELLUM_DECLARE_CLASS(HButt)
VELLUM_DECLARE_CLASS(HEdit)
VELLUM_DECLARE_CLASS(HList)
VELLUM_DECLARE_CLASS(HComb)
VELLUM_DECLARE_CLASS(HStat)
VEXPORT LRESULT VAPI HToolWnd(HWND, UINT, WPARAM, LPARAM);
VEXPORT LRESULT VAPI HGridWnd(HWND, UINT, WPARAM, LPARAM);
VEXPORT LRESULT VAPI HDropWnd(HWND, UINT, WPARAM, LPARAM);
