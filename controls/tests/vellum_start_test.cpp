// Library start-up, the window classes, the shared window procedure with its
// common messages and notifications, and the exported helpers.
#include <cstring>
#include <string>
#include <vector>

#include "vellum_api.h"

namespace {

// GoogleTest tests of the VELLUM32 library, called through V(): the registration of its window
// classes, the instance block each control allocates, the messages and notifications all controls
// share, and its exported helpers for strings, debug output, geometry, dialog templates and
// drawing. The Windows fixture makes a fresh host window for each test. Its procedure, HostProc,
// records each WM_COMMAND in the global g_host and can answer by cancelling or destroying the
// sender or by supplying a button brush. SetUp resets g_host before creating the host, and
// TearDown destroys the host before deleting the brush. Drawing tests paint into Canvas, an
// off-screen bitmap, and read the pixels back.
constexpr UINT HM_GETMODIFY = WM_USER + 113, HM_SETMODIFY = WM_USER + 114;
// Message numbers relative to WM_USER that every control answers. As the tests show, HM_SETMODIFY,
// HM_SETNONOTIFY, HM_SETSTYLE and HM_CANCEL return 1, HM_SETNOTIFYWND returns the window it
// replaces, and HM_SETINSTANCE returns 0.
constexpr UINT HM_SETNONOTIFY = WM_USER + 119, HM_GETNONOTIFY = WM_USER + 120;
constexpr UINT HM_GETINSTANCE = WM_USER + 123, HM_SETINSTANCE = WM_USER + 124;
constexpr UINT HM_GETNOTIFYWND = WM_USER + 125, HM_SETNOTIFYWND = WM_USER + 126;
constexpr UINT HM_GETSTYLE = WM_USER + 127, HM_SETSTYLE = WM_USER + 128;
constexpr UINT HM_CANCEL = WM_USER + 131;

// The nine classes the creation and common-message tests loop over.
const char* const kClasses[] = {"HButt", "HEdit_SS", "HEdit", "HList", "HStat",
                                "HTool", "HComb",    "HDrop", "HGrid"};

// The test's parent window: records notifications, answers colour
// messages and can cancel or destroy on a notification.
struct Host {
    HWND window = nullptr;
    // The wParam and lParam of each WM_COMMAND, in arrival order; lParam is the sending control.
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    // The wParam of the latest WM_INITDIALOG, which is the item chosen for the focus.
    WPARAM initDialogFocus = 0;
    int initDialogs = 0;
    // When set, the sender is sent HM_CANCEL from inside its own notification.
    bool cancel = false;
    bool destroySender = false;
    // Returned for WM_CTLCOLORBTN when it is not null; TearDown deletes it.
    HBRUSH buttonBrush = nullptr;
};
// Global because HostProc has no other way to reach test state; SetUp replaces it with a fresh
// Host for each test.
Host g_host;

LRESULT CALLBACK HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_COMMAND:
        g_host.commands.push_back({wp, lp});
        // The cancel is sent before the destroy, so with both flags set the control is cancelled
        // and then destroyed within one notification.
        if (g_host.cancel) SendMessageA(reinterpret_cast<HWND>(lp), HM_CANCEL, 0, 0);
        if (g_host.destroySender) DestroyWindow(reinterpret_cast<HWND>(lp));
        return 0;
    case WM_INITDIALOG:
        ++g_host.initDialogs;
        g_host.initDialogFocus = wp;
        return 0;
    case WM_CTLCOLORBTN:
        if (g_host.buttonBrush) return reinterpret_cast<LRESULT>(g_host.buttonBrush);
        break;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        // The class is registered once per process; registering the same name a second time would
        // fail the assertion in the next test.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = HostProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.lpszClassName = "VellumTestHost";
            ASSERT_TRUE(RegisterClassA(&wc));
            registered = true;
        }
        // Reset before the host exists, so messages sent while it is created land in the fresh
        // record.
        g_host = Host();
        host = CreateWindowA("VellumTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                             420, 340, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr) << "no window, error " << GetLastError();
        g_host.window = host;
    }
    void TearDown() override {
        // Destroying the host also destroys any children the test left; the brush is deleted only
        // afterwards, when no button can still ask for it.
        DestroyWindow(host);
        PumpMessages();
        if (g_host.buttonBrush) DeleteObject(g_host.buttonBrush);
    }
    // Children all sit at (5, 5), 120 by 40, with id 7 unless one is given.
    HWND Child(const char* cls, const char* text = "", int id = 7, DWORD style = 0) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 5, 5, 120, 40, host,
                               reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    HWND host = nullptr;
};

// ---- Start-up and classes ----------------------------------------------------------

