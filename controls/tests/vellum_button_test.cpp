// Buttons: captions and their defaults, states and their count, value links
// of check boxes and radio groups, mouse and keyboard, the messages and the
// notifications, and hostile input (long captions, null pointers).
#include <cstring>
#include <string>

#include "vellum_host.h"

namespace {

// Message ids for the button's own messages, each an offset from WM_USER. A getter and its setter
// use unrelated offsets (30 and 50, 33 and 52), so neither can be derived from the other by adding
// one.
constexpr UINT HBM_GETPICTUREPOS = WM_USER + 30, HBM_SETPICTUREPOS = WM_USER + 50;
constexpr UINT HBM_GETPICTURE = WM_USER + 31, HBM_GETPICTURECOUNT = WM_USER + 32;
constexpr UINT HBM_GETTRANSPARENT = WM_USER + 33, HBM_SETTRANSPARENT = WM_USER + 52;
constexpr UINT HBM_GETARRANGE = WM_USER + 34, HBM_SETARRANGE = WM_USER + 53;
constexpr UINT HBM_GETSOUND = WM_USER + 35, HBM_SETSOUND = WM_USER + 54;
constexpr UINT HBM_GETTEXTPOS = WM_USER + 36, HBM_SETTEXTPOS = WM_USER + 55;
constexpr UINT HBM_GETKIND = WM_USER + 39, HBM_SETPICTURE = WM_USER + 51;
constexpr UINT HBM_GETVALUE = WM_USER + 56, HBM_SETVALUE = WM_USER + 57;
constexpr UINT HBM_GETVALUELINK = WM_USER + 58, HBM_SETVALUELINK = WM_USER + 59;
constexpr UINT HBM_GETVALUESIZE = WM_USER + 60, HBM_GETSTATECOUNT = WM_USER + 61;
constexpr UINT HBM_ISGROUPEND = WM_USER + 62, HBM_SETPICTURECOUNT = WM_USER + 63;
constexpr UINT HBM_CLICK = WM_USER + 99;
constexpr UINT HBM_GETTEXTCOLOR = WM_USER + 106, HBM_SETTEXTCOLOR = WM_USER + 107;

// Style bits that are OR-ed onto the kind number, which is 0 to 9 in these tests, when a button is
// made. The tests also combine them with WS_GROUP, WS_TABSTOP and WS_DISABLED.
constexpr DWORD kAuto = 0x0800, kPressedPics = 0x0400, kStatic = 0x0080, kOwner = 0x0100;

// The fixture adds two shorthands to ControlTest. Send passes any message through SendMessageA
// with zero defaults, and Check returns BM_GETCHECK as an int so it compares directly with the
// expected state numbers.
class Buttons : public ControlTest {
  protected:
    LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
        return SendMessageA(w, m, wp, lp);
    }
    int Check(HWND w) { return int(Send(w, BM_GETCHECK)); }
};

// Each case passes a kind and a caption to LoadDefTypeText and checks the returned length against
// the expected string. Kinds 5 and 9 have no default, so they must return 0, and their buffer is
// never compared.
TEST_F(Buttons, DefaultCaptionsByKind) {
    struct Case {
        int kind;
        const char* caption;
        const char* expected; // "" when the kind has no default
    } cases[] = {
        {0, "Go", "441;Go"},
        {1, "Go", "441;Go"},
        {2, "Bold", "333w;Bold;HC1:HC2:HC3:HC4"},
        {3, "One", "333;One;HR1:HR2:HR3:HR2"},
        {4, "Maybe", "333;Maybe;HC1:HC2:HC3:HC4:HC5:HC6"},
        {6, "Tab", "441;Tab"},
        {2, nullptr, "333w;HBCheck;HC1:HC2:HC3:HC4"},
        {5, "x", ""},
        {9, "x", ""},
    };
    for (const Case& c : cases) {
        // The preset text gives the buffer known contents before each call; it is only compared
        // when the kind has a default.
        char buffer[128] = "unchanged";
        int n = V().LoadDefTypeText(c.kind, buffer, sizeof buffer, c.caption);
        EXPECT_EQ(n, int(std::strlen(c.expected))) << "kind " << c.kind;
        if (*c.expected) {
            EXPECT_STREQ(buffer, c.expected) << "kind " << c.kind;
        }
    }
    // A short buffer gets a cut, terminated copy.
    char small[6];
    // The buffer is filled with 'x' and has no terminator, so the STREQ passes only if the call
    // terminates the copy itself. Six bytes hold five characters plus the terminator, and the
    // return is those 5 copied characters, not the full length.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(V().LoadDefTypeText(2, small, sizeof small, "Bold"), 5);
    EXPECT_STREQ(small, "333w;");
}

