// Cells of a grid, addressed through its window: reading and writing their
// bytes and their text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/typeddata.h"
#include "grid/grid.h"

using namespace vellum;

namespace {

// Messages of the list editors that translate between an item's data and
// its code.
constexpr UINT HLM_GETDATALEN = WM_USER + 109;
constexpr UINT HLM_GETDATA = WM_USER + 162;
constexpr UINT HLM_GETCODE = WM_USER + 163;
constexpr UINT HLM_FINDDATA = WM_USER + 177;
constexpr UINT HLM_GETCODELEN = WM_USER + 183;
constexpr UINT HLM_FINDCODE = WM_USER + 185;

struct Cell {
    GridInstance* grid;
    GridDef* def;
    GridField* field;
    int fieldIndex;
    HLNode* row;
    int rowIndex;
    uint8_t* record;
    int size;
};

// Finds a cell, checking that it lies inside its row's record (a host can
// change a field's size without recomputing the layout).
bool Locate(HWND window, int fieldIndex, int rowIndex, Cell& cell) {
    cell.grid = GridOf(window);
    cell.def = cell.grid ? cell.grid->def : nullptr;
    GridDef* def = cell.def;
    if (!def || !def->fields || !def->rows) return false;
    cell.field = FieldAt(def, fieldIndex);
    if (!cell.field || rowIndex < 0 || rowIndex >= def->rows->count) return false;
    const int fields = FieldCount(def);
    const int64_t cells = CellBytes(def);
    cell.size = cell.field->size > 0 ? cell.field->size : 0;
    if (cell.field->offset < 0 || cell.field->offset + cell.size > cells ||
        cells + 2 * int64_t(fields) > def->rows->itemSize)
        return false;
    cell.fieldIndex = fieldIndex;
    cell.rowIndex = rowIndex;
    cell.row = HLListGetItem(def->rows, rowIndex);
    cell.record = RowRecord(cell.row);
    return true;
}

// The class and type of what the cell stores: a list column may keep the
// item's code instead of its data.
bool StoresCode(const GridField* f) {
    return (f->flags & FF_STORECODE) && (f->kind == 'd' || f->kind == 'l');
}

bool IsStringType(int cls, int type) {
    return cls == 's' || (cls == 'm' && type == 's');
}

HWND EditorWindow(const GridField* f) {
    auto* editor = static_cast<const ControlHeader*>(f->editor);
    return editor && IsWindow(editor->window) ? editor->window : nullptr;
}

int SetCell(HWND window, Cell& cell, const void* data) {
    if (cell.size == 0) return 0;
    const GridField* f = cell.field;
    uint8_t* at = cell.record + f->offset;
    const int cls = StoresCode(f) ? f->cls2 : f->cls;
    const int type = StoresCode(f) ? f->type2 : f->type;
    std::memset(at, 0, size_t(cell.size));
    if (data) {
        if (IsStringType(cls, type)) {
            // Cut so that the cell keeps its terminator.
            const char* text = static_cast<const char*>(data);
            size_t n = 0;
            while (n + 1 < size_t(cell.size) && text[n])
                ++n;
            std::memcpy(at, text, n);
        } else {
            std::memcpy(at, data, size_t(cell.size));
        }
    }
    uint16_t flags = GetCellFlags(cell.def, cell.record, cell.fieldIndex);
    flags = data ? uint16_t(flags & ~CF_NULL) : uint16_t(flags | CF_NULL);
    SetCellFlags(cell.def, cell.record, cell.fieldIndex, flags);

    GridInstance* g = cell.grid;
    RowFlags(cell.row) |= RF_MODIFIED;
    g->pendingColumn = int16_t(FieldToDisplay(cell.def, cell.fieldIndex));
    g->pendingRow = int16_t(cell.rowIndex);
    if (g->rowBuffer && cell.rowIndex == g->currentRow)
        std::memcpy(g->rowBuffer, cell.record, size_t(cell.def->rows->itemSize));
    Notify(&g->header, HGN_CELLCHANGED);
    // The receiver may have closed the grid or replaced its definition.
    if (GridOf(window) != g || g->def != cell.def) return 1;

    HLList* rows = cell.def->rows;
    if ((cell.def->flags & GF_EMPTYLASTROW) && cell.row == rows->tail &&
        !(g->header.flags & GIF_CALLBACK)) {
        const int before = rows->count;
        HLListAppend(rows, nullptr);
        if (rows->count > before) RowFlags(rows->tail) |= RF_NEW;
    }
    InvalidateRect(window, nullptr, FALSE);
    g->header.flags |= HF_MODIFIED;
    return 1;
}

// A zero-filled copy of the cell with room for a terminator, so that a
// string cell that a host filled to the brim still formats safely.
std::vector<uint8_t> CellCopy(const Cell& cell, size_t atLeast = 64) {
    std::vector<uint8_t> copy(std::max(size_t(cell.size), atLeast) + 1, 0);
    std::memcpy(copy.data(), cell.record + cell.field->offset, size_t(cell.size));
    return copy;
}

// A list column that stores codes translates through its editor, both ways:
// find the entry by one side (find), then fetch the other side (length, get)
// into a zero-filled buffer of at least `atLeast` bytes.  False when there is
// no editor or no such entry.
bool TranslateThroughEditor(const GridField* f, UINT find, UINT length, UINT get,
                            const uint8_t* key, size_t atLeast, std::vector<uint8_t>& out) {
    HWND editor = EditorWindow(f);
    if (!editor) return false;
    const LRESULT index = SendMessageA(editor, find, 0, reinterpret_cast<LPARAM>(key));
    if (index < 0) return false;
    const LRESULT size = SendMessageA(editor, length, WPARAM(index), 0);
    out.assign(std::max(atLeast, size_t(std::max<LRESULT>(size, 0)) + 1), 0);
    return SendMessageA(editor, get, WPARAM(index), reinterpret_cast<LPARAM>(out.data())) != 0;
}

} // namespace

