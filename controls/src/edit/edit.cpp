// The edit field classes "HEdit" and "HEdit_SS" (one window procedure).
//
// A field holds a typed value and shows it through its picture: the display
// form while it is not focused, the edit form while the user types.  Typing
// works on the edit-form text by the rules of the type's class; the text is
// read back into the value when the user leaves the field or the host asks.
// The instance block keeps the shared header; buffers and strings live in an
// EditState that the block points to.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/control.h"
#include "core/helpers.h"
#include "data/intl.h"
#include "data/typeddata.h"

namespace {

// Messages from WM_USER up to WM_USER + 29 are passed on to the window under another number before
// the main switch runs. Every private message here is numbered from WM_USER + 40 upward, so each
// one reaches the main switch in EditMessage.
constexpr UINT HEM_GETVALUE = WM_USER + 40, HEM_SETVALUE = WM_USER + 41;
constexpr UINT HEM_GETRECT = WM_USER + 42, HEM_SETRECT = WM_USER + 43;
constexpr UINT HEM_GETLIMIT = WM_USER + 44, HEM_GETOVERWRITE = WM_USER + 45;
constexpr UINT HEM_SETOVERWRITE = WM_USER + 46, HEM_GETPASSWORDCHAR = WM_USER + 47;
constexpr UINT HEM_SETPASSWORDCHAR = WM_USER + 48, HEM_GETFIRSTVISIBLE = WM_USER + 49;
constexpr UINT HEM_SETFIRSTVISIBLE = WM_USER + 50, HEM_VALIDATE = WM_USER + 53;
constexpr UINT HEM_GETVALIDATOR = WM_USER + 54, HEM_SETVALIDATOR = WM_USER + 55;
constexpr UINT HEM_CALLVALIDATOR = WM_USER + 56, HEM_COPYTEXT = WM_USER + 57;
constexpr UINT HEM_REPLACESEL = WM_USER + 58, HEM_GETBKBRUSH = WM_USER + 100;
constexpr UINT HEM_SETBKBRUSH = WM_USER + 101, HEM_GETPICTURE = WM_USER + 102;
constexpr UINT HEM_SETPICTURE = WM_USER + 103, HEM_GETFOCUSBRUSH = WM_USER + 104;
constexpr UINT HEM_SETFOCUSBRUSH = WM_USER + 105, HEM_GETCOLOR = WM_USER + 106;
constexpr UINT HEM_SETCOLOR = WM_USER + 107, HEM_GETCLASS = WM_USER + 108;
constexpr UINT HEM_GETSIZE = WM_USER + 109, HEM_GETTYPE = WM_USER + 110;
constexpr UINT HEM_SETVALUELINK = WM_USER + 112, HEM_GETFLAGS = WM_USER + 117;
constexpr UINT HEM_SETFLAGS = WM_USER + 118, HEM_GETTEXTPTR = WM_USER + 129;
constexpr UINT HEM_GETPICTUREPTR = WM_USER + 130;

// Notifications.
enum : int {
    // Codes passed to Notify together with the header. Tab, Enter, Escape, F1 and double-click
    // become notifications here instead of being handled inside the field.
    EN_FOCUS = 0x100,
    EN_LEAVE = 0x200,
    EN_TYPED = 0x300,
    EN_SHOWING = 0x400,
    EN_FULL = 0x501,
    EN_SCROLLED = 0x601,
    EN_ENTER = 0x101,
    EN_ESCAPE = 0x102,
    EN_TAB = 0x107,
    EN_BACKTAB = 0x108,
    EN_DOUBLECLICK = 0x10C,
    EN_HELP = 0x10D
};

// Instance flags.
constexpr WORD EF_DISPLAY = 0x0002, EF_RIGHT = 0x0004, EF_CENTRE = 0x0008;
// Flags kept in header.flags next to the shared HF_ bits. EF_PENDING means the text has been
// edited but not yet read back into the value. EF_NULL marks a null value. EF_SKIPCHAR drops the
// one WM_CHAR that follows a Ctrl shortcut. EF_REPLACING is set while typing replaces a selection.
// EF_DISPLAY marks the display form, in which keys do not edit. EF_FIXED means a string field's
// length limit may not grow.
constexpr WORD EF_REPLACING = 0x0010, EF_FIXED = 0x0020, EF_PENDING = 0x0040;
constexpr WORD EF_NEGATIVE = 0x0080, EF_SKIPCHAR = 0x0100, EF_FOCUS = 0x0400;
constexpr WORD EF_NULL = 0x4000;

// Style bits.
constexpr DWORD ES_CENTRED = 0x0001, ES_RIGHTALIGNED = 0x0002, ES_UPPER = 0x0008, ES_LOWER = 0x0010,
                ES_PASSWORDFIELD = 0x0020, ES_AUTOSCROLL = 0x0080, ES_KEEPSEL = 0x0100,
                ES_BORDER3D = 0x0200, ES_FOCUSBRUSH = 0x0400, ES_RIGHTEDIT = 0x0800,
                ES_ALLKEYS = 0x1000;

// Spare capacity added each time a string buffer grows; it is also the default length limit.
// kClockTimer is the id of the refresh timer for class 'k'.
constexpr int kGrowth = 32;
constexpr UINT_PTR kClockTimer = 1;

// Per-window state, allocated on WM_NCCREATE and deleted on WM_NCDESTROY. Every helper reaches it
// through the instance block.
struct EditState {
    // The class letter chooses the typing rule in TypeChar and the size in ValueSize. Both letters
    // are passed to the typed-data library for formatting, parsing and copying.
    char cls = 's', type = 's';
    std::string picture;
    std::string nullText;
    // Paint uses the negative colour while EF_NEGATIVE is set and the positive colour otherwise.
    // Configure resets both from the caption's colour groups.
    COLORREF positive = GetSysColor(COLOR_WINDOWTEXT), negative = RGB(255, 0, 0);
    HBRUSH background = nullptr, focusBrush = nullptr;
    RECT textRect{};
    bool rectSet = false;
    int lineHeight = 16;
    // For class 's' this is the most characters the value may hold; the value buffer is maxLength
    // + 1 bytes so a terminator always fits.
    int maxLength = kGrowth;
    std::vector<char> value; // the value buffer (strings: maxLength + 1 bytes)
    // Taken by ReadBack only while HF_MODIFIED is clear, so it keeps the value from before the
    // first change since the flag was last cleared.
    std::vector<char> saved; // the value before typing, for the modified test
    // Host variable mirrored by Display (link to value) and ToLink (value to link). linkSize is
    // fixed when HEM_SETVALUELINK sets the link.
    void* link = nullptr;
    int linkSize = 0;
    TypedValidator validator = nullptr;
    std::string text; // the displayed text
    // Character indexes into text. The selection lies between them in either order, and
    // ClampSelection keeps both in 0..text.size().
    int anchor = 0, caret = 0;
    // Index of the first character drawn; this is the horizontal scroll position, in characters.
    int firstVisible = 0;
    char password = '*';
    // True between a button press inside the focused field and its release; while true, mouse
    // moves drag the caret.
    bool tracking = false;
    // Starts at -1 so the first clock tick always refreshes a minute-only clock.
    int lastMinute = -1;
};

// The header must come first: the create handler casts the ControlHeader pointer from
// CreateInstance straight to EditInstance.
struct EditInstance {
    ControlHeader header;
    EditState* s;
};

using vellum::Notify;

bool IsString(const EditState* s) {
    return s->cls == 's';
}
bool IsDate(const EditState* s) {
    return s->cls == 'a' || s->cls == 'd' || s->cls == 'k' || s->cls == 't';
}
bool IsNumber(const EditState* s) {
    return s->cls == 'c' || s->cls == 'n';
}

// Value buffer size by class. Class 's' needs maxLength + 1 bytes, for example 33 for the default
// limit of 32. Class 'm' needs one byte per picture character plus one. Other classes use the
// library's size, never less than 1 byte, so value.back() and value.data() always have storage.
int ValueSize(const EditState* s) {
    if (IsString(s)) return s->maxLength + 1;
    if (s->cls == 'm') return int(s->picture.size()) + 1;
    int n = GetDataSize(s->cls, s->type);
    return n > 0 ? n : 1;
}

// Resizing keeps the leading bytes and zero-fills any new ones. For class 's' the last byte is
// forced to 0 so strlen and std::string stay inside the buffer.
void FitValue(EditState* s) {
    size_t want = size_t(ValueSize(s));
    if (s->value.size() != want) s->value.resize(want, 0);
    if (IsString(s) && !s->value.empty()) s->value.back() = 0;
}

// The bytes that the host's linked variable holds: the value's size when the
// link was set.  A string field's buffers may grow later; the variable does
// not, so copies to and from it stay within that size.
int LinkSize(const EditState* s) {
    // Example: the link is set while a string buffer holds 33 bytes, and the buffer later grows to
    // 66. Copies then still move only 33 bytes.
    int size = int(s->value.size());
    return s->linkSize > 0 && s->linkSize < size ? s->linkSize : size;
}

// ---- display ---------------------------------------------------------------

bool Focused(const EditInstance* e) {
    return (e->header.flags & EF_FOCUS) != 0;
}

// Builds the text to show. Class 's' shows the value bytes up to the terminator, the same in both
// forms. A null value shows nullText in the display form. Otherwise FormatData fills a scratch
// buffer sized from the picture and value lengths plus a fixed margin, and reports the sign
// through negative.
std::string Format(EditInstance* e, bool editForm, int* negative) {
    EditState* s = e->s;
    *negative = 0;
    if (IsString(s)) return std::string(s->value.data());
    if ((e->header.flags & EF_NULL) && !editForm) return s->nullText;
    std::vector<char> buffer(s->picture.size() * 4 + s->value.size() + 512);
    FormatData(s->value.data(), s->cls, s->type, s->picture.c_str(), buffer.data(),
               int(buffer.size()), negative, editForm ? 1 : 0);
    // A null value in the edit form still runs FormatData so the sign is set, then gives an empty
    // text to type into. Class 'm' keeps its formatted mask so the placeholders stay in place.
    if ((e->header.flags & EF_NULL) && editForm && s->cls != 'm') return std::string();
    return std::string(buffer.data());
}

// Called after anything that changes the text or an index. It does not order anchor and caret;
// SelStart and SelEnd handle either order.
void ClampSelection(EditState* s) {
    int n = int(s->text.size());
    if (s->caret < 0) s->caret = 0;
    if (s->caret > n) s->caret = n;
    if (s->anchor < 0) s->anchor = 0;
    if (s->anchor > n) s->anchor = n;
    if (s->firstVisible > n) s->firstVisible = n;
    if (s->firstVisible < 0) s->firstVisible = 0;
}

HFONT FontOf(EditInstance* e) {
    return e->header.font ? e->header.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Width in pixels of the first n characters of the shown text.
int TextWidth(EditInstance* e, const std::string& text, int from, int n) {
    if (n <= 0) return 0;
    HDC dc = GetDC(e->header.window);
    HGDIOBJ old = SelectObject(dc, FontOf(e));
    SIZE size = {};
    std::string shown = text.substr(size_t(from), size_t(n));
    if (e->header.style & ES_PASSWORDFIELD) shown.assign(shown.size(), e->s->password);
    GetTextExtentPoint32A(dc, shown.c_str(), int(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(e->header.window, dc);
    return size.cx;
}

// The line height comes from the font's metrics, falling back to 16. Unless HEM_SETRECT fixed the
// rectangle, the text rectangle is the client width minus 3-pixel side margins, centred
// vertically. Example: a client 24 high with a 16-pixel line gives top 4 and bottom 20. The right
// edge never falls left of 3.
void Layout(EditInstance* e) {
    EditState* s = e->s;
    HDC dc = GetDC(e->header.window);
    HGDIOBJ old = SelectObject(dc, FontOf(e));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(e->header.window, dc);
    s->lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 16;
    if (s->rectSet) return;
    RECT c;
    GetClientRect(e->header.window, &c);
    int top = (c.bottom - s->lineHeight) / 2;
    if (top < 0) top = 0;
    SetRect(&s->textRect, 3, top, c.right - 3 > 3 ? c.right - 3 : 3, top + s->lineHeight);
}

// Declared ahead because ShownFrom lives with the painting code but the caret code needs the
// alignment offset.
int ShownFrom(EditInstance* e);

// A caret exists only while focused, so nothing happens otherwise. If the caret is left of the
// first visible character, scrolling moves back to it. If the text from firstVisible to the caret
// is wider than the rectangle, the view scrolls right just enough.
void PlaceCaret(EditInstance* e) {
    EditState* s = e->s;
    if (!Focused(e)) return;
    // Keep the caret inside the text rectangle by scrolling.
    int before = s->firstVisible;
    if (s->caret < s->firstVisible) s->firstVisible = s->caret;
    int width = s->textRect.right - s->textRect.left;
    if (TextWidth(e, s->text, s->firstVisible, s->caret - s->firstVisible) > width) {
        // The first start from which the text up to the caret fits.
        int low = s->firstVisible, high = s->caret;
        // The width from mid to the caret shrinks as mid grows, and start == caret has width 0, so
        // the search ends at the smallest start that fits. Example: a 100-pixel rectangle with
        // 10-pixel characters and the caret at 25 gives firstVisible 15.
        while (low < high) {
            int mid = low + (high - low) / 2;
            if (TextWidth(e, s->text, mid, s->caret - mid) > width)
                low = mid + 1;
            else
                high = mid;
        }
        s->firstVisible = low;
    }
    // The host hears EN_SCROLLED only on a real change. A WS_HSCROLL bar is moved to match.
    if (before != s->firstVisible) {
        Notify(&e->header, EN_SCROLLED);
        if (GetWindowLongA(e->header.window, GWL_STYLE) & WS_HSCROLL)
            SetScrollPos(e->header.window, SB_HORZ, s->firstVisible, TRUE);
    }
    // ShownFrom shifts the caret by the same alignment offset Paint uses for the text.
    int x = s->textRect.left + ShownFrom(e) +
            TextWidth(e, s->text, s->firstVisible, s->caret - s->firstVisible);
    SetCaretPos(x, s->textRect.top);
}

// In overwrite mode, for class 's' with no selection and a character under the caret, the caret is
// a block as wide as that character; otherwise it is a 1-pixel bar. The caret must be created
// before it is placed and shown. WM_SETFOCUS and the Insert key call this.
void MakeCaret(EditInstance* e) {
    EditState* s = e->s;
    int width = 1;
    if (GetOverwriteMode() && IsString(s) && s->anchor == s->caret &&
        s->caret < int(s->text.size()))
        width = TextWidth(e, s->text, s->caret, 1);
    CreateCaret(e->header.window, nullptr, width, s->lineHeight);
    PlaceCaret(e);
    ShowCaret(e->header.window);
}

void Redraw(EditInstance* e) {
    InvalidateRect(e->header.window, nullptr, TRUE);
}

// The scroll range counts characters, not pixels, to match firstVisible. Fields without WS_HSCROLL
// are left alone.
void UpdateScrollRange(EditInstance* e) {
    if (!(GetWindowLongA(e->header.window, GWL_STYLE) & WS_HSCROLL)) return;
    SetScrollRange(e->header.window, SB_HORZ, 0, int(e->s->text.size()), FALSE);
    SetScrollPos(e->header.window, SB_HORZ, e->s->firstVisible, TRUE);
}

// Shows the value: the link is copied in first, then formatted.
void Display(EditInstance* e, bool selectAll) {
    EditState* s = e->s;
    // The host variable is read first, so a change the host made to its variable appears on the
    // next display.
    if (s->link) CopyTypedValue(s->value.data(), s->link, s->cls, s->type, LinkSize(s));
    // Up to LinkSize bytes are copied and may fill a string buffer completely, so the last byte is
    // forced back to the terminator.
    if (IsString(s)) s->value.back() = 0;
    // The form follows focus: edit form while focused, display form otherwise.
    bool edit = Focused(e);
    int negative = 0;
    s->text = Format(e, edit, &negative);
    if (negative)
        e->header.flags |= EF_NEGATIVE;
    else
        e->header.flags &= WORD(~EF_NEGATIVE);
    // EF_DISPLAY records which form is shown; KeyDown and WM_CHAR refuse to edit while it is set.
    if (edit)
        e->header.flags &= WORD(~EF_DISPLAY);
    else
        e->header.flags |= EF_DISPLAY;
    // Focused with selectAll selects the whole text. Unfocused resets every index, so the display
    // form starts at the left.
    if (edit && selectAll) {
        s->anchor = 0;
        s->caret = int(s->text.size());
    } else if (!edit) {
        s->anchor = s->caret = 0;
        s->firstVisible = 0;
    }
    ClampSelection(s);
    UpdateScrollRange(e);
    PlaceCaret(e);
    Redraw(e);
}

// ---- values ---------------------------------------------------------------

void GrowStrings(EditState* s, int length) {
    // Only grows. The new zeroed buffer holds length + kGrowth + 1 bytes and receives the current
    // text up to its terminator. Example: length 40 gives a 73-byte buffer and maxLength 72.
    // maxLength changes only after the swap, so it never exceeds the buffer.
    if (length <= s->maxLength) return;
    // The buffer first: the length grows only with it.
    std::vector<char> bigger(size_t(length + kGrowth + 1), 0);
    std::memcpy(bigger.data(), s->value.data(), std::strlen(s->value.data()));
    s->value.swap(bigger);
    s->maxLength = length + kGrowth;
}

// Copies at most LinkSize bytes, so the host variable is never written past the size it had when
// linked.
void ToLink(EditInstance* e) {
    EditState* s = e->s;
    if (s->link) CopyTypedValue(s->link, s->value.data(), s->cls, s->type, LinkSize(s));
}

// HEM_SETVALUE and its relatives; a null pointer makes the value null.
int SetValue(EditInstance* e, const void* in) {
    // Class 's' text longer than maxLength is cut to maxLength when EF_FIXED is set; otherwise the
    // buffer grows. Example: with limit 10 fixed, a 15-character text keeps its first 10. Other
    // classes copy value.size() bytes from the pointer, skipped when the caller passes the field's
    // own buffer. The validator sees the new value, but its result is not used here.
    EditState* s = e->s;
    if (!in) {
        e->header.flags |= EF_NULL;
        std::fill(s->value.begin(), s->value.end(), 0);
    } else {
        e->header.flags &= WORD(~EF_NULL);
        if (IsString(s)) {
            const char* text = static_cast<const char*>(in);
            int length = int(std::strlen(text));
            if (length > s->maxLength) {
                if (e->header.flags & EF_FIXED) {
                    length = s->maxLength;
                } else {
                    GrowStrings(s, length);
                }
            }
            std::fill(s->value.begin(), s->value.end(), 0);
            std::memcpy(s->value.data(), text, size_t(length));
        } else if (in != s->value.data()) {
            std::memcpy(s->value.data(), in, s->value.size());
        }
    }
    if (s->validator) s->validator(e->header.window, int(LOWORD(e->header.id)), s->value.data());
    // Not written back when the value came from the link itself.
    if (s->link && in != s->link) ToLink(e);
    // A value set from outside is neither pending nor modified.
    e->header.flags &= WORD(~(EF_PENDING | HF_MODIFIED));
    // The link was just written from the value; showing it reads it back.
    Display(e, true);
    return 1;
}

// Reads pending text back into the value; 0 when it was valid.
int ReadBack(EditInstance* e) {
    EditState* s = e->s;
    // With no pending text, nothing is parsed and the value stays as it is.
    if (!(e->header.flags & EF_PENDING)) return 0;
    if (!(e->header.flags & HF_MODIFIED)) s->saved = s->value;
    // Kept to restore the value when a null field's text is refused.
    std::vector<char> before = s->value;
    int result;
    if (IsString(s)) {
        // Class 's' grows the buffer to hold the whole text before copying. The validator's
        // result, or 0 without a validator, is the outcome.
        GrowStrings(s, int(s->text.size()));
        std::fill(s->value.begin(), s->value.end(), 0);
        std::memcpy(s->value.data(), s->text.data(), s->text.size());
        result = s->validator
                     ? s->validator(e->header.window, int(LOWORD(e->header.id)), s->value.data())
                     : 0;
    } else {
        // Other classes parse the text against the picture; ParseData also runs the validator, and
        // nonzero means refused.
        result = ParseData(e->header.window, s->value.data(), s->cls, s->type, s->picture.c_str(),
                           s->text.c_str(), s->validator);
    }
    // A validator may destroy the window; after that, nothing more is touched.
    if (!IsWindow(e->header.window)) return result;
    // A null field that was refused gets its old value back. A null field that was accepted counts
    // as modified.
    if (e->header.flags & EF_NULL) {
        if (result)
            s->value = before;
        else
            e->header.flags |= HF_MODIFIED;
    } else if (s->saved.size() == s->value.size() &&
               TypedValuesDiffer(s->saved.data(), s->value.data(), s->cls, s->type)) {
        e->header.flags |= HF_MODIFIED;
    } else if (s->saved.size() != s->value.size()) {
        e->header.flags |= HF_MODIFIED;
    }
    // The link is written when parsing succeeded or when the field is not null. So a refused
    // non-null parse still copies whatever the value now holds.
    if (!result || !(e->header.flags & EF_NULL)) ToLink(e);
    // Only success clears EF_PENDING and EF_NULL. After a failure the next ReadBack parses the
    // same text again.
    if (!result) e->header.flags &= WORD(~(EF_PENDING | EF_NULL));
    return result;
}

// ---- configuration ---------------------------------------------------------

void SetPicture(EditInstance* e, const char* picture) {
    // Splits the null text off the picture. For class 'b' and the number classes the null text
    // follows the second ';', so "Yes;No;unset" keeps picture "Yes;No" and nullText "unset". Other
    // non-string classes split at the first ';', so "dd/mm/yyyy;--" gives nullText "--". Class 's'
    // keeps no picture. FitValue then resizes the value, which matters for class 'm', whose size
    // follows the picture.
    EditState* s = e->s;
    std::string p = picture ? picture : "";
    s->nullText.clear();
    if (s->cls == 'b' || IsNumber(s)) {
        size_t first = p.find(';');
        size_t second = first == std::string::npos ? first : p.find(';', first + 1);
        if (second != std::string::npos) {
            s->nullText = p.substr(second + 1);
            p.erase(second);
        }
    } else if (!IsString(s)) {
        size_t first = p.find(';');
        if (first != std::string::npos) {
            s->nullText = p.substr(first + 1);
            p.erase(first);
        }
    }
    if (!IsString(s)) s->picture = p;
    FitValue(s);
}

// GetDataTypes reads the class and type letters from the caption and returns the rest.
// SplitColourGroups reports found groups in bits 1 and 2; a colour that was not found takes its
// default. The remainder is then either a length limit with initial text (class 's') or a picture.
void Configure(EditInstance* e, const char* caption) {
    EditState* s = e->s;
    char cls = 's', type = 's';
    const char* rest = GetDataTypes(caption ? caption : "", &cls, &type, nullptr, nullptr);
    bool changed = cls != s->cls || type != s->type;
    s->cls = cls;
    s->type = type;
    // A writable, terminated copy, because SplitColourGroups takes a non-const buffer. The text is
    // read back from work after the call.
    std::vector<char> work(rest ? rest : "", rest ? rest + std::strlen(rest) : nullptr);
    work.push_back(0);
    uint32_t first = 0, second = 0;
    int found = SplitColourGroups(work.data(), &first, &second);
    s->positive = (found & 1) ? COLORREF(first) : GetSysColor(COLOR_WINDOWTEXT);
    s->negative = (found & 2) ? COLORREF(second) : RGB(255, 0, 0);
    std::string text = work.data();
    // The timer is killed on every reconfigure, so only a field that ends up as class 'k' keeps
    // ticking.
    KillTimer(e->header.window, kClockTimer);
    // A new class or type empties the value so the following assign or FitValue rebuilds it zeroed
    // at the new size.
    if (changed) s->value.clear();
    if (IsString(s)) {
        s->picture.clear();
        s->nullText.clear();
        // Up to six leading digits are a length limit and switch EF_FIXED on. Example: "20Hello"
        // gives a fixed limit of 20 and the text "Hello". "0abc" gives the growable default of 32
        // with "abc".
        size_t digits = 0;
        while (digits < text.size() && digits < 6 &&
               isdigit(static_cast<unsigned char>(text[digits])))
            ++digits;
        if (digits) {
            int limit = std::atoi(text.substr(0, digits).c_str());
            e->header.flags |= EF_FIXED;
            s->maxLength = limit > 0 ? limit : kGrowth;
            if (limit <= 0) e->header.flags &= WORD(~EF_FIXED);
            text.erase(0, digits);
        } else {
            e->header.flags &= WORD(~EF_FIXED);
            s->maxLength = kGrowth;
        }
        s->value.assign(size_t(s->maxLength + 1), 0);
        SetValue(e, text.c_str());
    } else {
        SetPicture(e, text.c_str());
        std::fill(s->value.begin(), s->value.end(), 0);
        if (s->cls == 'k') {
            // The refresh interval is one second when the picture is empty or contains 'h' or 'H',
            // and one minute otherwise.
            bool seconds = s->picture.empty() || s->picture.find('h') != std::string::npos ||
                           s->picture.find('H') != std::string::npos;
            SetTimer(e->header.window, kClockTimer, seconds ? 1000 : 60000, nullptr);
        }
        Display(e, false);
    }
    // Runs after SetValue or Display. The alignment flags are only ever set here, from the style
    // bits.
    e->header.flags &= WORD(~(EF_PENDING | EF_NULL));
    if (e->header.style & ES_RIGHTALIGNED) e->header.flags |= EF_RIGHT;
    if (e->header.style & ES_CENTRED) e->header.flags |= EF_CENTRE;
}

// ---- editing helpers --------------------------------------------------------

void Beep() {
    MessageBeep(MB_OK);
}

bool HasSelection(const EditState* s) {
    return s->anchor != s->caret;
}
// SelStart and SelEnd order the two indexes, so a selection dragged leftward has start < end like
// any other.
int SelStart(const EditState* s) {
    return s->anchor < s->caret ? s->anchor : s->caret;
}
int SelEnd(const EditState* s) {
    return s->anchor < s->caret ? s->caret : s->anchor;
}

// The edit picture of a date or time field.
std::string DatePicture(const EditState* s) {
    // BuildEditPicture gets the display picture and two flags: whether the class is not 't' and
    // whether it is not 'd'. Its result, kept in a 128-byte buffer, is the layout the date typing
    // rules check.
    char out[128] = {};
    BuildEditPicture(s->picture.c_str(), s->cls != 't', s->cls != 'd', out);
    return out;
}

// Any nonzero character that is neither a letter, a digit nor a space, such as '/', ':' or '.'.
bool IsSeparator(char c) {
    return c && !isalnum(static_cast<unsigned char>(c)) && c != ' ';
}

// The field (run of digits and blanks) index of a text position in a date.
int FieldIndex(const std::string& text, int at) {
    // Counts the separators before at, plus any space followed by a letter (the gap before an
    // am/pm marker). Example: "12/05/2024" at 4 has one '/' before it, so field 1.
    int field = 0;
    for (int i = 0; i < at && i < int(text.size()); ++i)
        if (IsSeparator(text[size_t(i)]) ||
            (text[size_t(i)] == ' ' && i + 1 < int(text.size()) &&
             isalpha(static_cast<unsigned char>(text[size_t(i + 1)]))))
            ++field;
    return field;
}

// Length of the picture's field with this index (runs of one letter).
int PictureFieldLength(const std::string& picture, int index) {
    // Fields are runs of one letter, regardless of case; other characters are skipped. Example:
    // "dd/m/yyyy", index 1, gives 1. An index past the last field gives 0.
    int field = 0;
    for (size_t i = 0; i < picture.size();) {
        if (isalpha(static_cast<unsigned char>(picture[i]))) {
            size_t j = i;
            while (j < picture.size() && tolower(static_cast<unsigned char>(picture[j])) ==
                                             tolower(static_cast<unsigned char>(picture[i])))
                ++j;
            if (field == index) return int(j - i);
            ++field;
            i = j;
        } else {
            ++i;
        }
    }
    return 0;
}

// Counts the digits immediately left of at. Example: "1/3" at 1 gives 1, and at 2 gives 0.
int DigitRunBefore(const std::string& text, int at) {
    int n = 0;
    while (at - n - 1 >= 0 && isdigit(static_cast<unsigned char>(text[size_t(at - n - 1)])))
        ++n;
    return n;
}

// Number pictures: digits allowed before and after the decimal point.
struct NumberLimits {
    int integer = 0, fraction = 0;
    bool hasFraction = false;
    int zeros = 0; // "0" placeholders of the integer part
};

// Counts '#' and '0' placeholders before and after '.', skipping bracketed sections and everything
// from the first ';'. A '*' makes a part open-ended: 64 fraction digits, and 127 minus the
// fraction count for the integer part. Example: "#,##0.00" gives integer 4, zeros 1, fraction 2.
// The empty default "*0.*" gives integer 63, zeros 1, fraction 64.
NumberLimits Limits(const EditState* s) {
    std::string p = s->picture.empty() ? "*0.*" : s->picture;
    size_t semi = p.find(';');
    if (semi != std::string::npos) p.erase(semi);
    NumberLimits l;
    bool fraction = false, starInt = false, starFrac = false;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '[') {
            while (i < p.size() && p[i] != ']')
                ++i;
            continue;
        }
        if (c == '.') {
            fraction = l.hasFraction = true;
        } else if (c == '#' || c == '0') {
            (fraction ? l.fraction : l.integer)++;
            if (!fraction && c == '0') ++l.zeros;
        } else if (c == '*') {
            (fraction ? starFrac : starInt) = true;
        }
    }
    if (starFrac) l.fraction = 64;
    if (starInt) l.integer = 127 - l.fraction;
    if (s->cls == 'n' && l.fraction == 0 && !l.hasFraction) l.fraction = 0;
    return l;
}

// A character fits a slot only if its placeholder accepts it; a literal slot (0) or unknown
// placeholder accepts nothing.
bool FitsMask(char placeholder, char c) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (placeholder) {
    case '#':
        return isdigit(u) != 0;
    case '@':
        return isalpha(u) != 0;
    case '!':
        return ispunct(u) != 0;
    case '&':
        return isalnum(u) != 0;
    case '*':
        return isalnum(u) || ispunct(u) || c == ' ';
    }
    return false;
}

// What Backspace or Delete leaves in a cleared mask slot.
char EmptyMark(char placeholder) {
    return placeholder == '#' ? '_' : placeholder == '!' ? '-' : ' ';
}

// The mask as the text shows it: one entry per text position, the
// placeholder character, or 0 for a literal.
std::vector<char> MaskSlots(const std::string& picture) {
    std::vector<char> slots;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '\\') {
            if (i + 1 < picture.size()) {
                slots.push_back(0);
                ++i;
            }
        } else if (c == '[') {
            while (i < picture.size() && picture[i] != ']')
                ++i;
        } else if (c == '#' || c == '@' || c == '!' || c == '&' || c == '*') {
            slots.push_back(c);
        } else {
            slots.push_back(0);
        }
    }
    return slots;
}