TEST_F(Buttons, CaptionIsCompletedAndParsed) {
    // A plain caption is completed with the kind's default, giving "333w;Bold;HC1:HC2:HC3:HC4".
    // That means four pictures, text position 3 and a 2-byte value from "w". Picture index 4 is
    // one past the end, so it returns 0.
    HWND check = Make("HButt", "Bold", 2);
    EXPECT_EQ(Text(check), "Bold");
    EXPECT_EQ(Send(check, HBM_GETPICTURECOUNT), 4);
    EXPECT_EQ(Send(check, HBM_GETTEXTPOS), 3);
    EXPECT_EQ(Send(check, HBM_GETVALUESIZE), 2); // "w"
    EXPECT_NE(Send(check, HBM_GETPICTURE, 0), 0);
    EXPECT_EQ(Send(check, HBM_GETPICTURE, 4), 0);

    // Traced: "572" sets text position 5, picture position 7 and arrangement 2, and "b" a 1-byte
    // value. "[red]" sets the text colour, "\\;" keeps a semicolon in the text, and NOSUCHPIC is
    // dropped, leaving two pictures.
    HWND full = Make("HButt", "572b;[red]Print^now\\;!;HC1:NOSUCHPIC:HC2;[0,0,255]", 2);
    EXPECT_EQ(Text(full), "Print^now;!");
    EXPECT_EQ(Send(full, HBM_GETTEXTPOS), 5);
    EXPECT_EQ(Send(full, HBM_GETPICTUREPOS), 7);
    EXPECT_EQ(Send(full, HBM_GETARRANGE), 2);
    EXPECT_EQ(Send(full, HBM_GETVALUESIZE), 1);    // "b"
    EXPECT_EQ(Send(full, HBM_GETPICTURECOUNT), 2); // the missing one is left out
    EXPECT_EQ(Send(full, HBM_GETTEXTCOLOR), LRESULT(RGB(255, 0, 0)));
    EXPECT_EQ(Send(full, HBM_GETTRANSPARENT), LRESULT(RGB(0, 255, 0))); // group 2 after ";;"

    HWND second = Make("HButt", "333;[red]A;[blue]HC1", 2);
    // Here a colour tag in front of the picture group sets the transparent colour, and one picture
    // remains.
    EXPECT_EQ(Send(second, HBM_GETTRANSPARENT), LRESULT(RGB(0, 0, 255)));
    EXPECT_EQ(Send(second, HBM_GETPICTURECOUNT), 1);

    // WM_SETTEXT: a digit rebuilds everything, other texts only the text.
    SendMessageA(full, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Plain"));
    // Text without a leading digit replaces only the text, so the two parsed pictures survive.
    EXPECT_EQ(Text(full), "Plain");
    EXPECT_EQ(Send(full, HBM_GETPICTURECOUNT), 2);
    // A leading digit reparses the whole caption: "111;New" has no picture group, so the count
    // falls to 0 and the text position becomes 1.
    SendMessageA(full, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("111;New"));
    EXPECT_EQ(Text(full), "New");
    EXPECT_EQ(Send(full, HBM_GETPICTURECOUNT), 0);
    EXPECT_EQ(Send(full, HBM_GETTEXTPOS), 1);
}

// Expected counts: a push button has 1 state, check and radio kinds 2, the three-state kind 3.
// kPressedPics doubles the count, but pictures beyond it do not add states.
TEST_F(Buttons, StateCountByKind) {
    struct Case {
        DWORD style;
        const char* caption;
        int count;
    } cases[] = {
        {0, "Push", 1},
        {2, "Check", 2},
        {3, "Radio", 2},
        {4, "Three", 3},
        {6, "RadioPush", 2},
        {2 | kPressedPics, "Check", 4},
        {4 | kPressedPics, "Three", 6},
        // Pictures beyond the states are looks, not states.
        {2, "333;Many;HC1:HC2:HC3:HC4:HC5:HC6", 2},
        {4, "333;Many;HC1:HC2:HC3:HC4:HC5:HC6:HR1:HR2", 3},
        {0, "441;Push;HC1:HC2:HC3", 1},
    };
    for (const Case& c : cases) {
        // Each button is destroyed at the end of its case, so the next Make starts without
        // leftovers.
        HWND b = Make("HButt", c.caption, c.style);
        EXPECT_EQ(Send(b, HBM_GETSTATECOUNT), c.count) << c.caption << " style " << c.style;
        DestroyWindow(b);
    }
}

// BM_SETCHECK wraps by the number of check values. A check box maps 2 to 0 and 3 to 1, and the
// three-state kind maps 3 to 0. kPressedPics doubles the state count, yet 2 on a check box still
// gives 0, so the wrap uses half the count.
TEST_F(Buttons, SetCheckWrapsAndHalvesWithPressedPictures) {
    struct Case {
        DWORD style;
        int set;
        int got;
    } cases[] = {
        {2, 1, 1},
        {2, 2, 0},
        {2, 3, 1},
        {4, 2, 2},
        {4, 3, 0},
        {2 | kPressedPics, 1, 1},
        {2 | kPressedPics, 2, 0},
        {4 | kPressedPics, 2, 2},
    };
    for (const Case& c : cases) {
        HWND b = Make("HButt", "x", c.style);
        Send(b, BM_SETCHECK, WPARAM(c.set));
        EXPECT_EQ(Check(b), c.got) << "style " << c.style << " set " << c.set;
        // The old numbering reaches the same handlers.
        EXPECT_EQ(Send(b, WM_USER + 0), c.got);
        DestroyWindow(b);
    }
}

TEST_F(Buttons, SetCheckNotifiesOnlyOnChange) {
    HWND b = Make("HButt", "x", 2);
    // A non-zero lParam asks for a notification. Only this first call both changes the state and
    // sets the flag, so exactly one BN_CLICKED is expected. The modified flag set here survives
    // the later silent change.
    Send(b, BM_SETCHECK, 1, 1);
    Send(b, BM_SETCHECK, 1, 1); // no change: no notification
    Send(b, BM_SETCHECK, 0, 0); // change without the flag
    EXPECT_EQ(Codes(b), std::vector<int>{BN_CLICKED});
    EXPECT_EQ(Send(b, HM_GETMODIFY), 1);
}

TEST_F(Buttons, CheckBoxLinkedByteFollowsClicks) {
    // The "b" letter makes the linked value one byte wide. Linking reads the state from the byte
    // (7 counts as checked), and each click writes back 0 or 1. The 0x5A sentinel in the next byte
    // proves that nothing wider is written.
    HWND b = Make("HButt", "333b;Print;HC1:HC2:HC3:HC4", 2 | kAuto);
    unsigned char linked[2] = {7, 0x5A};
    Send(b, HBM_SETVALUELINK, 0, reinterpret_cast<LPARAM>(linked));
    EXPECT_EQ(Check(b), 1); // taken from the variable (7 is non-zero)
    EXPECT_EQ(linked[0], 7);
    Click(b);
    EXPECT_EQ(linked[0], 0);
    Click(b);
    EXPECT_EQ(linked[0], 1);
    EXPECT_EQ(linked[1], 0x5A) << "only the byte is written";
    EXPECT_EQ(Codes(b), (std::vector<int>{BN_CLICKED, BN_CLICKED}));
    EXPECT_EQ(Send(b, HBM_GETVALUELINK), reinterpret_cast<LRESULT>(linked));

    // HBM_GETVALUE writes the storage width only; a null buffer fails.
    unsigned char out[4] = {9, 9, 9, 9};
    // The return is the number of bytes written, 1 here. The bytes after it keep their 9s.
    EXPECT_EQ(Send(b, HBM_GETVALUE, 0, reinterpret_cast<LPARAM>(out)), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(Send(b, HBM_GETVALUE, 0, 0), -1);
}

TEST_F(Buttons, ThreeStateCyclesAndReleaseOutsideDoesNotClick) {
    // With kAuto each click steps the three states in turn: 0 to 1, 2, 0 and back to 1.
    HWND b = Make("HButt", "Maybe", 4 | kAuto);
    int seen[4];
    for (int& s : seen) {
        Click(b);
        s = Check(b);
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], 1);
    // Pressed inside, released outside: no click.
    PostMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(500, 500));
    SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PumpMessages();
    EXPECT_EQ(Check(b), 1);
    EXPECT_EQ(Send(b, BM_GETSTATE), 0);
}