VEXPORT void* VAPI HGOffsetPtr(HWND gridWindow, int field, void* record) {
    GridInstance* g = GridOf(gridWindow);
    if (!g || !record) return nullptr;
    GridField* f = FieldAt(g->def, field);
    if (!f) return nullptr;
    return static_cast<uint8_t*>(record) + f->offset;
}

VEXPORT int VAPI HGGetCellData(HWND gridWindow, int field, int row, void* out) {
    return int(Guarded([&]() -> LRESULT {
        Cell cell;
        if (!Locate(gridWindow, field, row, cell)) return 0;
        if (out) std::memcpy(out, cell.record + cell.field->offset, size_t(cell.size));
        return (GetCellFlags(cell.def, cell.record, field) & CF_NULL) ? 0 : 1;
    }));
}

VEXPORT int VAPI HGSetCellData(HWND gridWindow, int field, int row, const void* data) {
    return int(Guarded([&]() -> LRESULT {
        Cell cell;
        return Locate(gridWindow, field, row, cell) ? SetCell(gridWindow, cell, data) : 0;
    }));
}

VEXPORT int VAPI HGSetCellString(HWND gridWindow, int field, int row, const char* text) {
    return HGSetCellData(gridWindow, field, row, text);
}

VEXPORT int VAPI HGGetCellText(HWND gridWindow, int field, int row, char* buffer, int size) {
    return int(Guarded([&]() -> LRESULT {
        if (buffer && size > 0) buffer[0] = 0;
        Cell cell;
        if (!buffer || size <= 0 || !Locate(gridWindow, field, row, cell)) return 0;
        const GridField* f = cell.field;
        // A null cell has no value to show.
        if (GetCellFlags(cell.def, cell.record, field) & CF_NULL) return 0;
        std::vector<uint8_t> value = CellCopy(cell);
        switch (f->kind) {
        case 'c':
        case 'e':
        case 'k':
            break;
        case 'd':
        case 'l':
            if (StoresCode(f)) {
                std::vector<uint8_t> data;
                if (!TranslateThroughEditor(f, HLM_FINDCODE, HLM_GETDATALEN, HLM_GETDATA,
                                            value.data(), 65, data))
                    return 0;
                data.back() = 0;
                value.swap(data);
            }
            break;
        default:
            return 0;
        }
        return FormatData(value.data(), f->cls, f->type, f->picture, buffer, size, nullptr, 0);
    }));
}

VEXPORT int VAPI HGSetCellText(HWND gridWindow, int field, int row, const char* text) {
    return int(Guarded([&]() -> LRESULT {
        Cell cell;
        if (!Locate(gridWindow, field, row, cell)) return 0;
        const GridField* f = cell.field;
        if (!std::strchr("cdekl", f->kind) || !f->kind) return 0;
        if (!text) return SetCell(gridWindow, cell, nullptr);
        // Strings are read whole, so the buffer has room for the text.
        std::vector<uint8_t> value(
            std::max({size_t(32), size_t(cell.size) + 1, std::strlen(text) + 1}), 0);
        if (ParseData(nullptr, value.data(), f->cls, f->type, f->picture, text, nullptr) != 0)
            return 0;
        if (StoresCode(f)) {
            std::vector<uint8_t> code;
            if (!TranslateThroughEditor(f, HLM_FINDDATA, HLM_GETCODELEN, HLM_GETCODE, value.data(),
                                        std::max(size_t(32), size_t(cell.size) + 1), code))
                return 0;
            return SetCell(gridWindow, cell, code.data());
        }
        return SetCell(gridWindow, cell, value.data());
    }));
}
