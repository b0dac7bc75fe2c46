// The toolbar class "HTool": a strip docked along one edge of its parent, or
// a small pop-up palette, whose controls come from a dialog template and
// whose controls' notifications go on to the toolbar's notify window.
#include <vector>

#include "core/control.h"
#include "core/helpers.h"

namespace {

// Runs a toolbar window whose child controls are built from a dialog template after the window
// exists. It is then docked along one edge of the parent or, as a pop-up, sized to fit the
// template. HToolCreate makes the window and calls Create. Dock sets position and size from the
// thickness, the edge bits and the parent's client size, and runs again on HToolUpdate, or on
// HTM_SETSIZE and WM_SETFONT when lParam asks. WM_SETFONT rescales the thickness and children by
// the ratio of base units.
constexpr UINT HTM_GETBKBRUSH = WM_USER + 12, HTM_SETBKBRUSH = WM_USER + 13;
constexpr UINT HTM_GETSIZE = WM_USER + 16, HTM_SETSIZE = WM_USER + 17;

// Edge bits in header.style take precedence as TS_LEFT, then TS_RIGHT, then TS_BOTTOM, and none
// means the top edge. TS_OWNFONT is set once WM_SETFONT has supplied a font, which the toolbar
// then never deletes.
constexpr DWORD TS_BOTTOM = 0x0001, TS_LEFT = 0x0002, TS_RIGHT = 0x0004, TS_KEEPLENGTH = 0x0008,
                TS_OWNFONT = 0x8000;

// thickness is the bar's depth across its edge. parentWidth and parentHeight record the parent's
// client size at the last Dock.
struct ToolInstance {
    ControlHeader header;
    int thickness;
    int parentWidth, parentHeight;
    HBRUSH brush;
};
static_assert(sizeof(ToolInstance) == 40, "the toolbar block keeps its size");

// What HToolCreate hands to the window at creation.
struct ToolCreate {
    HINSTANCE instance;
    const char* templateName;
    HWND notify;
};

// A pop-up is recognised by WS_POPUP in the live window style.
bool Popup(const ToolInstance* t) {
    return (GetWindowLongA(t->header.window, GWL_STYLE) & WS_POPUP) != 0;
}
bool Vertical(const ToolInstance* t) {
    return (t->header.style & (TS_LEFT | TS_RIGHT)) != 0;
}

// Returns false without moving anything for a pop-up or a window with no parent. The length runs
// the parent's full client size unless TS_KEEPLENGTH keeps the current one. A TS_BOTTOM bar of
// thickness 30 in a 640 by 480 parent goes to y = 450 at 640 by 30.
bool Dock(ToolInstance* t) {
    HWND w = t->header.window;
    HWND parent = GetParent(w);
    if (Popup(t) || !parent) return false;
    RECT c;
    GetClientRect(parent, &c);
    t->parentWidth = c.right;
    t->parentHeight = c.bottom;
    RECT now;
    GetWindowRect(w, &now);
    // The current length is the height of a left or right bar and the width otherwise.
    int length = Vertical(t) ? now.bottom - now.top : now.right - now.left;
    bool keep = (t->header.style & TS_KEEPLENGTH) != 0;
    int x, y, cx, cy;
    if (t->header.style & TS_LEFT) {
        x = 0, y = 0, cx = t->thickness, cy = keep ? length : c.bottom;
    } else if (t->header.style & TS_RIGHT) {
        x = c.right - t->thickness, y = 0, cx = t->thickness, cy = keep ? length : c.bottom;
    } else if (t->header.style & TS_BOTTOM) {
        x = 0, y = c.bottom - t->thickness, cx = keep ? length : c.right, cy = t->thickness;
    } else {
        x = 0, y = 0, cx = keep ? length : c.right, cy = t->thickness;
    }
    MoveWindow(w, x, y, cx, cy, TRUE);
    return true;
}

// Old and new base units for RescaleChild, the font each child gets, and the toolbar whose direct
// children are moved.
struct Rescale {
    int oldX, oldY, newX, newY;
    HFONT font;
    HWND toolbar;
};

// Scales one child's position and size, x by the horizontal and y by the vertical unit ratio, and
// gives it the new font without redrawing. A zero old unit leaves that axis unscaled.
BOOL CALLBACK RescaleChild(HWND child, LPARAM data) {
    auto* r = reinterpret_cast<Rescale*>(data);
    // EnumChildWindows also reaches grandchildren; only the toolbar's own children are rescaled.
    if (GetParent(child) != r->toolbar) return TRUE;
    RECT rc;
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, r->toolbar, reinterpret_cast<POINT*>(&rc), 2);
    auto scale = [](int v, int from, int to) { return from ? MulDiv(v, to, from) : v; };
    // A 3-pixel top margin stays out of the scaling: with vertical units going from 16 to 20, a
    // child at y 43 moves to 3 + 40 * 20 / 16 = 53.
    int top = rc.top - 3;
    int x = scale(rc.left, r->oldX, r->newX), y = 3 + scale(top, r->oldY, r->newY);
    int cx = scale(rc.right - rc.left, r->oldX, r->newX);
    int cy = scale(rc.bottom - rc.top, r->oldY, r->newY);
    MoveWindow(child, x, y, cx, cy, FALSE);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(r->font), FALSE);
    return TRUE;
}

