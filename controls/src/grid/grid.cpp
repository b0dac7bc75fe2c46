// The data grid class "HGrid": creation from the window text, ownership of
// the definition shown, and the messages that change its fields.
#include <cstring>

#include "core/control.h"
#include "grid/grid.h"

using namespace vellum;

namespace {

// The most rows a grid holds.
constexpr int kMaxRows = 32760;

// Window style bits that a definition decides; the window decides the rest.
constexpr DWORD kDefinitionStyleChild = 0x1CB5FFFF;
constexpr DWORD kDefinitionStylePopup = 0x1CB4FFFF;

void SetCurrentCell(GridInstance* g, int column, int row) {
    g->currentColumn = g->anchorColumn = int16_t(column);
    g->currentRow = g->anchorRow = int16_t(row);
}

// Takes the definition: the window owns it from now on.
LRESULT Attach(GridInstance* g, GridDef* def, bool repaint) {
    if (!def || !def->fields || !def->rows) return 0;
    if (g->def && g->def != def) HGridDestroy(g->def);
    g->def = def;
    const int fields = FieldCount(def);
    if (def->fixedColumns > fields) def->fixedColumns = int16_t(fields);
    if (def->flags & GF_ROWSELECT)
        SetCurrentCell(g, -1, -1);
    else
        SetCurrentCell(g, 0, 0);
    const int minimum = def->minimumRows < kMaxRows ? def->minimumRows : kMaxRows;
    while (def->rows->count < minimum) {
        const int before = def->rows->count;
        HLListAppend(def->rows, nullptr);
        if (def->rows->count == before) break;
    }
    // The row kept for new entries is new until something is typed into it.
    if ((def->flags & GF_EMPTYLASTROW) && def->rows->count < kMaxRows) {
        const int before = def->rows->count;
        HLListAppend(def->rows, nullptr);
        if (def->rows->count > before) RowFlags(def->rows->tail) |= RF_NEW;
    }
    if (repaint) InvalidateRect(g->header.window, nullptr, TRUE);
    return 1;
}

// The definition named by the window text: the creating module's resource,
// else the file of that name, else an empty one made from the window style.
GridDef* DefinitionFor(const CREATESTRUCTA* cs) {
    const char* name = cs->lpszName;
    if (name && IS_INTRESOURCE(name)) name = nullptr;
    GridDef* def = nullptr;
    if (name && *name) {
        def = LoadGridResource(cs->hInstance, name);
        if (!def) def = HGridLoad(name, nullptr);
    }
    if (!def) def = HGridCreate(name, DWORD(cs->style), 1, 0, -1, -1, -1, 0);
    return def;
}

LRESULT Create(HWND window, GridInstance* g, const CREATESTRUCTA* cs) {
    GridDef* def = DefinitionFor(cs);
    if (!def) return -1;
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    const DWORD mask = (style & WS_CHILD) ? kDefinitionStyleChild : kDefinitionStylePopup;
    const DWORD merged = (def->flags & mask) | (style & ~mask);
    def->flags = merged;
    g->header.style = merged;
    SetWindowLongA(window, GWL_STYLE, LONG(merged));
    if (!Attach(g, def, false)) {
        HGridDestroy(def);
        return -1;
    }
    return 0;
}

LRESULT VAPI HGridMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* g = static_cast<GridInstance*>(instance);
        if (message == WM_NCDESTROY && g) {
            HGridDestroy(g->def);
            g->def = nullptr;
        }
        LRESULT result = 0;
        if (Lifecycle<GridInstance>(window, message, lParam, flag, instance, result)) return result;
        switch (message) {
        case WM_CREATE:
            return Create(window, g, reinterpret_cast<const CREATESTRUCTA*>(lParam));
        case HGM_SETDEF:
            return Attach(g, reinterpret_cast<GridDef*>(lParam), wParam != 0);
        case HGM_GETDEF:
            return reinterpret_cast<LRESULT>(g->def);
        case HGM_ADDFIELD:
            return AppendField(g->def, reinterpret_cast<GridField*>(lParam));
        case HGM_INSERTFIELD:
            return InsertField(g->def, reinterpret_cast<GridField*>(lParam), int(wParam));
        case HGM_DELETEFIELD:
            return DeleteField(g->def, int(wParam));
        case HGM_MOVEFIELD:
            return MoveField(g->def, int(wParam), int(lParam));
        }
        *flag = 1;
        return 0;
    });
}

} // namespace

namespace vellum {

GridInstance* GridOf(HWND window) {
    char name[8];
    if (!window || !GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, "HGrid") != 0)
        return nullptr;
    return reinterpret_cast<GridInstance*>(GetWindowLongPtrA(window, 0));
}

} // namespace vellum

VEXPORT LRESULT VAPI HGridWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SharedWndProc(window, message, wParam, lParam, HGridMsgHandler, 0);
}
