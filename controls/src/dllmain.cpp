// Library start-up: the entry point, the window classes and the
// international settings read from the profile.
#include "core/resource_ids.h"
#include "core/vellum.h"
#include "data/intl.h"
#include "data/typeddata.h"
#include "grid/griddef.h"

VEXPORT LONG VAPI GetBaseUnits(HFONT font);

namespace vellum {

namespace {

bool g_initialised;
HCURSOR g_arrow;
HCURSOR g_ibeam;
HCURSOR g_gridCursor;

class ProfileSource : public IntlSource {
  public:
    int getString(const char* key, const char* def, char* out, int size) override {
        return int(GetProfileStringA("Intl", key, def, out, DWORD(size)));
    }
    int getInt(const char* key, int def) override { return int(GetProfileIntA("Intl", key, def)); }
};

void Register(const char* name, UINT style, int extraBytes, WNDPROC procedure, HCURSOR cursor,
              HBRUSH background, HICON icon = nullptr) {
    WNDCLASSA wc = {};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = extraBytes;
    wc.hInstance = ModuleInstance();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

HBRUSH SysBrush(int index) {
    return reinterpret_cast<HBRUSH>(INT_PTR(index + 1));
}

// ParseData's window side: the invalid-value notification and the focus.
int ControlIdOf(void* window) {
    ControlHeader* c = FindControl(static_cast<HWND>(window));
    return c ? int(LOWORD(c->id)) : GetDlgCtrlID(static_cast<HWND>(window));
}

int NotifyInvalid(void* window) {
    ControlHeader* c = FindControl(static_cast<HWND>(window));
    return c ? int(Notify(c, HN_INVALIDVALUE)) : 0;
}

void GiveFocus(void* window) {
    HWND w = static_cast<HWND>(window);
    if (!IsWindow(w)) return;
    // An edit field reads its text back while it loses the focus (or while it
    // is destroyed); taking the focus back in the middle of that change
    // confuses the focus chain, so the field is asked to take it afterwards.
    char name[16];
    if (GetClassNameA(w, name, sizeof name) &&
        (lstrcmpiA(name, "HEdit") == 0 || lstrcmpiA(name, "HEdit_SS") == 0)) {
        PostMessageA(w, HEM_REFOCUS, 0, 0);
        return;
    }
    SetFocus(w);
}

// What grid definitions need of windows: font measures and editor windows.
int32_t FontUnits(void* font) {
    return GetBaseUnits(static_cast<HFONT>(font));
}

void DestroyEditor(void* editor) {
    HWND window = static_cast<ControlHeader*>(editor)->window;
    if (IsWindow(window)) DestroyWindow(window);
}

} // namespace

HCURSOR ArrowCursor() {
    return g_arrow;
}
HCURSOR IBeamCursor() {
    return g_ibeam;
}

} // namespace vellum

using namespace vellum;

VEXPORT int VAPI GetIntlSettings() {
    ProfileSource source;
    return LoadIntlSettings(source);
}

VEXPORT void VAPI VellumInit() {
    if (g_initialised) return;
    TypedDataHost host;
    host.controlId = ControlIdOf;
    host.notifyInvalid = NotifyInvalid;
    host.giveFocus = GiveFocus;
    SetTypedDataHost(host);
    GridHost gridHost;
    gridHost.baseUnits = FontUnits;
    gridHost.destroyEditor = DestroyEditor;
    SetGridHost(gridHost);

    GetIntlSettings();
    g_ibeam = LoadCursorA(nullptr, IDC_IBEAM);
    g_arrow = LoadCursorA(nullptr, IDC_ARROW);

    const UINT sized = CS_VREDRAW | CS_HREDRAW;
    Register("HButt", sized | CS_DBLCLKS | CS_PARENTDC, 8, HButtWnd, g_arrow,
             SysBrush(COLOR_WINDOW));
    Register("HEdit_SS", sized | CS_DBLCLKS, 4, HEditWnd, g_arrow, nullptr);
    Register("HEdit", sized | CS_DBLCLKS, 4, HEditWnd, g_arrow, nullptr);
    Register("HList", sized | CS_DBLCLKS, 4, HListWnd, nullptr, nullptr);
    Register("HStat", sized | CS_DBLCLKS, 4, HStatWnd, g_arrow, nullptr);
    Register("HTool", 0, 4, HToolWnd, g_arrow, nullptr);
    Register("HComb", sized, 8, HCombWnd, g_arrow, SysBrush(COLOR_WINDOW));

    // The drop-down list is the list class with its own procedure, saved
    // bits under it and one more word.
    WNDCLASSA drop = {};
    if (GetClassInfoA(ModuleInstance(), "HList", &drop)) {
        drop.style |= CS_SAVEBITS;
        drop.cbWndExtra += 4;
        drop.lpfnWndProc = HDropWnd;
        drop.lpszClassName = "HDrop";
        RegisterClassA(&drop);
    }

    if (!g_gridCursor) {
        g_gridCursor = LoadCursorA(ModuleInstance(), MAKEINTRESOURCEA(IDC_GRID));
        if (g_gridCursor) {
            HICON icon = LoadIconA(ModuleInstance(), MAKEINTRESOURCEA(IDI_GRID));
            Register("HGrid", CS_DBLCLKS, 4, HGridWnd, g_gridCursor, SysBrush(COLOR_WINDOW), icon);
        }
    }
    g_initialised = true;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetModuleInstance(instance);
        try {
            VellumInit();
        } catch (...) {
        }
    }
    return TRUE;
}
