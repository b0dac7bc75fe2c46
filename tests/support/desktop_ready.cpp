// Runs before the tests that open windows: under a slow emulator Wine's
// desktop process can start later than the first window wants it, and that
// window then fails.  This waits until a window can really be made.
#include <cstdio>
#include <windows.h>

int main() {
    for (int attempt = 0; attempt < 240; ++attempt) {
        HWND w = CreateWindowExA(0, "STATIC", "ready", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (w) {
            DestroyWindow(w);
            std::printf("desktop ready after %d attempts\n", attempt + 1);
            return 0;
        }
        Sleep(500);
    }
    std::printf("no window could be made in two minutes (error %lu)\n", GetLastError());
    return 1;
}