// HToolCreate calls this once, after CreateWindowExA returns. A null info leaves the window as it
// was made.
void Create(ToolInstance* t, const ToolCreate* info) {
    HWND w = t->header.window;
    if (!info) return;
    // A notify window given to HToolCreate replaces the one recorded at creation.
    if (info->notify) t->header.notify = info->notify;
    RECT size = {};
    HFONT font = nullptr;
    // The controls are made inside a window of a useful size: controls made
    // in an empty window may never be shown.
    if (HWND parent = GetParent(w)) {
        RECT c;
        GetClientRect(parent, &c);
        SetWindowPos(w, nullptr, 0, 0, c.right > 0 ? c.right : 1, c.bottom > 0 ? c.bottom : 1,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    // Fills size with the template's extent and font with its font. With no template name, size
    // stays empty and the thickness becomes 0.
    if (info->templateName) CreateDialogInWin(info->instance, info->templateName, w, &size, &font);
    t->header.font = font;
    if (Popup(t)) {
        // A pop-up's frame is grown from the template's client extent by AdjustWindowRect, and the
        // window keeps its position.
        RECT frame = size;
        AdjustWindowRect(&frame, DWORD(GetWindowLongA(w, GWL_STYLE)), FALSE);
        RECT now;
        GetWindowRect(w, &now);
        MoveWindow(w, now.left, now.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        return;
    }
    // The thickness is the template's width for a vertical bar and its height otherwise.
    t->thickness = Vertical(t) ? size.right : size.bottom;
    // The length first takes the template's, for a toolbar that keeps it.
    RECT now;
    // Mapping into parent coordinates lets MoveWindow keep the position while taking the template
    // size, which Dock then reads as the length.
    GetWindowRect(w, &now);
    MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&now), 2);
    MoveWindow(w, now.left, now.top, size.right, size.bottom, FALSE);
    Dock(t);
}

// Handles messages once the block exists. Unhandled messages, and colour messages with no notify
// window, are marked through *flag.
LRESULT ToolMessage(ToolInstance* t, UINT message, WPARAM wParam, LPARAM lParam, int* flag) {
    HWND w = t->header.window;
    switch (message) {
    case WM_CREATE:
        // The controls are built once the window stands (HToolCreate):
        // switching redrawing off and on while the window is still being
        // made would mark it visible before it is shown.
        t->brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        return 0;
    case WM_COMMAND:
        // Child commands go to the notify window unless HF_NONOTIFY is set, and its answer is
        // returned.
        if (t->header.notify && !(t->header.flags & HF_NONOTIFY))
            return SendMessageA(t->header.notify, WM_COMMAND, wParam, lParam);
        return 0;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
        // The notify window answers the children's colour requests, so it decides how they are
        // coloured.
        if (t->header.notify) return SendMessageA(t->header.notify, message, wParam, lParam);
        break;
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT r;
        GetClientRect(w, &r);
        // Falls back to the system button-face brush when no brush is held.
        if (Popup(t)) {
            FillRect(dc, &r, t->brush ? t->brush : GetSysColorBrush(COLOR_BTNFACE));
        } else {
            // A flat button face whose ends lie outside the window.
            RECT face = r;
            if (Vertical(t))
                InflateRect(&face, 0, 2);
            else
                InflateRect(&face, 2, 0);
            // The brush is selected into the DC only for the Draw3DBorder call, then the previous
            // object is put back.
            HGDIOBJ old = SelectObject(dc, t->brush ? t->brush : GetSysColorBrush(COLOR_BTNFACE));
            Draw3DBorder(dc, &face, 1, TRUE);
            SelectObject(dc, old);
        }
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_SETFONT: {
        HFONT old = t->header.font;
        HFONT font = reinterpret_cast<HFONT>(wParam);
        // Base units carry the horizontal value in the low word and the vertical value in the high
        // word. Outside a 6-pixel margin, the thickness scales by the vertical ratio for a
        // horizontal bar and the horizontal ratio for a vertical one. Thickness 30 with units 16
        // to 20 becomes 6 + 24 * 20 / 16 = 36. A zero old vertical unit skips this.
        LONG from = GetBaseUnits(old), to = GetBaseUnits(font);
        // The thickness keeps its 6 pixels of margin.
        if (HIWORD(from))
            t->thickness = 6 + MulDiv(t->thickness - 6, Vertical(t) ? LOWORD(to) : HIWORD(to),
                                      Vertical(t) ? LOWORD(from) : HIWORD(from));
        if (t->thickness < 0) t->thickness = 0;
        Rescale r{LOWORD(from), HIWORD(from), LOWORD(to), HIWORD(to), font, w};
        EnumChildWindows(w, RescaleChild, reinterpret_cast<LPARAM>(&r));
        // The old font is deleted only when it came from the template, before any WM_SETFONT;
        // fonts given through this message stay the caller's.
        if (old && old != font && !(t->header.style & TS_OWNFONT)) DeleteObject(old);
        t->header.font = font;
        t->header.style |= TS_OWNFONT;
        // A nonzero lParam docks again, so the new thickness reaches the window.
        if (lParam) Dock(t);
        InvalidateRect(w, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HTM_GETBKBRUSH:
        return reinterpret_cast<LRESULT>(t->brush);
    // A zero wParam makes a fresh button-face brush. The old brush is returned, not deleted, while
    // the brush held at destruction is deleted in WM_NCDESTROY whoever made it.
    case HTM_SETBKBRUSH: {
        HBRUSH old = t->brush;
        t->brush = wParam ? reinterpret_cast<HBRUSH>(wParam)
                          : CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        InvalidateRect(w, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HTM_GETSIZE:
        return t->thickness;
    case HTM_SETSIZE:
        // Negative sizes become 0. A nonzero lParam docks again, and the stored thickness is
        // returned.
        t->thickness = int(wParam) < 0 ? 0 : int(wParam);
        if (lParam) Dock(t);
        return t->thickness;
    case HM_SETSTYLE:
        // The whole style is replaced, TS_OWNFONT included, and the bar is not docked again.
        t->header.style = DWORD(lParam);
        InvalidateRect(w, nullptr, TRUE);
        return 1;
    }
    *flag = 1;
    return 0;
}

} // namespace

using namespace vellum;

// Makes the block on WM_NCCREATE. On WM_NCDESTROY it deletes the brush and any template font
// before the block is released.
static LRESULT VAPI HToolMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* t = static_cast<ToolInstance*>(instance);
        if (message == WM_NCCREATE) {
            ControlHeader* h = CreateInstance(window, lParam, sizeof(ToolInstance), flag);
            return h ? TRUE : FALSE;
        }
        if (message == WM_NCDESTROY) {
            if (t) {
                if (t->brush) DeleteObject(t->brush);
                if (t->header.font && !(t->header.style & TS_OWNFONT)) DeleteObject(t->header.font);
            }
            DestroyInstance(window, instance, flag);
            return 0;
        }
        if (!t) {
            *flag = 1;
            return 0;
        }
        return ToolMessage(t, message, wParam, lParam, flag);
    });
}

// Window procedure for HTool, routing messages through HToolMsgHandler.
VEXPORT LRESULT VAPI HToolWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HToolMsgHandler, 0);
}

