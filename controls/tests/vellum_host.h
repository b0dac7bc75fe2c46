// A parent window for control tests: records the notifications it receives,
// answers the colour messages and can cancel a notification.  Keyboard
// modifiers are set on the test thread, so the controls see them with
// GetKeyState.
#pragma once

#include <string>
#include <vector>

#include "vellum_api.h"

// Message numbers the host and the tests send to controls. HM_CANCEL is the one the host sends
// back to a control whose notification code matches cancelCode.
constexpr UINT HM_GETMODIFY = WM_USER + 113, HM_SETMODIFY = WM_USER + 114;
constexpr UINT HM_SETNONOTIFY = WM_USER + 119, HM_GETSTYLE = WM_USER + 127;
constexpr UINT HM_SETSTYLE = WM_USER + 128, HM_CANCEL = WM_USER + 131;

// One WM_COMMAND as the host received it: the control id from the low word of wParam, the
// notification code from the high word, and the sending window from lParam.
struct Notification {
    int id;
    int code;
    HWND from;
};

// What an owner-drawn control asked its parent to draw, measure or forget.
struct OwnerDraw {
    // The fields mirror DRAWITEMSTRUCT. A WM_DELETEITEM record has no action, state or rectangle,
    // so it stores 0, 0 and an empty RECT there.
    UINT type, id, item, action, state;
    HWND window;
    RECT rect;
    ULONG_PTR data;
};

// Everything TestHostProc records or answers with. SetUp replaces it with a default-constructed
// value before each test, so no recording carries over between tests.
struct HostState {
    HWND window = nullptr;
    std::vector<Notification> notes;
    // The code compared is a 16-bit high word, which is never negative, so the default of -1
    // cancels nothing.
    int cancelCode = -1; // cancel notifications with this code
    // Counts every WM_DRAWITEM received, and is kept apart from draws, which tests clear between
    // steps.
    int drawItems = 0;
    // What WM_DRAWITEM returns to the control: 1 when true, 0 when false.
    bool drawItemResult = false;
    std::vector<OwnerDraw> draws, deletes;
    std::vector<MEASUREITEMSTRUCT> measures;
    // Zero leaves the height the control proposed unchanged.
    UINT itemHeight = 0; // the height a WM_MEASUREITEM is answered with
};

// A function-local static gives one HostState for the whole process. The window procedure has no
// per-window storage and always writes here, so one host window at a time is assumed.
inline HostState& Host() {
    static HostState state;
    return state;
}

// Window procedure of the host class. It records owner-draw and command traffic and passes every
// other message to DefWindowProcA.
inline LRESULT CALLBACK TestHostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_COMMAND: {
        // The notification is recorded before any cancel, so a cancelled notification still shows
        // in notes.
        Host().notes.push_back({int(LOWORD(wp)), int(HIWORD(wp)), reinterpret_cast<HWND>(lp)});
        // SendMessageA runs synchronously, so the control gets HM_CANCEL while it is still inside
        // its own notification call.
        if (int(HIWORD(wp)) == Host().cancelCode)
            SendMessageA(reinterpret_cast<HWND>(lp), HM_CANCEL, 0, 0);
        return 0;
    }
    case WM_DRAWITEM: {
        ++Host().drawItems;
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        // The DRAWITEMSTRUCT belongs to the sender's call, so its fields are copied out rather
        // than the pointer kept.
        Host().draws.push_back({d->CtlType, d->CtlID, d->itemID, d->itemAction, d->itemState,
                                d->hwndItem, d->rcItem, d->itemData});
        return Host().drawItemResult ? 1 : 0;
    }
    case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // The copy is taken before the height is overwritten, so measures holds what the control
        // proposed, not the host's answer.
        Host().measures.push_back(*m);
        // Only a nonzero itemHeight replaces the control's proposed height.
        if (Host().itemHeight) m->itemHeight = Host().itemHeight;
        return 1;
    }
    case WM_DELETEITEM: {
        const auto* d = reinterpret_cast<const DELETEITEMSTRUCT*>(lp);
        Host().deletes.push_back(
            {d->CtlType, d->CtlID, d->itemID, 0, 0, d->hwndItem, {}, d->itemData});
        return 1;
    }
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Holds a shift or control key down on this thread while it lives.
class KeyDown {
  public:
    // 0x80 is the high bit that GetKeyState reports for a pressed key. The destructor clears the
    // bit, so the key counts as held only within the object's scope.
    explicit KeyDown(int key) : key_(key) { Set(0x80); }
    ~KeyDown() { Set(0); }

