// Builds the controls of a dialog template inside any window.
#include <cstring>
#include <string>

#include "core/vellum.h"

// Gives a font's base units as GetDialogBaseUnits does: the width in the low word and the height
// in the high word.
VEXPORT LONG VAPI GetBaseUnits(HFONT font);

namespace {

// Reads a template resource with every access checked against its size: a
// damaged template yields fewer controls, never a read past its end.
class TemplateReader {
  public:
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    // Rounds the offset up to a multiple of four, so offset 5 becomes 8.
    void align4() { at_ = (at_ + 3) & ~size_t(3); }
    WORD word() {
        // A failed read sets ok_ for good and yields 0, so every later read also fails and callers
        // check ok() once.
        if (at_ + 2 > size_) {
            ok_ = false;
            return 0;
        }
        // Template words are little-endian.
        WORD w = WORD(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return w;
    }
    DWORD dword() {
        // The low word is read in its own statement because evaluation order inside one expression
        // is unspecified.
        WORD low = word();
        return low | (DWORD(word()) << 16);
    }
    const BYTE* pointer() const { return data_ + at_; }
    void skip(size_t bytes) {
        if (at_ + bytes > size_) {
            ok_ = false;
            at_ = size_;
        } else {
            at_ += bytes;
        }
    }
    // A zero-terminated UTF-16 string, converted to ANSI.
    std::string string() {
        std::wstring wide;
        // Stops at the terminator or at the first failed read, so an unterminated string ends at
        // the data's end.
        for (WORD c = word(); ok_ && c; c = word())
            wide += wchar_t(c);
        if (wide.empty()) return std::string();
        int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        // The size from the first call counts the terminator; one byte is kept so &text[0] stays
        // valid if the call fails.
        std::string text(size_t(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], n, nullptr, nullptr);
        // Drops the terminator and anything after it.
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    // A string or an ordinal (0xFFFF then the number).
    std::string stringOrOrdinal(int& ordinal) {
        ordinal = -1;
        // Looks at the bytes without reading, so a plain string is left for string() to read
        // whole.
        if (at_ + 2 <= size_ && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF) {
            word();
            ordinal = word();
            return std::string();
        }
        return string();
    }

  private:
    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Class ordinals 0x80 to 0x85, in this order.
const char* const kOrdinalClasses[] = {"BUTTON",  "EDIT",      "STATIC",
                                       "LISTBOX", "SCROLLBAR", "COMBOBOX"};

} // namespace

// Returns the first created child with WS_TABSTOP, otherwise the first created child, and null
// when the template is missing, extended or damaged.
VEXPORT HWND VAPI CreateDialogInWin(HINSTANCE instance, const char* templateName, HWND window,
                                    RECT* rectOut, HFONT* fontOut) {
    if (fontOut) *fontOut = nullptr;
    return reinterpret_cast<HWND>(vellum::Guarded([&]() -> LRESULT {
        HRSRC found = FindResourceA(instance, templateName, MAKEINTRESOURCEA(5) /* RT_DIALOG */);
        if (!found) return 0;
        HGLOBAL loaded = LoadResource(instance, found);
        const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
        DWORD size = SizeofResource(instance, found);
        if (!data) return 0;
        TemplateReader t(data, size);
        DWORD style = t.dword();
        // An extended template starts with version 1 and signature 0xFFFF, which this reader does
        // not parse.
        if (LOWORD(style) == 1 && HIWORD(style) == 0xFFFF) return 0; // extended template
        t.dword();                                                   // extended style
        int items = t.word();
        t.word(); // x
        t.word(); // y
        // Sizes are signed 16-bit values.
        int cx = short(t.word());
        int cy = short(t.word());
        int ordinal;
        t.stringOrOrdinal(ordinal); // menu
        t.stringOrOrdinal(ordinal); // class
        std::string title = t.string();
        if (!t.ok()) return 0;
        if (!title.empty()) SetWindowTextA(window, title.c_str());

        HFONT font = nullptr;
        LONG units = 0;
        if (style & DS_SETFONT) {
            int points = t.word();
            std::string face = t.string();
            if (fontOut && t.ok()) {
                HDC dc = GetDC(nullptr);
                // Points become a negative height in pixels, which asks for a character height; 10
                // points at 96 dpi gives -13.
                int height = -MulDiv(GetDeviceCaps(dc, LOGPIXELSY), points, 72);
                ReleaseDC(nullptr, dc);
                font = CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                   face.c_str());
                *fontOut = font;
                // A font is only made when fontOut is given; otherwise the system dialog units
                // apply.
                if (font) units = GetBaseUnits(font);
            }
        }
        if (!font) units = GetDialogBaseUnits();
        int baseX = LOWORD(units), baseY = HIWORD(units);
        // Dialog units scale by base units: cx 200 with a base width of 8 gives 200 * 8 / 4 = 400
        // pixels.
        if (rectOut) SetRect(rectOut, 0, 0, cx * baseX / 4, cy * baseY / 8);

        SendMessageA(window, WM_SETREDRAW, FALSE, 0);
        HWND first = nullptr, firstTab = nullptr;
        if (items > 255) items = 255;
        for (int i = 0; i < items && t.ok(); ++i) {
            // Each item starts on a four-byte boundary.
            t.align4();
            DWORD itemStyle = t.dword();
            t.dword(); // extended style
            int x = short(t.word()), y = short(t.word());
            int w = short(t.word()), h = short(t.word());
            WORD id = t.word();
            std::string cls = t.stringOrOrdinal(ordinal);
            if (ordinal >= 0x80 && ordinal <= 0x85) cls = kOrdinalClasses[ordinal - 0x80];
            std::string text = t.stringOrOrdinal(ordinal);
            WORD extra = t.word();
            // The creation data pointer starts at its size word, one word back.
            const BYTE* creation = extra ? t.pointer() - 2 : nullptr;
            t.skip(extra);
            // An unknown class ordinal leaves cls empty and ends the build, as damage does.
            if (!t.ok() || cls.empty()) break;
            HWND child = CreateWindowExA(0, cls.c_str(), text.c_str(), itemStyle | WS_CHILD,
                                         x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8,
                                         window, reinterpret_cast<HMENU>(UINT_PTR(id)), instance,
                                         const_cast<BYTE*>(creation));
            // A child that fails is skipped, and the next item is still tried.
            if (!child) continue;
            if (font) SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            if (!first) first = child;
            if (!firstTab && (itemStyle & WS_TABSTOP)) firstTab = child;
        }
        // The first tab-stop control goes in wParam, as in a dialog.
        SendMessageA(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), 0);
        SendMessageA(window, WM_SETREDRAW, TRUE, 0);
        // The controls were made while redrawing was off: they are invalidated
        // with the window, or a window that clips its children never shows them.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return reinterpret_cast<LRESULT>(firstTab ? firstTab : first);
    }));
}
