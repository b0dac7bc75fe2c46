// Exported geometry, dialog-information and small utility helpers.
#include <cstdarg>
#include <cstring>

#include "core/vellum.h"

namespace {

// A process-wide value that is only stored and read back, never checked.
int g_overwriteMode;

BOOL CALLBACK DestroyChild(HWND child, LPARAM parent) {
    // Only direct children: the others go with their parents.
    if (GetParent(child) == reinterpret_cast<HWND>(parent)) DestroyWindow(child);
    // Returning TRUE keeps the enumeration going over every descendant.
    return TRUE;
}

} // namespace

// Returns the previous mode so the caller can restore it.
VEXPORT int VAPI SetOverwriteMode(int mode) {
    int previous = g_overwriteMode;
    g_overwriteMode = mode;
    return previous;
}

VEXPORT int VAPI GetOverwriteMode() {
    return g_overwriteMode;
}

VEXPORT const char* VAPI GetHelpName() {
    return "Vellum.hlp";
}

extern "C" void __cdecl WriteDebug(const char* format, ...) {
    if (!format) return;
    // The system formatter writes up to 1024 characters and takes no buffer
    // size, so it gets room for all of them before the text is cut to 255.
    char text[1025];
    va_list args;
    va_start(args, format);
    wvsprintfA(text, format, args);
    va_end(args);
    text[255] = 0;
    OutputDebugStringA(text);
}

// Returns the previous procedure. It returns null when the window is invalid or already uses
// procedure, so a procedure never replaces, and then calls, itself.
VEXPORT WNDPROC VAPI SubclassWW(HWND window, WNDPROC procedure) {
    if (!IsWindow(window)) return nullptr;
    auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    if (current == procedure) return nullptr;
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

// The window is centred in its parent's client area, in screen coordinates unless it is a child,
// or on the screen when it has no parent; yOffset is then added. A 200-wide window in a 640-wide
// area gets x = 220. Only negative positions are clamped.
VEXPORT BOOL VAPI CenterWindow(HWND window, int yOffset) {
    if (!IsWindow(window)) return FALSE;
    RECT r;
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    HWND parent = GetParent(window);
    bool child = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0;
    RECT area;
    if (parent) {
        GetClientRect(parent, &area);
        if (!child) MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
    } else {
        SetRect(&area, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2 + yOffset;
    // A child's coordinates are its parent's client coordinates; 0 there is
    // the parent's top-left corner.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return MoveWindow(window, x, y, width, height, TRUE);
}

VEXPORT void VAPI RCtoS(HWND window, RECT* rect) {
    if (!rect) return;
    // A RECT is laid out as two POINTs, so each corner is converted in place.
    ClientToScreen(window, reinterpret_cast<POINT*>(&rect->left));
    ClientToScreen(window, reinterpret_cast<POINT*>(&rect->right));
}

VEXPORT void VAPI RStoC(HWND window, RECT* rect) {
    if (!rect) return;
    ScreenToClient(window, reinterpret_cast<POINT*>(&rect->left));
    ScreenToClient(window, reinterpret_cast<POINT*>(&rect->right));
}

VEXPORT int VAPI WindowWidth(HWND window) {
    RECT r;
    // Returns 0 for an invalid window.
    if (!IsWindow(window) || !GetWindowRect(window, &r)) return 0;
    return r.right - r.left;
}

VEXPORT int VAPI WindowHeight(HWND window) {
    RECT r;
    if (!IsWindow(window) || !GetWindowRect(window, &r)) return 0;
    return r.bottom - r.top;
}

// The low word is the average width of the 52 letters and the high word is the font height: 52
// letters over 364 pixels give 7. A null font measures the system font.
VEXPORT LONG VAPI GetBaseUnits(HFONT font) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    SIZE size = {};
    GetTextExtentPoint32A(dc, kLetters, 52, &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return MAKELONG(size.cx / 52, size.cy);
}

VEXPORT BOOL VAPI ClearDialog(HWND window) {
    // Redrawing is held off while the children are destroyed, and the whole window is repainted
    // afterwards. The result is EnumChildWindows' result.
    SendMessageA(window, WM_SETREDRAW, FALSE, 0);
    BOOL result = EnumChildWindows(window, DestroyChild, reinterpret_cast<LPARAM>(window));
    SendMessageA(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return result;
}

// Attaches a block as property "L" and fails if one is already attached. With no block and a
// non-zero byte count it allocates a zeroed block, and frees it again if the property cannot be
// set; a block the caller supplied is never freed here.
VEXPORT void* VAPI CreateDlgInfo(HWND window, void* block, DWORD bytes) {
    if (!IsWindow(window) || GetPropA(window, "L")) return nullptr;
    bool allocated = false;
    if (!block && bytes) {
        block = GlobalAlloc(GPTR, bytes);
        allocated = block != nullptr;
    }
    if (!block) return nullptr;
    if (!SetPropA(window, "L", block)) {
        if (allocated) GlobalFree(block);
        return nullptr;
    }
    return block;
}

VEXPORT void* VAPI GetDlgInfo(HWND window) {
    return GetPropA(window, "L");
}

// Removes both "L" and "H". With free set, GlobalFree is called on the block, whoever allocated
// it, and null is returned; otherwise the block goes back to the caller.
VEXPORT void* VAPI FreeDlgInfo(HWND window, BOOL free) {
    void* block = RemovePropA(window, "L");
    RemovePropA(window, "H");
    if (free && block) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}