TEST_F(Windows, ClassesAreRegisteredWithTheirStyles) {
    // What each class must be registered with: style bits, window extra bytes, whether the cursor
    // is the system arrow, and the background as a system colour index plus one.
    struct Expected {
        const char* name;
        UINT style;
        int extra;
        bool arrow;
        int brush; // system colour + 1, or 0
    } classes[] = {
        {"HButt", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC, 8, true, COLOR_WINDOW + 1},
        {"HEdit_SS", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, 4, true, 0},
        {"HEdit", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, 4, true, 0},
        {"HList", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, 4, false, 0},
        {"HStat", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, 4, true, 0},
        {"HTool", 0, 4, true, 0},
        {"HComb", CS_VREDRAW | CS_HREDRAW, 8, true, COLOR_WINDOW + 1},
        {"HDrop", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS, 8, false, 0},
        {"HGrid", CS_DBLCLKS, 4, false, COLOR_WINDOW + 1},
    };
    // A second start-up changes nothing.
    V().VellumInit();
    for (const Expected& e : classes) {
        WNDCLASSA wc = {};
        // Each class is looked up under the library module and must carry CS_GLOBALCLASS, which
        // lets the test executable create it.
        ASSERT_TRUE(GetClassInfoA(V().module, e.name, &wc)) << e.name;
        EXPECT_EQ(wc.style, e.style | CS_GLOBALCLASS) << e.name;
        EXPECT_EQ(wc.cbWndExtra, e.extra) << e.name;
        EXPECT_EQ(wc.hInstance, V().module) << e.name;
        HCURSOR cursor = e.arrow ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
        // HGrid's cursor is the library's own cursor 4301, checked after the loop.
        if (std::strcmp(e.name, "HGrid") != 0) {
            EXPECT_EQ(wc.hCursor, cursor) << e.name;
        }
        EXPECT_EQ(reinterpret_cast<INT_PTR>(wc.hbrBackground), e.brush) << e.name;
    }
    WNDCLASSA wc = {};
    GetClassInfoA(V().module, "HGrid", &wc);
    EXPECT_EQ(wc.hCursor, LoadCursorA(V().module, MAKEINTRESOURCEA(4301)));
    EXPECT_NE(wc.hIcon, nullptr);
    GetClassInfoA(V().module, "HDrop", &wc);
    // HDrop and HEdit_SS are registered with the exported HDropWnd and HEditWnd procedures.
    EXPECT_EQ(reinterpret_cast<void*>(wc.lpfnWndProc), reinterpret_cast<void*>(V().HDropWnd));
    GetClassInfoA(V().module, "HEdit_SS", &wc);
    EXPECT_EQ(reinterpret_cast<void*>(wc.lpfnWndProc), reinterpret_cast<void*>(V().HEditWnd));
}

// For each class, the block returned by HM_GETINSTANCE must be live on the process heap, hold the
// window, the parent as notification window, the id and no font, and be freed when the window is
// destroyed.
TEST_F(Windows, EveryClassCreatesWithAnInstanceAndFreesIt) {
    for (const char* cls : kClasses) {
        HWND w = Child(cls, "", 4242, WS_BORDER);
        ASSERT_NE(w, nullptr) << cls << " error " << GetLastError();
        auto* c = reinterpret_cast<ControlHeader*>(SendMessageA(w, HM_GETINSTANCE, 0, 0));
        ASSERT_NE(c, nullptr) << cls;
        EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, c)) << cls;
        EXPECT_EQ(c->window, w) << cls;
        EXPECT_EQ(c->notify, host) << cls;
        EXPECT_EQ(c->id, 4242u) << cls;
        EXPECT_EQ(c->font, nullptr) << cls;
        const bool edit = std::strncmp(cls, "HEdit", 5) == 0;
        const DWORD created = DWORD(WS_CHILD | WS_VISIBLE | WS_BORDER);
        if (std::strcmp(cls, "HStat") == 0) {
            // The static keeps its whole creation style where the others
            // keep their flags and style.
            DWORD whole;
            // Copies four bytes starting at flags so the whole creation style can be compared as
            // one value.
            std::memcpy(&whole, &c->flags, sizeof whole);
            EXPECT_EQ(whole, created) << cls;
        } else {
            // An edit field starts showing its display form (flag 0x0002); a
            // list made without a multiple-selection style selects one item
            // at a time (flag 0x0010).
            const bool list = std::strcmp(cls, "HList") == 0 || std::strcmp(cls, "HDrop") == 0;
            EXPECT_EQ(c->flags, edit ? 0x0002 : list ? 0x0010 : 0) << cls;
            EXPECT_EQ(c->style, created) << cls;
        }
        // HButt keeps its instance pointer at window-long offset 4; every other class keeps it at
        // offset 0.
        int slot = std::strcmp(cls, "HButt") == 0 ? 4 : 0;
        EXPECT_EQ(GetWindowLongPtrA(w, slot), reinterpret_cast<LONG_PTR>(c)) << cls;
        DestroyWindow(w);
        EXPECT_FALSE(IsWindow(w));
        // HeapValidate fails on a block that is no longer allocated, which is how the free shows.
        EXPECT_FALSE(HeapValidate(GetProcessHeap(), 0, c)) << cls << ": instance not freed";
    }
}

