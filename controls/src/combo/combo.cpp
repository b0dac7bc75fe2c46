// The combo box class "HComb": a selection field (an edit field, or a
// one-line list) and a list of typed items, either always shown below the
// field or dropped down from a button in a pop-up "HDrop" window.
//
// The combo keeps field and list in step.  The list tells the combo of every
// change the user makes (its notify window is the combo) and the combo shows
// the list's current item in the field; typing in an edit field makes the
// matching item current.  Values travel through buffers sized from the
// list's own lengths, so no item is too long for them.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "combo/combo.h"
#include "core/control.h"
#include "core/helpers.h"
#include "data/typeddata.h"
#include "data/typeddata_internal.h"
#include "list/list.h"

namespace {

using vellum::Notify;

constexpr UINT HCM_GETDROPHEIGHT = WM_USER + 273, HCM_SETDROPHEIGHT = WM_USER + 274;
constexpr UINT CBX_FIELDFOCUS = WM_USER + 121, CBX_FIELDBLUR = WM_USER + 122;
constexpr UINT CBX_SYSKEY = WM_USER + 251;
constexpr UINT CBX_CLOSE = WM_USER + 276;

// Edit field messages that the combo uses.
constexpr UINT HEM_GETVALUE = WM_USER + 40, HEM_SETVALUE = WM_USER + 41;

// Combo flags.
constexpr WORD CF_OPEN = 0x0001, CF_CAPTURED = 0x0002, CF_PRESSED = 0x0004;

// Combo style bits.
constexpr DWORD CS_DROPDOWN = 0x0001, CS_EDITFIELD = 0x0008, CS_FIELD3D = 0x0010,
                CS_FOCUSBRUSH = 0x0020, CS_KEYNOTIFY = 0x1000;

constexpr int kFieldId = 1, kOneLineId = 2, kListId = 3;

struct ComboInstance {
    ControlHeader header;
    WNDPROC oldFieldProc;
    int dropHeight; // 0 until set: then three times the window height, at least 40
    int dropWidth;
    HWND field;
    HWND list;
    void* fieldInstance;
    void* listInstance;
    int syncing; // the combo itself is changing the field
    int fieldFocused;
};

// The instances this library made: a block that a host swapped in holds
// only the common header.
std::set<const void*>& LiveCombos() {
    static std::set<const void*> live;
    return live;
}

// The one open drop-down of the process and its mouse hook.
HHOOK g_hook = nullptr;
HWND g_openCombo = nullptr;

// Returns the combo's instance only when the window is of class "HComb", its first window word
// points at a block this library registered in LiveCombos, and that block's header names this same
// window, so a stale or swapped block is never used as a ComboInstance.
ComboInstance* FromWindow(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    // Eight bytes hold "HComb" plus its terminator; a longer class name is cut to seven characters
    // and still fails the comparison.
    char name[8] = {};
    if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, "HComb") != 0) return nullptr;
    auto* c = reinterpret_cast<ComboInstance*>(GetWindowLongPtrA(window, 0));
    return LiveCombos().count(c) && c->header.window == window ? c : nullptr;
}

bool DropDown(const ComboInstance* c) {
    return (c->header.style & CS_DROPDOWN) != 0;
}
bool HasEdit(const ComboInstance* c) {
    return (c->header.style & CS_EDITFIELD) != 0;
}

// Every list request goes through here, so a combo whose list failed to be made answers -1 instead
// of sending to a null window.
LRESULT ToList(ComboInstance* c, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
    return c->list ? SendMessageA(c->list, m, wp, lp) : -1;
}

// A positive dropHeight wins; otherwise three window heights with a floor of 40, e.g. a 20-pixel
// combo drops 60 pixels and a 12-pixel one drops 40.
int EffectiveDropHeight(ComboInstance* c) {
    if (c->dropHeight > 0) return c->dropHeight;
    RECT r;
    GetWindowRect(c->header.window, &r);
    return std::max(40, int(r.bottom - r.top) * 3);
}

// The button is one scroll-bar width, plus 7 pixels for an edit combo, e.g. 17 + 7 = 24 when the
// scroll bar is 17 wide.
int ButtonWidth(ComboInstance* c) {
    return GetSystemMetrics(SM_CXVSCROLL) + (HasEdit(c) ? 7 : 0);
}

// A simple combo has no button and gets an empty rectangle, so PtInRect against it is always
// false; otherwise the button fills the client height at the right edge, its left clamped to 0 for
// very narrow combos.
RECT ButtonRect(ComboInstance* c) {
    RECT r;
    GetClientRect(c->header.window, &r);
    if (!DropDown(c)) return RECT{};
    r.left = std::max(0L, r.right - ButtonWidth(c));
    return r;
}

