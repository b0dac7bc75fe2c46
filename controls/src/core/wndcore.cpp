// The shared window procedure, instance blocks, notifications and colours.
#include "core/vellum.h"

namespace vellum {

namespace {

// Module handle stored by SetModuleInstance and returned by ModuleInstance; nothing else in this
// file reads it.
HINSTANCE g_module;

// Messages that every control answers the same way.  Returns true when the
// message was one of them.
bool CommonMessage(ControlHeader* c, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // A null header, as before creation or after destruction, answers nothing here, so
    // SharedWndProc falls through to DefWindowProcA.
    if (!c) return false;
    switch (message) {
    case WM_SETFONT: {
        HFONT previous = c->font;
        c->font = reinterpret_cast<HFONT>(wParam);
        // The zero-size WM_SIZE lets the control lay itself out again for the new font; the
        // previous font handle goes back to the sender as the result.
        SendMessageA(c->window, WM_SIZE, 0, 0);
        result = reinterpret_cast<LRESULT>(previous);
        return true;
    }
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(c->font);
        return true;
    case HM_GETMODIFY:
        result = (c->flags & HF_MODIFIED) ? 1 : 0;
        return true;
    case HM_SETMODIFY:
        if (wParam)
            c->flags |= HF_MODIFIED;
        else
            c->flags &= WORD(~HF_MODIFIED);
        result = 1;
        return true;
    case HM_SETNONOTIFY:
        if (wParam)
            c->flags |= HF_NONOTIFY;
        else
            c->flags &= WORD(~HF_NONOTIFY);
        result = 1;
        return true;
    case HM_GETNONOTIFY:
        result = (c->flags & HF_NONOTIFY) ? 1 : 0;
        return true;
    case HM_GETNOTIFYWND:
        result = reinterpret_cast<LRESULT>(c->notify);
        return true;
    case HM_SETNOTIFYWND: {
        HWND previous = c->notify;
        c->notify = reinterpret_cast<HWND>(wParam);
        result = reinterpret_cast<LRESULT>(previous);
        return true;
    }
    case HM_GETSTYLE:
        result = LRESULT(c->style);
        return true;
    // HM_SETSTYLE takes the new style from lParam while the other setters read wParam; only the
    // header's copy changes, not the window's own style bits.
    case HM_SETSTYLE:
        c->style = DWORD(lParam);
        result = 1;
        return true;
    // Only Notify reads this flag, and it clears it before sending, so HM_CANCEL has an effect
    // only when it arrives while a notification is being handled.
    case HM_CANCEL:
        c->flags |= HF_CANCEL;
        result = 1;
        return true;
    }
    return false;
}

// Pairs a class name with the offset in the window's extra bytes where that class keeps its
// instance pointer; HButt uses 4, every other entry 0.
struct ClassIndex {
    const char* name;
    int index;
};
const ClassIndex kClasses[] = {{"HButt", 4}, {"HEdit_SS", 0}, {"HEdit", 0},
                               {"HList", 0}, {"HStat", 0},    {"HTool", 0},
                               {"HComb", 0}, {"HDrop", 0},    {"HGrid", 0}};

} // namespace

HINSTANCE ModuleInstance() {
    return g_module;
}
void SetModuleInstance(HINSTANCE instance) {
    g_module = instance;
}

LRESULT SharedWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, MsgHandler handler,
                      int instanceIndex) {
    auto* instance = reinterpret_cast<ControlHeader*>(GetWindowLongPtrA(window, instanceIndex));
    // The instance messages are answered before the handler runs, so CreateInstance and
    // DestroyInstance can reach the pointer slot without knowing the class's index.
    if (message == HM_GETINSTANCE) return reinterpret_cast<LRESULT>(instance);
    if (message == HM_SETINSTANCE) {
        SetWindowLongPtrA(window, instanceIndex, lParam);
        return 0;
    }
    int useDefault = 1;
    LRESULT result = 0;
    // The handler sees only messages that arrive while an instance exists, plus WM_NCCREATE, which
    // makes one; it sets useDefault back to 1 to pass a message on to the common messages and
    // DefWindowProcA.
    if (instance || message == WM_NCCREATE) {
        useDefault = 0;
        try {
            result = handler(window, message, wParam, lParam, &useDefault, instance);
        } catch (...) {
            // A failed creation must not leave a half-made window behind.
            return message == WM_NCCREATE ? FALSE : 0;
        }
    }
    if (!useDefault) return result;
    // The handler may have replaced or freed the instance.
    instance = reinterpret_cast<ControlHeader*>(GetWindowLongPtrA(window, instanceIndex));
    if (CommonMessage(instance, message, wParam, lParam, result)) return result;
    return DefWindowProcA(window, message, wParam, lParam);
}

