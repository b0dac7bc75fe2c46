// Centring of the kernel's dialogs on the screen.
#include "host/host.h"

namespace host {

POINT centre_position(int screen_w, int screen_h, int w, int h) {
    // C++ division truncates toward zero, also for a window larger than the
    // screen (a negative offset).
    return POINT{(screen_w - w) / 2, (screen_h - h) / 2};
}

void centre_window(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r))
        return;
    POINT p = centre_position(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                              r.right - r.left, r.bottom - r.top);
    SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace host