  private:
    // Reads the whole 256-entry keyboard state and writes it back, so every other key keeps its
    // state. Only the calling thread's state changes.
    void Set(BYTE value) {
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[key_] = value;
        SetKeyboardState(keys);
    }
    int key_;
};

class ControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A window class can be registered only once per process. The static flag survives from
        // test to test, so registration happens on the first SetUp only.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = TestHostProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            // A system colour index plus one is the form a class background brush takes for a
            // system colour.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            wc.lpszClassName = "VellumControlHost";
            // ASSERT_TRUE returns from SetUp on failure, leaving registered false and no host
            // window created.
            ASSERT_TRUE(RegisterClassA(&wc));
            registered = true;
        }
        // Recorded state is cleared before the new host exists, so the previous test's notes and
        // draws are gone and this test starts from the defaults.
        Host() = HostState();
        host = CreateWindowA("VellumControlHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                             480, 360, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host, nullptr) << "no window, error " << GetLastError();
        Host().window = host;
        // Process-wide state that a case may change.
        V().SetOverwriteMode(0);
        V().GetIntlSettings();
    }
    void TearDown() override {
        // Destroying the host also destroys every child control a test created with Make.
        DestroyWindow(host);
        PumpMessages();
    }
    HWND Make(const char* cls, const char* text, DWORD style = 0, int id = 7, int x = 5, int y = 5,
              int w = 160, int h = 28) {
        // A child window's control id travels in the menu-handle argument. Every control has the
        // host as parent, so its notifications reach TestHostProc.
        HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host,
                                 reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr),
                                 nullptr);
        // EXPECT rather than ASSERT, because this function returns a value. The test goes on with
        // a null handle.
        EXPECT_NE(c, nullptr) << cls << " \"" << text << "\" not created";
        return c;
    }
    static std::string Text(HWND w) {
        char buffer[1024] = {};
        // The buffer is zero-filled first, so a window that writes nothing yields an empty string.
        // Text of 1023 characters or more is cut to fit.
        SendMessageA(w, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    // A click: the button-up is queued first so that any tracking ends.
    static void Click(HWND w, int x = 10, int y = 10) {
        // The down message is sent synchronously. If the control starts a tracking loop there, it
        // finds the already-queued button-up and leaves the loop.
        PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PumpMessages();
    }
    static void Key(HWND w, int vk) {
        // A key-down lParam of 1 means a repeat count of one. The key-up lParam sets the
        // previous-state and transition bits with the same count.
        SendMessageA(w, WM_KEYDOWN, WPARAM(vk), 1);
        SendMessageA(w, WM_KEYUP, WPARAM(vk), LPARAM(0xC0000001));
    }
    static void Type(HWND w, const char* text) {
        for (const char* p = text; *p; ++p)
            SendMessageA(w, WM_CHAR, WPARAM(static_cast<unsigned char>(*p)), 1);
    }
    // Notification codes in the order received. A null sender gives the codes from every control.
    std::vector<int> Codes(HWND from = nullptr) const {
        std::vector<int> codes;
        for (const Notification& n : Host().notes)
            if (!from || n.from == from) codes.push_back(n.code);
        return codes;
    }
    HWND host = nullptr;
};
