// Grid definitions: creation, copies, comparison and scaling.
#include "grid/griddef.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/memory.h"

namespace vellum {

namespace {

GridHost g_host;

// Packs the average character width into the low 16 bits and the character height into the high 16
// bits. Without a host hook every font, including the system font, measures 8 by 16.
int32_t BaseUnits(void* font) {
    if (g_host.baseUnits) return g_host.baseUnits(font);
    return 8 | (16 << 16);
}

// The fields list owns its fields.
int VAPI FreeFieldNode(HLList*, HLNode* node) {
    // The field pointer is copied out of the bytes after the node header so that the read does not
    // depend on their alignment. The field is destroyed, along with its editor, title and picture,
    // before the node that held it. The result is 1 for a freed node and 0 for null.
    if (!node) return 0;
    GridField* field;
    std::memcpy(&field, node + 1, sizeof field);
    HGFieldDestroy(field);
    MemFree(node);
    return 1;
}

// A row node is a GridRowNode header followed by itemSize record bytes. The record is copied only
// when one is given. A negative itemSize is refused.
HLNode* VAPI MakeRowNode(HLList* list, const void* record) {
    if (!list || list->itemSize < 0) return nullptr;
    auto* node = static_cast<HLNode*>(MemAlloc(sizeof(GridRowNode) + size_t(list->itemSize)));
    if (node && record) std::memcpy(RowRecord(node), record, size_t(list->itemSize));
    return node;
}

// Gives the list the record that follows the row flags, so a row's item data means its record and
// never its flags.
void* VAPI RowNodeData(HLList*, HLNode* node) {
    return node ? RowRecord(node) : nullptr;
}

// Bit 15 of a size argument asks for the default, so 0x8000 and any negative 16-bit value select
// it.
bool IsDefault(int size) {
    return (size & 0x8000) != 0;
}

int16_t Clamp16(int64_t v) {
    return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// v * to / from, rounded to the nearest integer (halves away from zero).
int16_t Rescale(int v, int to, int from) {
    int64_t n = int64_t(v) * to;
    int64_t q = (2 * n + (n >= 0 ? from : -from)) / (2 * int64_t(from));
    return Clamp16(q);
}

// Null counts as the empty string, so a null title and an empty title compare as equal.
bool SameText(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

} // namespace

void SetGridHost(const GridHost& host) {
    g_host = host;
}

// The editor pointer is cleared even when there is no hook to destroy its window, so the field
// never keeps a pointer to an editor it has let go.
void DestroyEditorOf(GridField* field) {
    if (field->editor && g_host.destroyEditor) g_host.destroyEditor(field->editor);
    field->editor = nullptr;
}

// Each item is one GridField pointer. Passing FreeFieldNode makes emptying or destroying this list
// destroy the fields themselves.
HLList* CreateFieldsList() {
    return HLListCreate(int(sizeof(GridField*)), nullptr, nullptr, nullptr, FreeFieldNode, nullptr,
                        0);
}

// The item size starts at 0. The layout code later sets itemSize to the record size and reserved
// to the cell bytes.
HLList* CreateRowsList() {
    return HLListCreate(0, MakeRowNode, nullptr, nullptr, nullptr, RowNodeData, 0);
}

HLList* CreateMapList() {
    return HLListCreate(int(sizeof(int32_t)), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

} // namespace vellum

using namespace vellum;

VEXPORT GridDef* VAPI HGridCreate(const char* name, uint32_t flags, int units, int fixedColumns,
                                  int rowHeight, int rowNumberWidth, int titleHeight,
                                  int minimumRows) {
    auto* def = static_cast<GridDef*>(MemAlloc(sizeof(GridDef)));
    if (!def) return nullptr;
    def->version = kGridVersion;
    def->flags = flags;
    def->units = int16_t(units);
    def->fixedColumns = Clamp16(fixedColumns < 0 ? 0 : fixedColumns);
    // The default sizes are pixels; a definition in dialog units gets them
    // converted with the system font.
    int cx = 0, cy = 0;
    // Units value 1 in the low two bits selects dialog units. Only then are the base units read,
    // and zero replies fall back to 4 by 8 so the divisions below stay defined.
    if ((units & 3) == 1) {
        int32_t base = BaseUnits(nullptr);
        cx = base & 0xFFFF;
        cy = (base >> 16) & 0xFFFF;
        if (cx <= 0) cx = 4;
        if (cy <= 0) cy = 8;
    }
    // A default of 20 pixels becomes 160/cy dialog units, since pixels = units * cy / 8. With the
    // native 16-pixel height that is 10 units; 140/cx gives 17 for the 35-pixel row-number width.
    def->rowHeight = IsDefault(rowHeight) ? int16_t(cy ? 160 / cy : 20) : int16_t(rowHeight);
    def->rowNumberWidth =
        IsDefault(rowNumberWidth) ? int16_t(cx ? 140 / cx : 35) : int16_t(rowNumberWidth);
    def->titleHeight = IsDefault(titleHeight) ? int16_t(cy ? 160 / cy : 20) : int16_t(titleHeight);
    def->minimumRows = int16_t(minimumRows);
    def->name = MemStrdup(name);
    def->fields = CreateFieldsList();
    def->rows = CreateRowsList();
    if (flags & GF_FIELDMAP) def->map = CreateMapList();
    // A failed name, list or map allocation hands the partial definition to HGridDestroy and
    // returns null.
    if (!def->name || !def->fields || !def->rows || ((flags & GF_FIELDMAP) && !def->map)) {
        HGridDestroy(def);
        return nullptr;
    }
    return def;
}

// The fields list destroys its fields as it goes. The rows, map and name are released before the
// definition that points at them.
VEXPORT int VAPI HGridDestroy(GridDef* def) {
    if (!def) return 0;
    HLListDestroy(def->fields);
    HLListDestroy(def->rows);
    HLListDestroy(def->map);
    MemFree(def->name);
    MemFree(def);
    return 1;
}

// Only the rows go; the fields, the map and the record layout stay.
VEXPORT int VAPI HGridEmpty(GridDef* def) {
    if (!def || !def->rows) return 0;
    return HLListEmpty(def->rows);
}

VEXPORT int VAPI HGridCopy(GridDef* destination, GridDef* source) {
    if (!destination || !source || !destination->fields || !destination->rows || !source->fields ||
        !source->rows)
        return 0;
    // A definition copied onto itself succeeds at once, because emptying it first would lose
    // everything it held.
    if (destination == source) return 1;
    try {
        // The copy replaces what the destination held: appending to its own
        // fields would leave its rows shaped for another record.
        HLListEmpty(destination->rows);
        HLListEmpty(destination->fields);
        if (destination->map) HLListEmpty(destination->map);
        // A source with a map lays its cells out in display order; the copy
        // needs the same map to read its rows the same way.
        if (source->map && !destination->map) {
            destination->map = CreateMapList();
            if (!destination->map) return 0;
        }
        const int n = FieldCount(source);
        for (int i = 0; i < n; ++i) {
            // HGFldDup keeps the source's offset. HGFixOffsets below replaces it with one computed
            // for the destination.
            GridField* copy = HGFldDup(FieldAt(source, i));
            if (!copy) return 0;
            // HLListAppend reports the new item's index, and anything but i counts as failure. The
            // duplicate is destroyed there because the list did not take it.
            if (HLListAppend(destination->fields, &copy) != i) {
                HGFieldDestroy(copy);
                return 0;
            }
        }
        // A destination that had a map of its own keeps one. Without a source map it gets the
        // identity order 0, 1, 2 and so on.
        if (destination->map) {
            for (int i = 0; i < n; ++i) {
                int32_t entry = source->map ? DisplayToField(source, i) : i;
                if (HLListAppend(destination->map, &entry) != i) return 0;
            }
        }
        // The destination has no rows at this point, so this mainly sets the record size, the cell
        // bytes and the offsets.
        if (!HGFixOffsets(destination)) return 0;

        // Row data only: the row flags and the cells' null flags start clear.
        std::vector<uint8_t> record(size_t(destination->rows->itemSize));
        HLNode* node = source->rows->head;
        for (int r = 0; r < source->rows->count; ++r, node = node->next) {
            std::fill(record.begin(), record.end(), 0);
            const uint8_t* from = RowRecord(node);
            for (int i = 0; i < n; ++i) {
                const GridField* s = FieldAt(source, i);
                const GridField* d = FieldAt(destination, i);
                // HGFieldCreate recomputes the size of any non-string field from its class and
                // type. A duplicate can therefore differ in size from a source whose size a host
                // changed, and such a cell is not copied.
                if (s->size > 0 && s->offset >= 0 && s->offset + s->size <= CellBytes(source) &&
                    d->size == s->size)
                    std::memcpy(record.data() + d->offset, from + s->offset, size_t(s->size));
            }
            if (HLListAppend(destination->rows, record.data()) != r) return 0;
        }

        char* name = MemStrdup(source->name);
        if (!name) return 0;
        MemFree(destination->name);
        destination->name = name;
        // In the packed layout version, flags, units, reserved and the five sizes take 2+4+7*2=20
        // bytes. This leaves the name and list pointers alone. It runs last, so an earlier failure
        // leaves the destination's settings as they were.
        std::memcpy(destination, source, 20); // version to minimum rows
        return 1;
    } catch (...) {
        return 0;
    }
}

VEXPORT GridDef* VAPI HGridDup(GridDef* def) {
    if (!def) return nullptr;
    // The zero sizes lack the default bit and are stored as 0; HGridCopy then overwrites them from
    // the source.
    GridDef* copy = HGridCreate(def->name, def->flags, def->units, 0, 0, 0, 0, 0);
    if (!copy) return nullptr;
    if (!HGridCopy(copy, def)) {
        HGridDestroy(copy);
        return nullptr;
    }
    return copy;
}

VEXPORT int VAPI HGridChanged(GridDef* a, GridDef* b) {
    // Two nulls are equal and one null differs.
    if (!a || !b) return a != b ? 1 : 0;
    // Units, reserved, rows, offsets and editors play no part: only settings, name and field
    // descriptions count.
    if (a->version != b->version || a->flags != b->flags || a->fixedColumns != b->fixedColumns ||
        a->rowHeight != b->rowHeight || a->rowNumberWidth != b->rowNumberWidth ||
        a->titleHeight != b->titleHeight || a->minimumRows != b->minimumRows ||
        !SameText(a->name, b->name))
        return 1;
    const int n = FieldCount(a);
    if (n != FieldCount(b)) return 1;
    for (int i = 0; i < n; ++i) {
        const GridField* x = FieldAt(a, i);
        const GridField* y = FieldAt(b, i);
        if (!x || !y) return x != y ? 1 : 0;
        if (!SameText(x->title, y->title) || !SameText(x->picture, y->picture) ||
            x->flags != y->flags || x->width != y->width || x->dropHeight != y->dropHeight ||
            x->size != y->size || x->cls != y->cls || x->type != y->type || x->cls2 != y->cls2 ||
            x->type2 != y->type2 || x->kind != y->kind || x->value != y->value)
            return 1;
    }
    return 0;
}

VEXPORT int VAPI HGridScale(GridDef* def, void* oldFont, void* newFont) {
    if (!def) return 0;
    // A font of -1 stands for dialog units.
    auto units = [](void* font, int& cx, int& cy) {
        // For example, a row height of 20 scaled from an 8 by 16 font to dialog units gives
        // Rescale(20, 8, 16) = 10.
        if (reinterpret_cast<intptr_t>(font) == -1) {
            cx = 4;
            cy = 8;
            return;
        }
        int32_t base = BaseUnits(font);
        cx = base & 0xFFFF;
        cy = (base >> 16) & 0xFFFF;
    };
    int ox, oy, nx, ny;
    units(oldFont, ox, oy);
    units(newFont, nx, ny);
    // Only the old units divide, so only they must be positive.
    if (ox <= 0 || oy <= 0) return 0;
    def->rowNumberWidth = Rescale(def->rowNumberWidth, nx, ox);
    def->rowHeight = Rescale(def->rowHeight, ny, oy);
    def->titleHeight = Rescale(def->titleHeight, ny, oy);
    const int n = FieldCount(def);
    for (int i = 0; i < n; ++i) {
        GridField* f = FieldAt(def, i);
        if (!f) continue;
        f->width = Rescale(f->width, nx, ox);
        f->dropHeight = Rescale(f->dropHeight, ny, oy);
    }
    return 1;
}

VEXPORT int VAPI HGCreateFldMap(GridDef* def) {
    // A definition that already has a map is refused.
    if (!def || def->map) return 0;
    HLList* map = CreateMapList();
    if (!map) return 0;
    const int n = FieldCount(def);
    // The identity map places cells in field order, which is the order used without a map, so no
    // offsets or rows change.
    for (int32_t i = 0; i < n; ++i) {
        if (HLListAppend(map, &i) != i) {
            HLListDestroy(map);
            return 0;
        }
    }
    def->map = map;
    def->flags |= GF_FIELDMAP;
    return 1;
}
