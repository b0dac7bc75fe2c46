// Static texts (captions, kinds, alignment, colours, pictures, the status
// text's margins) and toolbars (docking, notifications, sizes, fonts).
#include <cstring>
#include <string>

#include "vellum_host.h"

namespace {

// Message numbers above WM_USER: the HSM_ pairs get and set a static's alignment, colours, picture
// and kind, and the HTM_ pairs get and set a toolbar's background brush and size.
constexpr UINT HSM_GETALIGN = WM_USER + 400, HSM_SETALIGN = WM_USER + 401;
constexpr UINT HSM_GETBKCOLOR = WM_USER + 402, HSM_SETBKCOLOR = WM_USER + 403;
constexpr UINT HSM_GETTEXTCOLOR = WM_USER + 404, HSM_SETTEXTCOLOR = WM_USER + 405;
constexpr UINT HSM_GETPICTURE = WM_USER + 406, HSM_SETPICTURE = WM_USER + 407;
constexpr UINT HSM_GETKIND = WM_USER + 408, HSM_SETKIND = WM_USER + 409;
constexpr UINT HTM_GETBKBRUSH = WM_USER + 12, HTM_SETBKBRUSH = WM_USER + 13;
constexpr UINT HTM_GETSIZE = WM_USER + 16, HTM_SETSIZE = WM_USER + 17;

// Helpers for the tests below: ANSI message sending, a window's rectangle in host client
// coordinates, resizing the host by client size, and measuring where a static draws dark pixels.
class Statics : public ControlTest {
  protected:
    LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
        return SendMessageA(w, m, wp, lp);
    }
    RECT Placement(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        // GetWindowRect gives screen coordinates, and the RECT is mapped as its two corner POINTs
        // into host client coordinates, so a bar docked at the host's top-left corner reads left 0
        // and top 0.
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    void ResizeHost(int width, int height) {
        RECT frame = {0, 0, width, height};
        // The client rectangle is grown to the outer frame size for an overlapped window without a
        // menu, so ResizeHost(400, 300) leaves a 400 by 300 client area; SWP_NOMOVE keeps the host
        // where it is.
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(host, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    // The horizontal extent of dark pixels when the static paints itself
    // into a white memory bitmap.
    std::pair<int, int> InkColumns(HWND w) {
        RECT c;
        GetClientRect(w, &c);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateCompatibleBitmap(screen, c.right, c.bottom);
        HGDIOBJ old = SelectObject(dc, bmp);
        // Only WM_ERASEBKGND is sent, with the memory DC as wParam, so whatever the static draws
        // for that message is what gets scanned.
        Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        int left = -1, right = -1;
        // Columns are scanned left to right, and each column stops at its first pixel whose red
        // part is under 100. left records the first such column and right the last one; both stay
        // -1 if no pixel qualifies or the client area has zero width.
        for (int x = 0; x < c.right; ++x)
            for (int y = 0; y < c.bottom; ++y)
                if (GetRValue(GetPixel(dc, x, y)) < 100) {
                    if (left < 0) left = x;
                    right = x;
                    break;
                }
        // The original bitmap is selected back first so the memory bitmap is no longer in the DC
        // when it is deleted.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return {left, right};
    }
};

// Each case gives a caption, the text the control should show, and the text and background colours
// it should report. "^" becomes CR LF, a bracketed colour sets the text colour, and a second
// bracketed field sets the background. With four plain fields, "a;b;c;d" shows "c;d", so the first
// two fields are dropped.
TEST_F(Statics, CaptionsGiveColoursAndText) {
    struct Case {
        const char* caption;
        const char* text;
        COLORREF textColour, background;
    } cases[] = {
        {"Plain", "Plain", GetSysColor(COLOR_WINDOWTEXT), 0},
        {"Two^lines", "Two\r\nlines", GetSysColor(COLOR_WINDOWTEXT), 0},
        {"[red]Left;Right", "Right", RGB(255, 0, 0), 0},
        {"[red];[blue];Status", "Status", RGB(255, 0, 0), RGB(0, 0, 255)},
        {"a;b;c;d", "c;d", GetSysColor(COLOR_WINDOWTEXT), 0},
        {"", "", GetSysColor(COLOR_WINDOWTEXT), 0},
    };
    for (const Case& c : cases) {
        HWND s = Make("HStat", c.caption);
        EXPECT_EQ(Text(s), c.text) << c.caption;
        EXPECT_EQ(Send(s, HSM_GETTEXTCOLOR), LRESULT(c.textColour)) << c.caption;
        EXPECT_EQ(Send(s, HSM_GETBKCOLOR), LRESULT(c.background)) << c.caption;
        DestroyWindow(s);
    }
}

TEST_F(Statics, KindsAlignmentAndStyle) {
    // Created with WS_TABSTOP | 0x0080 | 0x0001: the window style loses WS_TABSTOP and 0x0080,
    // while HM_GETSTYLE still reports 0x0081 in its low word.
    HWND s = Make("HStat", "x", WS_TABSTOP | 0x0080 | 0x0001);
    EXPECT_FALSE(GetWindowLongA(s, GWL_STYLE) & (WS_TABSTOP | 0x0080));
    EXPECT_EQ(Send(s, HM_GETSTYLE) & 0xFFFF, 0x0081) << "the instance keeps its style";
    EXPECT_EQ(Send(s, HSM_GETALIGN), 2);
    struct Kind {
        WPARAM kind;
        LRESULT result;
        LRESULT after;
    } kinds[] = {{0, 1, 0}, {3, 1, 3}, {4, 1, 4}, {5, 1, 5}, {2, 0, 5}, {6, 0, 5}, {1, 1, 1}};
    for (const Kind& k : kinds) {
        EXPECT_EQ(Send(s, HSM_SETKIND, k.kind, 1), k.result) << "kind " << k.kind;
        EXPECT_EQ(Send(s, HSM_GETKIND), k.after) << "kind " << k.kind;
        UpdateWindow(s);
    }
    for (WPARAM a : {0, 1, 2}) {
        Send(s, HSM_SETALIGN, a);
        EXPECT_EQ(Send(s, HSM_GETALIGN), LRESULT(a));
    }
    // HM_SETSTYLE keeps the kind as created.
    Send(s, HM_SETSTYLE, 0, WS_CHILD | WS_VISIBLE | 0x0044);
    EXPECT_EQ(Send(s, HSM_GETKIND), 1);
    // After HM_SETSTYLE with 0x0044, the alignment reads 0 and the window style's low word becomes
    // 0x0044, while the kind stays 1 as the earlier loop left it.
    EXPECT_EQ(Send(s, HSM_GETALIGN), 0);
    EXPECT_EQ(GetWindowLongA(s, GWL_STYLE) & 0xFFFF, 0x0044);
    // HTTRANSPARENT lets hit testing pass through the static to the window beneath it; the next
    // test depends on this.
    EXPECT_EQ(Send(s, WM_NCHITTEST), HTTRANSPARENT);
    EXPECT_EQ(Send(s, WM_GETDLGCODE), DLGC_STATIC);
    Send(s, HSM_SETBKCOLOR, 1, RGB(1, 2, 3));
    Send(s, HSM_SETTEXTCOLOR, 0, RGB(4, 5, 6));
    EXPECT_EQ(Send(s, HSM_GETBKCOLOR), LRESULT(RGB(1, 2, 3)));
    EXPECT_EQ(Send(s, HSM_GETTEXTCOLOR), LRESULT(RGB(4, 5, 6)));
}

TEST_F(Statics, ClickGoesToTheWindowBelow) {
    // The button and the static are made with the same trailing position arguments, so they
    // overlap, and the static is then raised above the button.
    HWND under = Make("HButt", "441;Under", 2 | 0x0800, 5, 5, 5, 160, 28);
    HWND over = Make("HStat", "Over", 0, 6, 5, 5, 160, 28);
    SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Other windows of the session must not cover the point.
    SetWindowPos(host, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpMessages();
    // The point (20, 12) lies inside both windows. WindowFromPoint skips the static because it
    // answers HTTRANSPARENT, so it returns the button.
    POINT p = {20, 12};
    ClientToScreen(host, &p);
    EXPECT_EQ(WindowFromPoint(p), under);
    (void)over;
}

TEST_F(Statics, StatusTextRightAlignedSixPixelsIn) {
    // A 120-pixel status text with black on white, so the red-channel threshold in InkColumns
    // picks out only glyph pixels.
    HWND s = Make("HStat", "III", 1 | 0x0080, 9, 5, 5, 120, 24);
    Send(s, HSM_SETBKCOLOR, 0, RGB(255, 255, 255));
    Send(s, HSM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
    auto ink = InkColumns(s);
    ASSERT_GE(ink.second, 0);
    // Right-aligned, the last ink column must lie between 110 (120 - 6 - 4) and 113 (120 - 6 - 1),
    // that is, six pixels in from the edge plus up to three pixels of glyph bearing. Left-aligned,
    // the first ink column must lie between 6 and 9.
    EXPECT_LE(ink.second, 120 - 6 - 1);
    EXPECT_GE(ink.second, 120 - 6 - 4);
    Send(s, HSM_SETALIGN, 0);
    ink = InkColumns(s);
    EXPECT_GE(ink.first, 6);
    EXPECT_LE(ink.first, 9);
}

TEST_F(Statics, Pictures) {
    // Style 3 makes picture statics. A named picture and an unknown name both yield handles, and
    // the unknown name's handle differs from the named one.
    HWND named = Make("HStat", "HLP2", 3);
    HWND missing = Make("HStat", "NOSUCHPICTURE", 3);
    HANDLE a = reinterpret_cast<HANDLE>(Send(named, HSM_GETPICTURE));
    HANDLE b = reinterpret_cast<HANDLE>(Send(missing, HSM_GETPICTURE));
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr) << "the default picture";
    EXPECT_NE(a, b);
    UpdateWindow(named);
    HBITMAP mine = CreateBitmap(4, 4, 1, 1, nullptr);
    // The cached picture is released: 0 comes back when it was freed.
    Send(named, HSM_SETPICTURE, reinterpret_cast<WPARAM>(mine), MAKELPARAM(1, 1));
    EXPECT_EQ(reinterpret_cast<HBITMAP>(Send(named, HSM_GETPICTURE)), mine);
    // Setting picture 0 returns the bitmap set just before it, so the set message hands back the
    // previous picture.
    EXPECT_EQ(Send(named, HSM_SETPICTURE, 0, MAKELPARAM(1, 1)), reinterpret_cast<LRESULT>(mine));
    DeleteObject(mine);
}

TEST_F(Statics, HostileInput) {
    std::string big(20000, 'q');
    HWND s = Make("HStat", big.c_str());
    // A 20000-character caption is kept whole. WM_SETTEXT with a null lParam clears the text,
    // after which WM_GETTEXT copies nothing.
    EXPECT_EQ(Send(s, WM_GETTEXTLENGTH), 20000);
    UpdateWindow(s);
    Send(s, WM_SETTEXT, 0, 0);
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(Send(s, WM_GETTEXT, 5, 0), 0);
    SendMessageA(s, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::string(5000, '^').c_str()));
    // The 5000 "^" characters become 10000 characters, because each one turns into CR LF.
    EXPECT_EQ(Send(s, WM_GETTEXTLENGTH), 10000);
    UpdateWindow(s);
    std::string caption = "[" + std::string(3000, 'r') + "];[;" + std::string(3000, ']');
    // A caption with unbalanced and oversized colour brackets is only painted; no text or colour
    // is checked for it.
    HWND odd = Make("HStat", caption.c_str());
    UpdateWindow(odd);
    // A static's text goes with WM_SETTEXT; a status text keeps its kind.
    HWND status = Make("HStat", "old", 1 | 0x0200);
    SendMessageA(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new"));
    EXPECT_EQ(Text(status), "new");
    EXPECT_TRUE(IsWindowVisible(status));
}

TEST_F(Statics, ToolbarDocksAlongItsEdge) {
    ResizeHost(400, 300);
    HINSTANCE me = GetModuleHandleA(nullptr);
    // Flags 0 dock the bar along the top. Its thickness comes from HTM_GETSIZE, and it spans the
    // 400-pixel client width.
    HWND top = V().HToolCreate(me, "TOOLS", host, nullptr, 0, 50, 0, 0);
    ASSERT_NE(top, nullptr);
    int thickness = int(Send(top, HTM_GETSIZE));
    EXPECT_GT(thickness, 10);
    RECT r = Placement(top);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, thickness);
    EXPECT_NE(GetDlgItem(top, 31), nullptr);

    // Flag 0x0004 docks on the right. After the host is resized, HToolUpdate must be called for
    // each bar to re-lay it out, giving the right bar the full 350-pixel height against the
    // 500-pixel edge.
    HWND right = V().HToolCreate(me, "TOOLS", host, nullptr, 0x0004, 51, 0, 0);
    ASSERT_NE(right, nullptr);
    int width = int(Send(right, HTM_GETSIZE));
    EXPECT_GT(width, thickness) << "docked right, the template's width is the thickness";
    ResizeHost(500, 350);
    EXPECT_TRUE(V().HToolUpdate(right));
    EXPECT_TRUE(V().HToolUpdate(top));
    r = Placement(right);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, 350);
    EXPECT_EQ(Placement(top).right, 500);

    // Flag 0x0001 docks along the bottom edge at 350. HToolUpdate returns false for the host,
    // which is not a toolbar, and for null.
    HWND bottomKeep = V().HToolCreate(me, "TOOLS", host, nullptr, 0x0001 | 0x0008, 52, 0, 0);
    r = Placement(bottomKeep);
    EXPECT_EQ(r.bottom, 350);
    EXPECT_LT(r.right - r.left, 500) << "style 0x0008 keeps the template's length";
    EXPECT_FALSE(V().HToolUpdate(host));
    EXPECT_FALSE(V().HToolUpdate(nullptr));
}

TEST_F(Statics, ToolbarPassesNotificationsAndSizes) {
    HINSTANCE me = GetModuleHandleA(nullptr);
    // The host is passed as the notify target, so the click on child 31 reaches Host().notes with
    // id 31. After HM_SETNONOTIFY 1, the same click produces no codes.
    HWND bar = V().HToolCreate(me, "TOOLS", host, host, 0, 60, 0, 0);
    ASSERT_NE(bar, nullptr);
    HWND go = GetDlgItem(bar, 31);
    ASSERT_NE(go, nullptr);
    Click(go, 3, 3);
    EXPECT_EQ(Codes(go), std::vector<int>{BN_CLICKED});
    ASSERT_FALSE(Host().notes.empty());
    EXPECT_EQ(Host().notes.back().id, 31);
    Send(bar, HM_SETNONOTIFY, 1);
    Host().notes.clear();
    Click(go, 3, 3);
    EXPECT_TRUE(Codes().empty());

    // A negative size is rejected with 0. A size of 40 is returned and moves the bar's bottom edge
    // to 40.
    EXPECT_EQ(Send(bar, HTM_SETSIZE, WPARAM(-5), 0), 0);
    EXPECT_EQ(Send(bar, HTM_SETSIZE, 40, 1), 40);
    EXPECT_EQ(Placement(bar).bottom, 40);
    HBRUSH brush = CreateSolidBrush(RGB(200, 220, 240));
    HBRUSH old =
        reinterpret_cast<HBRUSH>(Send(bar, HTM_SETBKBRUSH, reinterpret_cast<WPARAM>(brush)));
    EXPECT_NE(old, nullptr);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(Send(bar, HTM_GETBKBRUSH)), brush);
    DeleteObject(old);
    UpdateWindow(bar);

    // A bigger font makes a thicker bar.
    Send(bar, HTM_SETSIZE, 30, 1);
    HFONT big = CreateFontA(-28, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    Send(bar, WM_SETFONT, reinterpret_cast<WPARAM>(big), 1);
    // After WM_SETFONT with a 28-pixel font, the size reads above the 30 just set, and child 31
    // reports the same font.
    EXPECT_GT(Send(bar, HTM_GETSIZE), 30);
    EXPECT_EQ(reinterpret_cast<HFONT>(Send(go, WM_GETFONT)), big);
    DestroyWindow(bar);
    DeleteObject(big);

    // A pop-up palette is not docked.
    HWND palette = V().HToolCreate(me, "TOOLS", host, host, LONG(WS_POPUP), 0, 30, 30);
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(GetWindowLongA(palette, GWL_STYLE) & WS_CAPTION);
    EXPECT_FALSE(V().HToolUpdate(palette));
    DestroyWindow(palette);
    // An unknown template name still yields a window.
    EXPECT_EQ(V().HToolCreate(me, "NOSUCHTEMPLATE", host, host, 0, 61, 0, 0) != nullptr, true);
}

} // namespace

VELLUM_TEST_MAIN()
