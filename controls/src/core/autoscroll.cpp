/*
 * Scrolls a control while the left button is held and the cursor sits outside or near its client
 * area. DragAutoScroll polls the cursor until a button release is queued and asks AutoScrollDelay
 * how long must pass since the last step. When it has, it calls the caller's step function with
 * the cursor's client position.
 */
#include "core/autoscroll.h"

#include <cstdlib>

namespace vellum {

int AutoScrollDelay(const RECT& client, POINT cursor, POINT last, bool horizontal) {
    int outside = cursor.y < client.top       ? client.top - cursor.y
                  : cursor.y >= client.bottom ? cursor.y - client.bottom + 1
                                              : 0;
    // Below or above the client area, the pause shrinks with distance: 10 pixels out gives 200, 30
    // out gives 400 - 300 = 100, and past 40 the pause is 0, so a step follows each poll.
    if (outside > 0) {
        if (outside > 40) return 0;
        if (outside < 20) return 200;
        return 400 - 10 * outside;
    }
    if (!horizontal) return 0;
    int side = cursor.x < client.left     ? client.left - cursor.x
               : cursor.x >= client.right ? cursor.x - client.right + 1
                                          : 0;
    if (side > 9) return 0;
    int dx = std::abs(cursor.x - last.x), dy = std::abs(cursor.y - last.y);
    // Movement since the last step that is more vertical than sideways, or wider than 20 pixels,
    // gives no pause; a sideways move of 15 pixels gives 600 - 450 = 150.
    if (((dx > 2 || dy > 2) && dy >= dx) || dx > 20) return 0;
    if (dx < 10) return 300;
    return 600 - 30 * dx;
}

void DragAutoScroll(HWND window, ControlHeader* control, ScrollStep step, bool horizontal) {
    if (GetVersion() & 0x80000000u) return; // only where the message peek below is reliable
    POINT last = {};
    GetCursorPos(&last);
    ScreenToClient(window, &last);
    DWORD lastTime = GetTickCount();
    MSG msg;
    // PM_NOREMOVE leaves the release in the queue for the control's own handler to end the drag.
    while (!PeekMessageA(&msg, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
        if (!IsWindow(window)) return;
        POINT cursor;
        GetCursorPos(&cursor);
        ScreenToClient(window, &cursor);
        if (control->flags & HF_CANCEL) {
            // Posting a release lets the control's usual release handling finish the drag.
            PostMessageA(window, WM_LBUTTONUP, 0, cursor.x);
            return;
        }
        RECT client;
        GetClientRect(window, &client);
        DWORD now = GetTickCount();
        // Unsigned subtraction keeps the elapsed time right across a tick-count wrap.
        if (now - lastTime > DWORD(AutoScrollDelay(client, cursor, last, horizontal))) {
            step(window, MAKELONG(cursor.x, cursor.y));
            UpdateWindow(window);
            last = cursor;
            lastTime = now;
        }
        // Let the system deliver input while we wait.
        Sleep(1);
    }
}

} // namespace vellum
