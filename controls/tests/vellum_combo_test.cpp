// The combo box: field and list in step, typing that finds items, the
// drop-down opened and closed by keys, clicks, messages and the mouse hook,
// the standard combo messages, the common messages acting on the combo, and
// bounded copies.
#include <cstring>
#include <string>
#include <vector>

#include "vellum_host.h"

namespace {

constexpr UINT HLM_GETCOUNT = WM_USER + 150, HLM_GETCURSEL = WM_USER + 210;
constexpr UINT HLM_SETCURSEL = WM_USER + 211, HLM_SELECTDATA = WM_USER + 178;
constexpr UINT HLM_GETITEMRECT = WM_USER + 222;
constexpr UINT HCM_GETDROPHEIGHT = WM_USER + 273, HCM_SETDROPHEIGHT = WM_USER + 274;
constexpr UINT HM_SETNOTIFYWND = WM_USER + 126, HM_GETNONOTIFY = WM_USER + 120;

constexpr DWORD kDrop = 0x0001, kEdit = 0x0008, kKeys = 0x1000;

class Combos : public ControlTest {
  protected:
    LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
        return SendMessageA(w, m, wp, lp);
    }
    HWND Combo(const char* caption, DWORD style = kDrop | kEdit, int h = 24) {
        return Make("HComb", caption, style, 8, 20, 20, 200, h);
    }
    HWND Strings(std::vector<const char*> items, DWORD style = kDrop | kEdit) {
        HWND c = Combo("", style);
        for (const char* s : items)
            Send(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return c;
    }
    static HWND Field(HWND combo) {
        HWND f = GetDlgItem(combo, 1);
        return f ? f : GetDlgItem(combo, 2);
    }
    static HWND ListOf(HWND combo) {
        RECT r;
        Send0(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&r));
        POINT p = {(r.left + r.right) / 2, r.top + 5};
        HWND w = WindowFromPoint(p);
        return w;
    }
    static LRESULT Send0(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        return SendMessageA(w, m, wp, lp);
    }
    static bool Open(HWND combo) { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 1; }
    int Count(int code) {
        int n = 0;
        for (const Notification& note : Host().notes)
            n += note.code == code;
        return n;
    }
};

TEST_F(Combos, TypingFindsTheFirstItemThatBegins) {
    HWND c = Strings({"Abc", "abd", "xyz"});
    HWND field = Field(c);
    ASSERT_NE(field, nullptr);
    SetFocus(field);
    Type(field, "ab");
    EXPECT_EQ(Send(c, CB_GETCURSEL), 0);
    EXPECT_EQ(Text(c), "ab") << "the typed text stays";
    EXPECT_GE(Count(8), 2);
    EXPECT_EQ(Count(1), 1) << "one change of the current item";
    Type(field, "d");
    EXPECT_EQ(Send(c, CB_GETCURSEL), 1);
    Type(field, "q");
    EXPECT_EQ(Send(c, CB_GETCURSEL), -1) << "no item matches";
    // An emptied field makes no item current.
    Send(c, CB_SETCURSEL, 2);
    EXPECT_EQ(Text(c), "xyz");
    Key(field, VK_END);
    for (int i = 0; i < 3; ++i)
        Type(field, "\b");
    EXPECT_EQ(Text(c), "");
    EXPECT_EQ(Send(c, CB_GETCURSEL), -1);
}

TEST_F(Combos, ListChangesShowInTheField) {
    HWND c = Strings({"red", "green", "blue"});
    HWND field = Field(c);
    SetFocus(field);
    Host().notes.clear();
    Key(field, VK_DOWN);
    EXPECT_EQ(Send(c, CB_GETCURSEL), 0);
    EXPECT_EQ(Text(c), "red");
    Key(field, VK_DOWN);
    Key(field, VK_DOWN);
    EXPECT_EQ(Text(c), "blue");
    EXPECT_EQ(Count(1), 3);
    // Programmatic changes show in the field without notification 1.
    Host().notes.clear();
    Send(c, CB_SETCURSEL, 1);
    EXPECT_EQ(Text(c), "green");
    Send(c, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("RE"));
    EXPECT_EQ(Text(c), "red");
    EXPECT_EQ(Send(c, HLM_SELECTDATA, 0, reinterpret_cast<LPARAM>("blue")), 1);
    EXPECT_EQ(Text(c), "blue");
    EXPECT_EQ(Count(1), 0);
    // The item functions show the list's current item too.
    const char* more[] = {"cyan", "magenta"};
    EXPECT_EQ(V().HCInsertItems(c, 0, 2, more), 2);
    EXPECT_EQ(Send(c, CB_GETCURSEL), 4);
    EXPECT_EQ(Text(c), "blue");
    EXPECT_EQ(V().HCDeleteItems(c, 0, 0, nullptr), 1);
    EXPECT_EQ(Text(c), "");
    EXPECT_EQ(Send(c, CB_GETCOUNT), 0);
}

