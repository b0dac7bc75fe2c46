// The edit field: captions, display and edit forms, typing by the rules of
// each class, reading back with validation, keys and notifications, limits,
// selection, the clipboard, the clock, and hostile input.
#include <algorithm>
#include <cstring>
#include <string>

#include "vellum_host.h"

namespace {

// Private messages of the field, given as offsets from WM_USER. The gaps in the numbering are
// never sent here, and HEM_GETFLAGS takes the flag to test in wParam, as with 0x0080 and 0x0020
// below.
constexpr UINT HEM_GETVALUE = WM_USER + 40, HEM_SETVALUE = WM_USER + 41;
constexpr UINT HEM_GETRECT = WM_USER + 42, HEM_SETRECT = WM_USER + 43;
constexpr UINT HEM_GETLIMIT = WM_USER + 44, HEM_GETOVERWRITE = WM_USER + 45;
constexpr UINT HEM_SETOVERWRITE = WM_USER + 46, HEM_GETPASSWORDCHAR = WM_USER + 47;
constexpr UINT HEM_SETPASSWORDCHAR = WM_USER + 48, HEM_GETFIRSTVISIBLE = WM_USER + 49;
constexpr UINT HEM_SETFIRSTVISIBLE = WM_USER + 50, HEM_VALIDATE = WM_USER + 53;
constexpr UINT HEM_SETVALIDATOR = WM_USER + 55, HEM_CALLVALIDATOR = WM_USER + 56;
constexpr UINT HEM_COPYTEXT = WM_USER + 57, HEM_REPLACESEL = WM_USER + 58;
constexpr UINT HEM_GETPICTURE = WM_USER + 102, HEM_SETPICTURE = WM_USER + 103;
constexpr UINT HEM_GETCOLOR = WM_USER + 106, HEM_SETCOLOR = WM_USER + 107;
constexpr UINT HEM_GETCLASS = WM_USER + 108, HEM_GETSIZE = WM_USER + 109;
constexpr UINT HEM_GETTYPE = WM_USER + 110, HEM_SETVALUELINK = WM_USER + 112;
constexpr UINT HEM_GETFLAGS = WM_USER + 117, HEM_GETTEXTPTR = WM_USER + 129;

// Style bits ORed into the window style by Field; kAutoScroll is Field's default, so a test that
// wants a field without scrolling must call Make itself, as the narrow field in LimitText does.
constexpr DWORD kUpper = 0x0008, kPassword = 0x0020, kAutoScroll = 0x0080, kKeepSel = 0x0100;

// Counts calls to Refuse. NullTextValueLinkAndValidator zeroes it before installing the validator,
// so earlier tests leave no trace in it.
int g_validatorCalls;
// Validator with the signature HEM_SETVALIDATOR takes. It returns 1 on every call, and
// HEM_CALLVALIDATOR hands that 1 back to the caller.
int WINAPI Refuse(HWND, int, void*) {
    ++g_validatorCalls;
    return 1;
}

class Edits : public ControlTest {
  protected:
    // Defaults wParam and lParam to zero, so messages that take no arguments can be sent with just
    // the window and the message.
    LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
        return SendMessageA(w, m, wp, lp);
    }
    // Every field gets the same 260 by 26 rectangle at (5, 5), with WS_BORDER always added to the
    // given style. A test that needs a narrower field calls Make directly.
    HWND Field(const char* caption, DWORD style = kAutoScroll, int id = 7) {
        return Make("HEdit", caption, style | WS_BORDER, id, 5, 5, 260, 26);
    }
    // Focuses the field, puts the caret at the start and types.
    void Enter(HWND w, const char* typed) {
        // Focus alone selects the whole edit form, as NumberShowsDisplayAndEditForms shows. Home
        // then collapses that selection, so the typed keys land at the first position instead of
        // replacing a selection.
        SetFocus(w);
        Key(w, VK_HOME);
        Type(w, typed);
    }
    // Giving the focus back to the host window is what makes a field read back its text, validate
    // it and return to the display form. Most tests call this before reading a value.
    void Leave() { SetFocus(host); }
    static std::string Clipboard() {
        std::string text;
        // Returns a marker string rather than failing when the clipboard cannot be opened, so the
        // comparison reports it. If no CF_TEXT data is present, the result is an empty string.
        if (!OpenClipboard(nullptr)) return "<closed>";
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return text;
    }
    static void SetClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // Allocates one byte more than the text so that the terminating zero is copied too. After
        // SetClipboardData the clipboard holds the handle, so it is not freed here.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    }
};