// Measures the combo's font, or the default GUI font when none is set, and falls back to 16 when
// the metrics report no height.
int CharHeight(ComboInstance* c) {
    HDC dc = GetDC(c->header.window);
    HGDIOBJ old = SelectObject(dc, c->header.font ? static_cast<HGDIOBJ>(c->header.font)
                                                  : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(c->header.window, dc);
    return tm.tmHeight > 0 ? int(tm.tmHeight) : 16;
}

// A drop-down only sizes the field, leaving room for the button; the list is a pop-up placed by
// OpenDrop. A simple combo stacks the field above a list indented 7 pixels.
void Layout(ComboInstance* c) {
    RECT r;
    GetClientRect(c->header.window, &r);
    if (DropDown(c)) {
        if (c->field)
            MoveWindow(c->field, 0, 0, std::max(0L, r.right - ButtonWidth(c)), r.bottom, TRUE);
        return;
    }
    // The field is one text line plus 8 pixels, but never taller than the client area.
    int fieldHeight = std::min(int(r.bottom), CharHeight(c) + 8);
    if (c->field) MoveWindow(c->field, 0, 0, r.right, fieldHeight, TRUE);
    // Without the 3D style the list starts one pixel up, so its top border lies on the field's
    // bottom row.
    int top = (c->header.style & CS_FIELD3D) ? fieldHeight : fieldHeight - 1;
    if (c->list)
        MoveWindow(c->list, 7, top, std::max(0L, r.right - 7), std::max(0, int(r.bottom) - top),
                   TRUE);
}

// ---- field and list in step -----------------------------------------------------

// Shows the list's current item in the field, without notifications.
void ShowCurrent(ComboInstance* c) {
    if (!c->field || !c->list) return;
    int current = int(ToList(c, HLM_GETCURSEL));
    // syncing makes FromChild ignore the field's notifications while the combo writes into it; it
    // is a counter so nested writes stay covered.
    ++c->syncing;
    if (!HasEdit(c)) {
        // The one-line field shares the list's items, so choosing the same index shows the same
        // item.
        SendMessageA(c->field, HLM_SETCURSEL, WPARAM(current), 1);
    } else {
        int cls = int(ToList(c, HLM_GETITEMCLASS)), type = int(ToList(c, HLM_GETITEMTYPE));
        // A size of -1 marks a string item type; other types have a fixed data size.
        int size = GetDataSize(cls, type);
        if (current < 0) {
            // No current item clears the field: an empty string for string types, a null value for
            // the others.
            if (size == -1) {
                SendMessageA(c->field, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(""));
            } else {
                SendMessageA(c->field, HEM_SETVALUE, 0, 0);
            }
        } else {
            // Sized from the item itself, so that a long item fits whole.
            int length = int(ToList(c, HLM_GETDATALEN, WPARAM(current)));
            // The item's own length plus a terminator and 16 spare bytes, so a long string item
            // fits whole.
            std::vector<char> value(size_t(std::max(length, 0)) + 1 + 16, 0);
            ToList(c, HLM_GETDATA, WPARAM(current), reinterpret_cast<LPARAM>(value.data()));
            SendMessageA(c->field, HEM_SETVALUE, 0, reinterpret_cast<LPARAM>(value.data()));
        }
        // Outside overwrite mode the whole text is selected, so the next typed character replaces
        // it.
        if (!GetOverwriteMode()) SendMessageA(c->field, EM_SETSEL, 0, -1);
    }
    --c->syncing;
}

// After the user typed: a string field makes the first item that begins
// with its text current (none for an empty text or no match); other types
// commit the value and look for the item with that data.
void FieldToList(ComboInstance* c, bool commit) {
    // Only edit combos with both parts take part; a one-line field already shows list items
    // directly.
    if (!c->field || !c->list || !HasEdit(c)) return;
    int cls = int(ToList(c, HLM_GETITEMCLASS)), type = int(ToList(c, HLM_GETITEMTYPE));
    int size = GetDataSize(cls, type);
    int before = int(ToList(c, HLM_GETCURSEL));
    int index = -1;
    if (size == -1) {
        // The buffer is sized from the field's own text length plus one for the terminator.
        int length = int(SendMessageA(c->field, WM_GETTEXTLENGTH, 0, 0));
        std::vector<char> text(size_t(std::max(length, 0)) + 1, 0);
        SendMessageA(c->field, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        // An empty text leaves index at -1, so clearing the field also clears the current item.
        if (text[0])
            index = int(ToList(c, HLM_FINDSTRING, 0, reinterpret_cast<LPARAM>(text.data())));
    } else {
        // Non-string values are only read back on commit (Return or focus loss), not on every
        // keystroke.
        if (!commit) return;
        std::vector<char> value(size_t(std::max(size, 1)) + 16, 0);
        // Reading the value is wrapped in syncing, so field notifications it raises do not
        // re-enter FieldToList.
        ++c->syncing;
        LRESULT got = SendMessageA(c->field, HEM_GETVALUE, value.size(),
                                   reinterpret_cast<LPARAM>(value.data()));
        --c->syncing;
        // A failed or empty read leaves index at -1 and the list loses its current item.
        if (got > 0)
            index = int(ToList(c, HLM_FINDDATA, 0, reinterpret_cast<LPARAM>(value.data())));
    }
    // No change to the current item means no HF_MODIFIED and no notification, so repeated typing
    // that keeps the same match stays quiet.
    if (index == before) return;
    ToList(c, HLM_SETCURSEL, WPARAM(index), 1);
    c->header.flags |= HF_MODIFIED;
    Notify(&c->header, HLN_SELCHANGE);
}

// ---- the drop-down --------------------------------------------------------------

void CloseDrop(ComboInstance* c);

// The hook is read first because CloseDrop may clear g_hook before CallNextHookEx is reached.
LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
    HHOOK hook = g_hook;
    if (code >= 0 && g_openCombo &&
        (wParam == WM_LBUTTONDOWN || wParam == WM_NCLBUTTONDOWN || wParam == 0x0112)) {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        ComboInstance* c = FromWindow(g_openCombo);
        HWND target = info ? info->hwnd : nullptr;
        // A press on the combo, its field, any child of the field or the list keeps the drop-down
        // open; anything else posts CBX_CLOSE, so closing happens later in the combo's own message
        // handling, outside the hook.
        if (c && target != c->header.window && target != c->field && target != c->list &&
            !(c->field && IsChild(c->field, target)))
            PostMessageA(c->header.window, CBX_CLOSE, 0, 0);
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

// Does nothing when not open; the hook and g_openCombo are released only if this combo is the one
// registered as open.
void CloseDrop(ComboInstance* c) {
    if (!(c->header.flags & CF_OPEN)) return;
    c->header.flags &= WORD(~CF_OPEN);
    if (c->list) ShowWindow(c->list, SW_HIDE);
    if (g_openCombo == c->header.window) {
        if (g_hook) UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        g_openCombo = nullptr;
    }
    InvalidateRect(c->header.window, nullptr, FALSE);
}

void OpenDrop(ComboInstance* c) {
    HWND w = c->header.window;
    // Opens only a visible drop-down combo that has a list and is not already open.
    if (!DropDown(c) || !c->list || (c->header.flags & CF_OPEN) || !IsWindowVisible(w)) return;
    // One drop-down at a time.
    if (g_openCombo && g_openCombo != w)
        if (ComboInstance* other = FromWindow(g_openCombo)) CloseDrop(other);
    // A nonzero answer to notification 7 cancels the opening; the window is checked again because
    // the handler may have destroyed the combo.
    if (Notify(&c->header, 7) || !IsWindow(w)) return;
    RECT r;
    GetWindowRect(w, &r);
    // An edit combo's list starts 7 pixels in from the combo's left edge, and by default is that
    // much narrower than the combo.
    int indent = HasEdit(c) ? 7 : 0;
    int width = c->dropWidth > 0 ? c->dropWidth : int(r.right - r.left) - indent;
    int height = EffectiveDropHeight(c);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = r.left + indent, y = r.bottom;
    // The list goes below the combo, or above it when it would leave the bottom of the screen and
    // the combo is in the lower half. E.g. screen 768 high, combo from 700 to 720, list 60 high:
    // 780 overflows and 700 > 384, so y = 640.
    if (y + height > screenHeight && r.top > screenHeight / 2) y = r.top - height;
    // Then the list is clamped onto the screen in both directions, the left and top edges winning
    // when it is larger than the screen.
    if (y + height > screenHeight) y = screenHeight - height;
    if (y < 0) y = 0;
    if (x + width > screenWidth) x = screenWidth - width;
    if (x < 0) x = 0;
    // Topmost and not activated, so focus and caret stay in the field while the list shows.
    SetWindowPos(c->list, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
    int current = int(ToList(c, HLM_GETCURSEL));
    // The current item is set again with a zero lParam, unlike the 1 that ShowCurrent and
    // FieldToList pass.
    if (current >= 0) ToList(c, HLM_SETCURSEL, WPARAM(current), 0);
    c->header.flags |= CF_OPEN;
    // Recorded before the hook is installed so MouseHookProc can find the open combo from its
    // first call.
    g_openCombo = w;
    // The mouse hook is only installed when this GetVersion test passes; either way it covers only
    // this thread.
    if (!g_hook && LOBYTE(LOWORD(GetVersion())) >= 3 && !(GetVersion() & 0x80000000u))
        g_hook = SetWindowsHookExA(WH_MOUSE, MouseHookProc, nullptr, GetCurrentThreadId());
    ShowWindow(c->list, SW_SHOWNA);
    RedrawWindow(c->list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    InvalidateRect(w, nullptr, FALSE);
}

// F4, Alt+Up/Down, a click on the button and a click on a one-line field all use this to open or
// close.
void ToggleDrop(ComboInstance* c) {
    if (c->header.flags & CF_OPEN)
        CloseDrop(c);
    else
        OpenDrop(c);
}

// ---- keys -----------------------------------------------------------------------

// A key of the field or the combo; true when the combo took it.
bool ComboKey(ComboInstance* c, WPARAM vk) {
    HWND w = c->header.window;
    // A negative key state means Shift is held; it reverses the direction of Tab.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (vk) {
    case VK_F4:
        ToggleDrop(c);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // Navigation keys go to the list as key presses; the list then reports HLN_SELCHANGE and
        // FromChild updates the field.
        if (!c->list) return false;
        SendMessageA(c->list, WM_KEYDOWN, vk, 0);
        return true;
    case VK_RETURN:
    case VK_ESCAPE:
        // Return or Escape first only closes an open drop-down, without committing or notifying.
        if (c->header.flags & CF_OPEN) {
            CloseDrop(c);
            return true;
        }
        // Return commits a typed value to the list before any key notification goes out.
        if (vk == VK_RETURN && HasEdit(c)) FieldToList(c, true);
        // With CS_KEYNOTIFY the parent is told of the key through notification codes 0x101 and
        // 0x102.
        if (c->header.style & CS_KEYNOTIFY) {
            Notify(&c->header, vk == VK_RETURN ? 0x101 : 0x102);
            return true;
        }
        return vk == VK_RETURN || vk == VK_ESCAPE;
    case VK_TAB:
        if (c->header.style & CS_KEYNOTIFY) {
            Notify(&c->header, shift ? 0x108 : 0x107);
            return true;
        }
        // Without CS_KEYNOTIFY, Tab moves dialog focus; wParam 1 asks for the previous control
        // when Shift is held.
        if (HWND parent = GetParent(w)) PostMessageA(parent, WM_NEXTDLGCTL, shift ? 1 : 0, 0);
        return true;
    }
    return false;
}

// Subclass procedure of the field: keys, focus changes and clicks reach the combo before the
// field's own procedure sees them.
LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(field);
    ComboInstance* c = FromWindow(combo);
    // Once the combo is gone or the subclass was undone, the field falls back to DefWindowProcA.
    if (!c || !c->oldFieldProc) return DefWindowProcA(field, message, wParam, lParam);
    WNDPROC old = c->oldFieldProc;
    switch (message) {
    case WM_GETDLGCODE:
        if (c->header.style & CS_KEYNOTIFY) return DLGC_WANTALLKEYS;
        // DLGC_HASSETSEL is claimed only by an edit field, which has a selection to set.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | (HasEdit(c) ? DLGC_HASSETSEL : 0);
    case WM_KEYDOWN:
        if (ComboKey(c, wParam)) return 0;
        break;
    case WM_SYSKEYDOWN:
        // The combo toggles on Alt+Up/Down, and the key still reaches the field's own procedure
        // afterwards.
        SendMessageA(combo, CBX_SYSKEY, wParam, lParam);
        break;
    case WM_SETFOCUS: {
        // The field's own procedure runs first, so the combo learns of the focus change after the
        // field has handled it.
        LRESULT r = CallWindowProcA(old, field, message, wParam, lParam);
        if (IsWindow(combo)) SendMessageA(combo, CBX_FIELDFOCUS, 0, 0);
        return r;
    }
    case WM_KILLFOCUS: {
        LRESULT r = CallWindowProcA(old, field, message, wParam, lParam);
        // wParam is the window that gains focus; CBX_FIELDBLUR uses it to keep the drop-down open
        // when focus moves to the list.
        if (IsWindow(combo)) SendMessageA(combo, CBX_FIELDBLUR, wParam, 0);
        return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A click on a one-line field opens or closes the list.
        if (!HasEdit(c)) {
            if (GetFocus() != field) SetFocus(field);
            if (DropDown(c)) ToggleDrop(c);
            return 0;
        }
        break;
    case WM_CHAR:
        if (!HasEdit(c)) {
            // Typing in a one-line field finds in the list.
            if (c->list && wParam > 0x20) SendMessageA(c->list, WM_CHAR, wParam, lParam);
            return 0;
        }
        break;
    }
    return CallWindowProcA(old, field, message, wParam, lParam);
}

// ---- creation -------------------------------------------------------------------

// The edit field takes the caption without the second type prefix.
std::string FieldCaption(const char* caption) {
    // GetDataTypes reads up to two class/type pairs from the caption's prefix and returns the text
    // after it.
    char cls = 0, type = 0, cls2 = 0, type2 = 0;
    const char* rest = GetDataTypes(caption, &cls, &type, &cls2, &type2);
    // Without a second pair, or when the rest starts within the first six characters, the caption
    // is used unchanged; otherwise the first three characters are kept and joined to the rest.
    if (!cls2 || !rest || rest < caption + 6) return caption;
    return std::string(caption, 3) + rest;
}

// Runs on WM_DESTROY, WM_SETTEXT and WM_NCDESTROY; after the first run every handle is null, so
// later calls only close the drop-down.
void DestroyChildren(ComboInstance* c) {
    CloseDrop(c);
    if (c->field && IsWindow(c->field)) {
        // The field's own procedure is put back before it is destroyed, so its destruction
        // messages no longer pass through FieldProc.
        if (c->oldFieldProc)
            SetWindowLongPtrA(c->field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c->oldFieldProc));
        // A one-line field stops sharing the list's items before either window goes away.
        if (!HasEdit(c)) SendMessageA(c->field, HLM_SHAREITEMS, 0, 0);
        DestroyWindow(c->field);
    }
    if (c->list && IsWindow(c->list)) DestroyWindow(c->list);
    c->field = c->list = nullptr;
    c->oldFieldProc = nullptr;
    c->fieldInstance = c->listInstance = nullptr;
}

// The field, and a simple combo's list, follow the combo's enabled state (a
// drop-down's list is a closed pop-up meanwhile).
void EnableParts(ComboInstance* c, BOOL enable) {
    if (c->field) EnableWindow(c->field, enable);
    if (c->list && !DropDown(c)) EnableWindow(c->list, enable);
}

bool MakeChildren(ComboInstance* c, const char* text) {
    HWND w = c->header.window;
    HINSTANCE instance = vellum::ModuleInstance();
    const char* caption = text ? text : "";
    // GetDropHeight takes a leading "%digits" off the caption, moving caption past it; the
    // children get only the rest.
    int height = GetDropHeight(&caption);
    if (height > 0) c->dropHeight = height;
    DWORD listStyle = WS_BORDER | WS_VSCROLL | 0x0100;
    if (DropDown(c)) {
        // A drop-down's list is an ownerless top-level pop-up, so it can extend past the combo's
        // parent; a simple combo's list is a visible child.
        c->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "HDrop", caption,
                                  WS_POPUP | listStyle, 0, 0, 100, 100, nullptr, nullptr, instance,
                                  nullptr);
    } else {
        c->list =
            CreateWindowExA(0, "HDrop", caption, WS_CHILD | WS_VISIBLE | listStyle, 0, 0, 10, 10, w,
                            reinterpret_cast<HMENU>(INT_PTR(kListId)), instance, nullptr);
    }
    if (!c->list) return false;
    // The list reports its changes to the combo, which reaches FromChild through WM_COMMAND.
    SendMessageA(c->list, HM_SETNOTIFYWND, reinterpret_cast<WPARAM>(w), 0);
    // Set again because a pop-up gets no id from the HMENU argument, and FromChild and other code
    // find the list by kListId.
    SetWindowLongPtrA(c->list, GWLP_ID, kListId);
    if (HasEdit(c)) {
        DWORD style = WS_CHILD | WS_VISIBLE | 0x0080;
        if (c->header.style & CS_FIELD3D) style |= 0x0200;
        if (c->header.style & CS_FOCUSBRUSH) style |= 0x0400;
        if (c->header.style & CS_KEYNOTIFY) style |= 0x1000;
        std::string fieldCaption = FieldCaption(caption);
        c->field = CreateWindowExA(0, "HEdit_SS", fieldCaption.c_str(), style, 0, 0, 10, 10, w,
                                   reinterpret_cast<HMENU>(INT_PTR(kFieldId)), instance, nullptr);
    } else {
        // The one-line field is an HList of its own that takes its items from the list by
        // HLM_SHAREITEMS.
        c->field =
            CreateWindowExA(0, "HList", caption, WS_CHILD | WS_VISIBLE | 0x0001 | 0x4000, 0, 0, 10,
                            10, w, reinterpret_cast<HMENU>(INT_PTR(kOneLineId)), instance, nullptr);
        if (c->field) SendMessageA(c->field, HLM_SHAREITEMS, reinterpret_cast<WPARAM>(c->list), 0);
    }
    // A false result makes WM_CREATE return -1 and fail the creation.
    if (!c->field) return false;
    // A combo made disabled shows its parts disabled, as after EnableWindow.
    if (!IsWindowEnabled(w)) EnableParts(c, FALSE);
    // The field handle is stored at offset 4 of the list's window data.
    SetWindowLongPtrA(c->list, 4, reinterpret_cast<LONG_PTR>(c->field));
    c->fieldInstance = reinterpret_cast<void*>(SendMessageA(c->field, HM_GETINSTANCE, 0, 0));
    c->listInstance = reinterpret_cast<void*>(SendMessageA(c->list, HM_GETINSTANCE, 0, 0));
    // Subclassing comes last, once the field exists; oldFieldProc is what FieldProc calls and what
    // DestroyChildren puts back.
    c->oldFieldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(c->field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FieldProc)));
    if (c->header.font) {
        SendMessageA(c->field, WM_SETFONT, reinterpret_cast<WPARAM>(c->header.font), 0);
        SendMessageA(c->list, WM_SETFONT, reinterpret_cast<WPARAM>(c->header.font), 0);
    }
    // In a design host, an editable drop-down's list is filled with sample items.
    if (DropDown(c) && HasEdit(c) && vellum::DesignHostTest(w)) ToList(c, HLM_FILLSAMPLE);
    Layout(c);
    return true;
}