TEST_F(Combos, StandardMessagesAndBounds) {
    std::string longText(300, 'w');
    HWND c = Strings({"one", longText.c_str(), "three"});
    char buffer[400];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(Send(c, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 127);
    EXPECT_EQ(buffer[127], 0);
    EXPECT_EQ(buffer[128], '#');
    EXPECT_EQ(Send(c, CB_GETLBTEXTLEN, 1), 127);
    EXPECT_EQ(Send(c, CB_GETLBTEXT, 7, reinterpret_cast<LPARAM>(buffer)), -1);
    // The field receives the whole item, sized from the item's length.
    Send(c, CB_SETCURSEL, 1);
    EXPECT_EQ(Send(c, WM_GETTEXTLENGTH), 300);
    struct Case {
        const char* what;
        LRESULT got, want;
    } cases[] = {
        {"count", Send(c, CB_GETCOUNT), 3},
        {"find", Send(c, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>("th")), 2},
        {"find exact", Send(c, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>("ONE")), 0},
        {"find exact, prefix only", Send(c, CB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>("on")),
         -1},
        {"insert", Send(c, CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("two")), 1},
        {"delete", Send(c, CB_DELETESTRING, 0), 3},
        {"delete bad", Send(c, CB_DELETESTRING, 9), -1},
        {"extended ui", Send(c, CB_SETEXTENDEDUI, 1), -1},
        {"get extended ui", Send(c, CB_GETEXTENDEDUI), 0},
        {"item height of the list", Send(c, CB_SETITEMHEIGHT, 0, 20), -1},
        {"data of a string code", Send(c, CB_GETITEMDATA, 0), -1},
        {"set data of a string code", Send(c, CB_SETITEMDATA, 0, 5), -1},
        {"common range passed down", Send(c, WM_USER + 6), 3},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.what;
    EXPECT_EQ(Send(c, CB_SETITEMHEIGHT, WPARAM(-1), 30), 1);
    RECT r;
    GetWindowRect(c, &r);
    EXPECT_EQ(r.bottom - r.top, 30);
    EXPECT_EQ(Send(c, CB_GETITEMHEIGHT, WPARAM(-1)), 30);
    // Integer codes travel as item data.
    HWND coded = Combo("%ss%nl");
    int forty = 42, seven = 7;
    V().HCAddItemEx(coded, "answer", &forty);
    V().HCAddItemEx(coded, "week", &seven);
    EXPECT_EQ(Send(coded, CB_GETITEMDATA, 0), 42);
    EXPECT_EQ(Send(coded, CB_GETITEMDATA, 5), -1);
    EXPECT_EQ(Send(coded, CB_SETITEMDATA, 1, -9), 1);
    EXPECT_EQ(Send(coded, CB_GETITEMDATA, 1), -9);
    // The edit field holds the data type only.
    Send(coded, CB_SETCURSEL, 1);
    EXPECT_EQ(Text(coded), "week");
    // Item functions on something that is no combo.
    EXPECT_EQ(V().HCAddItemEx(host, "x", nullptr), -1);
    EXPECT_EQ(V().HCDeleteItems(nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(V().HCGetItems(nullptr, 1, 4, buffer, 0, nullptr), -1);
}

TEST_F(Combos, DropHeight) {
    HWND c = Combo("", kDrop | kEdit, 24);
    EXPECT_EQ(Send(c, HCM_GETDROPHEIGHT), 72) << "three times the window height by default";
    HWND low = Combo("", kDrop | kEdit, 10);
    EXPECT_EQ(Send(low, HCM_GETDROPHEIGHT), 40);
    EXPECT_EQ(Send(c, HCM_SETDROPHEIGHT, 150), 1);
    EXPECT_EQ(Send(c, HCM_GETDROPHEIGHT), 150);
    EXPECT_EQ(Send(c, HCM_SETDROPHEIGHT, WPARAM(-3)), 0);
    EXPECT_EQ(Send(c, HCM_GETDROPHEIGHT), 150);
    HWND given = Combo("%120%nl");
    EXPECT_EQ(Send(given, HCM_GETDROPHEIGHT), 120);
    int five = 5;
    V().HCAddItemEx(given, &five, nullptr);
    Send(given, CB_SETCURSEL, 0);
    EXPECT_EQ(Text(given), "5");
    const char* text = "%35rest";
    EXPECT_EQ(V().GetDropHeight(&text), 35);
    EXPECT_STREQ(text, "rest");
    const char* none = "%ss";
    EXPECT_EQ(V().GetDropHeight(&none), 0);
    EXPECT_STREQ(none, "%ss");
    EXPECT_EQ(V().GetDropHeight(nullptr), 0);
}

TEST_F(Combos, OpeningAndClosingByKeysAndMessages) {
    HWND c = Strings({"a", "b", "c"}, kDrop | kEdit | kKeys);
    HWND field = Field(c);
    SetFocus(field);
    Host().notes.clear();
    Key(field, VK_F4);
    EXPECT_TRUE(Open(c));
    EXPECT_EQ(Count(7), 1);
    Key(field, VK_ESCAPE);
    EXPECT_FALSE(Open(c));
    EXPECT_EQ(Count(0x102), 0) << "Esc on an open list only closes it";
    Key(field, VK_ESCAPE);
    EXPECT_EQ(Count(0x102), 1);
    SendMessageA(field, WM_SYSKEYDOWN, VK_DOWN, LPARAM(KF_ALTDOWN) << 16);
    EXPECT_TRUE(Open(c));
    Key(field, VK_RETURN);
    EXPECT_FALSE(Open(c));
    EXPECT_EQ(Count(0x101), 0);
    Key(field, VK_RETURN);
    EXPECT_EQ(Count(0x101), 1);
    Key(field, VK_TAB);
    EXPECT_EQ(Count(0x107), 1);
    EXPECT_EQ(Send(c, CB_SHOWDROPDOWN, 1), 1);
    EXPECT_TRUE(Open(c));
    EXPECT_EQ(Send(c, CB_SHOWDROPDOWN, 0), 1);
    EXPECT_FALSE(Open(c));
    // A click on the button opens; a second one closes.
    RECT client;
    GetClientRect(c, &client);
    Click(c, client.right - 4, 5);
    EXPECT_TRUE(Open(c));
    Click(c, client.right - 4, 5);
    EXPECT_FALSE(Open(c));
    // Losing the focus closes the list and says so.
    Send(c, CB_SHOWDROPDOWN, 1);
    Host().notes.clear();
    SetFocus(host);
    EXPECT_FALSE(Open(c));
    EXPECT_EQ(Count(5), 1);
    // An invisible combo does not open.
    ShowWindow(c, SW_HIDE);
    Send(c, CB_SHOWDROPDOWN, 1);
    EXPECT_FALSE(Open(c));
}

// A combo's field, and a simple combo's list, are enabled and disabled with
// the combo, also when it is made disabled.
TEST_F(Combos, DisablingReachesTheParts) {
    struct Case {
        const char* name;
        DWORD style;
        bool listToo;
    } const cases[] = {{"drop-down with an edit field", kDrop | kEdit, false},
                       {"drop-down list", kDrop, false},
                       {"simple", kEdit, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HWND c = Make("HComb", "", k.style | WS_DISABLED, 8, 20, 20, 200, k.listToo ? 120 : 24);
        HWND field = Field(c), list = GetDlgItem(c, 3);
        ASSERT_NE(field, nullptr);
        // A drop-down's list is a closed pop-up: only a simple one follows.
        auto parts = [&](bool on) {
            EXPECT_EQ(IsWindowEnabled(field) != FALSE, on);
            if (k.listToo) {
                EXPECT_EQ(IsWindowEnabled(list) != FALSE, on);
            }
        };
        parts(false);
        EnableWindow(c, TRUE);
        parts(true);
        EnableWindow(c, FALSE);
        parts(false);
        DestroyWindow(c);
    }
}

// A combo whose list is owner-drawn passes the list's drawing, measuring and
// deleting to its own parent as a combo box's: control type ODT_COMBOBOX, the
// combo's id and window.
TEST_F(Combos, OwnerDrawingOfTheListIsTheCombos) {
    HWND c = Make("HComb", "", kEdit, 8, 20, 20, 200, 120);
    HWND list = GetDlgItem(c, 3);
    ASSERT_NE(list, nullptr);
    Send(list, HM_SETSTYLE, 0, Send(list, HM_GETSTYLE) | 0x0040);
    for (const char* t : {"one", "two"})
        Send(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    Host().draws.clear();
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    ASSERT_EQ(Host().draws.size(), 2u);
    for (const OwnerDraw& d : Host().draws) {
        EXPECT_EQ(d.type, UINT(ODT_COMBOBOX));
        EXPECT_EQ(d.id, 8u);
        EXPECT_EQ(d.window, c);
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(Host().draws[1].data), "two");
    // A new size lays the list out again, measuring its rows.
    Host().measures.clear();
    SetWindowPos(c, nullptr, 0, 0, 220, 130, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_FALSE(Host().measures.empty());
    EXPECT_EQ(Host().measures[0].CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(Host().measures[0].CtlID, 8u);
    Send(c, CB_DELETESTRING, 0);
    ASSERT_EQ(Host().deletes.size(), 1u);
    EXPECT_EQ(Host().deletes[0].type, UINT(ODT_COMBOBOX));
    EXPECT_EQ(Host().deletes[0].id, 8u);
    EXPECT_EQ(Host().deletes[0].window, c);
    EXPECT_EQ(Host().deletes[0].item, 0u);
}

TEST_F(Combos, ClickingAnItemTakesItIntoTheField) {
    HWND c = Strings({"alpha", "beta", "gamma", "delta"});
    HWND field = Field(c);
    SetFocus(field);
    Send(c, CB_SHOWDROPDOWN, 1);
    ASSERT_TRUE(Open(c));
    RECT lr;
    Send(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lr));
    RECT cr;
    GetWindowRect(c, &cr);
    EXPECT_GE(lr.top, cr.bottom - 1) << "below the field";
    HWND list = ListOf(c);
    ASSERT_NE(list, nullptr);
    RECT item;
    ASSERT_EQ(Send(list, HLM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)), 1);
    Host().notes.clear();
    Click(list, 10, item.top + 2);
    EXPECT_EQ(Send(c, CB_GETCURSEL), 2);
    EXPECT_EQ(Text(c), "gamma");
    EXPECT_EQ(Count(1), 1);
    EXPECT_FALSE(Open(c)) << "the release closes the list";
    EXPECT_EQ(GetFocus(), field) << "the list never takes the focus";
}

TEST_F(Combos, NearTheBottomTheListOpensAbove) {
    int screen = GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(host, nullptr, 10, screen - 120, 480, 110, SWP_NOZORDER);
    HWND c = Strings({"a", "b"});
    Send(c, HCM_SETDROPHEIGHT, 200);
    Send(c, CB_SHOWDROPDOWN, 1);
    ASSERT_TRUE(Open(c));
    RECT lr, cr;
    Send(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lr));
    GetWindowRect(c, &cr);
    EXPECT_LE(lr.bottom, cr.top);
    EXPECT_EQ(lr.bottom - lr.top, 200);
    Send(c, CB_SHOWDROPDOWN, 0);
}

TEST_F(Combos, CommonMessagesActOnTheComboItself) {
    HWND c = Strings({"a", "b"}, kDrop | kEdit | kKeys);
    EXPECT_EQ(Send(c, HM_GETSTYLE) & 0xFFFF, LRESULT(kDrop | kEdit | kKeys));
    EXPECT_EQ(Send(c, HM_SETNONOTIFY, 1), 1);
    EXPECT_NE(Send(c, HM_GETNONOTIFY), 0);
    HWND field = Field(c);
    SetFocus(field);
    Host().notes.clear();
    Key(field, VK_DOWN);
    EXPECT_EQ(Send(c, CB_GETCURSEL), 0);
    EXPECT_TRUE(Codes(c).empty()) << "notifications are off";
    Send(c, HM_SETNONOTIFY, 0);
    // Cancelling notification 7 keeps the list closed.
    Host().cancelCode = 7;
    Send(c, CB_SHOWDROPDOWN, 1);
    EXPECT_FALSE(Open(c));
    Host().cancelCode = -1;
    Send(c, CB_SHOWDROPDOWN, 1);
    EXPECT_TRUE(Open(c));
    Send(c, CB_SHOWDROPDOWN, 0);
    // A new notify window receives the combo's notifications.
    EXPECT_EQ(reinterpret_cast<HWND>(Send(c, HM_SETNOTIFYWND, 0)), host);
    Host().notes.clear();
    Key(field, VK_DOWN);
    EXPECT_TRUE(Host().notes.empty());
    Send(c, HM_SETNOTIFYWND, reinterpret_cast<WPARAM>(host));
    Key(field, VK_UP);
    EXPECT_EQ(Codes(c), std::vector<int>{1});
    EXPECT_NE(Send(c, HM_GETMODIFY), 0);
}

TEST_F(Combos, TypedValuesAndOneLineFields) {
    HWND c = Combo("%nl");
    for (int v : {5, 12, 40})
        V().HCAddItemEx(c, &v, nullptr);
    HWND field = Field(c);
    SetFocus(field);
    Type(field, "12");
    Key(field, VK_RETURN);
    EXPECT_EQ(Send(c, CB_GETCURSEL), 1) << "the committed value finds its item";
    // A drop-down list: the field is a one-line list showing the current item.
    HWND d = Strings({"north", "south", "east"}, kDrop);
    HWND line = Field(d);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GetDlgCtrlID(line), 2);
    Send(d, CB_SETCURSEL, 1);
    EXPECT_EQ(Text(d), "south");
    EXPECT_EQ(Send(line, HLM_GETCURSEL), 1);
    SetFocus(line);
    Key(line, VK_DOWN);
    EXPECT_EQ(Text(d), "east");
    Type(line, "n");
    EXPECT_EQ(Text(d), "north");
    EXPECT_EQ(Send(line, HLM_GETCOUNT), 3) << "the field shares the list's items";
    // A simple combo shows its list below the field at all times.
    HWND simple = Make("HComb", "", kEdit, 9, 240, 20, 200, 150);
    Send(simple, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("always"));
    HWND list = GetDlgItem(simple, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    RECT fr, lr;
    GetWindowRect(Field(simple), &fr);
    GetWindowRect(list, &lr);
    EXPECT_GE(lr.top, fr.bottom - 1);
    EXPECT_EQ(Send(simple, CB_SHOWDROPDOWN, 1), 1);
    EXPECT_FALSE(Open(simple));
}

int g_hostClicks;
WNDPROC g_hostProc;
LRESULT CALLBACK CountingHost(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_LBUTTONDOWN) ++g_hostClicks;
    return CallWindowProcA(g_hostProc, w, m, wp, lp);
}

TEST_F(Combos, AClickElsewhereClosesTheList) {
    g_hostClicks = 0;
    g_hostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingHost)));
    HWND c = Strings({"a", "b"});
    // Another program's window (the desktop keeper of the test runner) can
    // hold the foreground once an earlier case's host is gone, and a new
    // window is then made below it; the click must land on this host.
    SetWindowPos(host, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(host);
    Send(c, CB_SHOWDROPDOWN, 1);
    ASSERT_TRUE(Open(c));
    RECT hr;
    GetWindowRect(host, &hr);
    // Real input: the hook sees only that.
    int x = hr.left + 300, y = hr.top + 250;
    SetCursorPos(x, y);
    PumpMessages();
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
        i.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    ASSERT_EQ(SendInput(3, in, sizeof(INPUT)), 3u);
    for (int i = 0; i < 75 && Open(c); ++i) {
        Sleep(20);
        PumpMessages();
    }
    POINT at = {x, y};
    EXPECT_EQ(WindowFromPoint(at), host) << "the click must land on the host";
    EXPECT_GT(g_hostClicks, 0) << "the display delivered no real click to the host window";
    EXPECT_FALSE(Open(c));
}

// Every message number the list and the combo know, sent with a null pointer
// and with indexes and sizes out of any range, to empty and filled controls of
// every kind: none may crash or hang, and each control still answers after.
TEST_F(Combos, EveryMessageTakesNullPointersAndHostileNumbers) {
    struct Kind {
        const char* cls;
        const char* caption;
        DWORD style;
        bool fill;
    } const kinds[] = {
        {"HList", "", WS_VSCROLL, false},
        {"HList", "%nl%ss", 0x0800 | WS_VSCROLL, true},
        {"HList", "", 0x0208 | 0x0040 | WS_HSCROLL, true},
        {"HComb", "", kDrop | kEdit, false},
        {"HComb", "%dl", kDrop, true},
        {"HComb", "%ss", kEdit, true},
    };
    const WPARAM numbers[] = {0, 1, WPARAM(-1), 70000, 0x7FFFFFFF};
    std::vector<UINT> messages;
    for (UINT m = WM_USER; m < WM_USER + 400; ++m)
        messages.push_back(m);
    for (UINT m = CB_GETEDITSEL; m <= 0x0164; ++m)
        messages.push_back(m);
    // Messages that take a window or end the control are left out: what
    // they do with a bad handle is the host's business.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::string(k.cls) + " \"" + k.caption + "\"");
        HWND c = Make(k.cls, k.caption, k.style, 8, 20, 20, 200, k.style & kDrop ? 24 : 120);
        ASSERT_NE(c, nullptr);
        if (k.fill) {
            for (int i = 0; i < 3; ++i) {
                int n = 19990101 + i;
                if (k.cls[1] == 'L')
                    V().HLAddItemEx(c, &n, "code");
                else
                    V().HCAddItemEx(c, &n, nullptr);
            }
        }
        for (UINT m : messages) {
            if (m == WM_USER + 126 || m == WM_USER + 246) continue; // notify window, shared items
            for (WPARAM wp : numbers) {
                // CB_GETEDITSEL (and its WM_USER alias on the combo) writes
                // through a pointer in wParam.
                if (wp && (m == CB_GETEDITSEL || (m == WM_USER && k.cls[1] == 'C'))) continue;
                SendMessageA(c, m, wp, 0);
            }
            ASSERT_TRUE(IsWindow(c)) << "message " << m - WM_USER;
        }
        PumpMessages();
        EXPECT_GE(SendMessageA(c, k.cls[1] == 'L' ? HLM_GETCOUNT : CB_GETCOUNT, 0, 0), 0);
        DestroyWindow(c);
        PumpMessages();
    }
}

} // namespace