TEST_F(Windows, CommonMessages) {
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    for (const char* cls : kClasses) {
        HWND w = Child(cls);
        ASSERT_NE(w, nullptr) << cls;
        // The first WM_SETFONT returns 0 because no font was set yet; later ones return the font
        // they replace.
        EXPECT_EQ(SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0), 0) << cls;
        EXPECT_EQ(SendMessageA(w, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font)) << cls;
        EXPECT_EQ(SendMessageA(w, WM_SETFONT, 0, 0), reinterpret_cast<LRESULT>(font)) << cls;

        EXPECT_EQ(SendMessageA(w, HM_GETMODIFY, 0, 0), 0) << cls;
        EXPECT_EQ(SendMessageA(w, HM_SETMODIFY, 1, 0), 1) << cls;
        EXPECT_NE(SendMessageA(w, HM_GETMODIFY, 0, 0), 0) << cls;
        SendMessageA(w, HM_SETMODIFY, 0, 0);
        EXPECT_EQ(SendMessageA(w, HM_GETMODIFY, 0, 0), 0) << cls;

        EXPECT_EQ(SendMessageA(w, HM_SETNONOTIFY, 1, 0), 1) << cls;
        EXPECT_NE(SendMessageA(w, HM_GETNONOTIFY, 0, 0), 0) << cls;
        SendMessageA(w, HM_SETNONOTIFY, 0, 0);
        EXPECT_EQ(SendMessageA(w, HM_GETNONOTIFY, 0, 0), 0) << cls;

        EXPECT_EQ(SendMessageA(w, HM_GETNOTIFYWND, 0, 0), reinterpret_cast<LRESULT>(host));
        // 0x1234 is only stored, never used as a window. The host is put back afterwards so that
        // later notifications reach it.
        EXPECT_EQ(SendMessageA(w, HM_SETNOTIFYWND, 0x1234, 0), reinterpret_cast<LRESULT>(host));
        EXPECT_EQ(SendMessageA(w, HM_GETNOTIFYWND, 0, 0), 0x1234);
        SendMessageA(w, HM_SETNOTIFYWND, reinterpret_cast<WPARAM>(host), 0);

        // The style goes in lParam. A static keeps its creation kind in the low four bits, so
        // 0x55AA reads back as 0x55A0 for a static made with kind 0.
        EXPECT_EQ(SendMessageA(w, HM_SETSTYLE, 0, 0x55AA), 1) << cls;
        // A static keeps the kind it was created with (0 here).
        LRESULT style = std::strcmp(cls, "HStat") == 0 ? 0x55A0 : 0x55AA;
        EXPECT_EQ(SendMessageA(w, HM_GETSTYLE, 0, 0), style) << cls;

        auto* c = reinterpret_cast<ControlHeader*>(SendMessageA(w, HM_GETINSTANCE, 0, 0));
        // HM_CANCEL sets bit 0x1000 in the instance flags, the bit the notification test sees
        // consumed.
        EXPECT_EQ(SendMessageA(w, HM_CANCEL, 0, 0), 1) << cls;
        EXPECT_EQ(c->flags & 0x1000, 0x1000) << cls;

        // A host may swap the instance; the common messages then use its block.
        ControlHeader mine = {};
        mine.window = w;
        mine.flags = 0x2000;
        EXPECT_EQ(SendMessageA(w, HM_SETINSTANCE, 0, reinterpret_cast<LPARAM>(&mine)), 0);
        EXPECT_EQ(SendMessageA(w, HM_GETINSTANCE, 0, 0), reinterpret_cast<LRESULT>(&mine));
        EXPECT_NE(SendMessageA(w, HM_GETMODIFY, 0, 0), 0) << cls;
        // The heap block is put back before the destroy, so destruction frees the block the
        // control allocated and not the one on the stack.
        SendMessageA(w, HM_SETINSTANCE, 0, reinterpret_cast<LPARAM>(c));
        DestroyWindow(w);
    }
}

// Counts the WM_SIZE (0, 0) that WM_SETFONT sends.
int g_sizes;
// The procedure SubclassWW replaced; CountSizes forwards every message to it.
WNDPROC g_previous;
LRESULT CALLBACK CountSizes(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SIZE && wp == 0 && lp == 0) ++g_sizes;
    return CallWindowProcA(g_previous, w, m, wp, lp);
}

// SubclassWW returns the procedure it replaces, or null when the new one is already installed. The
// library's WM_SETFONT, reached through the subclass, sends exactly one WM_SIZE with both
// arguments zero.
TEST_F(Windows, SetFontResizesAndSubclassingReplacesTheProcedure) {
    HWND w = Child("HButt");
    g_previous = V().SubclassWW(w, CountSizes);
    EXPECT_EQ(reinterpret_cast<void*>(g_previous), reinterpret_cast<void*>(V().HButtWnd));
    // The same procedure again changes nothing.
    EXPECT_EQ(V().SubclassWW(w, CountSizes), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(CountSizes));
    g_sizes = 0;
    SendMessageA(w, WM_SETFONT, 0, 0);
    EXPECT_EQ(g_sizes, 1);
    EXPECT_EQ(reinterpret_cast<void*>(V().SubclassWW(w, g_previous)),
              reinterpret_cast<void*>(CountSizes));
    DestroyWindow(w);
}