TEST_F(Buttons, RadioGroupWithPositionsSharesOneLink) {
    // wParam 1 links by position within the group, and the short makes the value 2 bytes wide.
    // linked = 1 therefore checks r1, the first button. The group stops before the next WS_GROUP
    // button, so "after" gets no link.
    HWND r1 = Make("HButt", "One", 3 | kAuto | WS_GROUP | WS_TABSTOP, 11, 5, 5);
    HWND r2 = Make("HButt", "Two", 3 | kAuto, 12, 5, 40);
    HWND r3 = Make("HButt", "Three", 3 | kAuto, 13, 5, 75);
    HWND after = Make("HButt", "Next group", 3 | kAuto | WS_GROUP, 14, 5, 110);
    short linked = 1;
    Send(r1, HBM_SETVALUELINK, 1, reinterpret_cast<LPARAM>(&linked));
    EXPECT_EQ(Check(r1), 1);
    EXPECT_EQ(Check(r2), 0);
    EXPECT_EQ(Send(r3, HBM_GETVALUELINK), reinterpret_cast<LRESULT>(&linked));
    EXPECT_EQ(Send(after, HBM_GETVALUELINK), 0) << "the link stays in its group";

    Click(r2);
    EXPECT_EQ(linked, 2) << "the unchecked buttons must not write over the checked one";
    EXPECT_EQ(Check(r1), 0);
    EXPECT_EQ(Check(r2), 1);
    EXPECT_EQ(Check(r3), 0);
    // The tab stop moves to the newly checked radio and leaves r1.
    EXPECT_TRUE(GetWindowLongA(r2, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongA(r1, GWL_STYLE) & WS_TABSTOP);

    short values[3];
    HWND group[3] = {r1, r2, r3};
    // Every radio in the group reports 2 bytes written, but only the checked one writes its
    // position (2). The others write 0, which is why the shared link must be written by the
    // checked button alone.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Send(group[i], HBM_GETVALUE, 0, reinterpret_cast<LPARAM>(&values[i])), 2);
    }
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 0);
    // r3 ends its group because the next button starts a new one. "after" is the last button made,
    // so it also reports 1.
    EXPECT_EQ(Send(r3, HBM_ISGROUPEND), 1);
    EXPECT_EQ(Send(r2, HBM_ISGROUPEND), 0);
    EXPECT_EQ(Send(after, HBM_ISGROUPEND), 1);

    // Clicking the checked one again changes nothing and sends nothing.
    Host().notes.clear();
    Click(r2);
    EXPECT_TRUE(Codes().empty());

    // Arrow keys move to the next button of the group and check it there.
    SetFocus(r2);
    // Each arrow key moves the focus to the neighbouring radio, checks it and writes its position
    // to the link, wrapping at both ends of the group. The three moves send one BN_CLICKED each.
    Key(r2, VK_DOWN);
    EXPECT_EQ(GetFocus(), r3);
    EXPECT_EQ(Check(r3), 1);
    EXPECT_EQ(linked, 3);
    Key(r3, VK_DOWN); // wraps to the first
    EXPECT_EQ(GetFocus(), r1);
    EXPECT_EQ(linked, 1);
    Key(r1, VK_UP);
    EXPECT_EQ(GetFocus(), r3);
    EXPECT_EQ(Codes(), (std::vector<int>{BN_CLICKED, BN_CLICKED, BN_CLICKED}));
}

