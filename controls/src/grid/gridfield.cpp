// Grid fields and the layout of the row records: cell offsets in display
// order, flag words in field order, and the reshaping of every row when
// fields come, go or move.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/memory.h"
#include "grid/griddef.h"

namespace vellum {

namespace {

// A layout computed but not yet applied. Cells lie in display order, and the flag words follow
// cellBytes in field order. recordSize is cellBytes plus two bytes per field.
struct Layout {
    std::vector<GridField*> fields; // field order
    std::vector<int32_t> display;   // field indexes in display order
    std::vector<int32_t> offsets;   // per field index
    int32_t cellBytes = 0;
    int32_t recordSize = 0;
};

// A zero or negative size takes no bytes.
int32_t CellSize(const GridField* field) {
    return field && field->size > 0 ? field->size : 0;
}

std::vector<GridField*> FieldsOf(GridDef* def) {
    std::vector<GridField*> out;
    const int n = FieldCount(def);
    out.reserve(size_t(n));
    HLNode* node = def->fields->head;
    // Walks count nodes from the head, so the list's count must match its chain.
    for (int i = 0; i < n; ++i, node = node->next) {
        GridField* field;
        std::memcpy(&field, node + 1, sizeof field);
        out.push_back(field);
    }
    return out;
}

// Returns the raw entries, stray ones included; an empty vector when there is no map.
std::vector<int32_t> MapOf(GridDef* def) {
    std::vector<int32_t> out;
    if (!def->map) return out;
    HLNode* node = def->map->head;
    for (int i = 0; i < def->map->count; ++i, node = node->next) {
        int32_t entry;
        std::memcpy(&entry, node + 1, sizeof entry);
        out.push_back(entry);
    }
    return out;
}

// Completes a layout from its fields and (optional) map: every field gets a
// display position exactly once, even when a host left the map short or
// with stray entries, so that no two cells can overlap.  False when a cell
// would start beyond what a 16-bit offset reaches.
bool Complete(Layout& layout, const std::vector<int32_t>* map) {
    // For example, with sizes A=4, B=2, C=8 and the map [2,0,2,7], entry 2 is placed, then 0, the
    // second 2 is skipped and 7 is out of range. B is then added last, giving the display [2,0,1].
    // The offsets come out C=0, A=8, B=12, with cellBytes 14 and a record of 14+6=20.
    const size_t n = layout.fields.size();
    std::vector<char> placed(n, 0);
    layout.display.clear();
    if (map) {
        for (int32_t entry : *map) {
            if (entry >= 0 && size_t(entry) < n && !placed[size_t(entry)]) {
                placed[size_t(entry)] = 1;
                layout.display.push_back(entry);
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (!placed[i]) layout.display.push_back(int32_t(i));
    layout.offsets.assign(n, 0);
    int64_t at = 0;
    for (int32_t index : layout.display) {
        // Only the start is checked, so the last cell may run past 0x7FFF as long as it starts
        // within it.
        if (at > kLastCellOffset) return false;
        layout.offsets[size_t(index)] = int32_t(at);
        at += CellSize(layout.fields[size_t(index)]);
    }
    int64_t record = at + 2 * int64_t(n);
    if (record > 0x7FFFFFFF) return false;
    layout.cellBytes = int32_t(at);
    layout.recordSize = int32_t(record);
    return true;
}

// Recomputed from the fields and the map; the offsets stored in the fields are ignored.
bool CurrentLayout(GridDef* def, Layout& layout) {
    layout.fields = FieldsOf(def);
    std::vector<int32_t> map = MapOf(def);
    return Complete(layout, def->map ? &map : nullptr);
}

// New row nodes for every row, made before anything changes so that a
// failure leaves the definition as it was.
struct NewRows {
    // Owns its nodes until CommitRows clears the vector, so any early return frees them.
    std::vector<HLNode*> nodes;
    ~NewRows() {
        for (HLNode* node : nodes)
            MemFree(node);
    }
};

template <typename Copy>
bool PrepareRows(GridDef* def, int32_t recordSize, NewRows& out, Copy copy) {
    HLList* rows = def->rows;
    out.nodes.reserve(size_t(rows->count));
    HLNode* node = rows->head;
    // Walks the same number of rows as the list counts. Each new node keeps its row flags, and the
    // copy function fills its record.
    for (int r = 0; r < rows->count; ++r, node = node->next) {
        auto* fresh = static_cast<HLNode*>(MemAlloc(sizeof(GridRowNode) + size_t(recordSize)));
        if (!fresh) return false;
        out.nodes.push_back(fresh);
        RowFlags(fresh) = RowFlags(node);
        copy(RowRecord(node), RowRecord(fresh));
    }
    return true;
}

void CommitRows(GridDef* def, NewRows& prepared, const Layout& layout) {
    HLList* rows = def->rows;
    HLNode* node = rows->head;
    // Exactly as many old nodes are freed as new ones were prepared, which is one per row.
    for (size_t i = 0; i < prepared.nodes.size(); ++i) {
        HLNode* next = node->next;
        MemFree(node);
        node = next;
    }
    const size_t count = prepared.nodes.size();
    // The last node's next points back to the first, closing the chain into a ring.
    for (size_t i = 0; i < count; ++i)
        prepared.nodes[i]->next = prepared.nodes[(i + 1) % count];
    rows->head = count ? prepared.nodes.front() : nullptr;
    rows->tail = count ? prepared.nodes.back() : nullptr;
    // The old cursor pointed into a freed node.
    rows->cursor = rows->head;
    rows->cursorIndex = 0;
    rows->itemSize = layout.recordSize;
    // CellBytes and GetCellFlags read the cell-byte count from reserved, so it must change
    // together with the records.
    rows->reserved = layout.cellBytes;
    prepared.nodes.clear();
    for (size_t i = 0; i < layout.fields.size(); ++i)
        layout.fields[i]->offset = int16_t(layout.offsets[i]);
}

// Rows for a new layout: each field that is in both keeps its cell bytes and
// its null flag; a new field's cell is zero and not null.
bool Reshape(GridDef* def, const Layout& before, const Layout& after, NewRows& out) {
    // Fields are matched by pointer, so a field keeps its bytes whatever its index before and
    // after.
    std::unordered_map<const GridField*, size_t> old;
    for (size_t i = 0; i < before.fields.size(); ++i)
        old[before.fields[i]] = i;
    const int32_t oldCells = before.cellBytes;
    return PrepareRows(def, after.recordSize, out, [&](const uint8_t* from, uint8_t* to) {
        for (size_t j = 0; j < after.fields.size(); ++j) {
            auto it = old.find(after.fields[j]);
            if (it == old.end()) continue;
            const size_t i = it->second;
            const int32_t size = CellSize(after.fields[j]);
            if (size) std::memcpy(to + after.offsets[j], from + before.offsets[i], size_t(size));
            // The flag word moves from old index i to new index j. For example, after inserting at
            // 0, field 0's word moves to slot 1.
            std::memcpy(to + after.cellBytes + 2 * j, from + oldCells + 2 * i, 2);
        }
    });
}

// Overwrites values in place and never adds or removes nodes. The map's node count must be
// adjusted before the call, and it stops at the shorter of the two lengths.
void SetMapEntries(GridDef* def, const std::vector<int32_t>& entries) {
    HLNode* node = def->map->head;
    for (int i = 0; i < def->map->count && size_t(i) < entries.size(); ++i, node = node->next)
        std::memcpy(node + 1, &entries[size_t(i)], sizeof(int32_t));
}

bool Usable(const GridDef* def) {
    return def && def->fields && def->rows;
}

} // namespace

int FieldCount(const GridDef* def) {
    return def && def->fields ? def->fields->count : 0;
}

GridField* FieldAt(GridDef* def, int index) {
    if (!def || !def->fields || index < 0) return nullptr;
    HLNode* node = HLListGetItem(def->fields, index);
    if (!node) return nullptr;
    GridField* field;
    std::memcpy(&field, node + 1, sizeof field);
    return field;
}

int DisplayToField(GridDef* def, int position) {
    const int n = FieldCount(def);
    if (position < 0 || position >= n) return -1;
    // Without a map, display position and field index are the same.
    if (!def->map) return position;
    HLNode* node = HLListGetItem(def->map, position);
    if (!node) return -1;
    int32_t entry;
    std::memcpy(&entry, node + 1, sizeof entry);
    // A stray entry reads as -1.
    return entry >= 0 && entry < n ? entry : -1;
}

int FieldToDisplay(GridDef* def, int index) {
    const int n = FieldCount(def);
    if (index < 0 || index >= n) return -1;
    if (!def->map) return index;
    HLNode* node = def->map->head;
    // The first map position holding the index wins; -1 when the map lacks it.
    for (int i = 0; i < def->map->count; ++i, node = node->next) {
        int32_t entry;
        std::memcpy(&entry, node + 1, sizeof entry);
        if (entry == index) return i;
    }
    return -1;
}

uint16_t GetCellFlags(const GridDef* def, const uint8_t* record, int fieldIndex) {
    uint16_t flags;
    // There is no bounds check: the caller keeps fieldIndex below the field count, as Locate does.
    std::memcpy(&flags, record + CellBytes(def) + 2 * fieldIndex, 2);
    return flags;
}

void SetCellFlags(const GridDef* def, uint8_t* record, int fieldIndex, uint16_t flags) {
    std::memcpy(record + CellBytes(def) + 2 * fieldIndex, &flags, 2);
}

namespace {

// Appending to a definition without rows leaves every other cell where it
// is: the new cell goes last.  (Files with many fields load in linear time.)
int AppendWithoutRows(GridDef* def, GridField* field) {
    // For example, with cellBytes 14, three fields and a new 4-byte field, the new offset is 14,
    // cellBytes becomes 18 and the record 18+2*4=26.
    const int n = FieldCount(def);
    const int32_t offset = CellBytes(def);
    const int64_t record = int64_t(offset) + CellSize(field) + 2 * (int64_t(n) + 1);
    if (offset < 0 || offset > kLastCellOffset || record > 0x7FFFFFFF) return -1;
    // Both nodes are made before either is linked, so a failure leaves the definition unchanged.
    HLNode* fieldNode = MakeListNode(def->fields, &field);
    if (!fieldNode) return -1;
    HLNode* mapNode = nullptr;
    if (def->map) {
        // The new field's index is n, listed at the end of the display.
        int32_t entry = n;
        mapNode = MakeListNode(def->map, &entry);
        if (!mapNode) {
            MemFree(fieldNode);
            return -1;
        }
        LinkNode(def->map, mapNode, -1);
    }
    LinkNode(def->fields, fieldNode, -1);
    field->offset = int16_t(offset);
    def->rows->reserved = offset + CellSize(field);
    def->rows->itemSize = int32_t(record);
    return n;
}

bool Contains(GridDef* def, const GridField* field) {
    HLNode* node = def->fields->head;
    for (int i = 0; i < def->fields->count; ++i, node = node->next) {
        GridField* f;
        std::memcpy(&f, node + 1, sizeof f);
        if (f == field) return true;
    }
    return false;
}

int Insert(GridDef* def, GridField* field, int index, bool fresh) {
    if (!Usable(def) || !field) return -1;
    // A field belongs to one definition once.
    if (!fresh && Contains(def, field)) return -1;
    const int count = FieldCount(def);
    // The fast path needs an append, no rows, a map as long as the fields, and a stored record
    // size that matches the stored cell bytes, so that the cell-byte count can be trusted.
    if ((index < 0 || index >= count) && def->rows->count == 0 &&
        (!def->map || def->map->count == count) &&
        def->rows->itemSize == CellBytes(def) + 2 * count)
        return AppendWithoutRows(def, field);
    Layout before;
    if (!CurrentLayout(def, before)) return -1;
    const int n = int(before.fields.size());
    // An index out of range means append.
    const int at = index < 0 || index >= n ? n : index;

    Layout after;
    after.fields = before.fields;
    after.fields.insert(after.fields.begin() + at, field);
    std::vector<int32_t> map;
    int mapPosition = 0;
    if (def->map) {
        map = MapOf(def);
        // Field indexes from the insertion point on grow by one. For example, the map [1,0] with
        // an insert at 1 becomes [2,0], then [2,1,0].
        for (int32_t& entry : map)
            if (entry >= at) ++entry;
        // The new field is shown at the position equal to its index, or at the end of a short map.
        mapPosition = std::min(at, int(map.size()));
        map.insert(map.begin() + mapPosition, at);
    }
    if (!Complete(after, def->map ? &map : nullptr)) return -1;

    NewRows rows;
    // The rows are reshaped before any node is made, because reshaping is the step most likely to
    // fail.
    if (!Reshape(def, before, after, rows)) return -1;
    HLNode* fieldNode = MakeListNode(def->fields, &field);
    if (!fieldNode) return -1;
    HLNode* mapNode = nullptr;
    if (def->map) {
        int32_t entry = at;
        mapNode = MakeListNode(def->map, &entry);
        if (!mapNode) {
            MemFree(fieldNode);
            return -1;
        }
    }
    // Nothing can fail from here on.
    LinkNode(def->fields, fieldNode, at);
    if (def->map) {
        LinkNode(def->map, mapNode, mapPosition);
        // LinkNode added only the node holding `at`. The older nodes still hold the old numbers
        // until the whole renumbered map is written.
        SetMapEntries(def, map);
    }
    // Committed last, so the stored offsets include the new field.
    CommitRows(def, rows, after);
    return at;
}

} // namespace

int InsertField(GridDef* def, GridField* field, int index) {
    return Insert(def, field, index, false);
}

int AppendField(GridDef* def, GridField* field, bool fresh) {
    return Insert(def, field, -1, fresh);
}

int MoveField(GridDef* def, int from, int to) {
    if (!Usable(def)) return -1;
    const int n = FieldCount(def);
    // Moving a field onto itself is refused, as is any index out of range.
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return -1;
    Layout before;
    if (!CurrentLayout(def, before)) return -1;
    Layout after;
    after.fields = before.fields;
    GridField* moving = after.fields[size_t(from)];
    after.fields.erase(after.fields.begin() + from);
    after.fields.insert(after.fields.begin() + to, moving);
    std::vector<int32_t> map;
    if (def->map) {
        // The map follows the fields, so what is shown where stays.
        auto renumber = [&](int32_t i) -> int32_t {
            // For example, moving 1 to 3 maps 1 to 3, 2 to 1 and 3 to 2, and leaves 0 and 4 alone.
            if (i == from) return to;
            if (from < to && i > from && i <= to) return i - 1;
            if (to < from && i >= to && i < from) return i + 1;
            return i;
        };
        map = MapOf(def);
        for (int32_t& entry : map)
            if (entry >= 0 && entry < n) entry = renumber(entry);
    }
    if (!Complete(after, def->map ? &map : nullptr)) return -1;
    NewRows rows;
    if (!Reshape(def, before, after, rows)) return -1;
    // The fields list moves only after the reshaped rows exist.
    HLListMove(def->fields, from, to);
    if (def->map) SetMapEntries(def, map);
    CommitRows(def, rows, after);
    return to;
}

int DeleteField(GridDef* def, int index) {
    if (!Usable(def)) return 0;
    const int n = FieldCount(def);
    if (index < 0 || index >= n) return 0;
    Layout before;
    if (!CurrentLayout(def, before)) return 0;
    Layout after;
    after.fields = before.fields;
    after.fields.erase(after.fields.begin() + index);
    std::vector<int32_t> map;
    int mapPosition = -1;
    if (def->map) {
        map = MapOf(def);
        for (size_t i = 0; i < map.size(); ++i) {
            // Only the first occurrence of the deleted index is removed; later duplicates are
            // dropped by Complete. For example, deleting 0 from [2,0,1] gives [1,0].
            if (map[i] == index && mapPosition < 0) mapPosition = int(i);
            if (map[i] > index) --map[i];
        }
        if (mapPosition >= 0) map.erase(map.begin() + mapPosition);
    }
    if (!Complete(after, def->map ? &map : nullptr)) return 0;
    NewRows rows;
    if (!Reshape(def, before, after, rows)) return 0;
    // The node is removed before the values are rewritten, so the lengths agree.
    if (mapPosition >= 0) HLListRemove(def->map, mapPosition);
    if (def->map) SetMapEntries(def, map);
    CommitRows(def, rows, after);
    // The field goes last, so its pointer stayed valid while Reshape matched fields.
    HLListRemove(def->fields, index); // destroys the field
    return 1;
}

} // namespace vellum

using namespace vellum;

VEXPORT GridField* VAPI HGFieldCreate(const char* title, int flags, int width, int dropHeight,
                                      int cls, int type, int cls2, int type2, int size, int kind,
                                      uint32_t value, const char* picture) {
    auto* field = static_cast<GridField*>(MemAlloc(sizeof(GridField)));
    if (!field) return nullptr;
    field->title = MemStrdup(title);
    field->picture = MemStrdup(picture);
    if (!field->title || !field->picture) {
        HGFieldDestroy(field);
        return nullptr;
    }
    const uint8_t k = uint8_t(kind);
    // Only list kinds can store an item's code instead of its data.
    if (k != 'd' && k != 'l') flags &= ~int(FF_STORECODE);
    field->flags = uint16_t(flags);
    // Widths below 2 become 2.
    field->width = int16_t(std::clamp(width, 2, 32767));
    field->dropHeight = int16_t(std::clamp(dropHeight, -32768, 32767));
    field->cls = uint8_t(cls);
    field->type = uint8_t(type);
    field->cls2 = uint8_t(cls2);
    field->type2 = uint8_t(type2);
    field->kind = k;
    field->value = value;

    const bool code = (flags & FF_STORECODE) != 0;
    const int storedClass = code ? field->cls2 : field->cls;
    const int storedType = code ? field->type2 : field->type;
    // A string class takes the caller's size; any other size comes from the class and type
    // actually stored. For example, a variable size with the picture "999-99" gives 7.
    int64_t cell = storedClass == 's' ? size : GetDataSize(storedClass, storedType);
    // A variable size: a masked text holds at most as many characters as its
    // mask, a string as many as its picture.
    if (cell == -1) cell = int64_t(std::strlen(field->picture)) + 1;
    // Negative sizes become 0, which means no bytes.
    field->size = int16_t(std::clamp<int64_t>(cell, 0, 32767));
    return field;
}

VEXPORT int VAPI HGFieldDestroy(GridField* field) {
    if (!field) return 0;
    // The editor goes before the strings it may still show.
    DestroyEditorOf(field);
    MemFree(field->title);
    MemFree(field->picture);
    MemFree(field);
    return 1;
}

VEXPORT GridField* VAPI HGFldDup(GridField* field) {
    if (!field) return nullptr;
    // HGFieldCreate recomputes the size unless the class is a string, and the copy leaves out the
    // original's editor.
    GridField* copy = HGFieldCreate(field->title, field->flags, field->width, field->dropHeight,
                                    field->cls, field->type, field->cls2, field->type2, field->size,
                                    field->kind, field->value, field->picture);
    // The copied offset holds only until the copy's definition recomputes its layout.
    if (copy) copy->offset = field->offset;
    return copy;
}

VEXPORT int VAPI HGInsertFld(GridDef* def, GridField* field, int index) {
    // Vectors and the hash map can throw std::bad_alloc. On a result of -1 the field is not in the
    // definition.
    try {
        return InsertField(def, field, index);
    } catch (...) {
        return -1;
    }
}

VEXPORT int VAPI HGFixOffsets(GridDef* def) {
    if (!Usable(def)) return 0;
    try {
        Layout after;
        if (!CurrentLayout(def, after)) return 0;
        // Sizes may have been changed by the host: the rows are resized to
        // the new record, keeping their bytes as far as they reach.
        if (after.recordSize != def->rows->itemSize) {
            // The record bytes are copied as a prefix and keep their positions, not per field.
            // When a cell's size changes, the bytes after it, including the flag words, stay where
            // they were.
            const int32_t keep = std::min(after.recordSize, def->rows->itemSize);
            NewRows rows;
            if (!PrepareRows(def, after.recordSize, rows, [&](const uint8_t* from, uint8_t* to) {
                    if (keep > 0) std::memcpy(to, from, size_t(keep));
                }))
                return 0;
            CommitRows(def, rows, after);
        } else {
            // The record size is unchanged, so the rows are left as they are. Only the cell-byte
            // count and the offsets are refreshed.
            def->rows->reserved = after.cellBytes;
            for (size_t i = 0; i < after.fields.size(); ++i)
                after.fields[i]->offset = int16_t(after.offsets[i]);
        }
        return 1;
    } catch (...) {
        return 0;
    }
}