// Each exported handler is called with a common message, the HButt window and its instance, and
// must set the flag it is given to nonzero to ask for default processing.
TEST_F(Windows, ExportedHandlersAskForDefaultProcessing) {
    HWND w = Child("HButt");
    void* instance = reinterpret_cast<void*>(SendMessageA(w, HM_GETINSTANCE, 0, 0));
    struct Handler {
        const char* name;
        MsgHandlerFn fn;
    } handlers[] = {{"HButt", V().HButtMsgHandler},
                    {"HEdit", V().HEditMsgHandler},
                    {"HList", V().HListMsgHandler},
                    {"HComb", V().HCombMsgHandler},
                    {"HStat", V().HStatMsgHandler}};
    for (const Handler& h : handlers) {
        int useDefault = 0;
        h.fn(w, HM_GETMODIFY, 0, 0, &useDefault, instance);
        EXPECT_NE(useDefault, 0) << h.name;
        // A host that passes no flag is tolerated.
        h.fn(w, HM_GETMODIFY, 0, 0, nullptr, instance);
    }
    DestroyWindow(w);
}

// ---- Notifications -------------------------------------------------------------

int g_validatorId;
// A nonzero return refuses the value; this validator also records the control id it was given.
int WINAPI RefuseValue(HWND, int id, void*) {
    g_validatorId = id;
    return 1;
}

// ParseData returns 1 for a rejected value and 0 for an accepted one: "02/31/1995" fails as a date
// and "05/04/1994" passes. A rejection notifies the parent with code 0x602 in the high word of
// wParam, the id in the low word and the control in lParam, unless notifications are off.
TEST_F(Windows, InvalidValuesAreNotifiedAndCanBeCancelled) {
    HWND edit = Child("HEdit", "", 31);
    HWND other = Child("HEdit", "", 32);
    // The output buffer ParseData fills: three 16-bit values.
    int16_t d[3];
    SetFocus(other);
    g_host.commands.clear(); // the focus notification

    // A valid value says nothing.
    EXPECT_EQ(V().ParseData(edit, d, 'd', 'd', "", "05/04/1994", nullptr), 0);
    EXPECT_TRUE(g_host.commands.empty());

    EXPECT_EQ(V().ParseData(edit, d, 'd', 'd', "", "02/31/1995", nullptr), 1);
    ASSERT_EQ(g_host.commands.size(), 1u);
    EXPECT_EQ(g_host.commands[0].first, MAKEWPARAM(31, 0x602));
    EXPECT_EQ(g_host.commands[0].second, reinterpret_cast<LPARAM>(edit));
    EXPECT_EQ(GetFocus(), other); // not cancelled: the focus stays

    // With notifications off the value is still rejected, but the host hears nothing.
    SendMessageA(edit, HM_SETNONOTIFY, 1, 0);
    EXPECT_EQ(V().ParseData(edit, d, 'd', 'd', "", "02/31/1995", nullptr), 1);
    EXPECT_EQ(g_host.commands.size(), 1u);
    SendMessageA(edit, HM_SETNONOTIFY, 0, 0);

    g_host.cancel = true;
    EXPECT_EQ(V().ParseData(edit, d, 'd', 'd', "", "02/31/1995", nullptr), 1);
    EXPECT_EQ(g_host.commands.size(), 2u);
    // The field takes the focus back once the current focus change is over.
    PumpMessages();
    EXPECT_EQ(GetFocus(), edit);
    // The cancel bit is consumed by the notification.
    auto* c = reinterpret_cast<ControlHeader*>(SendMessageA(edit, HM_GETINSTANCE, 0, 0));
    EXPECT_EQ(c->flags & 0x1000, 0);
    g_host.cancel = false;

    // A validator's refusal moves the focus too; it gets the control id.
    SetFocus(other);
    g_host.commands.clear();
    // A validator's refusal sends no WM_COMMAND, even though the date itself is valid.
    EXPECT_EQ(V().ParseData(edit, d, 'd', 'd', "", "05/04/1994", RefuseValue), 1);
    EXPECT_EQ(g_validatorId, 31);
    EXPECT_TRUE(g_host.commands.empty());
    PumpMessages();
    EXPECT_EQ(GetFocus(), edit);
    g_host.commands.clear();

    // Windows of other classes get no notification.
    HWND plain = Child("STATIC");
    EXPECT_EQ(V().ParseData(plain, d, 'd', 'd', "", "02/31/1995", nullptr), 1);
    EXPECT_TRUE(g_host.commands.empty());

    // A receiver that destroys the control during the notification.
    g_host.destroySender = true;
    g_host.cancel = true;
    EXPECT_EQ(V().ParseData(edit, d, 'd', 'd', "", "02/31/1995", nullptr), 1);
    EXPECT_FALSE(IsWindow(edit));
    g_host.destroySender = false;
    g_host.cancel = false;
}

// ---- Helpers --------------------------------------------------------------------------