// ---- typing --------------------------------------------------------------------

// The result of a typing rule: accepted or not, with the caret's new place.
struct Edit {
    // Typing rules work on a copy of the text and caret, so a refused key leaves the field
    // unchanged; Accept commits an accepted edit.
    bool accepted = false;
    std::string text;
    int caret = 0;
};

// Overwrite applies only with overwrite mode on, no selection being replaced, and a character
// under the caret. A full fixed field sends EN_FULL and refuses the key; a growable one grows by a
// step. Example: limit 32 grows to a 66-byte buffer and maxLength 65.
Edit TypeString(EditInstance* e, char c) {
    EditState* s = e->s;
    Edit r{true, s->text, s->caret};
    bool overwrite = GetOverwriteMode() && !(e->header.flags & EF_REPLACING);
    bool replaces = overwrite && r.caret < int(r.text.size());
    if (!replaces && int(r.text.size()) >= s->maxLength) {
        if (e->header.flags & EF_FIXED) {
            Notify(&e->header, EN_FULL);
            r.accepted = false;
            return r;
        }
        GrowStrings(s, s->maxLength + 1);
        s->maxLength = int(s->value.size()) - 1;
    }
    if (replaces)
        r.text[size_t(r.caret)] = c;
    else
        r.text.insert(size_t(r.caret), 1, c);
    ++r.caret;
    // Without scrolling the text may not outgrow its rectangle.
    bool scrolls = (e->header.style & ES_AUTOSCROLL) ||
                   (GetWindowLongA(e->header.window, GWL_STYLE) & WS_HSCROLL);
    // A field with neither auto-scroll nor a scroll bar never scrolls, so the whole text must fit
    // the rectangle or the key is refused.
    if (!scrolls &&
        TextWidth(e, r.text, 0, int(r.text.size())) > s->textRect.right - s->textRect.left)
        r.accepted = false;
    return r;
}