// Captions begin with % plus a class letter and a type letter, and the rest is the picture or the
// initial text. Sizes count one more than the characters held: "%ss10Hello" gives 11, and the
// 14-character phone mask gives 15. An unknown class such as "%zz" falls back to a plain string
// and keeps the caption as its text.
TEST_F(Edits, CaptionsGiveTypeSizeAndText) {
    struct Case {
        const char* caption;
        char cls, type;
        int size;
        const char* text;
    } cases[] = {
        {"Plain", 's', 's', 33, "Plain"},
        {"%ss10Hello", 's', 's', 11, "Hello"},
        {"%nd#,##0.00", 'n', 'd', 8, "0.00"},
        {"%nl0", 'n', 'l', 4, "0"},
        {"%ms(###) ###-####", 'm', 's', 15, "(___) ___-____"},
        {"%bwYes;No", 'b', 'w', 2, "No"},
        {"%zz", 's', 's', 33, "%zz"},
    };
    for (const Case& c : cases) {
        // The class used inside combo boxes and grids behaves the same.
        HWND inner = Make("HEdit_SS", c.caption, kAutoScroll, 99);
        EXPECT_EQ(Text(inner), c.text) << c.caption;
        DestroyWindow(inner);
        HWND e = Field(c.caption);
        EXPECT_EQ(Send(e, HEM_GETCLASS), c.cls) << c.caption;
        EXPECT_EQ(Send(e, HEM_GETTYPE), c.type) << c.caption;
        EXPECT_EQ(Send(e, HEM_GETSIZE), c.size) << c.caption;
        EXPECT_EQ(Text(e), c.text) << c.caption;
        DestroyWindow(e);
    }
}

// "Hello" plus five typed characters fills the 10-character limit exactly. The sixth key changes
// nothing and, after the notes are cleared, produces exactly one notification, 0x501.
TEST_F(Edits, FixedLengthStringSendsFull) {
    HWND e = Field("%ss10Hello");
    EXPECT_EQ(Send(e, HEM_GETLIMIT), 10);
    SetFocus(e);
    Key(e, VK_END);
    Type(e, "12345");
    EXPECT_EQ(Text(e), "Hello12345");
    Host().notes.clear();
    Type(e, "X");
    EXPECT_EQ(Text(e), "Hello12345");
    EXPECT_EQ(Codes(e), std::vector<int>{0x501});
}

TEST_F(Edits, NumberShowsDisplayAndEditForms) {
    HWND e = Field("%nd#,##0.00");
    double v = 1234.5;
    // A double at 1234.5 under "#,##0.00" shows the grouping separator in the display form. The
    // edit form that focus brings drops the separator but keeps two decimals, giving "1234.50",
    // and the whole seven characters are selected.
    EXPECT_EQ(Send(e, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v)), 1);
    EXPECT_EQ(Text(e), "1,234.50");
    SetFocus(e);
    EXPECT_EQ(Text(e), "1234.50");
    // Both are set to 9 beforehand so the check proves that EM_GETSEL actually wrote them.
    DWORD start = 9, end = 9;
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 7u) << "getting the focus selects the text";
    Leave();
    EXPECT_EQ(Text(e), "1,234.50");
}

// Each accepted key yields one 0x300 note, so accepted keys equal typed length minus beeps. Worked
// cases: "#,##0" has four digit places, so the fifth of "12345" is refused. "0.00" refuses the
// three digits past two decimals of "3.14159". "0" keeps one digit of "78". "##0" refuses the x in
// "7x8".
TEST_F(Edits, TypingNumbers) {
    struct Case {
        const char* caption;
        const char* typed;
        const char* shown; // edit form after typing
        double value;
        const char* display;
        int beeps; // keys refused
    } cases[] = {
        {"%nl#,##0", "12345", "1234", 1234, "1,234", 1},
        {"%nd0.00", "3.14159", "3.14", 3.14, "3.14", 3},
        {"%nd0.00", "-5", "-5.", -5, "-5.00", 0},
        {"%nl0", "78", "7", 7, "7", 1},
        {"%nl##0", "7x8", "78", 78, "78", 1},
        {"%nd#,##0.00", "12.5", "12.5", 12.5, "12.50", 0},
    };
    for (const Case& c : cases) {
        HWND e = Field(c.caption);
        SetFocus(e);
        // Without this, the selection that focus creates would still be in place when the first
        // character is typed.
        Send(e, WM_CHAR, VK_BACK, 1); // the selection goes; the point stays
        Host().notes.clear();
        Type(e, c.typed);
        EXPECT_EQ(Text(e), c.shown) << c.caption << " " << c.typed;
        int typed = 0;
        for (int code : Codes(e))
            typed += code == 0x300;
        EXPECT_EQ(typed, int(std::strlen(c.typed)) - c.beeps) << c.caption << " " << c.typed;
        Leave();
        EXPECT_EQ(Text(e), c.display) << c.caption;
        char value[8] = {};
        EXPECT_GT(Send(e, HEM_GETVALUE, sizeof value, reinterpret_cast<LPARAM>(value)), 0);
        // The 8-byte buffer fits either form. "%nd" fields report size 8 and hold a double, and
        // "%nl" fields report 4 and hold an int, so the size decides how the bytes are read.
        double got = Send(e, HEM_GETSIZE) == 8 ? *reinterpret_cast<double*>(value)
                                               : double(*reinterpret_cast<int*>(value));
        EXPECT_DOUBLE_EQ(got, c.value) << c.caption << " " << c.typed;
        DestroyWindow(e);
    }
}

