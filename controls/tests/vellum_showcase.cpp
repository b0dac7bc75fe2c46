// Shows the library's pictures, cursors, icon, borders and push-button faces
// in one window, for looking at them in a screenshot.
//
//   vellum_showcase [SECONDS]      shows the window (default 30 s)
//   vellum_showcase --save FILE    paints the same picture into FILE (.bmp)
#include <cstdlib>
#include <string>

#include "vellum_api.h"

namespace {

const char* const kNames[] = {"HC1",  "HC2",  "HC3", "HC4",   "HC5",  "HC6",    "HR1", "HR2",
                              "HR3",  "HR4",  "CB1", "CB2",   "CB3",  "CB4",    "CB5", "CB6",
                              "RB1",  "RB2",  "RB3", "RB4",   "OK",   "CANCEL", "OK1", "OK2",
                              "CAN1", "CAN2", "CLR", "GPUSH", "HLP1", "HLP2"};

void Label(HDC dc, int x, int y, const char* text) {
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text, lstrlenA(text));
}

void Paint(HWND w, HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    // Pictures, drawn with green as the transparent colour.
    int x = 10, y = 10;
    for (const char* name : kNames) {
        PictureRecord p = {};
        if (V().VellumLoadPicture(GetModuleHandleA(nullptr), name, &p)) {
            SIZE s;
            V().VellumPictureSize(&p, &s);
            V().VellumDrawPicture(dc, &p, x, y + 14, RGB(0, 255, 0));
            Label(dc, x, y, name);
            x += (s.cx > 40 ? s.cx : 40) + 8;
            V().VellumReleasePicture(&p, FALSE);
        }
        if (x > 560) {
            x = 10;
            y += 56;
        }
    }
    y += 60;
    x = 10;
    for (int id : {2002, 2004, 2003, 2005}) {
        PictureRecord p = {};
        if (V().VellumLoadPicture(nullptr, MAKEINTRESOURCEA(id), &p)) {
            V().VellumDrawPicture(dc, &p, x, y + 14, RGB(0, 255, 0));
            Label(dc, x, y, std::to_string(id).c_str());
            V().VellumReleasePicture(&p, FALSE);
        }
        x += 44;
    }
    for (int id : {4301, 4302, 4303, 4304}) {
        HCURSOR c = LoadCursorA(V().module, MAKEINTRESOURCEA(id));
        RECT back = {x, y + 14, x + 32, y + 46};
        FillRect(dc, &back, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        DrawIconEx(dc, x, y + 14, c, 32, 32, 0, nullptr, DI_NORMAL);
        Label(dc, x, y, std::to_string(id).c_str());
        x += 48;
    }
    HICON icon =
        static_cast<HICON>(LoadImageA(V().module, MAKEINTRESOURCEA(3000), IMAGE_ICON, 32, 32, 0));
    DrawIconEx(dc, x, y + 14, icon, 32, 32, 0, nullptr, DI_NORMAL);
    Label(dc, x, y, "3000");

    // Borders of every kind, filled with white.
    y += 70;
    x = 10;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (int kind = 0; kind <= 4; ++kind) {
        RECT r = {x, y + 14, x + 60, y + 44};
        V().Draw3DBorder(dc, &r, kind, TRUE);
        Label(dc, x, y, ("kind " + std::to_string(kind)).c_str());
        x += 75;
    }
    SelectObject(dc, oldBrush);

    // Push-button faces.
    y += 60;
    x = 10;
    struct Face {
        const char* label;
        int depth, flags;
        const char* caption;
    } faces[] = {
        {"plain", 2, 0, "Push"},          {"default", 2, 0x02, "Default"},
        {"pressed", 2, 0x04, "Pressed"},  {"square", 1, 0x40, "Square"},
        {"etched", 2, 0x20, "Etched"},    {"disabled", 2, 0x01 | 0x20, "Disabled"},
        {"two lines", 2, 0, "Two^lines"}, {"right", 2, 0x10, "Right"},
    };
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    for (const Face& f : faces) {
        RECT r = {x, y + 14, x + 74, y + 50};
        V().DrawPushButton(w, dc, &r, f.depth, f.flags, f.caption, font, nullptr, 0);
        Label(dc, x, y, f.label);
        x += 84;
        if (x > 600) {
            x = 10;
            y += 60;
        }
    }
    PictureRecord ok = {};
    V().VellumLoadPicture(nullptr, "OK1", &ok);
    RECT r = {x, y + 14, x + 74, y + 50};
    V().DrawPushButton(w, dc, &r, 2, 0, nullptr, nullptr, static_cast<HBITMAP>(ok.image),
                       RGB(0, 255, 0));
    Label(dc, x, y, "picture");
    V().VellumReleasePicture(&ok, FALSE);
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_TIMER:
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Paints into a bitmap of the window's client size and writes it as a file.
int Save(const char* path) {
    const int width = 704, height = 520;
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    Paint(nullptr, dc);
    GdiFlush();
    const DWORD rowBytes = ((width * 3 + 3) / 4) * 4, imageBytes = rowBytes * height;
    BITMAPFILEHEADER f = {};
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof h;
    f.bfSize = f.bfOffBits + imageBytes;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, &f, sizeof f, &written, nullptr);
    WriteFile(file, &h, sizeof h, &written, nullptr);
    WriteFile(file, bits, imageBytes, &written, nullptr);
    CloseHandle(file);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    V().module = LoadLibraryA("VELLUM32.dll");
    if (!V().module) return 1;
#define BIND(name, ...)                                                                            \
    V().name = reinterpret_cast<VellumApi::name##_t>(                                              \
        reinterpret_cast<void*>(GetProcAddress(V().module, #name)));
    VELLUM_EXPORTS(BIND)
#undef BIND
    if (argc > 2 && std::string(argv[1]) == "--save") return Save(argv[2]);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "VellumShowcase";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("VellumShowcase", "VELLUM32 pictures and faces",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 720, 560, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SetTimer(w, 1, UINT((argc > 1 ? std::atoi(argv[1]) : 30) * 1000), nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