// Rules for number text, with the decimal separator taken from Intl. A digit overwrites a digit
// under the caret, or is placed at the separator or at the end while the integer or fraction count
// is within Limits. A minus is added only at position 0. The separator key cuts the integer digits
// from the caret up to the separator. A space deletes the character under the caret.
Edit TypeNumber(EditInstance* e, char c) {
    EditState* s = e->s;
    Edit r{false, s->text, s->caret};
    const char dec = vellum::Intl().decimalSep;
    NumberLimits l = Limits(s);
    std::string& t = r.text;
    int& at = r.caret;
    size_t sep = t.find(dec);
    auto integerDigits = [&]() {
        int n = 0;
        for (size_t i = 0; i < t.size() && (sep == std::string::npos || i < sep); ++i)
            if (isdigit(static_cast<unsigned char>(t[i]))) ++n;
        return n;
    };
    if (isdigit(static_cast<unsigned char>(c))) {
        // With the caret on a '-', the first character is erased and the separator found again
        // before the digit is placed.
        if (at < int(t.size()) && t[size_t(at)] == '-') {
            t.erase(0, 1);
            sep = t.find(dec);
        }
        if (at < int(t.size()) && isdigit(static_cast<unsigned char>(t[size_t(at)]))) {
            t[size_t(at++)] = c;
            r.accepted = true;
        } else if (at < int(t.size()) && t[size_t(at)] == dec) {
            // At the separator, a digit is inserted into the integer part while it has room;
            // otherwise it goes into the first fraction digit. Example: picture "#0.00", text
            // "12.50", caret on '.', typing 3 gives "12.30" with the caret at 4.
            if (integerDigits() < l.integer) {
                t.insert(size_t(at++), 1, c);
                r.accepted = true;
            } else if (l.hasFraction && l.fraction > 0) {
                if (size_t(at + 1) < t.size())
                    t[size_t(at + 1)] = c;
                else
                    t += c;
                at += 2;
                r.accepted = true;
            }
        } else if (at == int(t.size())) {
            if (sep == std::string::npos) {
                if (integerDigits() < l.integer) {
                    t += c;
                    ++at;
                    r.accepted = true;
                }
            } else if (int(t.size() - sep - 1) < l.fraction) {
                t += c;
                ++at;
                r.accepted = true;
            }
        }
    } else if (c == '-') {
        if (at == 0) {
            if (t.empty() || t[0] != '-') t.insert(0, 1, '-');
            at = 1;
            r.accepted = true;
        }
    } else if (c == dec) {
        // Example: "123.45" with the caret at 1 erases "23", giving "1.45" with the caret after
        // the separator. A leading minus is kept.
        if (sep != std::string::npos) {
            int from = at < int(sep) ? at : int(sep);
            size_t start = size_t(from);
            if (start < t.size() && t[start] == '-') ++start;
            t.erase(start, sep - start);
            at = int(t.find(dec)) + 1;
            r.accepted = true;
        } else if (l.hasFraction && l.fraction > 0) {
            t += dec;
            at = int(t.size());
            r.accepted = true;
        }
    } else if (c == ' ') {
        if (at < int(t.size())) {
            t.erase(size_t(at), 1);
            r.accepted = true;
        }
    }
    return r;
}