ControlHeader* CreateInstance(HWND window, LPARAM createParams, size_t bytes, int* useDefault) {
    // GPTR gives fixed, zero-filled memory, so font, flags and any class fields after the header
    // start at zero.
    auto* c = static_cast<ControlHeader*>(GlobalAlloc(GPTR, bytes));
    // The flag is left at 0 here, so the handler's result of 0 makes window creation fail.
    if (!c) return nullptr;
    // Stored through HM_SETINSTANCE so that SharedWndProc writes it at the index of the class
    // being created.
    SendMessageA(window, HM_SETINSTANCE, 0, reinterpret_cast<LPARAM>(c));
    // createParams must be the CREATESTRUCTA pointer of WM_NCCREATE; hMenu carries a child
    // window's identifier, of which Notify later sends only the low word.
    const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(createParams);
    c->window = window;
    c->notify = cs->hwndParent;
    c->id = DWORD(reinterpret_cast<UINT_PTR>(cs->hMenu));
    c->style = DWORD(cs->style);
    *useDefault = 1;
    return c;
}

void DestroyInstance(HWND window, void* instance, int* useDefault) {
    if (instance) GlobalFree(instance);
    // The slot is cleared after the free, so later messages are no longer forwarded to the handler
    // and never see the freed block.
    SendMessageA(window, HM_SETINSTANCE, 0, 0);
    *useDefault = 1;
}

LRESULT Notify(ControlHeader* c, int code) {
    if (!c) return 0;
    // A cancel left over from an earlier message is cleared first, so only an HM_CANCEL received
    // during this send counts; the flag is cleared even when nothing is sent.
    c->flags &= WORD(~HF_CANCEL);
    if (!c->notify || (c->flags & HF_NONOTIFY)) return 0;
    HWND self = c->window;
    // The identifier goes in the low word of wParam and the code in the high word, with the
    // control's window as lParam, as for standard WM_COMMAND notifications.
    SendMessageA(c->notify, WM_COMMAND, MAKEWPARAM(LOWORD(c->id), code),
                 reinterpret_cast<LPARAM>(self));
    // The receiver may have destroyed the control (and its instance).
    if (!IsWindow(self) || FindControl(self) != c) return 0;
    // Example: the receiver sends HM_CANCEL to the control while it handles the WM_COMMAND; the
    // flag is set when SendMessageA returns, so this returns 1 and leaves the flag clear for the
    // next notification.
    if (c->flags & HF_CANCEL) {
        c->flags &= WORD(~HF_CANCEL);
        return 1;
    }
    return 0;
}

HBRUSH ControlBrush(ControlHeader* c, HDC dc, int kind) {
    UINT message;
    switch (kind) {
    case CK_EDIT:
        message = WM_CTLCOLOREDIT;
        break;
    case CK_LISTBOX:
        message = WM_CTLCOLORLISTBOX;
        break;
    case CK_BUTTON:
        message = WM_CTLCOLORBTN;
        break;
    case CK_STATIC:
        message = WM_CTLCOLORSTATIC;
        break;
    case CK_GRID:
        message = WM_CTLCOLORGRID;
        break;
    default:
        // Unknown kinds get the stock white brush without the notify window being asked.
        return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    }
    // The notify window's reply is used as the brush as it stands; this function neither creates
    // nor deletes it.
    return reinterpret_cast<HBRUSH>(SendMessageA(c->notify, message, reinterpret_cast<WPARAM>(dc),
                                                 reinterpret_cast<LPARAM>(c->window)));
}

int DesignHostTest(HWND window) {
    // Climbs GetParent until it returns null, so the class tested is that of the outermost
    // ancestor.
    HWND top = window;
    for (HWND parent = GetParent(top); parent; parent = GetParent(parent))
        top = parent;
    char name[64] = {};
    if (!top || !GetClassNameA(top, name, sizeof name)) return 0;
    // Only the first six or seven characters are compared, ignoring case, so longer class names
    // that begin with these also match; the zeroed buffer keeps the comparison inside it when a
    // name is shorter.
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, 6, "QVDWnd", 6) == CSTR_EQUAL)
        return 2834;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, 7, "DlgEdit", 7) == CSTR_EQUAL)
        return 2609;
    return 0;
}

ControlHeader* FindControl(HWND window) {
    char name[16];
    // The name is read into 16 bytes and matched against kClasses ignoring case; a window of any
    // other class gives null, and none of its window longs is read.
    if (!window || !GetClassNameA(window, name, sizeof name)) return nullptr;
    for (const ClassIndex& k : kClasses) {
        if (lstrcmpiA(name, k.name) == 0)
            return reinterpret_cast<ControlHeader*>(GetWindowLongPtrA(window, k.index));
    }
    return nullptr;
}

} // namespace vellum