TEST(Helpers, SmallHelpers) {
    EXPECT_STREQ(V().GetHelpName(), "Vellum.hlp");
    EXPECT_EQ(V().GetOverwriteMode(), 0);
    // SetOverwriteMode returns the previous mode. The size helpers return 0 for a handle that is
    // not a window.
    EXPECT_EQ(V().SetOverwriteMode(1), 0);
    EXPECT_EQ(V().GetOverwriteMode(), 1);
    EXPECT_EQ(V().SetOverwriteMode(0), 1);
    EXPECT_EQ(V().WindowWidth(reinterpret_cast<HWND>(0x1234)), 0);
    EXPECT_EQ(V().WindowHeight(nullptr), 0);
    EXPECT_EQ(V().CenterWindow(nullptr, 0), 0);
}

// The size counts the terminator: 3 copies two characters and returns 2, 1 writes only the
// terminator, 0 leaves the buffer untouched, and a negative size copies the whole source.
TEST(Helpers, BoundedCopy) {
    struct Case {
        const char* source;
        int size;
        const char* expected;
        int result;
    } cases[] = {
        {"hello", 3, "he", 2},     {"hello", 1, "", 0}, {"hello", 0, "untouched", 0},
        {"hello", -1, "hello", 5}, {"hi", 10, "hi", 2}, {"", 5, "", 0},
    };
    for (const Case& c : cases) {
        char out[16] = "untouched";
        EXPECT_EQ(V()._fstrnzcpy(out, c.source, c.size), c.result) << c.source << c.size;
        EXPECT_STREQ(out, c.expected) << c.source << c.size;
    }
}

// Each case gives the text, the stop character, the escape character, the character to replace and
// its replacement. A replacement of 0 drops the character, the escape makes the next character
// literal, a trailing escape is dropped, and next points just past the stop or at the end of the
// text.
TEST(Helpers, StringParse) {
    struct Case {
        const char* text;
        int stop, escape, replace, replacement;
        const char* result;
        const char* rest;
    } cases[] = {
        {"one^two", 0, '\\', '^', '\n', "one\ntwo", ""},
        {"one^two", 0, '\\', '^', 0, "onetwo", ""},
        {"one\\^two", 0, '\\', '^', '\n', "one^two", ""},
        {"a;b;c", ';', '\\', 0, 0, "a", "b;c"},
        {"a\\;b;c", ';', '\\', 0, 0, "a;b", "c"},
        {"abc\\", ';', '\\', 0, 0, "abc", ""},
        {"a;b", 0, 0, 0, 0, "a;b", ""},
        {"x\\y", 0, 0, 0, 0, "x\\y", ""},
        {"", ';', '\\', 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        const char* next = nullptr;
        EXPECT_STREQ(V().StringParse(c.text, c.stop, c.escape, c.replace, c.replacement, &next),
                     c.result)
            << c.text;
        EXPECT_STREQ(next, c.rest) << c.text;
    }
    // The copy is cut at 255 characters; the rest still starts after the stop.
    std::string longText(400, 'x');
    longText += ";tail";
    const char* next = nullptr;
    // With 400 x's before the stop, the result holds 255 of them while next still lands on "tail".
    EXPECT_EQ(std::strlen(V().StringParse(longText.c_str(), ';', 0, 0, 0, &next)), 255u);
    EXPECT_STREQ(next, "tail");
    // A null text gives an empty result, and a null next pointer is accepted.
    EXPECT_STREQ(V().StringParse(nullptr, ';', 0, 0, 0, nullptr), "");
}

// The text sent to the debugger, seen through the exception that carries it.
std::string g_debugText;
// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the string's address in
// ExceptionInformation[1]. This handler copies the string and resumes, so the text is caught
// without a debugger.
LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* e) {
    if (e->ExceptionRecord->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        g_debugText = reinterpret_cast<const char*>(e->ExceptionRecord->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(Helpers, WriteDebugFormatsAndCutsAt255) {
    // The first argument of 1 puts the handler at the head of the chain.
    void* handler = AddVectoredExceptionHandler(1, CatchDebugText);
    g_debugText.clear();
    V().WriteDebug("value %d, %s", 42, "text");
    EXPECT_EQ(g_debugText, "value 42, text");
    std::string longText(900, 'q');
    // Two 900-character arguments make 1800 characters, of which only 255 reach the debugger.
    V().WriteDebug("%s%s", longText.c_str(), longText.c_str());
    EXPECT_EQ(g_debugText, std::string(255, 'q'));
    RemoveVectoredExceptionHandler(handler);
}

// CenterWindow places a child at ((client width − width) / 2, (client height − height) / 2) and
// adds its second argument to the top. For example, in a 400 by 300 client a 100 by 50 child goes
// to (150, 125), or to (150, 135) with 10.
TEST_F(Windows, Geometry) {
    HWND child = CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, host, nullptr,
                               nullptr, nullptr);
    RECT client;
    GetClientRect(host, &client);
    EXPECT_TRUE(V().CenterWindow(child, 0));
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, (client.right - 100) / 2);
    EXPECT_EQ(r.top, (client.bottom - 50) / 2);
    V().CenterWindow(child, 10);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.top, (client.bottom - 50) / 2 + 10);
    EXPECT_EQ(V().WindowWidth(child), 100);
    EXPECT_EQ(V().WindowHeight(child), 50);

    // Larger than its parent: at the parent's top-left corner.
    MoveWindow(child, 30, 30, 2000, 1500, FALSE);
    // A window larger than its parent goes to (0, 0) whatever the offset, and keeps its size.
    V().CenterWindow(child, -40);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 2000);

    // A top-level window centres on the screen.
    HWND top =
        CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    V().CenterWindow(top, 0);
    GetWindowRect(top, &r);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 100) / 2);
    DestroyWindow(top);

    RECT rc = {1, 2, 30, 40}, expected = rc;
    ClientToScreen(host, reinterpret_cast<POINT*>(&expected.left));
    ClientToScreen(host, reinterpret_cast<POINT*>(&expected.right));
    // RCtoS maps both corners from client to screen coordinates, and RStoC maps them back.
    V().RCtoS(host, &rc);
    EXPECT_TRUE(EqualRect(&rc, &expected));
    V().RStoC(host, &rc);
    RECT original = {1, 2, 30, 40};
    EXPECT_TRUE(EqualRect(&rc, &original));
}