// Rules for date and time text against the edit picture. Digits overwrite digits or blanks, but
// never the blank before a letter marker. Separator keys jump to the next field. A space blanks a
// digit. Letters are taken only on an am/pm marker.
Edit TypeDate(EditInstance* e, char c) {
    EditState* s = e->s;
    Edit r{false, s->text, s->caret};
    std::string& t = r.text;
    int& at = r.caret;
    const std::string picture = DatePicture(s);
    const auto& intl = vellum::Intl();
    unsigned char u = static_cast<unsigned char>(c);
    int size = int(t.size());
    if (isdigit(u)) {
        if (at < size &&
            (isdigit(static_cast<unsigned char>(t[size_t(at)])) || t[size_t(at)] == ' ') &&
            !(t[size_t(at)] == ' ' && at + 1 < size &&
              isalpha(static_cast<unsigned char>(t[size_t(at + 1)])))) {
            t[size_t(at++)] = c;
            r.accepted = true;
        } else if ((at == size || IsSeparator(t[size_t(at)]) || t[size_t(at)] == ' ') &&
                   DigitRunBefore(t, at) == 1 &&
                   PictureFieldLength(picture, FieldIndex(t, at - 1)) == 1) {
            t.insert(size_t(at++), 1, c);
            r.accepted = true;
        } else if (at < size && IsSeparator(t[size_t(at)]) && at + 1 < size &&
                   (isdigit(static_cast<unsigned char>(t[size_t(at + 1)])) ||
                    t[size_t(at + 1)] == ' ')) {
            t[size_t(at + 1)] = c;
            at += 2;
            r.accepted = true;
        }
    } else if (c == intl.dateSep || c == intl.timeSep || IsSeparator(c)) {
        if (at < size && IsSeparator(t[size_t(at)])) {
            ++at;
            r.accepted = true;
        } else {
            for (int i = at; i < size; ++i) {
                if (IsSeparator(t[size_t(i)])) {
                    at = i + 1;
                    r.accepted = true;
                    break;
                }
            }
        }
    } else if (c == ' ') {
        if (at < size && isdigit(static_cast<unsigned char>(t[size_t(at)]))) {
            int field = FieldIndex(t, at);
            int run = DigitRunBefore(t, at);
            int after = 0;
            while (at + after < size && isdigit(static_cast<unsigned char>(t[size_t(at + after)])))
                ++after;
            // A field whose picture length is 1 but which holds two digits loses the digit
            // instead, shrinking back to one position; otherwise the digit becomes a blank.
            if (PictureFieldLength(picture, field) == 1 && run + after == 2)
                t.erase(size_t(at), 1);
            else
                t[size_t(at++)] = ' ';
            r.accepted = true;
        }
    } else if (isalpha(u)) {
        // Letters only on the am/pm marker.
        bool marker =
            picture.find('a') != std::string::npos || picture.find('A') != std::string::npos;
        if (marker && at < size && isalpha(static_cast<unsigned char>(t[size_t(at)]))) {
            t[size_t(at++)] = c;
            r.accepted = true;
        }
    }
    return r;
}

// Scans from the caret. A literal equal to the typed character moves the caret past it; other
// literals are skipped. The first placeholder slot decides: a fitting character is written there,
// anything else is refused. Example: slots for "(###)", text "(___)", caret 0, typing 5 gives
// "(5__)" with the caret at 2.
Edit TypeMask(EditInstance* e, char c) {
    EditState* s = e->s;
    Edit r{false, s->text, s->caret};
    std::vector<char> slots = MaskSlots(s->picture);
    for (int i = r.caret; i < int(slots.size()) && i < int(r.text.size()); ++i) {
        if (!slots[size_t(i)]) {
            if (r.text[size_t(i)] == c) {
                r.caret = i + 1;
                r.accepted = true;
                return r;
            }
            continue;
        }
        if (FitsMask(slots[size_t(i)], c)) {
            r.text[size_t(i)] = c;
            r.caret = i + 1;
            r.accepted = true;
        }
        return r;
    }
    return r;
}