// ---- painting -------------------------------------------------------------------

void Paint(ComboInstance* c, HDC dc) {
    RECT client;
    GetClientRect(c->header.window, &client);
    // A simple combo only fills its background with the window colour; its parts draw themselves.
    if (!DropDown(c)) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        return;
    }
    RECT b = ButtonRect(c);
    bool enabled = IsWindowEnabled(c->header.window) != FALSE;
    bool large = GetSystemMetrics(SM_CXSCREEN) > 1000;
    // The arrow bitmap resource depends on the enabled state and on whether the screen is wider
    // than 1000 pixels.
    int id = enabled ? (large ? 2003 : 2002) : (large ? 2005 : 2004);
    HBITMAP arrow = LoadBitmapA(vellum::ModuleInstance(), MAKEINTRESOURCEA(id));
    // The button is drawn from an inclusive rectangle, one pixel less on the right and bottom.
    RECT inclusive = {b.left, b.top, b.right - 1, b.bottom - 1};
    int flags = 0x40 | ((c->header.flags & CF_PRESSED) ? 0x04 : 0) | (enabled ? 0 : 0x01);
    DrawPushButton(c->header.window, dc, &inclusive, 1, flags, nullptr, nullptr, arrow,
                   RGB(0, 255, 0));
    // The bitmap is loaded for each paint and freed right after drawing.
    if (arrow) DeleteObject(arrow);
    if (HasEdit(c)) {
        // The gap between the field and the button.
        RECT gap = {std::max(0L, b.left - 7), 0, b.left, client.bottom};
        (void)gap;
    }
}

