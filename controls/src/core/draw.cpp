// Three-dimensional borders and push-button faces.
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/vellum.h"

namespace {

// One frame: left and top edges with the first pen, right and bottom with
// the second; the rectangle then shrinks to the area inside the frame.
void Frame(HDC dc, RECT& r, HPEN first, HPEN second, bool fill) {
    // Fills with the DC's current brush. A null pen makes Rectangle fill one pixel less in each
    // direction, and the +1 brings the fill out to right and bottom.
    if (fill) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_PEN));
        Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        SelectObject(dc, old);
    }
    HGDIOBJ old = SelectObject(dc, first);
    // The first pen draws up the left edge and along the top; the second draws down the right edge
    // and back along the bottom. LineTo leaves out its end pixel, which is why the bottom line
    // ends at left - 1.
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, second);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left - 1, r.bottom - 1);
    SelectObject(dc, old);
    // Shrinking the rectangle by one lets the next Frame nest directly inside this one.
    InflateRect(&r, -1, -1);
}

// Each use creates three pens from the current system colours and deletes them when it goes out of
// scope; the black pen is a stock object and is not deleted.
struct Pens {
    HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN face = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    ~Pens() {
        DeleteObject(light);
        DeleteObject(shadow);
        DeleteObject(face);
    }
};

// Draws the four edges as separate lines. cutCorners shortens each line by one pixel at both ends,
// so the four corner pixels are left unpainted. The rectangle then shrinks by one.
void BlackFrame(HDC dc, RECT& r, bool cutCorners) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    int c = cutCorners ? 1 : 0;
    MoveToEx(dc, r.left + c, r.top, nullptr);
    LineTo(dc, r.right - c, r.top);
    MoveToEx(dc, r.right - 1, r.top + c, nullptr);
    LineTo(dc, r.right - 1, r.bottom - c);
    MoveToEx(dc, r.right - 1 - c, r.bottom - 1, nullptr);
    LineTo(dc, r.left - 1 + c, r.bottom - 1);
    MoveToEx(dc, r.left, r.bottom - 1 - c, nullptr);
    LineTo(dc, r.left, r.top - 1 + c);
    SelectObject(dc, old);
    InflateRect(&r, -1, -1);
}

} // namespace

// Kinds outside 0 to 4 are ignored. The caller's RECT shrinks by the width of the frames drawn,
// one or two pixels. Kind 0 puts the shadow on the top and left and kind 1 puts it on the bottom
// and right; kinds 2 to 4 nest two frames. Only the inner frame fills.
VEXPORT void VAPI Draw3DBorder(HDC dc, RECT* rect, int kind, BOOL fill) {
    if (!dc || !rect || kind < 0 || kind > 4) return;
    Pens p;
    RECT& r = *rect;
    switch (kind) {
    case 0:
        Frame(dc, r, p.shadow, p.light, fill);
        break;
    case 1:
        Frame(dc, r, p.light, p.shadow, fill);
        break;
    case 2:
        Frame(dc, r, p.light, p.shadow, false);
        Frame(dc, r, p.shadow, p.light, fill);
        break;
    case 3:
        Frame(dc, r, p.shadow, p.light, false);
        Frame(dc, r, p.black, p.face, fill);
        break;
    case 4:
        Frame(dc, r, p.light, p.shadow, false);
        Frame(dc, r, p.light, p.shadow, fill);
        break;
    }
}

namespace {

// Bits of DrawPushButton's flags.
constexpr int kDpbDisabled = 0x01;
constexpr int kDpbDefault = 0x02;
constexpr int kDpbPressed = 0x04;
constexpr int kDpbLeft = 0x08;
constexpr int kDpbRight = 0x10;
constexpr int kDpbEtched = 0x20;
constexpr int kDpbSquare = 0x40;
constexpr int kDpbReturnContents = 0x80;

// Each StringParse call yields one line and moves next forward. The lines are stacked as a block
// centred vertically in area, and each line is aligned right, left or centred as the flags say.
void DrawCaption(HDC dc, const RECT& area, int flags, const char* caption, HFONT font,
                 COLORREF colour) {
    std::vector<std::string> lines;
    const char* next = caption;
    while (next && *next) {
        lines.push_back(StringParse(next, '^', '\\', 0, 0, &next));
    }
    if (lines.empty()) return;
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    int total = 0;
    std::vector<SIZE> sizes;
    for (const std::string& line : lines) {
        SIZE s = {};
        // An empty line is measured as a space to get its height, and its width is then set to 0.
        GetTextExtentPoint32A(dc, line.empty() ? " " : line.c_str(),
                              int(line.empty() ? 1 : line.size()), &s);
        if (line.empty()) s.cx = 0;
        sizes.push_back(s);
        total += s.cy;
    }
    auto paint = [&](int dx, COLORREF c) {
        SetTextColor(dc, c);
        // dx moves the etched copy one pixel right and one pixel down.
        int y = area.top + (area.bottom - area.top - total) / 2 + dx;
        for (size_t i = 0; i < lines.size(); ++i) {
            int x;
            if (flags & kDpbRight)
                x = area.right - sizes[i].cx;
            else if (flags & kDpbLeft)
                x = area.left;
            else
                x = area.left + (area.right - area.left - sizes[i].cx) / 2;
            TextOutA(dc, x + dx, y, lines[i].c_str(), int(lines[i].size()));
            y += sizes[i].cy;
        }
    };
    // The white etched copy is drawn first so the main text lies on top of it; disabled text uses
    // the system grey instead of colour.
    if (flags & kDpbEtched) paint(1, RGB(255, 255, 255));
    paint(0, (flags & kDpbDisabled) ? GetSysColor(COLOR_GRAYTEXT) : colour);
    if (oldFont) SelectObject(dc, oldFont);
}

} // namespace