// The default picture is "TRUE;FALSE". A picture without ';' gives the same text for both values.
std::string BooleanPart(const EditState* s, bool value) {
    std::string p = s->picture.empty() ? "TRUE;FALSE" : s->picture;
    size_t semi = p.find(';');
    if (semi == std::string::npos) return p;
    return value ? p.substr(0, semi) : p.substr(semi + 1);
}

// EN_SHOWING goes out before the commit and may destroy the window. The commit collapses the
// selection at the new caret and sets EF_PENDING, so the text is parsed later by ReadBack.
// EN_TYPED follows once the screen is updated.
void Accept(EditInstance* e, const Edit& r) {
    EditState* s = e->s;
    HWND w = e->header.window;
    Notify(&e->header, EN_SHOWING);
    if (!IsWindow(w)) return;
    s->text = r.text;
    s->caret = s->anchor = r.caret;
    ClampSelection(s);
    e->header.flags |= EF_PENDING;
    UpdateScrollRange(e);
    PlaceCaret(e);
    Redraw(e);
    Notify(&e->header, EN_TYPED);
}

// Deletes one position; back is Backspace (the position left of the caret).
bool DeleteAt(EditInstance* e, bool back, bool notify);

// Classes 's', 'c' and 'n' cut the range in one step; a number keeps the decimal separator.
// Example: "12.34" with 1..4 selected becomes "1.4". Other classes delete one position at a time
// from the end with DeleteAt, so masks and dates keep their layout. Callers redraw.
void DeleteSelection(EditInstance* e) {
    EditState* s = e->s;
    int start = SelStart(s), end = SelEnd(s);
    if (start == end) return;
    if (IsString(s) || IsNumber(s)) {
        std::string t = s->text;
        const char dec = vellum::Intl().decimalSep;
        std::string kept;
        for (int i = start; i < end; ++i)
            if (IsNumber(s) && t[size_t(i)] == dec) kept += dec;
        t.replace(size_t(start), size_t(end - start), kept);
        s->text = t;
        s->caret = s->anchor = start;
    } else {
        for (int i = end; i > start; --i) {
            s->caret = s->anchor = i;
            DeleteAt(e, true, false);
        }
        s->caret = s->anchor = start;
    }
    e->header.flags |= EF_PENDING;
}

// A selection is removed first, except for class 'b', with notifications off and HF_NONOTIFY
// restored to its earlier state afterwards. EF_REPLACING then makes TypeString insert even in
// overwrite mode. Style bits force the case, and the class picks the rule.
void TypeChar(EditInstance* e, char c) {
    EditState* s = e->s;
    HWND w = e->header.window;
    e->header.flags &= WORD(~EF_REPLACING);
    if (HasSelection(s) && s->cls != 'b') {
        WORD quiet = e->header.flags & HF_NONOTIFY;
        e->header.flags |= HF_NONOTIFY;
        DeleteSelection(e);
        e->header.flags = WORD((e->header.flags & ~HF_NONOTIFY) | quiet);
        e->header.flags |= EF_REPLACING;
    }
    if (e->header.style & ES_UPPER) c = char(toupper(static_cast<unsigned char>(c)));
    if (e->header.style & ES_LOWER) c = char(tolower(static_cast<unsigned char>(c)));
    Edit r;
    switch (s->cls) {
    case 's':
        r = TypeString(e, c);
        break;
    case 'c':
    case 'n':
        r = TypeNumber(e, c);
        break;
    case 'a':
    case 'd':
    case 'k':
    case 't':
        r = TypeDate(e, c);
        break;
    case 'm':
        r = TypeMask(e, c);
        break;
    case 'h':
        // Class 'h' text becomes just the typed character.
        r = Edit{true, std::string(1, c), 1};
        break;
    case 'b': {
        char lower = char(tolower(static_cast<unsigned char>(c)));
        std::string yes = BooleanPart(s, true), no = BooleanPart(s, false);
        // Which value the text shows now: it matches the true text.
        bool isTrue = !s->text.empty() && s->text == yes;
        bool value = isTrue;
        // A space flips the value. A letter that starts the true or false text (ignoring case)
        // chooses that value. Example with "Yes;No": n gives "No".
        if (c == ' ')
            value = !isTrue;
        else if (!yes.empty() && lower == tolower(static_cast<unsigned char>(yes[0])))
            value = true;
        else if (!no.empty() && lower == tolower(static_cast<unsigned char>(no[0])))
            value = false;
        else
            return; // not refused: nothing changes
        r = Edit{true, value ? yes : no, 0};
        break;
    }
    default:
        r.accepted = false;
    }
    // Typing rules may send EN_FULL, which may destroy the window.
    if (!IsWindow(w)) return;
    e->header.flags &= WORD(~EF_REPLACING);
    // A refused key beeps. The redraw shows the text as it now stands, which may already lack the
    // deleted selection.
    if (!r.accepted) {
        Beep();
        Redraw(e);
        return;
    }
    Accept(e, r);
}

// Out of range, Backspace at the start and any key on a number or mask beep; Delete at the end of
// other classes is silent. Class 's' erases. Class 'h' blanks. A mask slot takes its empty mark
// while literals stay. Dates reuse the space rule of TypeDate on the saved state, which is then
// restored.
bool DeleteAt(EditInstance* e, bool back, bool notify) {
    EditState* s = e->s;
    std::string t = s->text;
    int at = back ? s->caret - 1 : s->caret;
    int size = int(t.size());
    if (at < 0 || at >= size) {
        if (IsNumber(s) || s->cls == 'm' || at < 0) Beep();
        return false;
    }
    bool kept = false;
    const char dec = vellum::Intl().decimalSep;
    switch (s->cls) {
    case 's':
        t.erase(size_t(at), 1);
        break;
    case 'h':
        t[size_t(at)] = ' ';
        kept = true;
        break;
    case 'm': {
        std::vector<char> slots = MaskSlots(s->picture);
        if (at < int(slots.size()) && slots[size_t(at)])
            t[size_t(at)] = EmptyMark(slots[size_t(at)]);
        kept = true;
        break;
    }
    case 'c':
    case 'n': {
        char c = t[size_t(at)];
        // The separator is never deleted; the caret only moves over it.
        if (c == dec) {
            kept = true;
        } else if (c == '-') {
            t.erase(size_t(at), 1);
        } else {
            NumberLimits l = Limits(s);
            size_t sep = t.find(dec);
            bool integer = sep == std::string::npos || size_t(at) < sep;
            int digits = 0;
            for (size_t i = 0; i < t.size() && (sep == std::string::npos || i < sep); ++i)
                if (isdigit(static_cast<unsigned char>(t[i]))) ++digits;
            // An integer digit becomes '0' while the integer digit count is within the '0'
            // placeholders. Example: picture "#0.00", deleting the 5 of "5.00" gives "0.00"; in
            // "15.00" it is erased.
            if (integer && digits <= l.zeros) {
                t[size_t(at)] = '0';
                kept = true;
            } else {
                t.erase(size_t(at), 1);
            }
        }
        break;
    }
    default:
        if (IsDate(s)) {
            std::string saved = s->text;
            int caret = s->caret;
            s->caret = at;
            Edit r = TypeDate(e, ' ');
            s->text = saved;
            s->caret = caret;
            if (!r.accepted) {
                Beep();
                return false;
            }
            // A date edit that kept the length blanked a digit instead of removing it.
            kept = r.text.size() == t.size();
            t = r.text;
        } else {
            return false;
        }
    }
    // When a position is kept, Delete moves the caret past it so repeated presses walk right;
    // Backspace leaves the caret on it.
    Edit r{true, t, kept && !back ? at + 1 : at};
    // Without notify, the text is committed silently for DeleteSelection, which sets EF_PENDING
    // itself.
    if (notify) {
        Accept(e, r);
    } else {
        s->text = t;
        s->caret = s->anchor = r.caret;
    }
    return true;
}

void RemoveSelectionOrOne(EditInstance* e, bool back) {
    EditState* s = e->s;
    if (HasSelection(s)) {
        Notify(&e->header, EN_SHOWING);
        DeleteSelection(e);
        Redraw(e);
        PlaceCaret(e);
        Notify(&e->header, EN_TYPED);
        return;
    }
    DeleteAt(e, back, true);
}

// ---- clipboard ------------------------------------------------------------

void PutOnClipboard(HWND w, const char* text, size_t length) {
    // Copies length bytes plus a terminator into a movable block. The block belongs to the
    // clipboard once SetClipboardData succeeds and is freed here if it fails. Nothing happens when
    // the clipboard cannot be opened.
    if (!OpenClipboard(w)) return;
    EmptyClipboard();
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length + 1)) {
        char* p = static_cast<char*>(GlobalLock(block));
        std::memcpy(p, text, length);
        p[length] = 0;
        GlobalUnlock(block);
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
}

std::string FromClipboard(HWND w) {
    std::string text;
    if (!OpenClipboard(w)) return text;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(block))) {
            // The scan stops at GlobalSize, so a block without a terminator is not read past its
            // end.
            SIZE_T room = GlobalSize(block);
            size_t n = 0;
            while (n < room && p[n])
                ++n;
            text.assign(p, n);
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    // One line only.
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.erase(end);
    return text;
}

// Password fields refuse with a beep, so their text never reaches the clipboard. With no selection
// it returns false, which keeps WM_CUT from deleting anything.
bool Copy(EditInstance* e) {
    EditState* s = e->s;
    if (e->header.style & ES_PASSWORDFIELD) {
        Beep();
        return false;
    }
    int start = SelStart(s), end = SelEnd(s);
    if (start == end) return false;
    PutOnClipboard(e->header.window, s->text.data() + start, size_t(end - start));
    return true;
}