// GetBaseUnits measures the 52 letters in the given font, or in the system font for null, and
// packs the average width (remainder dropped) with the text height as MAKELONG(width, height).
TEST(Helpers, BaseUnitsMeasureTheAlphabet) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE s;
    GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(V().GetBaseUnits(nullptr), MAKELONG(s.cx / 52, s.cy));
    HFONT big =
        CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    LONG units = V().GetBaseUnits(big);
    EXPECT_GT(HIWORD(units), HIWORD(V().GetBaseUnits(nullptr)));
    EXPECT_GT(LOWORD(units), 0);
    DeleteObject(big);
}

// A window starts with no block. CreateDlgInfo with no buffer and size 0 gives null; with size 32
// it gives a zeroed block, and a second create is refused while one exists. FreeDlgInfo(TRUE)
// returns null and removes the "L" and "H" properties. Given the caller's own buffer,
// FreeDlgInfo(FALSE) hands that buffer back.
TEST_F(Windows, DialogInformationBlocks) {
    EXPECT_EQ(V().GetDlgInfo(host), nullptr);
    EXPECT_EQ(V().CreateDlgInfo(host, nullptr, 0), nullptr);
    auto* block = static_cast<uint8_t*>(V().CreateDlgInfo(host, nullptr, 32));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(block[i], 0);
    EXPECT_EQ(V().GetDlgInfo(host), block);
    int mine = 0;
    EXPECT_EQ(V().CreateDlgInfo(host, &mine, 0), nullptr); // already has one
    EXPECT_EQ(V().GetDlgInfo(host), block);
    // Set by hand so that the removal of "H" on free can be seen.
    SetPropA(host, "H", reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(V().FreeDlgInfo(host, TRUE), nullptr);
    EXPECT_EQ(GetPropA(host, "L"), nullptr);
    EXPECT_EQ(GetPropA(host, "H"), nullptr);

    EXPECT_EQ(V().CreateDlgInfo(host, &mine, 0), &mine);
    EXPECT_EQ(V().FreeDlgInfo(host, FALSE), &mine);
    EXPECT_EQ(V().GetDlgInfo(host), nullptr);
}

int CountChildren(HWND w) {
    int n = 0;
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ++n;
    return n;
}

// CreateDialogInWin builds a template's items as children of an existing window. It returns the
// first item with WS_TABSTOP, or the first item when none has one, sends the parent WM_INITDIALOG
// with that item, and sets the parent's title. Dialog units are converted with the template font's
// base units, x × width / 4 and y × height / 8: with base units of 7 by 16, the 160 by 80 template
// gives a 280 by 160 rectangle.
TEST_F(Windows, DialogTemplatesBuildInsideAnyWindow) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    RECT rect = {-1, -1, -1, -1};
    HFONT font = nullptr;
    HWND first = V().CreateDialogInWin(self, "BUILT", host, &rect, &font);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetDlgCtrlID(first), 11); // the first item with WS_TABSTOP
    EXPECT_EQ(g_host.initDialogs, 1);
    EXPECT_EQ(g_host.initDialogFocus, reinterpret_cast<WPARAM>(first));
    char title[32];
    GetWindowTextA(host, title, sizeof title);
    EXPECT_STREQ(title, "Built");
    // The font is made from the template, and the caller deletes it after ClearDialog.
    ASSERT_NE(font, nullptr);
    LOGFONTA lf;
    GetObjectA(font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    LONG units = V().GetBaseUnits(font);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 160 * LOWORD(units) / 4);
    EXPECT_EQ(rect.bottom, 80 * HIWORD(units) / 8);
    EXPECT_EQ(CountChildren(host), 4);
    HWND edit = GetDlgItem(host, 11);
    RECT er;
    GetWindowRect(edit, &er);
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&er), 2);
    EXPECT_EQ(er.left, 50 * LOWORD(units) / 4);
    EXPECT_EQ(er.bottom - er.top, 12 * HIWORD(units) / 8);
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
    char cls[16];
    GetClassNameA(GetDlgItem(host, 13), cls, sizeof cls);
    EXPECT_STREQ(cls, "HButt");

    // ClearDialog destroys every child of the window.
    EXPECT_TRUE(V().ClearDialog(host));
    EXPECT_EQ(CountChildren(host), 0);
    DeleteObject(font);

    // Without a font output the dialog base units are used.
    first = V().CreateDialogInWin(self, "BUILT", host, &rect, nullptr);
    EXPECT_EQ(rect.right, 160 * LOWORD(GetDialogBaseUnits()) / 4);
    V().ClearDialog(host);

    // A non-null start value shows that the output is cleared to null when the template has no
    // font.
    font = reinterpret_cast<HFONT>(1);
    first = V().CreateDialogInWin(self, "NOTAB", host, nullptr, &font);
    EXPECT_EQ(GetDlgCtrlID(first), 20); // no tab stop: the first item
    EXPECT_EQ(font, nullptr);           // no font in the template
    V().ClearDialog(host);
    // A template with no items and a missing resource both give null.
    EXPECT_EQ(V().CreateDialogInWin(self, "EMPTY", host, nullptr, nullptr), nullptr);
    EXPECT_EQ(V().CreateDialogInWin(self, "MISSING", host, nullptr, nullptr), nullptr);
}