// ---- item functions shared by the exports ----------------------------------------

std::string CurrentText(ComboInstance* c) {
    int current = int(ToList(c, HLM_GETCURSEL));
    if (current < 0) return std::string();
    // The buffer holds the list's longest text plus a terminator.
    char buffer[kListTextMax + 1] = {};
    ToList(c, HLM_GETTEXT, WPARAM(current), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

// Item data in the CB_ sense exists only for integer codes of class 'n' or 'b' that are 1, 2 or 4
// bytes wide; the size is passed back.
bool IntegerCode(ComboInstance* c, int* size) {
    int cls = int(ToList(c, HLM_GETCODECLASS)), type = int(ToList(c, HLM_GETCODETYPE));
    if ((cls != 'n' && cls != 'b') || !vellum::IsIntegerType(type)) return false;
    *size = GetDataSize(cls, type);
    return *size == 1 || *size == 2 || *size == 4;
}

LRESULT GetItemData(ComboInstance* c, int index) {
    int size = 0;
    if (!IntegerCode(c, &size)) return -1;
    int type = int(ToList(c, HLM_GETCODETYPE));
    unsigned char raw[8] = {};
    // The code is read into an 8-byte buffer, which holds any of the accepted sizes.
    if (!ToList(c, HLM_GETCODE, WPARAM(index), reinterpret_cast<LPARAM>(raw))) return -1;
    if (size == 4) {
        int32_t v;
        std::memcpy(&v, raw, 4);
        return v;
    }
    if (size == 2) {
        int16_t v;
        std::memcpy(&v, raw, 2);
        // A 'w' code is read unsigned, other 16-bit codes signed: raw 0xFFFF gives 65535 for 'w'
        // and -1 otherwise.
        return type == 'w' ? LRESULT(uint16_t(v)) : LRESULT(v);
    }
    // One-byte codes are unsigned except 'h': raw 0xFF gives -1 for 'h' and 255 otherwise.
    return type == 'h' ? LRESULT(int8_t(raw[0])) : LRESULT(raw[0]);
}

LRESULT SetItemData(ComboInstance* c, int index, LPARAM value) {
    int size = 0;
    if (!IntegerCode(c, &size)) return -1;
    int32_t v = int32_t(value);
    unsigned char raw[8] = {};
    // Only the low size bytes of the value are kept, e.g. 0x12345 stored into a 2-byte code
    // becomes 0x2345.
    std::memcpy(raw, &v, size_t(size));
    return ToList(c, HLM_SETCODE, WPARAM(index), reinterpret_cast<LPARAM>(raw)) ? 1 : -1;
}

// ---- messages -------------------------------------------------------------------

bool ChangesCurrent(UINT m) {
    // The list messages after which the field has to show a new current item.
    return m == HLM_SELECTITEM || m == HLM_SELECTITEM2 || m == HLM_SELECTSTRING ||
           m == HLM_SELECTDATA || m == HLM_SETCODELINK || m == HLM_SELECTCODE ||
           m == HLM_SETCURSEL || m == HLM_SETDATALINK;
}

LRESULT FromChild(ComboInstance* c, WPARAM wParam, LPARAM lParam) {
    HWND from = reinterpret_cast<HWND>(lParam);
    int code = HIWORD(wParam);
    // Only the list and the field are listened to; notifications from any other window are dropped
    // with 0.
    if (from == c->list && c->list) {
        switch (code) {
        case HLN_SELCHANGE:
            // A selection the user made in the list is shown in the field, marks the combo
            // modified and is passed on as the combo's own HLN_SELCHANGE.
            ShowCurrent(c);
            c->header.flags |= HF_MODIFIED;
            Notify(&c->header, HLN_SELCHANGE);
            break;
        case HLN_DBLCLK:
            // Double clicks are passed on only by edit combos.
            if (HasEdit(c)) Notify(&c->header, HLN_DBLCLK);
            break;
        }
        return 0;
    }
    // While syncing is nonzero the field is being written by the combo itself, so its
    // notifications are not the user's and are ignored.
    if (from == c->field && c->field && HasEdit(c) && !c->syncing) {
        switch (code) {
        case 0x400: // about to show changed text
            Notify(&c->header, 6);
            break;
        case 0x300: // typed
            if (!IsWindow(c->header.window)) break;
            // The window is checked again after notification 8, whose handler may have destroyed
            // the combo, before the typed text is matched.
            Notify(&c->header, 8);
            if (IsWindow(c->header.window)) FieldToList(c, false);
            break;
        }
    }
    return 0;
}

LRESULT Owner(ComboInstance* c, UINT message, WPARAM, LPARAM lParam) {
    // Owner-draw requests go nowhere when the combo has no notify window.
    if (!c->header.notify) return 0;
    switch (message) {
    case WM_DRAWITEM: {
        // DRAWITEM and DELETEITEM work on a copy, retyped as a combo box with the combo's id and
        // window, so the parent sees the combo instead of the list.
        DRAWITEMSTRUCT di = *reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        di.CtlType = ODT_COMBOBOX;
        di.CtlID = c->header.id;
        di.hwndItem = c->header.window;
        return SendMessageA(c->header.notify, message, c->header.id, reinterpret_cast<LPARAM>(&di));
    }
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        // MEASUREITEMSTRUCT has no window field, so it is changed in place and passed on as it
        // came.
        mi->CtlType = ODT_COMBOBOX;
        mi->CtlID = c->header.id;
        return SendMessageA(c->header.notify, message, c->header.id, lParam);
    }
    case WM_DELETEITEM: {
        DELETEITEMSTRUCT di = *reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        di.CtlType = ODT_COMBOBOX;
        di.CtlID = c->header.id;
        di.hwndItem = c->header.window;
        return SendMessageA(c->header.notify, message, c->header.id, reinterpret_cast<LPARAM>(&di));
    }
    }
    return 0;
}

LRESULT ComboMessage(ComboInstance* c, UINT message, WPARAM wParam, LPARAM lParam, int* flag);

// Maps the standard CB_ messages onto the list and the field; took is cleared only when the
// message is not one of them.
LRESULT StandardMessage(ComboInstance* c, UINT message, WPARAM wParam, LPARAM lParam, bool* took) {
    *took = true;
    switch (message) {
    case CB_GETEDITSEL:
        return c->field && HasEdit(c) ? SendMessageA(c->field, EM_GETSEL, wParam, lParam) : -1;
    case CB_LIMITTEXT:
        return c->field && HasEdit(c) ? SendMessageA(c->field, EM_LIMITTEXT, wParam, lParam) : -1;
    case CB_SETEDITSEL:
        // The start and end are read as signed 16-bit halves, so -1 passes through as -1.
        return c->field && HasEdit(c)
                   ? SendMessageA(c->field, EM_SETSEL, WPARAM(short(LOWORD(lParam))),
                                  LPARAM(short(HIWORD(lParam))))
                   : -1;
    case CB_ADDSTRING:
        return ToList(c, HLM_ADDITEM, 0, lParam);
    case CB_INSERTSTRING:
        return ToList(c, HLM_INSERTITEM, wParam, lParam);
    case CB_DELETESTRING: {
        LRESULT r = ToList(c, HLM_DELETEITEM, wParam);
        ShowCurrent(c);
        // Answers the remaining count after a deletion, or -1 when the list refused it.
        return r ? ToList(c, HLM_GETCOUNT) : -1;
    }
    case CB_RESETCONTENT: {
        LRESULT r = ToList(c, HLM_RESETCONTENT);
        ShowCurrent(c);
        return r;
    }
    case CB_GETCOUNT:
        return ToList(c, HLM_GETCOUNT);
    case CB_GETCURSEL:
        return ToList(c, HLM_GETCURSEL);
    // Index changes made by the program go to the field at once through ShowCurrent.
    case CB_SETCURSEL: {
        LRESULT r = ToList(c, HLM_SETCURSEL, wParam, 1);
        ShowCurrent(c);
        return r;
    }
    case CB_GETLBTEXT:
        return ToList(c, HLM_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
        return ToList(c, HLM_GETTEXTLEN, wParam);
    case CB_FINDSTRING:
        return ToList(c, HLM_FINDSTRING, wParam, lParam);
    case CB_SELECTSTRING: {
        LRESULT r = ToList(c, HLM_SELECTSTRING, wParam, lParam);
        ShowCurrent(c);
        return r;
    }
    case CB_FINDSTRINGEXACT:
        // The exact search is done by HLM_FINDDATA, the list's data lookup.
        return ToList(c, HLM_FINDDATA, wParam, lParam);
    case CB_GETITEMDATA:
        return GetItemData(c, int(wParam));
    case CB_SETITEMDATA:
        return SetItemData(c, int(wParam), lParam);
    case CB_SHOWDROPDOWN:
        if (wParam)
            OpenDrop(c);
        else
            CloseDrop(c);
        return 1;
    case CB_GETDROPPEDSTATE:
        return (c->header.flags & CF_OPEN) ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT:
        if (lParam && c->list) GetWindowRect(c->list, reinterpret_cast<RECT*>(lParam));
        return 0;
    case CB_SETITEMHEIGHT: {
        // Only the field's height (wParam -1) can be set, and only to a positive value.
        if (int(wParam) != -1 || lParam <= 0) return -1;
        HWND w = c->header.window;
        RECT r;
        GetWindowRect(w, &r);
        if (DropDown(c)) {
            // A drop-down's field fills the combo, so the combo's window takes the new height.
            SetWindowPos(w, nullptr, 0, 0, r.right - r.left, int(lParam),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (c->field && c->list) {
            RECT client;
            GetClientRect(w, &client);
            // A simple combo's field takes the height, capped by the client area, and the list is
            // placed below it as in Layout; the next Layout run goes back to the font height.
            int fieldHeight = std::min(int(lParam), int(client.bottom));
            MoveWindow(c->field, 0, 0, client.right, fieldHeight, TRUE);
            int top = (c->header.style & CS_FIELD3D) ? fieldHeight : fieldHeight - 1;
            MoveWindow(c->list, 7, top, std::max(0L, client.right - 7),
                       std::max(0, int(client.bottom) - top), TRUE);
        }
        return 1;
    }
    case CB_GETITEMHEIGHT: {
        // Item -1 is the field; any other value answers the list's item height, or the font height
        // when the list gives no rectangle.
        if (int(wParam) == -1) {
            RECT r = {};
            if (c->field) GetWindowRect(c->field, &r);
            return r.bottom - r.top;
        }
        RECT r = {};
        if (c->list && SendMessageA(c->list, HLM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)))
            return r.bottom - r.top;
        return CharHeight(c);
    }
    // Extended UI cannot be switched on and always reads as off.
    case CB_SETEXTENDEDUI:
        return -1;
    case CB_GETEXTENDEDUI:
        return 0;
    }
    *took = false;
    return 0;
}

// Standard CB_ messages go first; the rest are the combo's own, the common ones and the list's and
// field's ranges. Setting *flag hands the message to the common default handling.
LRESULT ComboMessage(ComboInstance* c, UINT message, WPARAM wParam, LPARAM lParam, int* flag) {
    HWND w = c->header.window;
    bool took = false;
    LRESULT r = StandardMessage(c, message, wParam, lParam, &took);
    if (took) return r;
    switch (message) {
    case WM_CREATE: {
        LONG style = GetWindowLongA(w, GWL_STYLE);
        // Border and scroll bar styles are taken off the combo itself.
        SetWindowLongA(w, GWL_STYLE, style & ~(WS_BORDER | WS_HSCROLL | WS_VSCROLL));
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        return MakeChildren(c, cs ? cs->lpszName : "") ? 0 : -1;
    }
    case WM_DESTROY:
        DestroyChildren(c);
        return 0;
    case WM_SIZE:
        Layout(c);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(c, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ENABLE:
        EnableParts(c, BOOL(wParam));
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_SHOWWINDOW:
        // Hiding the combo closes its drop-down; the message then also takes the common handling.
        if (!wParam) CloseDrop(c);
        *flag = 1;
        return 0;
    case WM_SETFOCUS:
        // The combo passes focus to its field and never keeps it.
        if (c->field) SetFocus(c->field);
        return 0;
    case WM_GETDLGCODE:
        if (c->header.style & CS_KEYNOTIFY) return DLGC_WANTALLKEYS;
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        if (ComboKey(c, wParam)) return 0;
        // Keys the combo does not take go on to the field.
        if (c->field) return SendMessageA(c->field, message, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
    case CBX_SYSKEY:
        // Alt+Up or Alt+Down toggles the drop-down, from the combo or from the field by
        // CBX_SYSKEY.
        if ((wParam == VK_UP || wParam == VK_DOWN) && (HIWORD(lParam) & KF_ALTDOWN)) {
            ToggleDrop(c);
            return 0;
        }
        // Only the combo's own unused WM_SYSKEYDOWN goes to the common handling; the field's copy
        // is already passed on by FieldProc.
        if (message == WM_SYSKEYDOWN) *flag = 1;
        return 0;
    case CBX_FIELDFOCUS:
        c->fieldFocused = 1;
        Notify(&c->header, 4);
        return 0;
    case CBX_FIELDBLUR: {
        c->fieldFocused = 0;
        HWND to = reinterpret_cast<HWND>(wParam);
        // Focus that moves into the list leaves the drop-down open; anywhere else closes it.
        if (to != c->list) CloseDrop(c);
        if (HasEdit(c)) {
            // Losing focus commits a typed value; the window is checked afterwards because the
            // change notification may destroy the combo.
            FieldToList(c, true);
            if (!IsWindow(w)) return 0;
            // Start -1 removes the selection from the field.
            if (c->field) SendMessageA(c->field, EM_SETSEL, WPARAM(-1), 0);
        }
        Notify(&c->header, 5);
        return 0;
    }
    case CBX_CLOSE:
        CloseDrop(c);
        return 0;
    case HCM_DROPRELEASED:
        // Only a release reported by this combo's own drop-down list closes it.
        if (reinterpret_cast<HWND>(lParam) == c->list && DropDown(c)) CloseDrop(c);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
        RECT b = ButtonRect(c);
        // A press anywhere on the combo focuses the field; only a press on a drop-down's button
        // toggles and starts the capture.
        if (c->field && GetFocus() != c->field) SetFocus(c->field);
        if (!DropDown(c) || !PtInRect(&b, p)) return 0;
        ToggleDrop(c);
        c->header.flags |= CF_CAPTURED | CF_PRESSED;
        SetCapture(w);
        InvalidateRect(w, &b, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Only a press that began on the button is tracked.
        if (!(c->header.flags & CF_CAPTURED)) return 0;
        POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
        RECT b = ButtonRect(c);
        WORD pressed = PtInRect(&b, p) ? CF_PRESSED : 0;
        // The pressed look follows the mouse in and out of the button, redrawing only on change.
        if ((c->header.flags & CF_PRESSED) != pressed) {
            c->header.flags = WORD((c->header.flags & ~CF_PRESSED) | pressed);
            InvalidateRect(w, &b, FALSE);
        }
        // Moving into the open list with the button held passes the press on.
        if ((c->header.flags & CF_OPEN) && c->list) {
            // The point is compared in screen coordinates because the open list is a pop-up
            // outside the combo.
            POINT s = p;
            ClientToScreen(w, &s);
            RECT lr;
            GetWindowRect(c->list, &lr);
            if (PtInRect(&lr, s)) {
                // The capture ends and a button press is sent to the list at the point in its own
                // client coordinates, so one drag can open the list and go on choosing in it.
                c->header.flags &= WORD(~(CF_CAPTURED | CF_PRESSED));
                ReleaseCapture();
                InvalidateRect(w, &b, FALSE);
                ScreenToClient(c->list, &s);
                SendMessageA(c->list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(s.x, s.y));
            }
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (c->header.flags & CF_CAPTURED) {
            c->header.flags &= WORD(~(CF_CAPTURED | CF_PRESSED));
            // Capture is released only on the button-up; on WM_CAPTURECHANGED it is already gone.
            if (message == WM_LBUTTONUP) ReleaseCapture();
            InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    case WM_COMMAND:
        return FromChild(c, wParam, lParam);
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
        return Owner(c, message, wParam, lParam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // With CS_FOCUSBRUSH a focused edit field takes the list's focus brush.
        if ((c->header.style & CS_FOCUSBRUSH) && HasEdit(c) &&
            reinterpret_cast<HWND>(lParam) == c->field && GetFocus() == c->field && c->list)
            return ToList(c, HLM_GETFOCUSBRUSH);
        // Both kinds of colour request reach the parent as WM_CTLCOLOREDIT; without a parent the
        // field and list are white.
        if (c->header.notify)
            return SendMessageA(c->header.notify, WM_CTLCOLOREDIT, wParam, lParam);
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // New text makes both parts again, and dropHeight goes back to 0 first so the new
        // caption's "%digits" prefix, or the default, applies.
        DestroyChildren(c);
        c->dropHeight = 0;
        return MakeChildren(c, text) ? TRUE : FALSE;
    }
    case WM_GETTEXT:
        if (c->field && HasEdit(c)) return SendMessageA(c->field, message, wParam, lParam);
        // A one-line combo copies the current item's text, cut to the buffer: wParam 4 and "Apple"
        // give "App" and 3.
        if (!lParam || !wParam) return 0;
        {
            std::string text = CurrentText(c);
            size_t n = std::min(text.size(), size_t(wParam) - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
            reinterpret_cast<char*>(lParam)[n] = 0;
            return LRESULT(n);
        }
    case WM_GETTEXTLENGTH:
        if (c->field && HasEdit(c)) return SendMessageA(c->field, message, wParam, lParam);
        return LRESULT(CurrentText(c).size());
    case WM_SETFONT:
        if (c->field) SendMessageA(c->field, message, wParam, 0);
        if (c->list) SendMessageA(c->list, message, wParam, 0);
        *flag = 1; // stored by the common handling, which lays out again
        return 0;
    case HCM_GETDROPHEIGHT:
        return EffectiveDropHeight(c);
    case HCM_SETDROPHEIGHT:
        // Negative heights are refused with 0; 0 returns to the default of EffectiveDropHeight.
        if (int(wParam) < 0) return 0;
        c->dropHeight = int(wParam);
        // An open drop-down is closed and opened again so it takes the new height at once.
        if (c->header.flags & CF_OPEN) {
            CloseDrop(c);
            OpenDrop(c);
        }
        Layout(c);
        return 1;
    case HM_GETMODIFY: {
        // The combo counts as modified when the field, the list or the combo's own flag says so.
        bool field = c->field && SendMessageA(c->field, HM_GETMODIFY, 0, 0);
        bool list = c->list && ToList(c, HM_GETMODIFY);
        return (field || list || (c->header.flags & HF_MODIFIED)) ? 1 : 0;
    }
    case HM_SETMODIFY:
        if (c->field) SendMessageA(c->field, message, wParam, 0);
        if (c->list) ToList(c, message, wParam, 0);
        *flag = 1;
        return 0;
    }
    // The common messages act on the combo itself.
    if (message >= HM_GETMODIFY && message <= HM_CANCEL) {
        *flag = 1;
        return 0;
    }
    // Messages WM_USER to WM_USER + 24 are sent to the combo again 704 lower, which may bring them
    // to StandardMessage.
    if (message >= WM_USER && message <= WM_USER + 24)
        return SendMessageA(w, message - 704, wParam, lParam);
    if (message >= WM_USER + 150 && message < WM_USER + 273) {
        if (!c->list) return -1;
        WPARAM wp = wParam;
        // Data and code selections from outside go to the list with wParam forced to 1.
        if (message == HLM_SELECTDATA || message == HLM_SELECTCODE) wp = 1;
        LRESULT result = ToList(c, message, wp, lParam);
        if (ChangesCurrent(message)) ShowCurrent(c);
        return result;
    }
    // These three messages go to both the list and the field; the caller gets the list's answer.
    if (message == WM_USER + 101 || message == WM_USER + 103 || message == WM_USER + 107) {
        LRESULT result = ToList(c, message, wParam, lParam);
        if (c->field) SendMessageA(c->field, message, wParam, lParam);
        return result;
    }
    if (message >= WM_USER + 49 && message <= WM_USER + 149) {
        if (message == HLM_SETDATALINK || message == HLM_GETDATALINK || message == HLM_GETDATALEN ||
            message == HLM_GETITEMCLASS || message == HLM_GETITEMTYPE) {
            // Item questions are the list's, whatever the field is.
            LRESULT result = ToList(c, message, wParam, lParam);
            if (message == HLM_SETDATALINK) ShowCurrent(c);
            return result;
        }
        // The rest of this range is the field's; without a field it answers 0.
        return c->field ? SendMessageA(c->field, message, wParam, lParam) : 0;
    }
    *flag = 1;
    return 0;
}

} // namespace

using namespace vellum;

// Reads a leading "%" and digits as a drop height and moves the caller's pointer past them:
// "%120Name" gives 120 and leaves "Name". Without that prefix it returns 0 and leaves the pointer
// alone.
VEXPORT int VAPI GetDropHeight(const char** textPointer) {
    if (!textPointer || !*textPointer) return 0;
    const char* text = *textPointer;
    if (text[0] != '%' || !std::isdigit(static_cast<unsigned char>(text[1]))) return 0;
    long value = 0;
    const char* p = text + 1;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Digits stop adding once the value reaches 100000 but are still skipped, so the height
        // stays below 1000000 and the text after them is found.
        if (value < 100000) value = value * 10 + (*p - '0');
        ++p;
    }
    *textPointer = p;
    return int(value);
}

// Entry point of the combo's messages: it makes and registers the instance on WM_NCCREATE,
// unregisters and frees it on WM_NCDESTROY, and passes the rest to ComboMessage only for
// registered instances.
VEXPORT LRESULT VAPI HCombMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* c = static_cast<ComboInstance*>(instance);
        if (message == WM_NCCREATE) {
            ControlHeader* h = CreateInstance(window, lParam, sizeof(ComboInstance), flag);
            // Only blocks made here go into LiveCombos, which FromWindow and this handler check
            // before treating a block as a ComboInstance.
            if (h) LiveCombos().insert(h);
            return h ? TRUE : FALSE;
        }
        if (message == WM_NCDESTROY) {
            // The children are destroyed and the block unregistered only when it is a combo of
            // this library; the common instance is freed either way.
            if (LiveCombos().count(c)) {
                DestroyChildren(c);
                LiveCombos().erase(c);
            }
            DestroyInstance(window, instance, flag);
            return 0;
        }
        // A missing or unregistered instance, such as a block a host swapped in, gets only the
        // common default handling.
        if (!c || !LiveCombos().count(c)) {
            *flag = 1;
            return 0;
        }
        return ComboMessage(c, message, wParam, lParam, flag);
    });
}

// The combo's window procedure hands every message to the shared procedure with HCombMsgHandler.
VEXPORT LRESULT VAPI HCombWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HCombMsgHandler, 0);
}

// ---- exported item functions --------------------------------------------------------

VEXPORT int VAPI HLAddItems(HWND, int, const void*);
VEXPORT int VAPI HLAddItemsEx(HWND, int, const void*, const void*);
VEXPORT int VAPI HLAddItemEx(HWND, const void*, const void*);
VEXPORT int VAPI HLInsertItems(HWND, int, int, const void*);
VEXPORT int VAPI HLInsertItemsEx(HWND, int, int, const void*, const void*);
VEXPORT int VAPI HLInsertItemEx(HWND, int, const void*, const void*);
VEXPORT int VAPI HLInsertStringEx(HWND, int, const char*, const char*);
VEXPORT int VAPI HLDeleteItems(HWND, int, int, const void*);
VEXPORT int VAPI HLGetItems(HWND, int, int, void*, int, const void*);

namespace {
// Runs an HL list call on the combo's list and then shows the current item in the field, unless
// the call destroyed the combo. fail is returned when the handle is not a combo of this library or
// it has no list.
template <typename F> int OnList(HWND combo, int fail, F call) {
    ComboInstance* c = FromWindow(combo);
    if (!c || !c->list) return fail;
    int result = call(c->list);
    if (IsWindow(combo)) ShowCurrent(c);
    return result;
}
} // namespace

VEXPORT int VAPI HCAddItems(HWND combo, int count, const void* data) {
    return OnList(combo, -1, [&](HWND l) { return HLAddItems(l, count, data); });
}
VEXPORT int VAPI HCAddItemsEx(HWND combo, int count, const void* data, const void* codes) {
    return OnList(combo, -1, [&](HWND l) { return HLAddItemsEx(l, count, data, codes); });
}
VEXPORT int VAPI HCAddItemEx(HWND combo, const void* data, const void* code) {
    return OnList(combo, -1, [&](HWND l) { return HLAddItemEx(l, data, code); });
}
VEXPORT int VAPI HCInsertItems(HWND combo, int index, int count, const void* data) {
    return OnList(combo, -1, [&](HWND l) { return HLInsertItems(l, index, count, data); });
}
VEXPORT int VAPI HCInsertItemsEx(HWND combo, int index, int count, const void* data,
                                 const void* codes) {
    return OnList(combo, -1, [&](HWND l) { return HLInsertItemsEx(l, index, count, data, codes); });
}
VEXPORT int VAPI HCInsertItemEx(HWND combo, int index, const void* data, const void* code) {
    return OnList(combo, -1, [&](HWND l) { return HLInsertItemEx(l, index, data, code); });
}
VEXPORT int VAPI HCInsertStringEx(HWND combo, int index, const char* text, const char* codeText) {
    return OnList(combo, -1, [&](HWND l) { return HLInsertStringEx(l, index, text, codeText); });
}
VEXPORT int VAPI HCDeleteItems(HWND combo, int kind, int count, const void* values) {
    // Deletion reports failure as 0, the other exports as -1.
    return OnList(combo, 0, [&](HWND l) { return HLDeleteItems(l, kind, count, values); });
}
VEXPORT int VAPI HCGetItems(HWND combo, int count, int what, void* out, int kind,
                            const void* kindValues) {
    return OnList(combo, -1,
                  [&](HWND l) { return HLGetItems(l, count, what, out, kind, kindValues); });
}