// Class 's' inserts the whole piece at once. A fixed field cuts the piece to the room left and
// sends EN_FULL. Example: limit 10, text of 8, pasting "abcde" inserts "ab". A text too wide for a
// non-scrolling field is refused. Other classes feed each character through TypeChar so each obeys
// the class rule.
void InsertText(EditInstance* e, const std::string& text) {
    EditState* s = e->s;
    if (IsString(s)) {
        if (HasSelection(s)) {
            WORD quiet = e->header.flags & HF_NONOTIFY;
            e->header.flags |= HF_NONOTIFY;
            DeleteSelection(e);
            e->header.flags = WORD((e->header.flags & ~HF_NONOTIFY) | quiet);
        }
        std::string piece = text;
        int room = (e->header.flags & EF_FIXED) ? s->maxLength - int(s->text.size()) : 1 << 30;
        if (room < 0) room = 0;
        if (int(piece.size()) > room) {
            piece.erase(size_t(room));
            Notify(&e->header, EN_FULL);
            if (!IsWindow(e->header.window)) return;
        }
        std::string t = s->text;
        t.insert(size_t(s->caret), piece);
        bool scrolls = (e->header.style & ES_AUTOSCROLL) ||
                       (GetWindowLongA(e->header.window, GWL_STYLE) & WS_HSCROLL);
        if (!scrolls && TextWidth(e, t, 0, int(t.size())) > s->textRect.right - s->textRect.left) {
            Beep();
            return;
        }
        GrowStrings(s, int(t.size()));
        if (!(e->header.flags & EF_FIXED) && int(t.size()) > s->maxLength)
            s->maxLength = int(t.size());
        Accept(e, Edit{true, t, s->caret + int(piece.size())});
        return;
    }
    HWND w = e->header.window;
    for (char c : text) {
        // Each character may send notifications; feeding stops if the window is gone or now
        // belongs to another instance.
        if (!IsWindow(w) || vellum::FindControl(w) != &e->header) return;
        TypeChar(e, c);
    }
}

// ---- painting ---------------------------------------------------------------

int ShownFrom(EditInstance* e) {
    // Offset from the rectangle's left edge. While focused, text is right-aligned only with
    // ES_RIGHTEDIT and never centred; unfocused it follows EF_RIGHT and EF_CENTRE. Example: a
    // 100-pixel rectangle with 40 pixels of text gives 60 right-aligned or 30 centred. Overflowing
    // text gives 0.
    EditState* s = e->s;
    bool right =
        Focused(e) ? (e->header.style & ES_RIGHTEDIT) != 0 : (e->header.flags & EF_RIGHT) != 0;
    bool centre = !Focused(e) && (e->header.flags & EF_CENTRE);
    if (!right && !centre) return 0;
    int width = s->textRect.right - s->textRect.left;
    int shown = TextWidth(e, s->text, s->firstVisible, int(s->text.size()) - s->firstVisible);
    int spare = width - shown;
    if (spare <= 0) return 0;
    return right ? spare : spare / 2;
}

void Paint(EditInstance* e, HDC dc) {
    EditState* s = e->s;
    RECT client;
    GetClientRect(e->header.window, &client);
    // Brush order: the focus brush (when focused, styled and set), then the field's own
    // background, then the control brush, then the system window colour.
    HBRUSH brush = s->background;
    if (Focused(e) && (e->header.style & ES_FOCUSBRUSH) && s->focusBrush) brush = s->focusBrush;
    if (!brush) brush = vellum::ControlBrush(&e->header, dc, CK_EDIT);
    if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
    FillRect(dc, &client, brush);
    HGDIOBJ old = SelectObject(dc, FontOf(e));
    SetBkMode(dc, TRANSPARENT);
    std::string shown = s->text.substr(size_t(s->firstVisible));
    if (e->header.style & ES_PASSWORDFIELD) shown.assign(shown.size(), s->password);
    bool disabled = !IsWindowEnabled(e->header.window);
    // Gray text while disabled, else the negative or positive colour as the last Format reported.
    SetTextColor(dc, disabled                          ? GetSysColor(COLOR_GRAYTEXT)
                     : (e->header.flags & EF_NEGATIVE) ? s->negative
                                                       : s->positive);
    int x = s->textRect.left + ShownFrom(e);
    // The glyphs may reach a pixel or two past their advance: the side
    // margins take that overhang.
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    TextOutA(dc, x, s->textRect.top, shown.c_str(), int(shown.size()));
    // The selection shows while focused, or always with ES_KEEPSEL. It is inverted over the drawn
    // text, starting no earlier than the first visible character.
    bool showSel = Focused(e) || (e->header.style & ES_KEEPSEL);
    if (showSel && HasSelection(s)) {
        int from = SelStart(s) > s->firstVisible ? SelStart(s) : s->firstVisible;
        int to = SelEnd(s);
        if (to > from) {
            RECT sel = {x + TextWidth(e, s->text, s->firstVisible, from - s->firstVisible),
                        s->textRect.top,
                        x + TextWidth(e, s->text, s->firstVisible, to - s->firstVisible),
                        s->textRect.top + s->lineHeight};
            InvertRect(dc, &sel);
        }
    }
    SelectObject(dc, old);
}

// ---- keys -----------------------------------------------------------------------

bool Down(int vk) {
    // The high bit of GetKeyState tells whether the key was down when the current message was
    // posted.
    return (GetKeyState(vk) & 0x8000) != 0;
}

// Forward, it skips the rest of the word and then the gap, landing on the next word's start.
// Backward, it lands on the current or previous word's start. Example: "ab, cd" from 0 gives 4,
// and from 6 going back gives 4.
int WordEdge(const std::string& t, int at, int direction) {
    int n = int(t.size());
    auto word = [&](int i) {
        return i >= 0 && i < n && isalnum(static_cast<unsigned char>(t[size_t(i)]));
    };
    if (direction > 0) {
        while (at < n && word(at))
            ++at;
        while (at < n && !word(at))
            ++at;
    } else {
        while (at > 0 && !word(at - 1))
            --at;
        while (at > 0 && word(at - 1))
            --at;
    }
    return at;
}

void MoveCaret(EditInstance* e, int to) {
    EditState* s = e->s;
    s->caret = to;
    // With Shift down the anchor stays and the selection extends. The clamp catches arrows past
    // either end.
    if (!Down(VK_SHIFT)) s->anchor = to;
    ClampSelection(s);
    PlaceCaret(e);
    Redraw(e);
}

// Pending typing is dropped and the value is formatted again; Ctrl+Z and the undo messages use
// this.
void ShowValueAgain(EditInstance* e) {
    e->header.flags &= WORD(~EF_PENDING);
    Display(e, true);
}

// Tab, Enter, Escape and F1 are handled even in the display form. Tab also asks the parent dialog
// to move the focus (WM_NEXTDLGCTL, 1 for backward). Any key not handled here sets *flag so the
// shared procedure treats the message as not handled.
LRESULT KeyDown(EditInstance* e, WPARAM vk, int* flag) {
    EditState* s = e->s;
    HWND w = e->header.window;
    bool ctrl = Down(VK_CONTROL), shift = Down(VK_SHIFT);
    switch (vk) {
    case VK_TAB: {
        if (HWND parent = GetParent(w)) SendMessageA(parent, WM_NEXTDLGCTL, shift ? 1 : 0, 0);
        Notify(&e->header, shift ? EN_BACKTAB : EN_TAB);
        return 0;
    }
    case VK_RETURN:
        Notify(&e->header, EN_ENTER);
        return 0;
    case VK_ESCAPE:
        Notify(&e->header, EN_ESCAPE);
        return 0;
    case VK_F1:
        Notify(&e->header, EN_HELP);
        // EN_HELP may close the window, so EN_ESCAPE follows only if it still exists.
        if (IsWindow(w)) Notify(&e->header, EN_ESCAPE);
        return 0;
    }
    if (e->header.flags & EF_DISPLAY) {
        *flag = 1;
        return 0;
    }
    switch (vk) {
    case VK_HOME:
        MoveCaret(e, 0);
        return 0;
    case VK_END:
        MoveCaret(e, int(s->text.size()));
        return 0;
    case VK_LEFT:
    case VK_UP:
        MoveCaret(e, ctrl ? WordEdge(s->text, s->caret, -1) : s->caret - 1);
        return 0;
    case VK_RIGHT:
    case VK_DOWN:
        MoveCaret(e, ctrl ? WordEdge(s->text, s->caret, 1) : s->caret + 1);
        return 0;
    case VK_INSERT:
        if (shift)
            SendMessageA(w, WM_PASTE, 0, 0);
        else if (ctrl)
            SendMessageA(w, WM_COPY, 0, 0);
        else {
            SetOverwriteMode(!GetOverwriteMode());
            DestroyCaret();
            MakeCaret(e);
        }
        return 0;
    case VK_DELETE:
        if (shift)
            SendMessageA(w, WM_CUT, 0, 0);
        else
            RemoveSelectionOrOne(e, false);
        return 0;
    // F2 reads the text back and shows the display form while keeping the focus. EF_DISPLAY then
    // blocks typing until the focus leaves and returns.
    case VK_F2:
        HideCaret(w);
        ReadBack(e);
        if (IsWindow(w)) {
            e->header.flags |= EF_DISPLAY;
            int negative = 0;
            s->text = Format(e, false, &negative);
            s->anchor = s->caret = 0;
            Redraw(e);
        }
        return 0;
    }
    // Each shortcut sets EF_SKIPCHAR, which swallows the control character that arrives next as
    // WM_CHAR.
    if (ctrl) {
        switch (vk) {
        case 'C':
            e->header.flags |= EF_SKIPCHAR;
            SendMessageA(w, WM_COPY, 0, 0);
            return 0;
        case 'V':
            e->header.flags |= EF_SKIPCHAR;
            SendMessageA(w, WM_PASTE, 0, 0);
            return 0;
        case 'X':
            e->header.flags |= EF_SKIPCHAR;
            SendMessageA(w, WM_CUT, 0, 0);
            return 0;
        case 'Z':
            e->header.flags |= EF_SKIPCHAR;
            ShowValueAgain(e);
            return 0;
        }
    }
    *flag = 1;
    return 0;
}

// Walks the visible characters and returns the first whose midpoint lies right of x. A click on a
// character's left half lands before it, and one past the text lands at its end.
int PositionAt(EditInstance* e, int x) {
    EditState* s = e->s;
    int origin = s->textRect.left + ShownFrom(e);
    int n = int(s->text.size());
    for (int i = s->firstVisible; i < n; ++i) {
        int left = TextWidth(e, s->text, s->firstVisible, i - s->firstVisible);
        int right = TextWidth(e, s->text, s->firstVisible, i + 1 - s->firstVisible);
        if (x < origin + (left + right) / 2) return i;
    }
    return n;
}