VELLUM_TEST_MAIN()

// What the screen shows where the open list is: its background, and the
// highlight on the current item's row.  A window that is still settling may
// be raised over the list once by the display, so a list that is not seen is
// closed and opened again a few times before the case fails.
TEST_F(Combos, TheOpenListShowsOnTopOfItsWindow) {
    HWND c = Strings({"alpha", "beta", "gamma"});
    Send(c, CB_SETCURSEL, 1);
    SetFocus(Field(c));
    auto settle = [](int ms) {
        for (int t = 0; t < ms; t += 20) {
            PumpMessages();
            Sleep(20);
        }
    };
    int background = 0, highlight = 0, total = 0;
    COLORREF bk = CLR_INVALID;
    for (int attempt = 0; attempt < 5 && background < total * 3 / 4 + 1; ++attempt) {
        settle(200 << attempt);
        Send(c, CB_SHOWDROPDOWN, 0);
        Send(c, CB_SHOWDROPDOWN, 1);
        ASSERT_TRUE(Open(c));
        settle(200);
        HWND list = ListOf(c);
        ASSERT_NE(list, nullptr);
        LOGBRUSH lb = {};
        auto brush = reinterpret_cast<HBRUSH>(Send(list, WM_USER + 100));
        ASSERT_NE(brush, nullptr) << "the pop-up list paints with its focus brush";
        ASSERT_TRUE(GetObjectA(brush, sizeof lb, &lb));
        bk = lb.lbColor;
        RECT lr, item;
        Send(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&lr));
        ASSERT_EQ(Send(list, HLM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)), 1);
        int itemTop = lr.top + 1 + item.top, itemBottom = lr.top + 1 + item.bottom;
        HDC screen = GetDC(nullptr);
        background = highlight = total = 0;
        // The columns left of the scroll bar, below the three items.
        RECT third;
        Send(list, HLM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&third));
        for (int y = lr.top + 2 + third.bottom; y < lr.bottom - 2; y += 2)
            for (int x = lr.left + 2; x < lr.right - 24; x += 4) {
                background += GetPixel(screen, x, y) == bk;
                ++total;
            }
        for (int x = lr.right - 30; x > lr.left + 60; x -= 4)
            highlight +=
                GetPixel(screen, x, (itemTop + itemBottom) / 2) == GetSysColor(COLOR_HIGHLIGHT);
        ReleaseDC(nullptr, screen);
    }
    EXPECT_GT(total, 20) << "the list has room below its items";
    EXPECT_GT(background, total * 3 / 4) << "background " << std::hex << bk;
    EXPECT_GT(highlight, 5) << "the current item is highlighted";
}