TEST_F(Edits, NegativeColourFollowsTheValue) {
    HWND e = Field("%nl[black;red]0");
    // The bracketed colours in the picture fill slots 0 and 1, and slot 1 reads back as pure red.
    // Flag 0x0080 then follows the sign of the value: set for -3, clear for 3.
    EXPECT_EQ(Send(e, HEM_GETCOLOR, 1), LRESULT(RGB(255, 0, 0)));
    int v = -3;
    Send(e, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    EXPECT_TRUE(Send(e, HEM_GETFLAGS, 0x0080));
    v = 3;
    Send(e, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    EXPECT_FALSE(Send(e, HEM_GETFLAGS, 0x0080));
    Send(e, HEM_SETCOLOR, 0, RGB(1, 2, 3));
    EXPECT_EQ(Send(e, HEM_GETCOLOR, 0), LRESULT(RGB(1, 2, 3)));
}

TEST_F(Edits, DateTypedAndStoredAsYyyymmdd) {
    ASSERT_EQ(V().SetDefDateFormat("mm/dd/yyyy"), 1);
    HWND e = Field("%dl");
    // Dates are stored as an int of the form yyyymmdd: 19940504 shows as 05/04/1994 under the
    // default mm/dd/yyyy. Eight typed digits fill the three fields while the slashes are stepped
    // over.
    int v = 19940504;
    Send(e, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    EXPECT_EQ(Text(e), "05/04/1994");
    Enter(e, "12251999");
    EXPECT_EQ(Text(e), "12/25/1999");
    Leave();
    int out = 0;
    // The return value is the number of bytes written, 4 for an int date. Leaving also marks the
    // field modified.
    EXPECT_EQ(Send(e, HEM_GETVALUE, 4, reinterpret_cast<LPARAM>(&out)), 4);
    EXPECT_EQ(out, 19991225);
    EXPECT_EQ(Send(e, HM_GETMODIFY), 1);
    // A separator jumps to the next field; a letter is refused.
    Enter(e, "1/");
    // After "1/" the caret sits at 3, the start of the day field. The refused x leaves it there.
    Type(e, "x");
    DWORD start = 0, end = 0;
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
}

TEST_F(Edits, InvalidDateIsClampedAndNotified) {
    ASSERT_EQ(V().SetDefDateFormat("mm/dd/yyyy"), 1);
    HWND e = Field("%dl");
    // February 31, 1995 is stored as the last valid day, 19950228, and the clamping is reported
    // once with 0x602.
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("02/31/1995"));
    int out = 0;
    Send(e, HEM_GETVALUE, 4, reinterpret_cast<LPARAM>(&out));
    EXPECT_EQ(out, 19950228);
    EXPECT_EQ(Codes(e), std::vector<int>{0x602});
    // Typed and left: the receiver cancels, and the field keeps the focus.
    Host().notes.clear();
    // The host is told to cancel notification 0x602. Typing February 30 and leaving then keeps the
    // focus in the field, and the stored value stays the earlier 19950228.
    Host().cancelCode = 0x602;
    Enter(e, "0230");
    Leave();
    // Runs pending messages so that any focus change queued by the field takes effect before
    // GetFocus is checked.
    PumpMessages();
    EXPECT_EQ(GetFocus(), e);
    Send(e, HEM_GETVALUE, 4, reinterpret_cast<LPARAM>(&out));
    EXPECT_EQ(out, 19950228);
}

TEST_F(Edits, MaskedTextTyping) {
    HWND e = Field("%ms(###) ###-####");
    // Digits fill only the # slots, and the parentheses, space and dash are skipped. The value
    // read back holds just the ten digits, without literals.
    Enter(e, "555");
    EXPECT_EQ(Text(e), "(555) ___-____");
    Type(e, "x"); // not a digit: refused
    Type(e, "1234567");
    EXPECT_EQ(Text(e), "(555) 123-4567");
    Leave();
    char out[32] = {};
    EXPECT_GT(Send(e, HEM_GETVALUE, sizeof out, reinterpret_cast<LPARAM>(out)), 0);
    EXPECT_STREQ(out, "5551234567");
    // Backspace leaves the literal alone and puts the empty mark back.
    SetFocus(e);
    Key(e, VK_END);
    // From the end, backspace passes over no literal here and turns the last digit back into the
    // underscore that marks an empty slot.
    Send(e, WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(Text(e), "(555) 123-456_");
}

TEST_F(Edits, BooleansCharactersAndCase) {
    HWND b = Field("%bwYes;No");
    // A lowercase y sets Yes and a space flips the value to No. Any other letter, such as q, is
    // ignored. The stored value is a short, 1 for Yes.
    Enter(b, "y");
    EXPECT_EQ(Text(b), "Yes");
    Type(b, " ");
    EXPECT_EQ(Text(b), "No");
    Type(b, "q"); // changes nothing
    EXPECT_EQ(Text(b), "No");
    Type(b, "Y");
    Leave();
    short v = 0;
    Send(b, HEM_GETVALUE, 2, reinterpret_cast<LPARAM>(&v));
    EXPECT_EQ(v, 1);

    // An empty caption gives a plain string, and kUpper turns typed lowercase into capitals.
    HWND upper = Field("", kAutoScroll | kUpper);
    Enter(upper, "abc");
    EXPECT_EQ(Text(upper), "ABC");
}

TEST_F(Edits, OverwriteModeReplacesCharacters) {
    HWND e = Field("%ssabc");
    // HEM_SETOVERWRITE returns the previous mode, 0. In overwrite mode focus puts the caret at the
    // start with nothing selected, so "XY" replaces "ab" and leaves "c".
    EXPECT_EQ(Send(e, HEM_SETOVERWRITE, 1), 0);
    EXPECT_EQ(Send(e, HEM_GETOVERWRITE), 1);
    SetFocus(e); // overwrite mode: the caret at the start, nothing selected
    Type(e, "XY");
    EXPECT_EQ(Text(e), "XYc");
    // Insert switches back to inserting, so "-" is placed between Y and c instead of replacing c.
    Key(e, VK_INSERT); // back to inserting
    EXPECT_EQ(V().GetOverwriteMode(), 0);
    Type(e, "-");
    EXPECT_EQ(Text(e), "XY-c");
}

TEST_F(Edits, KeysSendTheirNotifications) {
    // Each key sent with WM_KEYDOWN yields the listed notification codes. F1 yields two, 0x10D
    // followed by 0x102, and Shift turns Tab's 0x107 into 0x108.
    struct Case {
        int vk;
        bool shift;
        std::vector<int> codes;
    } cases[] = {
        {VK_RETURN, false, {0x101}}, {VK_ESCAPE, false, {0x102}}, {VK_F1, false, {0x10D, 0x102}},
        {VK_TAB, false, {0x107}},    {VK_TAB, true, {0x108}},
    };
    HWND e = Field("x");
    for (const Case& c : cases) {
        SetFocus(e);
        Host().notes.clear();
        if (c.shift) {
            // The object lasts only for the inner block, so its scope ends right after the key is
            // sent and cannot affect the next case.
            KeyDown shift(VK_SHIFT);
            Send(e, WM_KEYDOWN, WPARAM(c.vk), 1);
        } else {
            Send(e, WM_KEYDOWN, WPARAM(c.vk), 1);
        }
        EXPECT_EQ(Codes(e), c.codes) << "key " << c.vk;
    }
    // Focus, typing and leaving.
    Leave();
    Host().notes.clear();
    SetFocus(e);
    Type(e, "a");
    Leave();
    // The full sequence expected: 0x100 on focus, 0x400 then 0x300 for the typed character, and
    // 0x200 on leaving. The field is marked modified afterwards.
    EXPECT_EQ(Codes(e), (std::vector<int>{0x100, 0x400, 0x300, 0x200}));
    EXPECT_EQ(Send(e, HM_GETMODIFY), 1);
}

TEST_F(Edits, GetValueNeverOverflows) {
    HWND num = Field("%nd0.00");
    double v = 2.5;
    Send(num, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    unsigned char small[8];
    std::memset(small, 0xEE, sizeof small);
    // A double needs 8 bytes, so a 4-byte buffer is refused with 0 and every byte keeps the 0xEE
    // fill, proving nothing was written. A null buffer also returns 0.
    EXPECT_EQ(Send(num, HEM_GETVALUE, 4, reinterpret_cast<LPARAM>(small)), 0);
    for (unsigned char c : small)
        EXPECT_EQ(c, 0xEE);
    EXPECT_EQ(Send(num, HEM_GETVALUE, 8, 0), 0);
    // A null lParam sets the null value. Reading it back then returns 0 even with a buffer large
    // enough for a double.
    EXPECT_EQ(Send(num, HEM_SETVALUE, 0, 0), 1); // null value
    EXPECT_EQ(Send(num, HEM_GETVALUE, 8, reinterpret_cast<LPARAM>(small)), 0);

    HWND str = Field("%ssHello world");
    char four[4] = "???";
    // Strings are cut to fit: four bytes hold "Hel" plus the terminator, and the return counts
    // those 4 bytes. A zero-sized buffer returns 0.
    EXPECT_EQ(Send(str, HEM_GETVALUE, 4, reinterpret_cast<LPARAM>(four)), 4);
    EXPECT_STREQ(four, "Hel");
    EXPECT_EQ(Send(str, HEM_GETVALUE, 0, reinterpret_cast<LPARAM>(four)), 0);
}

TEST_F(Edits, LimitText) {
    HWND e = Field("%ss5abc");
    // A limit of 0 clears flag 0x0020, so 80 more characters are taken after "abc". That makes 83,
    // hence a limit of at least 83, and a first visible character past 0 because the text
    // scrolled.
    EXPECT_EQ(Send(e, EM_LIMITTEXT, 0), 1);
    EXPECT_EQ(Send(e, HEM_GETFLAGS, 0x0020), 0) << "0 means no limit";
    SetFocus(e);
    Key(e, VK_END);
    std::string many(80, 'z');
    Host().notes.clear();
    Type(e, many.c_str());
    EXPECT_EQ(Text(e), "abc" + many);
    auto codes = Codes(e);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0x601), codes.end())
        << "the text scrolled as it grew";
    EXPECT_GT(Send(e, HEM_GETFIRSTVISIBLE), 0);
    EXPECT_GE(Send(e, HEM_GETLIMIT), 83);
    // Lowering the limit to 4 cuts the present text to "abcz". A limit of -1 sets 32, and number
    // fields refuse the message with -1.
    EXPECT_EQ(Send(e, EM_LIMITTEXT, 4), 1);
    EXPECT_EQ(Text(e), "abcz");
    EXPECT_EQ(Send(e, EM_LIMITTEXT, WPARAM(-1)), 1);
    EXPECT_EQ(Send(e, HEM_GETLIMIT), 32);
    HWND num = Field("%nl0");
    EXPECT_EQ(Send(num, EM_LIMITTEXT, 3), -1);
    // Without scrolling a string cannot grow wider than its rectangle.
    HWND narrow = Make("HEdit", "", 0, 9, 5, 60, 40, 24);
    SetFocus(narrow);
    Type(narrow, "WWWWWWWWWWWWWWWWWWWW");
    EXPECT_LT(Text(narrow).size(), 20u);
}

TEST_F(Edits, SelectionAndEditingKeys) {
    HWND e = Field("%sshello world");
    SetFocus(e);
    Key(e, VK_HOME);
    {
        KeyDown shift(VK_SHIFT);
        KeyDown ctrl(VK_CONTROL);
        // Ctrl+Shift+Right selects the word together with its trailing space, 0 to 6. "J" replaces
        // it, Delete takes the w, and backspace takes the J. EM_UNDO then restores the full "hello
        // world", not just the last step.
        Key(e, VK_RIGHT); // a word, selected
    }
    DWORD start = 0, end = 0;
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    Type(e, "J");
    EXPECT_EQ(Text(e), "Jworld");
    Key(e, VK_DELETE);
    EXPECT_EQ(Text(e), "Jorld");
    Send(e, WM_CHAR, VK_BACK, 1);
    EXPECT_EQ(Text(e), "orld");
    Send(e, EM_UNDO);
    EXPECT_EQ(Text(e), "hello world");
    // The old numbering of EM_SETSEL.
    Send(e, WM_USER + 1, 2, 4);
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
    // A double-click selects the word and notifies.
    Host().notes.clear();
    // The point (8, 10) falls in the first word, so the whole of "hello", 0 to 5, is selected and
    // 0x10C is sent.
    Send(e, WM_LBUTTONDBLCLK, 0, MAKELPARAM(8, 10));
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    EXPECT_EQ(Codes(e), std::vector<int>{0x10C});
    // Style 0x0100 ignores the select-all request.
    HWND keep = Field("%ssabc", kAutoScroll | kKeepSel);
    Send(keep, EM_SETSEL, 1, 2);
    // With kKeepSel the request for 0 to 0xFFFE is ignored, so the earlier 1 to 2 selection stays.
    Send(keep, EM_SETSEL, 0, 0xFFFE);
    Send(keep, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 2u);
}

TEST_F(Edits, Clipboard) {
    HWND a = Field("%sshello world");
    HWND b = Field("%ss", kAutoScroll, 8);
    SetFocus(a);
    Send(a, WM_COPY);
    EXPECT_EQ(Clipboard(), "hello world");
    SetFocus(b);
    Send(b, WM_PASTE);
    EXPECT_EQ(Text(b), "hello world");
    // Cut removes the selection.
    Send(b, EM_SETSEL, 0, 6);
    Send(b, WM_CUT);
    EXPECT_EQ(Text(b), "world");
    EXPECT_EQ(Clipboard(), "hello ");
    // A password field cannot be copied.
    HWND secret = Field("%sspassword", kAutoScroll | kPassword, 9);
    // The password field shows one asterisk per character. Copying from it leaves the clipboard
    // holding the earlier "hello ". HEM_SETPASSWORDCHAR refuses 0 with -3 and accepts '#'.
    EXPECT_EQ(Text(secret), "********");
    SetFocus(secret);
    Send(secret, WM_COPY);
    EXPECT_EQ(Clipboard(), "hello ");
    EXPECT_EQ(Send(secret, HEM_SETPASSWORDCHAR, 0), -3);
    EXPECT_EQ(Send(secret, HEM_SETPASSWORDCHAR, '#'), 1);
    EXPECT_EQ(Send(secret, HEM_GETPASSWORDCHAR), '#');
    // A long paste grows a free field and is cut to a fixed one.
    std::string longText(10000, 'p');
    // Only the first line is pasted: the 10000 p's before the CRLF land in the free field, and the
    // second line is dropped. HEM_GETVALUE then returns 10001, the characters plus the terminator.
    SetClipboard(longText + "\r\nsecond line");
    HWND grow = Field("%ss", kAutoScroll, 10);
    SetFocus(grow);
    Send(grow, WM_PASTE);
    EXPECT_EQ(Send(grow, WM_GETTEXTLENGTH), 10000);
    Leave();
    std::string value(20000, 0);
    EXPECT_EQ(Send(grow, HEM_GETVALUE, value.size(), reinterpret_cast<LPARAM>(&value[0])), 10001);
    HWND fixed = Field("%ss10", kAutoScroll, 11);
    SetFocus(fixed);
    Host().notes.clear();
    // The fixed field takes 10 characters of the paste and reports the overflow with 0x501 before
    // 0x400 and 0x300.
    Send(fixed, WM_PASTE);
    EXPECT_EQ(Text(fixed), std::string(10, 'p'));
    EXPECT_EQ(Codes(fixed), (std::vector<int>{0x501, 0x400, 0x300}));
    // Pasting into a number goes through the typing rules.
    SetClipboard("12a3");
    HWND num = Field("%nl###0", kAutoScroll, 12);
    SetFocus(num);
    // A paste is filtered like typing, so the a in "12a3" is dropped and "123" is left.
    Send(num, WM_PASTE);
    EXPECT_EQ(Text(num), "123");
    // HEM_COPYTEXT puts the given length on the clipboard.
    Send(a, HEM_COPYTEXT, 4, reinterpret_cast<LPARAM>("abcdefg"));
    EXPECT_EQ(Clipboard(), "abcd");
}

TEST_F(Edits, NullTextValueLinkAndValidator) {
    // The third section of the picture is the text shown for a null value. HEM_GETPICTURE returns
    // only the first two sections.
    HWND e = Field("%nd0.00;(0.00);n/a");
    char picture[32] = {};
    Send(e, HEM_GETPICTURE, sizeof picture, reinterpret_cast<LPARAM>(picture));
    EXPECT_STREQ(picture, "0.00;(0.00)");
    Send(e, HEM_SETVALUE, 0, 0);
    EXPECT_EQ(Text(e), "n/a");
    static double linked; // the field writes to it until it is destroyed
    linked = 7.25;
    // The field shows the linked 7.25 at once. Typing 8 at the start replaces the 7, and leaving
    // writes 8.25 back to the variable.
    Send(e, HEM_SETVALUELINK, 1, reinterpret_cast<LPARAM>(&linked));
    EXPECT_EQ(Text(e), "7.25");
    Enter(e, "8");
    Leave();
    EXPECT_DOUBLE_EQ(linked, 8.25);
    // With no validator installed the call returns -1. Once Refuse is set, the call returns
    // Refuse's 1, and HEM_VALIDATE calls it again, so the counter passes 1.
    EXPECT_EQ(Send(e, HEM_CALLVALIDATOR), -1);
    g_validatorCalls = 0;
    Send(e, HEM_SETVALIDATOR, 0, reinterpret_cast<LPARAM>(&Refuse));
    EXPECT_EQ(Send(e, HEM_CALLVALIDATOR), 1);
    Enter(e, "9");
    EXPECT_NE(Send(e, HEM_VALIDATE, 1, 1), 0);
    EXPECT_GT(g_validatorCalls, 1);
    // Strings have no picture.
    HWND s = Field("%ssabc");
    EXPECT_EQ(Send(s, HEM_GETPICTURE, sizeof picture, reinterpret_cast<LPARAM>(picture)), 0);
}

TEST_F(Edits, ClockShowsTheTime) {
    char type = 0;
    // Tries type letters in order and keeps the first one that the clock class 'k' accepts, so the
    // test does not depend on which of them is valid.
    for (char t : std::string("TtlsiqDQ"))
        if (V().ValidType('k', t)) {
            type = t;
            break;
        }
    ASSERT_NE(type, 0);
    std::string caption = std::string("%k") + type + "hh:mm:ss";
    HWND e = Field(caption.c_str());
    // A timer message with id 1 refreshes the text. The hh:mm:ss picture then gives exactly 8
    // characters, and the first two are compared with the local hour.
    Send(e, WM_TIMER, 1);
    std::string shown = Text(e);
    ASSERT_EQ(shown.size(), 8u) << shown;
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(std::stoi(shown.substr(0, 2)), now.wHour);
}

TEST_F(Edits, ShortcutKeysF2AndMouse) {
    HWND e = Field("%sshello world");
    SetFocus(e);
    // Ctrl+C copies; the control character that follows is ignored.
    {
        KeyDown ctrl(VK_CONTROL);
        // Ctrl+C copies on the key-down, and the control character 3 that follows is ignored, so
        // the text stays unchanged.
        Send(e, WM_KEYDOWN, 'C', 1);
    }
    Send(e, WM_CHAR, 3, 1);
    EXPECT_EQ(Clipboard(), "hello world");
    EXPECT_EQ(Text(e), "hello world");
    // Shift+Delete cuts, Shift+Insert pastes, Ctrl+Insert copies.
    Send(e, EM_SETSEL, 0, 6);
    {
        KeyDown shift(VK_SHIFT);
        // Shift+Delete cuts "hello ". Shift+Insert at the end pastes it back, giving "worldhello
        // ". Ctrl+Insert copies the selected "world".
        Send(e, WM_KEYDOWN, VK_DELETE, 1);
    }
    EXPECT_EQ(Text(e), "world");
    EXPECT_EQ(Clipboard(), "hello ");
    Key(e, VK_END);
    {
        KeyDown shift(VK_SHIFT);
        Send(e, WM_KEYDOWN, VK_INSERT, 1);
    }
    EXPECT_EQ(Text(e), "worldhello ");
    Send(e, EM_SETSEL, 0, 5);
    {
        KeyDown ctrl(VK_CONTROL);
        Send(e, WM_KEYDOWN, VK_INSERT, 1);
    }
    EXPECT_EQ(Clipboard(), "world");
    // Ctrl+X cuts; Ctrl+Z drops the typing and shows the value again.
    {
        KeyDown ctrl(VK_CONTROL);
        Send(e, WM_KEYDOWN, 'X', 1);
    }
    Send(e, WM_CHAR, 24, 1);
    EXPECT_EQ(Text(e), "hello ");
    {
        KeyDown ctrl(VK_CONTROL);
        Send(e, WM_KEYDOWN, 'V', 1);
    }
    Send(e, WM_CHAR, 22, 1);
    EXPECT_EQ(Text(e), "worldhello ");
    {
        KeyDown ctrl(VK_CONTROL);
        // Ctrl+Z drops the typing and shows the stored value again, which is the original "hello
        // world".
        Send(e, WM_KEYDOWN, 'Z', 1);
    }
    Send(e, WM_CHAR, 26, 1);
    EXPECT_EQ(Text(e), "hello world");

    // A click places the caret, Shift+click extends the selection.
    Send(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 10));
    Send(e, WM_LBUTTONUP, 0, MAKELPARAM(1, 10));
    DWORD start = 9, end = 9;
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    // x = 250 lies past the end of the text, so Shift+click extends the selection from 0 to the
    // end at 11.
    Send(e, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(250, 10));
    Send(e, WM_LBUTTONUP, 0, MAKELPARAM(250, 10));
    Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 11u);
    // A click in an unfocused field takes the focus.
    HWND other = Field("%ssother", kAutoScroll, 9);
    Send(other, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
    Send(other, WM_LBUTTONUP, 0, MAKELPARAM(5, 10));
    EXPECT_EQ(GetFocus(), other);

    // F2 reads the text back and shows the display form; typing is ignored then.
    HWND num = Field("%nd#,##0.00", kAutoScroll, 8);
    SetFocus(num);
    // Focus selected the edit form, so the backspace clears it before "1234" is typed. After F2
    // the display form "1,234.00" shows and the 5 is ignored.
    Send(num, WM_CHAR, VK_BACK, 1);
    Type(num, "1234");
    Key(num, VK_F2);
    EXPECT_EQ(Text(num), "1,234.00");
    Type(num, "5");
    EXPECT_EQ(Text(num), "1,234.00");
}

TEST_F(Edits, TimeWithAmPmMarker) {
    ASSERT_EQ(V().SetDefTimeFormat("hh:mm ap"), 1);
    HWND e = Field("%tt");
    DateTimeRec r = {};
    r.year = 1994;
    r.month = 5;
    r.day = 4;
    // 13:45 is encoded with type 't' and shown under "hh:mm ap" as 01:45 pm. Typing 09 over the
    // hour gives 09:45 pm, and an a on the marker makes it am. So reading back gives hour 9,
    // minute 45.
    r.hour = 13;
    r.minute = 45;
    char value[16] = {};
    V().DateTimeToData(&r, value, 't');
    Send(e, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(value));
    SetFocus(e);
    std::string shown = Text(e);
    ASSERT_GE(shown.size(), 7u) << shown << " class " << char(Send(e, HEM_GETCLASS))
                                << char(Send(e, HEM_GETTYPE));
    Key(e, VK_HOME);
    Type(e, "09");
    Key(e, VK_END);
    // The marker's letter is replaced where the picture has it.
    size_t marker = Text(e).find_first_of("apAP");
    ASSERT_NE(marker, std::string::npos) << Text(e);
    Send(e, EM_SETSEL, WPARAM(marker), LPARAM(marker));
    Type(e, "a");
    Leave();
    std::memset(&r, 0, sizeof r);
    char out[16] = {};
    Send(e, HEM_GETVALUE, sizeof out, reinterpret_cast<LPARAM>(out));
    V().DataToDateTime(&r, out, 't');
    EXPECT_EQ(r.hour, 9) << shown << " -> " << Text(e);
    EXPECT_EQ(r.minute, 45);
}

TEST_F(Edits, HostileInput) {
    HWND e = Field("%ss");
    std::string big(100000, 'b');
    // A 100000-character text is taken whole, and the limit grows to hold it. Typing one more
    // character makes 100001.
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(big.c_str()));
    EXPECT_EQ(Send(e, WM_GETTEXTLENGTH), 100000);
    EXPECT_GE(Send(e, HEM_GETLIMIT), 100000);
    SetFocus(e);
    Key(e, VK_END);
    Type(e, "x");
    Leave();
    EXPECT_EQ(Send(e, WM_GETTEXTLENGTH), 100001);
    char small[4] = "???";
    // A 3-character buffer receives 2 characters plus the terminator, and the return counts only
    // the 2.
    EXPECT_EQ(Send(e, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(small)), 2);
    // Long pictures.
    std::string picture = "%nd" + std::string(3000, '#') + ".00";
    HWND num = Field(picture.c_str());
    double v = 12345.678;
    Send(num, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    EXPECT_EQ(Text(num), "12345.68");
    std::string mask = "%ms" + std::string(2000, '#');
    HWND m = Field(mask.c_str());
    EXPECT_EQ(Send(m, HEM_GETSIZE), 2001);
    Enter(m, "123");
    Leave();
    std::string back(3000, 0);
    Send(m, HEM_GETVALUE, back.size(), reinterpret_cast<LPARAM>(&back[0]));
    EXPECT_EQ(back.substr(0, 3), "123");
    // A linked string variable keeps the size it had when it was linked,
    // however far the field's buffers grow.
    static struct {
        char text[33];
        char guard[8];
    } linked;
    std::memset(&linked, 'G', sizeof linked);
    HWND link = Field("%ssab");
    ASSERT_EQ(Send(link, HEM_GETSIZE), 33);
    Send(link, HEM_SETVALUELINK, 0, reinterpret_cast<LPARAM>(linked.text));
    EXPECT_STREQ(linked.text, "ab");
    SendMessageA(link, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::string(500, 'L').c_str()));
    // The variable receives 32 L's and its terminator, and the field then shows those 32
    // characters.
    EXPECT_EQ(std::string(linked.text), std::string(32, 'L'));
    EXPECT_EQ(std::string(linked.guard, 8), std::string(8, 'G'));
    // The field shows what the variable holds.
    EXPECT_EQ(Send(link, WM_GETTEXTLENGTH), 32);
    Send(link, HEM_SETVALUELINK, 0, 0);
    // An absurd limit is refused without harm.
    Send(link, EM_LIMITTEXT, 0x7FFFFFF0);
    SetFocus(link);
    Key(link, VK_END);
    Type(link, "zz");
    Leave();
    EXPECT_EQ(Send(link, WM_GETTEXTLENGTH), 34);
    // A negative first visible position is accepted with 1 and read back as 0. On the empty text,
    // 100 is also read back as 0.
    EXPECT_EQ(Send(e, HEM_SETFIRSTVISIBLE, WPARAM(-7)), 1);
    EXPECT_EQ(Send(e, HEM_GETFIRSTVISIBLE), 0);
    // Null pointers in messages.
    EXPECT_EQ(Send(e, WM_GETTEXT, 10, 0), 0);
    Send(e, WM_SETTEXT, 0, 0);
    EXPECT_EQ(Text(e), "");
    Send(e, EM_GETSEL, 0, 0);
    Send(e, EM_GETRECT, 0, 0);
    Send(e, HEM_SETRECT, 1, 0);
    Send(num, HEM_SETPICTURE, 1, 0);
    Send(e, HEM_REPLACESEL, 0, 0);
    EXPECT_EQ(Send(e, HEM_COPYTEXT, 5, 0), 0);
    Send(e, HEM_SETVALUELINK, 1, 0);
    EXPECT_EQ(Send(num, HEM_GETVALUE, 8, 0), 0);
    RECT r = {};
    // Even after those calls the field still reports a rectangle wider than zero.
    Send(e, HEM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_GT(r.right, r.left);
    EXPECT_EQ(Send(e, HEM_SETFIRSTVISIBLE, 100), 1);
    EXPECT_EQ(Send(e, HEM_GETFIRSTVISIBLE), 0);
    EXPECT_NE(Send(e, HEM_GETTEXTPTR), 0);
}

} // namespace

VELLUM_TEST_MAIN()