// Copies at most size - 1 characters plus a terminator and returns the count without it. A null
// buffer or zero size gives 0.
LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer) {
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return 0;
    size_t n = text.size() < size - 1 ? text.size() : size_t(size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

std::string ShownText(EditInstance* e) {
    // Password fields report mask characters of the same length, so WM_GETTEXT never returns the
    // hidden text.
    if (e->header.style & ES_PASSWORDFIELD) return std::string(e->s->text.size(), e->s->password);
    return e->s->text;
}

void Tick(EditInstance* e) {
    EditState* s = e->s;
    // Only an unfocused clock refreshes, so the user's typing is never replaced.
    if (Focused(e) || s->cls != 'k') return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    bool seconds = s->picture.empty() || s->picture.find('s') != std::string::npos ||
                   s->picture.find('S') != std::string::npos;
    // A picture without 's' or 'S' refreshes only when the minute changes.
    if (!seconds && now.wMinute == s->lastMinute) return;
    s->lastMinute = now.wMinute;
    DateTimeRec r = {};
    r.year = int16_t(now.wYear);
    r.month = uint8_t(now.wMonth);
    r.day = uint8_t(now.wDay);
    r.hour = uint8_t(now.wHour);
    r.minute = uint8_t(now.wMinute);
    r.second = uint8_t(now.wSecond);
    r.milliseconds = now.wMilliseconds;
    // Spare bytes give the conversion room; SetValue then runs the validator, writes the link and
    // redisplays.
    std::vector<char> v(s->value.size() + 16, 0);
    DateTimeToData(&r, v.data(), s->type);
    SetValue(e, v.data());
}

LRESULT EditMessage(EditInstance* e, UINT message, WPARAM wParam, LPARAM lParam, int* flag) {
    EditState* s = e->s;
    HWND w = e->header.window;
    if (message >= WM_USER && message < WM_USER + 30) {
        switch (message) {
        default:
            return SendMessageA(w, message - 848, wParam, lParam);
        }
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(e, dc);
        EndPaint(w, &ps);
        return 0;
    }
    // Paint fills the whole client, so erasing is skipped.
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        Layout(e);
        Redraw(e);
        return 0;
    case WM_ENABLE:
        // The text turns gray while disabled.
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_NCCALCSIZE:
        // The 3D border insets the client by 1 pixel with WS_BORDER and 2 without, and the frame
        // is painted to match.
        if (e->header.style & ES_BORDER3D)
            return vellum::InsetClient(w, wParam, lParam,
                                       (GetWindowLongA(w, GWL_STYLE) & WS_BORDER) ? 1 : 2);
        break;
    case WM_NCPAINT:
        if (e->header.style & ES_BORDER3D)
            return vellum::PaintFrame(w, wParam, lParam,
                                      (GetWindowLongA(w, GWL_STYLE) & WS_BORDER) ? 0 : 3);
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(vellum::IBeamCursor());
            return TRUE;
        }
        break;
    // Asks the dialog manager for arrows and characters. ES_ALLKEYS asks for every key, so Tab and
    // Enter reach KeyDown and become notifications.
    case WM_GETDLGCODE:
        if (e->header.style & ES_ALLKEYS) return DLGC_WANTALLKEYS | DLGC_HASSETSEL;
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    case WM_SETFOCUS: {
        // EF_FOCUS is set before Display so the edit form is built. ES_KEEPSEL restores the
        // earlier selection; otherwise all is selected, except a string in overwrite mode with no
        // earlier selection, where the caret goes to the start.
        e->header.flags |= EF_FOCUS;
        bool keep = (e->header.style & ES_KEEPSEL) != 0;
        int anchor = s->anchor, caret = s->caret;
        Display(e, !keep);
        if (keep) {
            s->anchor = anchor;
            s->caret = caret;
            ClampSelection(s);
        } else if (GetOverwriteMode() && IsString(s) && anchor == caret) {
            s->anchor = s->caret = 0;
        }
        MakeCaret(e);
        Notify(&e->header, EN_FOCUS);
        return 0;
    }
    case WM_KILLFOCUS: {
        // EF_FOCUS is cleared first so Display builds the display form and PlaceCaret stops moving
        // the destroyed caret. ReadBack may destroy the window.
        e->header.flags &= WORD(~EF_FOCUS);
        DestroyCaret();
        int result = ReadBack(e);
        if (!IsWindow(w)) return 0;
        int anchor = s->anchor, caret = s->caret;
        Display(e, false);
        if (e->header.style & ES_KEEPSEL) {
            s->anchor = anchor;
            s->caret = caret;
            ClampSelection(s);
        }
        Notify(&e->header, EN_LEAVE);
        // A value that the validator refused brings the focus back.
        if (result && s->validator && IsString(s) && IsWindow(w))
            PostMessageA(w, HEM_REFOCUS, 0, 0);
        return 0;
    }
    case HEM_REFOCUS:
        if (IsWindowVisible(w) && IsWindowEnabled(w)) SetFocus(w);
        return 0;
    case WM_CHAR: {
        if (e->header.flags & EF_SKIPCHAR) {
            e->header.flags &= WORD(~EF_SKIPCHAR);
            return 0;
        }
        if (e->header.flags & EF_DISPLAY) return 0;
        // The character is the low byte of wParam. Backspace deletes, other control characters are
        // dropped, and the rest go through TypeChar.
        unsigned char c = static_cast<unsigned char>(wParam);
        if (c == VK_BACK) {
            RemoveSelectionOrOne(e, true);
            return 0;
        }
        if (c < 0x20) return 0;
        TypeChar(e, char(c));
        return 0;
    }
    case WM_KEYDOWN:
        return KeyDown(e, wParam, flag);
    case WM_LBUTTONDOWN: {
        // A click on an unfocused field only takes the focus, and WM_SETFOCUS chooses the
        // selection. Otherwise the caret goes to the click, Shift keeps the anchor, and the mouse
        // is captured for dragging.
        if (!Focused(e)) {
            SetFocus(w);
            return 0;
        }
        int at = PositionAt(e, short(LOWORD(lParam)));
        s->caret = at;
        if (!(wParam & MK_SHIFT)) s->anchor = at;
        s->tracking = true;
        SetCapture(w);
        PlaceCaret(e);
        Redraw(e);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->tracking) {
            s->caret = PositionAt(e, short(LOWORD(lParam)));
            PlaceCaret(e);
            Redraw(e);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            s->tracking = false;
            if (GetCapture() == w) ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        if (!Focused(e)) SetFocus(w);
        // Grows both ways from the click over letters and digits; a click between words selects
        // nothing.
        int at = PositionAt(e, short(LOWORD(lParam)));
        int n = int(s->text.size());
        int start = at, end = at;
        auto word = [&](int i) { return isalnum(static_cast<unsigned char>(s->text[size_t(i)])); };
        while (start > 0 && word(start - 1))
            --start;
        while (end < n && word(end))
            ++end;
        s->anchor = start;
        s->caret = end;
        PlaceCaret(e);
        Redraw(e);
        Notify(&e->header, EN_DOUBLECLICK);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kClockTimer) Tick(e);
        return 0;
    case WM_HSCROLL: {
        // Arrow steps move by one character and the thumb by its position; other codes leave the
        // position as it is. The clamped result goes through HEM_SETFIRSTVISIBLE so notifications
        // follow one path.
        int n = int(s->text.size());
        int pos = s->firstVisible;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT:
            --pos;
            break;
        case SB_LINERIGHT:
            ++pos;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = short(HIWORD(wParam));
            break;
        }
        SendMessageA(w, HEM_SETFIRSTVISIBLE, WPARAM(pos < 0 ? 0 : pos > n ? n : pos), 0);
        return 0;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // In the design host, or for text starting with '%', the text reconfigures the field.
        // Class 's' takes it as the value. Other classes parse it as edit-form text through
        // ReadBack and then show the field again.
        if (vellum::DesignHostTest(w) || (text && text[0] == '%')) {
            Configure(e, text);
        } else if (IsString(s)) {
            SetValue(e, text ? text : "");
        } else {
            s->text = text ? text : "";
            e->header.flags |= EF_PENDING;
            ReadBack(e);
            if (IsWindow(w)) Display(e, false);
        }
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyOut(ShownText(e), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return LRESULT(s->text.size());
    case EM_GETSEL: {
        // MAKELONG keeps 16 bits of each index; the optional pointers receive the full values.
        DWORD start = DWORD(SelStart(s)), end = DWORD(SelEnd(s));
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        return MAKELONG(start, end);
    }
    case EM_SETSEL: {
        int start = int(wParam), end = int(lParam);
        // With ES_KEEPSEL, the exact pair (0, 0xFFFE) is ignored.
        if ((e->header.style & ES_KEEPSEL) && start == 0 && end == 0xFFFE) return 0;
        int n = int(s->text.size());
        // A negative start removes the selection and keeps the caret. An end that is negative or
        // past the text becomes the end. Example: (2, -1) on "hello" selects 2..5.
        if (start < 0) {
            s->anchor = s->caret;
        } else {
            if (end < 0 || end > n) end = n;
            s->anchor = start > n ? n : start;
            s->caret = end;
        }
        ClampSelection(s);
        PlaceCaret(e);
        Redraw(e);
        return 1;
    }
    case EM_GETRECT:
    case HEM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = s->textRect;
        return 1;
    case HEM_SETRECT:
        // A given rectangle is used as is and survives resizing. A null one returns to the
        // automatic layout. Nonzero wParam redraws.
        if (lParam) {
            s->textRect = *reinterpret_cast<const RECT*>(lParam);
            s->rectSet = true;
        } else {
            s->rectSet = false;
            Layout(e);
        }
        if (wParam) Redraw(e);
        return 1;
    case EM_GETMODIFY:
        // Pending typing is read back first, so the answer includes it.
        ReadBack(e);
        return (e->header.flags & HF_MODIFIED) ? 1 : 0;
    case EM_SETMODIFY:
        if (wParam)
            e->header.flags |= HF_MODIFIED;
        else
            e->header.flags &= WORD(~HF_MODIFIED);
        return 1;
    case EM_LIMITTEXT: {
        // Only class 's' takes a limit; other classes get -1. Negative gives the growable default
        // of 32. Zero is growable and at least the current text length. Positive is fixed. The
        // value buffer is rebuilt at limit + 1 bytes, cutting value and text. Example: limit 5 on
        // "abcdefg" leaves "abcde".
        if (!IsString(s)) return -1;
        int limit = int(wParam);
        if (limit < 0) {
            e->header.flags &= WORD(~EF_FIXED);
            limit = kGrowth;
        } else if (limit == 0) {
            // No limit: the buffers grow as the text does.
            e->header.flags &= WORD(~EF_FIXED);
            limit = int(s->text.size()) > kGrowth ? int(s->text.size()) : kGrowth;
        } else {
            e->header.flags |= EF_FIXED;
        }
        std::vector<char> v(size_t(limit) + 1, 0);
        size_t keep = std::strlen(s->value.data());
        if (keep > size_t(limit)) keep = size_t(limit);
        std::memcpy(v.data(), s->value.data(), keep);
        s->value.swap(v);
        s->maxLength = limit;
        if (int(s->text.size()) > limit) s->text.erase(size_t(limit));
        ClampSelection(s);
        Redraw(e);
        return 1;
    }
    case EM_UNDO:
    case WM_UNDO:
        ShowValueAgain(e);
        return 1;
    case EM_CANUNDO:
        return 1;
    case WM_COPY:
        Copy(e);
        return 0;
    case WM_CUT:
        // Deletes only after a successful copy, that is, with a selection and not a password
        // field.
        if (Copy(e)) RemoveSelectionOrOne(e, false);
        return 0;
    case WM_PASTE: {
        std::string text = FromClipboard(w);
        // FromClipboard keeps only the first line; an empty clipboard changes nothing.
        if (!text.empty()) InsertText(e, text);
        return 0;
    }
    case WM_CLEAR: {
        // A zero-filled value of the current size, not a null pointer, so the field is not null
        // afterwards and a string becomes empty.
        std::vector<char> zero(s->value.size(), 0);
        SetValue(e, zero.data());
        return 0;
    }
    case HEM_GETVALUE: {
        // Pending text is read back first. A null value or missing buffer gives 0. Class 's'
        // copies up to wParam - 1 characters and returns the length including the terminator.
        ReadBack(e);
        if (!IsWindow(w)) return 0;
        char* out = reinterpret_cast<char*>(lParam);
        if (!out || (e->header.flags & EF_NULL)) return 0;
        if (IsString(s)) {
            if (wParam == 0) return 0;
            size_t n = std::strlen(s->value.data());
            if (n > wParam - 1) n = wParam - 1;
            std::memcpy(out, s->value.data(), n);
            out[n] = 0;
            return LRESULT(n + 1);
        }
        // A buffer too short for the value gets nothing.
        if (wParam < s->value.size()) return 0;
        std::memcpy(out, s->value.data(), s->value.size());
        return LRESULT(s->value.size());
    }
    case HEM_SETVALUE:
        // A null lParam makes the value null. Growing a string buffer may throw bad_alloc, which
        // returns -5.
        try {
            return SetValue(e, reinterpret_cast<const void*>(lParam));
        } catch (const std::bad_alloc&) {
            return -5; // the buffers cannot grow to the new text
        }
    case HEM_GETLIMIT:
        return s->maxLength;
    case HEM_GETOVERWRITE:
        return GetOverwriteMode();
    case HEM_SETOVERWRITE:
        return SetOverwriteMode(int(wParam));
    case HEM_GETPASSWORDCHAR:
        return static_cast<unsigned char>(s->password);
    case HEM_SETPASSWORDCHAR:
        // A zero character is refused with -3, so the mask always has something to draw.
        if (!wParam) return -3;
        s->password = char(wParam);
        Redraw(e);
        return 1;
    case HEM_GETFIRSTVISIBLE:
        return s->firstVisible;
    case HEM_SETFIRSTVISIBLE: {
        int n = int(s->text.size());
        // The position is clamped to the text. Only a change notifies, and the handler may destroy
        // the window.
        int pos = int(wParam) > n ? n : int(wParam) < 0 ? 0 : int(wParam);
        if (pos != s->firstVisible) {
            s->firstVisible = pos;
            Notify(&e->header, EN_SCROLLED);
            if (!IsWindow(w)) return 0;
            UpdateScrollRange(e);
            Redraw(e);
        }
        return 1;
    }
    case HEM_VALIDATE: {
        // Nonzero wParam reads pending text back and returns its result (0 valid); nonzero lParam
        // shows the field again.
        int result = wParam ? ReadBack(e) : 0;
        if (lParam && IsWindow(w)) Display(e, false);
        return result;
    }
    case HEM_GETVALIDATOR:
        return reinterpret_cast<LRESULT>(s->validator);
    case HEM_SETVALIDATOR:
        s->validator = reinterpret_cast<TypedValidator>(lParam);
        return 1;
    case HEM_CALLVALIDATOR:
        // Runs the validator on the current value without reading pending text back; -1 without a
        // validator.
        if (!s->validator) return -1;
        return s->validator(w, int(LOWORD(e->header.id)), s->value.data());
    case HEM_COPYTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text) return 0;
        size_t n = 0;
        // Stops at wParam characters or at a terminator, whichever comes first.
        while (n < wParam && text[n])
            ++n;
        PutOnClipboard(w, text, n);
        return 1;
    }
    case HEM_REPLACESEL:
        if (const char* text = reinterpret_cast<const char*>(lParam)) InsertText(e, text);
        return 1;
    case HEM_GETBKBRUSH:
        return reinterpret_cast<LRESULT>(s->background);
    case HEM_SETBKBRUSH:
        s->background = reinterpret_cast<HBRUSH>(wParam);
        Redraw(e);
        return 1;
    case HEM_GETFOCUSBRUSH:
        return reinterpret_cast<LRESULT>(s->focusBrush);
    case HEM_SETFOCUSBRUSH:
        s->focusBrush = reinterpret_cast<HBRUSH>(wParam);
        Redraw(e);
        return 1;
    case HEM_GETPICTURE:
        // Class 's' has no picture, so both picture messages give 0. Setting one resizes the
        // value, and with nonzero wParam shows it again, selecting all while focused.
        if (IsString(s)) return 0;
        return CopyOut(s->picture, wParam, lParam);
    case HEM_SETPICTURE:
        if (IsString(s)) return 0;
        SetPicture(e, reinterpret_cast<const char*>(lParam));
        if (wParam) Display(e, Focused(e));
        return 1;
    case HEM_GETCOLOR:
        return LRESULT(wParam ? s->negative : s->positive);
    case HEM_SETCOLOR:
        (wParam ? s->negative : s->positive) = COLORREF(lParam);
        Redraw(e);
        return 1;
    case HEM_GETCLASS:
        return s->cls;
    case HEM_GETSIZE:
        return LRESULT(s->value.size());
    case HEM_GETTYPE:
        return s->type;
    case HEM_SETVALUELINK:
        s->link = reinterpret_cast<void*>(lParam);
        // The host variable's size is taken as the value's size now. Nonzero wParam loads the
        // field from the variable; zero writes the field's value into it.
        s->linkSize = int(s->value.size());
        if (s->link) {
            if (wParam)
                SetValue(e, s->link);
            else
                ToLink(e);
        }
        return 1;
    case HEM_GETFLAGS:
        // A zero wParam returns every flag; otherwise only the bits asked for.
        return e->header.flags & (wParam ? WORD(wParam) : WORD(0xFFFF));
    case HEM_SETFLAGS:
        // Nonzero lParam sets the given bits and zero clears them.
        if (lParam)
            e->header.flags |= WORD(wParam);
        else
            e->header.flags &= WORD(~WORD(wParam));
        Redraw(e);
        return 1;
    case HEM_GETTEXTPTR:
        // Both pointers point into std::string storage, so they last only until that string next
        // changes.
        return reinterpret_cast<LRESULT>(s->text.c_str());
    case HEM_GETPICTUREPTR:
        return reinterpret_cast<LRESULT>(s->picture.c_str());
    }
    *flag = 1;
    return 0;
}

} // namespace