TEST_F(Buttons, RadioWithIdsAndSetValue) {
    HWND r1 = Make("HButt", "One", 3 | kAuto | WS_GROUP, 21, 5, 5);
    HWND r2 = Make("HButt", "Two", 3 | kAuto, 22, 5, 40);
    short v = 22;
    // With wParam 0 each radio compares the value with its own number, and 22 matches the 22 given
    // to Make for r2. The value is sent to both buttons, and reading it back from r2 returns 22
    // again.
    Send(r1, HBM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    Send(r2, HBM_SETVALUE, 0, reinterpret_cast<LPARAM>(&v));
    EXPECT_EQ(Check(r1), 0);
    EXPECT_EQ(Check(r2), 1);
    EXPECT_EQ(Send(r2, HM_GETMODIFY), 0) << "HBM_SETVALUE clears the modified bit";
    EXPECT_EQ(Send(r2, HBM_GETVALUESIZE), 2);
    short out = 0;
    Send(r2, HBM_GETVALUE, 0, reinterpret_cast<LPARAM>(&out));
    EXPECT_EQ(out, 22);
}

TEST_F(Buttons, NoValueLookEndsWithTheNextState) {
    HWND b = Make("HButt", "x", 2 | kAuto);
    // A null value pointer makes HBM_SETVALUE return 1 and clears the modified bit set here. The
    // no-value look lasts only until the next click, which gives state 1.
    Send(b, HM_SETMODIFY, 1);
    EXPECT_EQ(Send(b, HBM_SETVALUE, 0, 0), 1);
    UpdateWindow(b); // drawn with the shared no-value pictures
    EXPECT_EQ(Send(b, HM_GETMODIFY), 0);
    Click(b);
    EXPECT_EQ(Check(b), 1);
}

TEST_F(Buttons, ClickMessagesAndKeyboard) {
    struct Case {
        const char* what;
        DWORD style;
        void (*act)(HWND);
        int check;
        int notes;
    } cases[] = {
        {"BM_CLICK on a check box", 2 | kAuto, [](HWND w) { SendMessageA(w, BM_CLICK, 0, 0); }, 1,
         0},
        {"BM_SETSTATE 1", 2 | kAuto, [](HWND w) { SendMessageA(w, BM_SETSTATE, 1, 0); }, 1, 0},
        {"BM_SETSTATE 0", 2 | kAuto, [](HWND w) { SendMessageA(w, BM_SETSTATE, 0, 0); }, 0, 0},
        {"HBM_CLICK", 2 | kAuto, [](HWND w) { SendMessageA(w, HBM_CLICK, 0, 0); }, 1, 1},
        {"Space", 2 | kAuto, [](HWND w) { Key(w, VK_SPACE); }, 1, 1},
        {"Enter", 2 | kAuto, [](HWND w) { Key(w, VK_RETURN); }, 1, 1},
        {"Space on a push button", 0, [](HWND w) { Key(w, VK_SPACE); }, 0, 1},
        {"a manual check box only notifies", 2, [](HWND w) { Click(w); }, 0, 1},
        {"a double-click", 0,
         [](HWND w) {
             // This uses the same post-then-send order as above: the double-click is handled first
             // and the queued release second, which is expected to give two notifications.
             PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
             SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
             PumpMessages();
         },
         0, 2},
    };
    for (const Case& c : cases) {
        Host().notes.clear();
        HWND b = Make("HButt", "x", c.style);
        c.act(b);
        EXPECT_EQ(Check(b), c.check) << c.what;
        EXPECT_EQ(int(Codes(b).size()), c.notes) << c.what;
        // Whatever the action, no case may leave the button pressed.
        EXPECT_EQ(Send(b, BM_GETSTATE), 0) << c.what << ": released afterwards";
        DestroyWindow(b);
    }
    HWND push = Make("HButt", "x", 0);
    Host().notes.clear();
    PostMessageA(push, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageA(push, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    PumpMessages();
    // The order is fixed: BN_DOUBLECLICKED from the double-click, then BN_CLICKED from the
    // release.
    EXPECT_EQ(Codes(push), (std::vector<int>{BN_DOUBLECLICKED, BN_CLICKED}));
    // Suppressed notifications are not sent; a cancel does not break anything.
    Send(push, HM_SETNONOTIFY, 1);
    Host().notes.clear();
    Send(push, HBM_CLICK);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Buttons, DialogCodes) {
    // Only kind 1 reports the default push button and kind 0 the non-default one. Radio kinds add
    // DLGC_RADIOBUTTON, and only the auto radio also wants arrows. kStatic turns kinds 0 and 2
    // into DLGC_STATIC, but kind 3 keeps its radio codes.
    struct Case {
        DWORD style;
        LRESULT code;
    } cases[] = {
        {0, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {1, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {2, DLGC_BUTTON},
        {4, DLGC_BUTTON},
        {3, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {3 | kAuto, DLGC_BUTTON | DLGC_RADIOBUTTON | DLGC_WANTARROWS},
        {6, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {0 | kStatic, DLGC_STATIC},
        {2 | kStatic, DLGC_STATIC},
        {3 | kStatic, DLGC_BUTTON | DLGC_RADIOBUTTON},
    };
    for (const Case& c : cases) {
        HWND b = Make("HButt", "x", c.style | WS_TABSTOP);
        EXPECT_EQ(Send(b, WM_GETDLGCODE), c.code) << "style " << c.style;
        // WS_TABSTOP is requested for every case and must remain only when kStatic is absent.
        EXPECT_EQ((GetWindowLongA(b, GWL_STYLE) & WS_TABSTOP) != 0, !(c.style & kStatic))
            << "a static button loses its tab stop";
        DestroyWindow(b);
    }
}

TEST_F(Buttons, SetMessagesRefuseDigitsAboveEight) {
    struct Case {
        UINT set, get;
    } cases[] = {{HBM_SETTEXTPOS, HBM_GETTEXTPOS},
                 {HBM_SETPICTUREPOS, HBM_GETPICTUREPOS},
                 {HBM_SETARRANGE, HBM_GETARRANGE}};
    HWND b = Make("HButt", "123;x", 0);
    for (const Case& c : cases) {
        LRESULT before = Send(b, c.get);
        // A setter refuses 9: it returns 0 and leaves the old value. 8 is accepted with a return
        // of 1 and reads back as 8.
        EXPECT_EQ(Send(b, c.set, 9), 0);
        EXPECT_EQ(Send(b, c.get), before);
        EXPECT_EQ(Send(b, c.set, 8), 1);
        EXPECT_EQ(Send(b, c.get), 8);
    }
}

TEST_F(Buttons, PicturesBySetPictureAndCount) {
    HWND b = Make("HButt", "Bold", 2);
    HBITMAP mine = CreateBitmap(8, 8, 1, 1, nullptr);
    // Beyond the pictures: 0, and nothing changes.
    EXPECT_EQ(Send(b, HBM_SETPICTURE, MAKEWPARAM(4, 1), reinterpret_cast<LPARAM>(mine)), 0);
    EXPECT_EQ(Send(b, HBM_SETPICTURE, MAKEWPARAM(60000, 1), reinterpret_cast<LPARAM>(mine)), 0);
    EXPECT_EQ(Send(b, HBM_GETPICTURECOUNT), 4);
    // The library's own picture stays cached (another button may share it):
    // its handle comes back.
    HANDLE old = reinterpret_cast<HANDLE>(Send(b, HBM_GETPICTURE, 1));
    EXPECT_NE(old, nullptr);
    Send(b, HBM_SETPICTURE, MAKEWPARAM(1, 1), reinterpret_cast<LPARAM>(mine));
    EXPECT_EQ(reinterpret_cast<HBITMAP>(Send(b, HBM_GETPICTURE, 1)), mine);
    // Back to the default picture; the host's handle is handed back.
    EXPECT_EQ(Send(b, HBM_SETPICTURE, MAKEWPARAM(1, 1), 0), reinterpret_cast<LRESULT>(mine));
    EXPECT_NE(Send(b, HBM_GETPICTURE, 1), 0);
    // Shrinking the count returns the new count. Growing it to 3 leaves slot 2 empty, and -1 is
    // refused, returning the current 3.
    EXPECT_EQ(Send(b, HBM_SETPICTURECOUNT, 2), 2);
    EXPECT_EQ(Send(b, HBM_GETPICTURECOUNT), 2);
    EXPECT_EQ(Send(b, HBM_SETPICTURECOUNT, 3), 3);
    EXPECT_EQ(Send(b, HBM_GETPICTURE, 2), 0);
    EXPECT_EQ(Send(b, HBM_SETPICTURECOUNT, WPARAM(-1)), 3) << "a negative count is refused";
    // Painting with an empty picture slot must still work.
    UpdateWindow(b);
    DestroyWindow(b);
    DeleteObject(mine);
}

TEST_F(Buttons, SoundsByName) {
    struct Case {
        const char* caption;
        const char* name;
    } cases[] = {
        {"441;Go;;ding", "ding.WAV"},
        {"441;Go;;%adong.wav", "dong.wav"},
        {"441;Go;;dir.x\\\\bell", "dir.x\\bell.WAV"},
        {"441;Go", ""},
    };
    for (const Case& c : cases) {
        HWND b = Make("HButt", c.caption, 0);
        char name[64] = "?";
        Send(b, HBM_GETSOUND, sizeof name, reinterpret_cast<LPARAM>(name));
        EXPECT_STREQ(name, c.name) << c.caption;
        DestroyWindow(b);
    }
    HWND b = Make("HButt", "441;Go;;averyverylongname", 0);
    char small[5] = "????";
    // A size of 3 holds "av" plus the terminator, and small[3] is never touched. A null buffer
    // returns 0.
    Send(b, HBM_GETSOUND, 3, reinterpret_cast<LPARAM>(small));
    EXPECT_STREQ(small, "av");
    EXPECT_EQ(small[3], '?');
    EXPECT_EQ(Send(b, HBM_GETSOUND, 10, 0), 0);
    // HBM_SETSOUND returns 0 here. The next read into 5 bytes cuts "other" to "othe".
    EXPECT_EQ(Send(b, HBM_SETSOUND, 0, reinterpret_cast<LPARAM>("other")), 0);
    Send(b, HBM_GETSOUND, sizeof small, reinterpret_cast<LPARAM>(small));
    EXPECT_STREQ(small, "othe");
    // A click must still complete when the named sound file does not exist.
    Send(b, BM_CLICK); // a sound file that does not exist is skipped
}

TEST_F(Buttons, OwnerDrawingAndStyles) {
    HWND b = Make("HButt", "Owner", 0 | kOwner);
    // The host is told to report the item as drawn, and its drawItems counter must reach exactly 1
    // after one paint.
    Host().drawItemResult = true;
    InvalidateRect(b, nullptr, FALSE);
    UpdateWindow(b);
    EXPECT_EQ(Host().drawItems, 1);
    // HM_GETSTYLE and HM_SETSTYLE keep their common meaning.
    EXPECT_EQ(Send(b, HM_GETSTYLE) & 0xFFFF, LRESULT(kOwner));
    // HM_SETSTYLE takes the style in lParam and returns 1. The kind becomes 2, with its 2 states.
    EXPECT_EQ(Send(b, HM_SETSTYLE, 0, 2 | kAuto), 1);
    EXPECT_EQ(Send(b, HM_GETSTYLE), LRESULT(2 | kAuto));
    EXPECT_EQ(Send(b, HBM_GETKIND), 2);
    EXPECT_EQ(Send(b, HBM_GETSTATECOUNT), 2);
    // BM_SETSTYLE changes the kind, not for static buttons.
    Send(b, BM_SETSTYLE, 4, 1);
    EXPECT_EQ(Send(b, HBM_GETKIND), 4);
    EXPECT_EQ(Send(b, HBM_GETSTATECOUNT), 3);
    HWND s = Make("HButt", "Static", 0 | kStatic);
    Send(s, BM_SETSTYLE, 2, 1);
    EXPECT_EQ(Send(s, HBM_GETKIND), 0);
    Send(b, HBM_SETTEXTCOLOR, 0, RGB(1, 2, 3));
    EXPECT_EQ(Send(b, HBM_GETTEXTCOLOR), LRESULT(RGB(1, 2, 3)));
    Send(b, HBM_SETTRANSPARENT, 0, RGB(4, 5, 6));
    EXPECT_EQ(Send(b, HBM_GETTRANSPARENT), LRESULT(RGB(4, 5, 6)));
}

TEST_F(Buttons, HostileInput) {
    // Long captions, long picture lists and long sound names.
    std::string text(5000, 'W');
    std::string caption =
        "333;" + text + ";" + std::string(3000, ':') + "HC1;" + std::string(4000, 's');
    HWND b = Make("HButt", caption.c_str(), 2 | kAuto);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Send(b, WM_GETTEXTLENGTH), 5000);
    std::string got(6000, '?');
    EXPECT_EQ(Send(b, WM_GETTEXT, 6000, reinterpret_cast<LPARAM>(&got[0])), 5000);
    EXPECT_EQ(got.c_str(), text);
    char small[4] = "???";
    // A size of 3 returns 2 characters plus the terminator.
    EXPECT_EQ(Send(b, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(small)), 2);
    EXPECT_STREQ(small, "WW");
    EXPECT_EQ(Send(b, HBM_GETPICTURECOUNT), 1);
    UpdateWindow(b);
    // 7000 '^' characters with no leading digit replace only the text. Painting again must cope.
    SendMessageA(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(std::string(7000, '^').c_str()));
    UpdateWindow(b);
    // Null pointers.
    EXPECT_EQ(Send(b, WM_GETTEXT, 10, 0), 0);
    Send(b, WM_SETTEXT, 0, 0);
    EXPECT_EQ(Text(b), "");
    EXPECT_EQ(Send(b, HBM_GETVALUE, 0, 0), -1);
    EXPECT_EQ(Send(b, HBM_GETSOUND, 0, 0), 0);
    // Unlinking with a null pointer still lets a click set state 1.
    Send(b, HBM_SETVALUELINK, 0, 0);
    Click(b);
    EXPECT_EQ(Check(b), 1);
    // A null buffer with size 0 returns the full default length, 22 for "333w;x;HC1:HC2:HC3:HC4",
    // unlike the cut copy earlier that returned only what fit.
    EXPECT_EQ(V().LoadDefTypeText(2, nullptr, 0, "x"), int(std::strlen("333w;x;HC1:HC2:HC3:HC4")));
    EXPECT_FALSE(V().HBDrawText(nullptr, b));
    HDC screen = GetDC(nullptr);
    // HBDrawText returns false both for a null DC and for the fixture's host window.
    EXPECT_FALSE(V().HBDrawText(screen, host));
    ReleaseDC(nullptr, screen);
    // A disabled, etched button draws its text grayed.
    HWND gray = Make("HButt", "441;Disabled", 0x2000 | WS_DISABLED, 8, 5, 60);
    // After painting disabled, the text reads back unchanged, without its "441;" prefix.
    UpdateWindow(gray);
    EXPECT_EQ(Text(gray), "Disabled");
}

} // namespace

VELLUM_TEST_MAIN()