// A negative style, which carries the WS_POPUP bit, makes a captioned pop-up with a system menu
// and no id. Any other style makes a visible child whose id goes in as the menu handle. Returns
// the new window.
VEXPORT HWND VAPI HToolCreate(HINSTANCE instance, const char* templateName, HWND parent,
                              HWND notifyWindow, LONG style, int id, int x, int y) {
    return reinterpret_cast<HWND>(Guarded([&]() -> LRESULT {
        ToolCreate info{instance, templateName, notifyWindow};
        DWORD windowStyle;
        HMENU menu;
        if (style < 0) {
            windowStyle = DWORD(style) | WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                          WS_SYSMENU;
            menu = nullptr;
        } else {
            // The bar paints its face in WM_ERASEBKGND: its controls are kept out.
            windowStyle = DWORD(style) | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
            menu = reinterpret_cast<HMENU>(INT_PTR(id));
        }
        // The size is left to CW_USEDEFAULT because Create sets it from the parent and the
        // template.
        HWND w = CreateWindowExA(0, "HTool", "", windowStyle, x, y, CW_USEDEFAULT, CW_USEDEFAULT,
                                 parent, menu, ModuleInstance(), nullptr);
        // The controls are built only after CreateWindowExA has returned, using the block the
        // handler made.
        if (ControlHeader* c = FindControl(w)) Create(reinterpret_cast<ToolInstance*>(c), &info);
        return reinterpret_cast<LRESULT>(w);
    }));
}

// Docks a toolbar again, such as after its parent was resized. Returns FALSE for a window with no
// block, one of another class, or a pop-up.
VEXPORT BOOL VAPI HToolUpdate(HWND toolbar) {
    return BOOL(Guarded([&]() -> LRESULT {
        ControlHeader* c = FindControl(toolbar);
        if (!c) return FALSE;
        char name[16];
        // The class check makes sure only an HTool block is treated as a ToolInstance.
        if (!GetClassNameA(toolbar, name, sizeof name) || lstrcmpiA(name, "HTool") != 0)
            return FALSE;
        return Dock(reinterpret_cast<ToolInstance*>(c)) ? TRUE : FALSE;
    }));
}