using namespace vellum;

// WM_NCCREATE allocates the block through CreateInstance and the state separately. The focus brush
// is light gray when the window colour is white, else white. The field starts in the display form,
// then lays out and configures itself from the window name. WM_NCDESTROY stops the clock and frees
// the state before DestroyInstance.
VEXPORT LRESULT VAPI HEditMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* e = static_cast<EditInstance*>(instance);
        if (message == WM_NCCREATE) {
            ControlHeader* h = CreateInstance(window, lParam, sizeof(EditInstance), flag);
            if (!h) return FALSE;
            e = reinterpret_cast<EditInstance*>(h);
            e->s = new EditState;
            e->s->focusBrush = static_cast<HBRUSH>(GetStockObject(
                GetSysColor(COLOR_WINDOW) == RGB(255, 255, 255) ? LTGRAY_BRUSH : WHITE_BRUSH));
            e->header.flags |= EF_DISPLAY;
            Layout(e);
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            Configure(e, cs->lpszName);
            return TRUE;
        }
        if (message == WM_NCDESTROY) {
            if (e && e->s) {
                KillTimer(window, kClockTimer);
                delete e->s;
                e->s = nullptr;
            }
            DestroyInstance(window, instance, flag);
            return 0;
        }
        // A field destroyed while focused reads its pending text back, so the last edit reaches
        // the value and link.
        if (message == WM_DESTROY && e && e->s && Focused(e)) ReadBack(e);
        // Messages that arrive before the state exists or after it is freed are left to default
        // handling.
        if (!e || !e->s) {
            *flag = 1;
            return 0;
        }
        return EditMessage(e, message, wParam, lParam, flag);
    });
}

VEXPORT LRESULT VAPI HEditWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window procedure hands every message to the shared procedure together with
    // HEditMsgHandler.
    return SharedWndProc(window, message, wParam, lParam, HEditMsgHandler, 0);
}