// ---- Drawing -------------------------------------------------------------------------

class Canvas {
  public:
    // A memory DC holding a bitmap compatible with the screen, filled with kBackground so that
    // untouched pixels can be told apart from anything drawn.
    Canvas(int w, int h) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r = {0, 0, w, h};
        HBRUSH fill = CreateSolidBrush(kBackground);
        FillRect(dc, &r, fill);
        DeleteObject(fill);
    }
    // The original bitmap goes back in before the bitmap is deleted, because GDI does not delete a
    // selected bitmap.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
    static constexpr COLORREF kBackground = RGB(10, 20, 30);
    HDC dc;

  private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

// For each kind, the outer frame lies on the rectangle's edge (2 and 13, with right and bottom
// exclusive) and the inner frame one pixel in (3 and 12). Kinds 0 and 1 shrink the rectangle by 1,
// kinds 2 to 4 by 2, and kinds 5 and -1 draw nothing and leave it unchanged.
TEST(Drawing, BordersByKind) {
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE);
    const COLORREF bg = Canvas::kBackground;
    struct Case {
        int kind;
        COLORREF outerLeft, outerRight, innerLeft, innerRight;
        int shrink;
    } cases[] = {
        {0, shadow, white, bg, bg, 1},
        {1, white, shadow, bg, bg, 1},
        {2, white, shadow, shadow, white, 2},
        {3, shadow, white, black, face, 2},
        {4, white, shadow, white, shadow, 2},
        {5, bg, bg, bg, bg, 0},
        {-1, bg, bg, bg, bg, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas(20, 20);
        RECT r = {2, 2, 14, 14};
        V().Draw3DBorder(canvas.dc, &r, c.kind, FALSE);
        EXPECT_EQ(canvas.at(2, 7), c.outerLeft) << c.kind;
        EXPECT_EQ(canvas.at(7, 2), c.outerLeft) << c.kind;
        EXPECT_EQ(canvas.at(13, 7), c.outerRight) << c.kind;
        EXPECT_EQ(canvas.at(7, 13), c.outerRight) << c.kind;
        EXPECT_EQ(canvas.at(3, 7), c.innerLeft) << c.kind;
        EXPECT_EQ(canvas.at(12, 7), c.innerRight) << c.kind;
        EXPECT_EQ(canvas.at(7, 7), bg) << c.kind; // no fill asked
        RECT expected = {2 + c.shrink, 2 + c.shrink, 14 - c.shrink, 14 - c.shrink};
        EXPECT_TRUE(EqualRect(&r, &expected)) << c.kind;
    }
    // Fill uses the selected brush inside the last frame.
    Canvas canvas(20, 20);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc, red);
    RECT r = {2, 2, 14, 14};
    // With the fill flag, the interior takes the selected red brush, and the inner frame is drawn
    // over it at x = 3.
    V().Draw3DBorder(canvas.dc, &r, 2, TRUE);
    EXPECT_EQ(canvas.at(7, 7), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(4, 4), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(3, 7), shadow); // the inner frame is drawn over the fill
    EXPECT_EQ(canvas.at(1, 1), bg);
    SelectObject(canvas.dc, old);
    DeleteObject(red);
}

