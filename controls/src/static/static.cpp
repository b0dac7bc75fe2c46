// The static text, picture and line class "HStat".
//
// All painting happens in WM_ERASEBKGND: the border, the background, then
// the text, the picture or the line.  The static sends no notifications, so
// its block keeps the whole creation style where the other controls keep
// their flags and style.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/control.h"
#include "core/helpers.h"
#include "core/picture.h"
#include "data/typeddata.h"

namespace {

// Shows static text, a status caption, a picture or a 3D line in one window class, choosing among
// them by the low four bits of the stored creation style. At creation, and in a design host on
// every WM_SETTEXT, the caption is parsed into colours, text with line breaks or a picture name.
// The per-window StaticState holds the result; it is made in WM_NCCREATE and freed in
// WM_NCDESTROY. Every repaint is an erasing InvalidateRect, so Paint runs from the erase message
// while WM_PAINT only validates. The HSM_ messages read and change alignment, colours, picture and
// kind at run time.
constexpr UINT HSM_GETALIGN = WM_USER + 400, HSM_SETALIGN = WM_USER + 401;
constexpr UINT HSM_GETBKCOLOR = WM_USER + 402, HSM_SETBKCOLOR = WM_USER + 403;
constexpr UINT HSM_GETTEXTCOLOR = WM_USER + 404, HSM_SETTEXTCOLOR = WM_USER + 405;
constexpr UINT HSM_GETPICTURE = WM_USER + 406, HSM_SETPICTURE = WM_USER + 407;
constexpr UINT HSM_GETKIND = WM_USER + 408, HSM_SETKIND = WM_USER + 409;
constexpr UINT HSM_GETPALETTE = WM_USER + 410;

// Kinds live in the low four bits of the style. 2 is not a kind, and HSM_SETKIND refuses it along
// with anything above 5.
enum Kind { K_TEXT = 0, K_STATUS = 1, K_PICTURE = 3, K_HLINE = 4, K_VLINE = 5 };
// Flag bits tested against StaticInstance::style, not the window style. With neither SS_LEFTTEXT
// nor SS_RIGHTTEXT set the text is centred.
constexpr DWORD SS_BORDER3D = 0x0010, SS_DOUBLE3D = 0x0020, SS_LEFTTEXT = 0x0040,
                SS_RIGHTTEXT = 0x0080, SS_ETCHEDTEXT = 0x0100, SS_TRANSPARENT_ = 0x0200;

// Heap state reached through StaticInstance::s. text is what WM_GETTEXT returns. cachedPicture is
// true only while picture was loaded by VellumLoadPicture here and so must be released here.
struct StaticState {
    std::string text; // with line breaks in place of "^"
    PictureRecord picture{};
    bool cachedPicture = false;
    // Starts from the system window-text colour when the state is made in WM_NCCREATE. A caption
    // colour group or HSM_SETTEXTCOLOR replaces it, but a disabled window still paints in
    // COLOR_GRAYTEXT.
    COLORREF textColour = GetSysColor(COLOR_WINDOWTEXT);
    COLORREF background = 0; // 0: COLOR_WINDOW
    // Instance handle from the CREATESTRUCT, used to load a picture named in the caption; the
    // fallback picture comes from the library's own module instead.
    HINSTANCE creator = nullptr;
};

// Fixed 44-byte block from CreateInstance. window, notify, id and font sit where ControlHeader
// keeps them, but style follows font directly with no flags field. reserved pads the six four-byte
// fields up to 44.
struct StaticInstance {
    HWND window;
    HWND notify;
    DWORD id;
    HFONT font;
    DWORD style; // the whole creation style
    StaticState* s;
    BYTE reserved[44 - 6 * 4];
};
static_assert(sizeof(StaticInstance) == 44, "the static block keeps its size");

// Takes the low four bits, so values 0 to 15 can come back even though only five are named.
int Kind(const StaticInstance* st) {
    return int(st->style & 0x000F);
}
// Only these two kinds accept new text through WM_SETTEXT outside a design host.
bool TextKind(const StaticInstance* st) {
    return Kind(st) == K_TEXT || Kind(st) == K_STATUS;
}

// Converts caption markup: each '^' becomes CR LF and a backslash makes the next character
// literal, so a^b\^c yields a, CR LF, then b^c. A backslash as the last character has nothing
// after it and is copied as is.
std::string LineBreaks(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (text[i] == '^') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// Frees the picture only when it was loaded here, so a handle given through HSM_SETPICTURE is just
// dropped and stays with whoever passed it. The record and flag are reset either way so no stale
// handle is painted.
void ReleasePicture(StaticState* s) {
    if (s->cachedPicture) VellumReleasePicture(&s->picture, FALSE);
    s->picture = PictureRecord{};
    s->cachedPicture = false;
}

// Splits a caption into optional colour groups, a prefix ended by semicolons, and the text or
// picture name that remains.
void ParseCaption(StaticInstance* st, const char* caption) {
    StaticState* s = st->s;
    std::string text = caption ? caption : "";
    std::string work = text;
    uint32_t first = 0, second = 0;
    // Works on the writable copy and returns a bit mask: bit 1 means first holds a text colour,
    // bit 2 means second holds a background colour. Groups that are absent leave the stored
    // colours unchanged.
    int found = SplitColourGroups(&work[0], &first, &second);
    // The call can leave a NUL inside the buffer, so the string is cut back to its C-string length
    // before it is searched.
    work.resize(std::strlen(work.c_str()));
    if (found & 1) s->textColour = COLORREF(first);
    if (found & 2) s->background = COLORREF(second);
    // Everything up to the second semicolon, or up to the only one, is dropped: x;y;Hello and
    // x;Hello both leave Hello, and text without semicolons is kept whole.
    size_t semi = work.find(';');
    if (semi != std::string::npos) {
        size_t second = work.find(';', semi + 1);
        work = work.substr((second != std::string::npos ? second : semi) + 1);
    }
    // The old picture is released first, then the name is tried in the creator's module. An empty
    // or unloadable name falls back to the library resource HLP1, yet the name is still kept as
    // the text.
    if (Kind(st) == K_PICTURE) {
        ReleasePicture(s);
        std::string name = LineBreaks(work);
        if (!name.empty() && VellumLoadPicture(s->creator, name.c_str(), &s->picture))
            s->cachedPicture = true;
        else if (VellumLoadPicture(vellum::ModuleInstance(), "HLP1", &s->picture))
            s->cachedPicture = true;
        s->text = name;
    } else {
        s->text = LineBreaks(work);
    }
}

// The erase flag is what makes Paint run, through WM_ERASEBKGND.
void Repaint(StaticInstance* st) {
    InvalidateRect(st->window, nullptr, TRUE);
}

// A transparent static hides and shows itself so that the parent repaints
// what lies behind it.
void Refresh(StaticInstance* st) {
    // SW_SHOWNA shows the window again without changing activation; an invisible window skips the
    // hide and show.
    if ((st->style & SS_TRANSPARENT_) && IsWindowVisible(st->window)) {
        ShowWindow(st->window, SW_HIDE);
        ShowWindow(st->window, SW_SHOWNA);
    }
    Repaint(st);
}

// Alignment codes are 0 left, 1 centre and 2 right. SS_LEFTTEXT wins when both bits are set.
int Align(const StaticInstance* st) {
    if (st->style & SS_LEFTTEXT) return 0;
    if (st->style & SS_RIGHTTEXT) return 2;
    return 1;
}

// Passed from Paint to ExcludeSibling through the enumeration's LPARAM.
struct ClipContext {
    HWND self;
    HDC dc;
    RECT mine; // screen coordinates
};

// Cuts the part of a sibling that overlaps this static out of the paint DC's clip region.
// EnumChildWindows also walks grandchildren, hence the parent test. Invisible windows and other
// HStat or HButt windows stay drawable underneath. Always returns TRUE so the enumeration goes on.
BOOL CALLBACK ExcludeSibling(HWND sibling, LPARAM data) {
    auto* c = reinterpret_cast<ClipContext*>(data);
    if (sibling == c->self || GetParent(sibling) != GetParent(c->self) || !IsWindowVisible(sibling))
        return TRUE;
    char name[16];
    if (GetClassNameA(sibling, name, sizeof name) &&
        (lstrcmpiA(name, "HStat") == 0 || lstrcmpiA(name, "HButt") == 0))
        return TRUE;
    RECT r, overlap;
    GetWindowRect(sibling, &r);
    if (!IntersectRect(&overlap, &r, &c->mine)) return TRUE;
    // The RECT is read as two POINTs, top-left then bottom-right, to turn the screen overlap into
    // client coordinates for ExcludeClipRect.
    ScreenToClient(c->self, reinterpret_cast<POINT*>(&overlap.left));
    ScreenToClient(c->self, reinterpret_cast<POINT*>(&overlap.right));
    ExcludeClipRect(c->dc, overlap.left, overlap.top, overlap.right, overlap.bottom);
    return TRUE;
}

// Draws the whole control into the erase DC: sibling exclusion first, then either a line, or the
// border, background and content.
void Paint(StaticInstance* st, HDC dc) {
    StaticState* s = st->s;
    HWND w = st->window;
    RECT r;
    GetClientRect(w, &r);
    // Sibling exclusion runs only when the window has WS_CLIPSIBLINGS and a parent to enumerate.
    if ((GetWindowLongA(w, GWL_STYLE) & WS_CLIPSIBLINGS) && GetParent(w)) {
        ClipContext c{w, dc, {}};
        GetWindowRect(w, &c.mine);
        EnumChildWindows(GetParent(w), ExcludeSibling, reinterpret_cast<LPARAM>(&c));
    }
    // WS_BORDER in the live window style selects the raised border for SS_BORDER3D; without it
    // style 0 is passed.
    bool raised = (GetWindowLongA(w, GWL_STYLE) & WS_BORDER) != 0;
    int kind = Kind(st);
    // A stored background of 0 stands for the system window colour, read afresh at each paint.
    COLORREF back = s->background ? s->background : GetSysColor(COLOR_WINDOW);
    bool transparent = (st->style & SS_TRANSPARENT_) != 0;
    if (kind == K_HLINE || kind == K_VLINE) {
        if (!transparent) {
            HBRUSH b = CreateSolidBrush(back);
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        // The line is a two-pixel band through the middle: a client height of 20 gives top 9 and
        // bottom 11, and a vertical line uses the width the same way.
        RECT line = r;
        if (kind == K_HLINE) {
            line.top = (r.top + r.bottom) / 2 - 1;
            line.bottom = line.top + 2;
        } else {
            line.left = (r.left + r.right) / 2 - 1;
            line.right = line.left + 2;
        }
        // The line is drawn raised only with both SS_BORDER3D and WS_BORDER. Line kinds return
        // here and never draw text or a picture.
        Draw3DBorder(dc, &line, (st->style & SS_BORDER3D) && raised ? 1 : 0, FALSE);
        return;
    }
    // The border.
    if (st->style & SS_DOUBLE3D)
        Draw3DBorder(dc, &r, 2, FALSE);
    else if (st->style & SS_BORDER3D)
        Draw3DBorder(dc, &r, raised ? 1 : 0, FALSE);
    // The background.
    if (!transparent) {
        HBRUSH b = CreateSolidBrush(back);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    // Pictures are centred by integer division: a 60-pixel-wide picture in a 100-pixel client gets
    // x = left + 20, and one larger than the client gets a negative offset. Nothing is drawn
    // without an image and a size.
    if (kind == K_PICTURE) {
        SIZE size = {};
        if (s->picture.image && VellumPictureSize(&s->picture, &size)) {
            int x = r.left + (r.right - r.left - size.cx) / 2;
            int y = r.top + (r.bottom - r.top - size.cy) / 2;
            VellumDrawPicture(dc, &s->picture, x, y, RGB(0, 255, 0));
        }
        return;
    }
    std::string text = s->text;
    // In a design host an empty static shows the placeholder Text so it can be seen; the
    // placeholder is never stored.
    if (text.empty() && vellum::DesignHostTest(w)) text = "Text";
    if (text.empty()) return;
    // Without a font from WM_SETFONT the stock GUI font is used. The previous font is selected
    // back at the end.
    HGDIOBJ oldFont = SelectObject(dc, st->font ? static_cast<HGDIOBJ>(st->font)
                                                : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    int align = Align(st);
    UINT format = DT_WORDBREAK | DT_EXPANDTABS |
                  (align == 0   ? DT_LEFT
                   : align == 2 ? DT_RIGHT
                                : DT_CENTER);
    RECT box = r;
    // Status text starts two pixels down and six pixels in from the aligned side; centred status
    // text is only moved down.
    if (kind == K_STATUS) {
        box.top += 2;
        if (align == 0) box.left += 6;
        if (align == 2) box.right -= 6;
    }
    // The etched look draws a white copy one pixel down and right first, then the normal text on
    // top.
    if (st->style & SS_ETCHEDTEXT) {
        RECT etched = box;
        OffsetRect(&etched, 1, 1);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextA(dc, text.c_str(), int(text.size()), &etched, format);
    }
    SetTextColor(dc, IsWindowEnabled(w) ? s->textColour : GetSysColor(COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), int(text.size()), &box, format);
    SelectObject(dc, oldFont);
}

// Copies at most size - 1 characters and always ends with NUL, returning the count copied; a null
// buffer or zero size returns 0. Hello into a 4-byte buffer gives Hel and 3.
LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer) {
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return 0;
    size_t n = text.size() < size - 1 ? text.size() : size_t(size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

// Handles messages once the state exists; anything not handled is marked through *flag and returns
// 0.
LRESULT StaticMessage(StaticInstance* st, UINT message, WPARAM wParam, LPARAM lParam, int* flag) {
    StaticState* s = st->s;
    HWND w = st->window;
    switch (message) {
    case WM_ERASEBKGND:
        Paint(st, reinterpret_cast<HDC>(wParam));
        return 1;
    // Only validates, since the content was already drawn when the background was erased.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_SIZE:
        Repaint(st);
        return 0;
    // Mouse input goes to whatever lies beneath the static.
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    // The static never keeps focus: the parent is asked to move it to the next control.
    case WM_SETFOCUS:
        if (HWND parent = GetParent(w)) PostMessageA(parent, WM_NEXTDLGCTL, 0, 0);
        return 0;
    // Stores the handle without taking ownership and repaints at once, whatever lParam says;
    // returns the previous font.
    case WM_SETFONT: {
        HFONT old = st->font;
        st->font = reinterpret_cast<HFONT>(wParam);
        Refresh(st);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st->font);
    // A design host gets the full caption syntax. At run time the text kinds only convert line
    // breaks, and other kinds keep their text but still report TRUE.
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (vellum::DesignHostTest(w)) {
            ParseCaption(st, text);
        } else if (TextKind(st)) {
            s->text = LineBreaks(text ? text : "");
        } else {
            return TRUE;
        }
        // An opaque status static invalidates only the area two pixels inside its edge, so the
        // border is not redrawn. Other cases go through Refresh, so a transparent static shows its
        // parent's new background.
        if (Kind(st) == K_STATUS && !(st->style & SS_TRANSPARENT_)) {
            RECT r;
            GetClientRect(w, &r);
            InflateRect(&r, -2, -2);
            InvalidateRect(w, &r, TRUE);
        } else {
            Refresh(st);
        }
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyOut(s->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return LRESULT(s->text.size());
    // The high word comes from the live window style and the low word from the stored style, where
    // the kind and SS_ bits live.
    case HM_GETSTYLE:
        return LRESULT((DWORD(GetWindowLongA(w, GWL_STYLE)) & 0xFFFF0000u) | (st->style & 0xFFFF));
    case HM_SETSTYLE: {
        DWORD style = DWORD(lParam);
        // The kind bits survive; only HSM_SETKIND changes them. The window style takes the new
        // value as given.
        st->style = (style & ~DWORD(0x000F)) | (st->style & 0x000F);
        SetWindowLongA(w, GWL_STYLE, LONG(style));
        Repaint(st);
        return 1;
    }
    case HSM_GETALIGN:
        return Align(st);
    // wParam is the alignment code 0 to 2; any other value changes nothing and returns 0.
    case HSM_SETALIGN:
        if (wParam > 2) return 0;
        st->style &= ~(SS_LEFTTEXT | SS_RIGHTTEXT);
        if (wParam == 0) st->style |= SS_LEFTTEXT;
        if (wParam == 2) st->style |= SS_RIGHTTEXT;
        Repaint(st);
        return 1;
    case HSM_GETBKCOLOR:
        return LRESULT(s->background);
    // A nonzero wParam repaints at once; 0 leaves the change for the next paint.
    case HSM_SETBKCOLOR:
        s->background = COLORREF(lParam);
        if (wParam) Repaint(st);
        return 1;
    case HSM_GETTEXTCOLOR:
        return LRESULT(s->textColour);
    case HSM_SETTEXTCOLOR:
        s->textColour = COLORREF(lParam);
        if (wParam) Repaint(st);
        return 1;
    case HSM_GETPICTURE:
        return reinterpret_cast<LRESULT>(s->picture.image);
    case HSM_GETPALETTE:
        return reinterpret_cast<LRESULT>(s->picture.palette);
    // wParam is the new image, HIWORD(lParam) its kind and LOWORD(lParam) a repaint flag. If the
    // old picture was loaded here and its release succeeds, 0 comes back; otherwise the old handle
    // is returned to the caller. The new handle stays the caller's, since cachedPicture stays
    // false.
    case HSM_SETPICTURE: {
        HANDLE old = s->picture.image;
        bool released = false;
        if (s->cachedPicture) released = VellumReleasePicture(&s->picture, FALSE) != 0;
        s->picture = PictureRecord{};
        s->cachedPicture = false;
        s->picture.image = reinterpret_cast<HANDLE>(wParam);
        s->picture.kind = HIWORD(lParam);
        if (LOWORD(lParam)) Repaint(st);
        return released ? 0 : reinterpret_cast<LRESULT>(old);
    }
    case HSM_GETKIND:
        return Kind(st);
    case HSM_SETKIND: {
        // Kinds 0, 1, 3, 4 and 5 exist; 2 and anything above 5 do not.
        if (wParam > 5 || wParam == 2) return 0;
        // Only the low four bits change. Switching to the picture kind with no image loads the
        // library's HLP1 picture, and a nonzero lParam repaints.
        st->style = (st->style & ~DWORD(0x000F)) | DWORD(wParam);
        if (Kind(st) == K_PICTURE && !s->picture.image &&
            VellumLoadPicture(vellum::ModuleInstance(), "HLP1", &s->picture))
            s->cachedPicture = true;
        if (lParam) Repaint(st);
        return 1;
    }
    }
    *flag = 1;
    return 0;
}

} // namespace

using namespace vellum;

// Builds the block and state on WM_NCCREATE, tears them down on WM_NCDESTROY, and hands every
// other message to StaticMessage once the state exists.
VEXPORT LRESULT VAPI HStatMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* st = static_cast<StaticInstance*>(instance);
        if (message == WM_NCCREATE) {
            ControlHeader* h = CreateInstance(window, lParam, sizeof(StaticInstance), flag);
            if (!h) return FALSE;
            st = reinterpret_cast<StaticInstance*>(h);
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // The whole creation style is kept, kind bits included, before the window style is
            // trimmed below.
            st->style = DWORD(cs->style);
            st->s = new StaticState;
            st->s->creator = cs->hInstance;
            // WS_TABSTOP and the 0x0080 bit leave the live window style, so the static is no tab
            // stop; the stored copy keeps both.
            SetWindowLongA(window, GWL_STYLE,
                           GetWindowLongA(window, GWL_STYLE) & ~LONG(WS_TABSTOP | 0x0080));
            // Parsed only after creator is set, because a picture caption loads from that module.
            ParseCaption(st, cs->lpszName);
            return TRUE;
        }
        if (message == WM_NCDESTROY) {
            // The cached picture is released before the state goes, and the pointer is cleared so
            // later messages take the default path.
            if (st && st->s) {
                ReleasePicture(st->s);
                delete st->s;
                st->s = nullptr;
            }
            DestroyInstance(window, instance, flag);
            return 0;
        }
        if (!st || !st->s) {
            *flag = 1;
            return 0;
        }
        return StaticMessage(st, message, wParam, lParam, flag);
    });
}

// Window procedure for HStat; SharedWndProc routes each message through HStatMsgHandler.
VEXPORT LRESULT VAPI HStatWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HStatMsgHandler, 0);
}