// The rectangle is treated as inclusive, hence the +1. Everything is drawn into an off-screen
// bitmap and copied once: first the face, the outer black frame and an extra frame for the default
// button, then the pressed or raised bevel, then a bitmap or the caption centred in what remains.
VEXPORT void VAPI DrawPushButton(HWND window, HDC dc, RECT* rect, int depth, int flags,
                                 const char* caption, HFONT font, HBITMAP bitmap,
                                 COLORREF textColour) {
    if (!dc || !rect) return;
    vellum::Guarded([&]() -> LRESULT {
        const int width = rect->right - rect->left + 1, height = rect->bottom - rect->top + 1;
        if (width <= 0 || height <= 0) return 0;
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP canvas = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ oldCanvas = SelectObject(mem, canvas);
        RECT r = {0, 0, width, height};
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(mem, &r, face);
        if (flags & kDpbSquare) {
            BlackFrame(mem, r, false);
        } else {
            HWND parent = window ? GetParent(window) : nullptr;
            // The parent is asked for a brush through WM_CTLCOLORBTN to paint the four corner
            // pixels that the cut-corner frame leaves out; without a parent or a brush the corners
            // are white.
            HBRUSH corner = parent ? reinterpret_cast<HBRUSH>(SendMessageA(
                                         parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(mem),
                                         reinterpret_cast<LPARAM>(window)))
                                   : nullptr;
            if (!corner) corner = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            RECT px[4] = {{0, 0, 1, 1},
                          {width - 1, 0, width, 1},
                          {0, height - 1, 1, height},
                          {width - 1, height - 1, width, height}};
            for (RECT& c : px)
                FillRect(mem, &c, corner);
            BlackFrame(mem, r, true);
        }
        if (flags & kDpbDefault) BlackFrame(mem, r, false);
        Pens p;
        if (flags & kDpbPressed) {
            // Pressed buttons get an odd number of shadow lines on the left and top: depth 3 or 4
            // gives 3, and depth 0 or less gives 0. The contents then shift by depth so they look
            // pushed in.
            int lines = depth <= 0 ? 0 : (depth % 2 ? depth : depth - 1);
            HGDIOBJ old = SelectObject(mem, p.shadow);
            for (int i = 0; i < lines; ++i) {
                MoveToEx(mem, r.left + i, r.bottom - 1, nullptr);
                LineTo(mem, r.left + i, r.top + i);
                LineTo(mem, r.right, r.top + i);
            }
            SelectObject(mem, old);
            r.left += lines;
            r.top += lines;
            OffsetRect(&r, depth > 0 ? depth : 0, depth > 0 ? depth : 0);
        } else {
            // Raised buttons get depth light and shadow frames, at least one; an odd depth adds a
            // face and shadow frame, so depth 3 gives four frames.
            int frames = depth < 1 ? 1 : depth;
            for (int i = 0; i < frames; ++i)
                Frame(mem, r, p.light, p.shadow, false);
            if (depth % 2) Frame(mem, r, p.face, p.shadow, false);
        }
        if (bitmap) {
            BITMAP info = {};
            GetObjectA(bitmap, sizeof info, &info);
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ oldSrc = SelectObject(src, bitmap);
            int x = r.left + (r.right - r.left - info.bmWidth) / 2;
            int y = r.top + (r.bottom - r.top - info.bmHeight) / 2;
            // textColour also serves as the transparent key for the bitmap; 0 (black) means a
            // plain copy.
            if (textColour)
                GdiTransparentBlt(mem, x, y, info.bmWidth, info.bmHeight, src, 0, 0, info.bmWidth,
                                  info.bmHeight, textColour);
            else
                BitBlt(mem, x, y, info.bmWidth, info.bmHeight, src, 0, 0, SRCCOPY);
            SelectObject(src, oldSrc);
            DeleteDC(src);
        } else if (caption) {
            DrawCaption(mem, r, flags, caption, font, textColour);
        }
        BitBlt(dc, rect->left, rect->top, width, height, mem, 0, 0, SRCCOPY);
        // The contents area is mapped back to the caller's coordinates and written into *rect.
        if (flags & kDpbReturnContents) {
            OffsetRect(&r, rect->left, rect->top);
            *rect = r;
        }
        // The canvas is deselected before it is deleted.
        SelectObject(mem, oldCanvas);
        DeleteObject(canvas);
        DeleteObject(face);
        DeleteDC(mem);
        return 0;
    });
}

namespace vellum {

// For WM_NCCALCSIZE: after the default handling, the RECT at lParam (the first member in either
// form wParam selects) shrinks by inset on every side, leaving room for the border PaintFrame
// draws.
LRESULT InsetClient(HWND window, WPARAM wParam, LPARAM lParam, int inset) {
    LRESULT r = DefWindowProcA(window, WM_NCCALCSIZE, wParam, lParam);
    RECT* rc = reinterpret_cast<RECT*>(lParam);
    if (rc) InflateRect(rc, -inset, -inset);
    return r;
}

// Lets the default non-client painting run first, then draws an unfilled Draw3DBorder over the
// whole window in window coordinates.
LRESULT PaintFrame(HWND window, WPARAM wParam, LPARAM lParam, int kind) {
    DefWindowProcA(window, WM_NCPAINT, wParam, lParam);
    HDC dc = GetWindowDC(window);
    RECT r;
    GetWindowRect(window, &r);
    OffsetRect(&r, -r.left, -r.top);
    Draw3DBorder(dc, &r, kind, FALSE);
    ReleaseDC(window, dc);
    return 0;
}

} // namespace vellum