TEST_F(Windows, PushButtonFaces) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), black = RGB(0, 0, 0);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // A plain STATIC child, so WM_CTLCOLORBTN goes to the host, which answers it from
    // g_host.buttonBrush.
    HWND button = Child("STATIC");
    {
        // Square corners, contents area returned.
        Canvas canvas(60, 30);
        RECT r = {0, 0, 59, 29};
        // Here the pixels at (59, 29) are drawn on, so the rectangle includes its right and bottom
        // edges. With 0x80 the contents area comes back: 0..59 by 0..29 becomes 3..57 by 3..27.
        V().DrawPushButton(button, canvas.dc, &r, 2, 0x40 | 0x80, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(canvas.at(0, 0), black);
        EXPECT_EQ(canvas.at(59, 29), black);
        EXPECT_EQ(canvas.at(1, 10), RGB(255, 255, 255)); // raised: light left edge
        EXPECT_EQ(canvas.at(58, 10), shadow);
        EXPECT_EQ(canvas.at(30, 15), face);
        RECT contents = {3, 3, 57, 27};
        EXPECT_TRUE(EqualRect(&r, &contents));
    }
    {
        // Cut corners take the parent's button brush; the default frame is doubled.
        g_host.buttonBrush = CreateSolidBrush(RGB(0, 0, 255));
        Canvas canvas(60, 30);
        RECT r = {0, 0, 59, 29};
        // Without 0x80 the rectangle comes back unchanged. With the default flag 0x02 the black
        // frame is doubled, so (1, 1) is black as well.
        V().DrawPushButton(button, canvas.dc, &r, 1, 0x02, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(canvas.at(0, 0), RGB(0, 0, 255));
        EXPECT_EQ(canvas.at(1, 0), black);
        EXPECT_EQ(canvas.at(1, 1), black); // the default-button frame
        EXPECT_EQ(canvas.at(2, 10), RGB(255, 255, 255));
        EXPECT_TRUE(EqualRect(&r, std::data({RECT{0, 0, 59, 29}})));
    }
    {
        // Pressed: shadow lines on the left and top instead of the raised frame.
        Canvas canvas(60, 30);
        RECT r = {0, 0, 59, 29};
        // Depth 3 pressed gives three shadow columns at x = 1 to 3, then face, with no dark edge
        // on the right.
        V().DrawPushButton(button, canvas.dc, &r, 3, 0x40 | 0x04, nullptr, nullptr, nullptr, 0);
        for (int x = 1; x <= 3; ++x)
            EXPECT_EQ(canvas.at(x, 15), shadow) << x;
        EXPECT_EQ(canvas.at(4, 15), face);
        EXPECT_EQ(canvas.at(58, 15), face);
    }
    {
        // A bitmap is centred; pixels of the transparent colour show the face.
        HDC screen = GetDC(nullptr);
        HBITMAP picture = CreateCompatibleBitmap(screen, 6, 6);
        ReleaseDC(nullptr, screen);
        HDC pdc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(pdc, picture);
        // A 6 by 6 bitmap, green on its left half and red on the right. Centred in the 60-pixel
        // button, the green columns fall around x = 28 and show the face, while x = 31 is red.
        RECT all = {0, 0, 6, 6}, half = {0, 0, 3, 6};
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(pdc, &all, red);
        FillRect(pdc, &half, green);
        SelectObject(pdc, old);
        DeleteDC(pdc);
        Canvas canvas(60, 30);
        RECT r = {0, 0, 59, 29};
        V().DrawPushButton(button, canvas.dc, &r, 2, 0x40, "ignored", nullptr, picture,
                           RGB(0, 255, 0));
        EXPECT_EQ(canvas.at(31, 15), RGB(255, 0, 0));
        EXPECT_EQ(canvas.at(28, 15), face);
        DeleteObject(red);
        DeleteObject(green);
        DeleteObject(picture);
    }
    {
        // Captions: lines split at "^"; left, centre and right alignment.
        auto inkColumns = [&](int flags, const char* caption, int& leftmost, int& rightmost,
                              int& rows) {
            Canvas canvas(120, 60);
            RECT r = {0, 0, 119, 59};
            V().DrawPushButton(button, canvas.dc, &r, 1, 0x40 | flags, caption, nullptr, nullptr,
                               0);
            leftmost = 1000;
            rightmost = -1;
            int top = 1000, bottom = -1;
            for (int y = 5; y < 55; ++y)
                for (int x = 5; x < 115; ++x)
                    if (canvas.at(x, y) != face) {
                        leftmost = std::min(leftmost, x);
                        rightmost = std::max(rightmost, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            rows = bottom - top;
        };
        int l1, r1, h1, l2, r2, h2, l3, r3, h3, l4, r4, h4;
        // Flags 0x08, 0 and 0x10 align "Go" left, centre and right, so the leftmost ink moves
        // right in that order. The centred ink sits within 3 pixels of 60, and "Go^Go" is more
        // than 5 pixels taller than one line.
        inkColumns(0x08, "Go", l1, r1, h1);
        inkColumns(0, "Go", l2, r2, h2);
        inkColumns(0x10, "Go", l3, r3, h3);
        inkColumns(0, "Go^Go", l4, r4, h4);
        EXPECT_LT(l1, l2);
        EXPECT_LT(l2, l3);
        EXPECT_NEAR((l2 + r2) / 2, 60, 3);
        EXPECT_GT(h4, h2 + 5); // two lines
    }
    DestroyWindow(button);
}

} // namespace

VELLUM_TEST_MAIN()
