// Grid definitions: the table behind a grid window, kept apart from any
// window so that a host can build, copy, compare, scale, save and load it.
// A definition holds its settings, a list of fields (one per column), a list
// of rows (fixed-size records) and, optionally, a map of the columns'
// display order.  The layouts are shared with hosts.
#pragma once

#include <cstdint>

#include "base/vapi.h"
#include "data/itemlist.h"

#pragma pack(push, 1)

struct GridDef {
    uint16_t version;
    uint32_t flags;
    int16_t units;
    int16_t reserved;
    int16_t fixedColumns;
    int16_t rowHeight;
    int16_t rowNumberWidth;
    int16_t titleHeight;
    int16_t minimumRows;
    char* name;
    HLList* fields; // items: GridField pointers, owned by the list
    HLList* rows;   // nodes: GridRowNode
    HLList* map;    // items: 32-bit field indexes in display order, or none
};

struct GridField {
    uint16_t flags;
    int16_t width;
    int16_t dropHeight;
    int16_t size;
    uint8_t cls;
    uint8_t type;
    uint8_t cls2;
    uint8_t type2;
    uint8_t kind;
    uint8_t reserved[3];
    uint32_t value;
    char* title;
    char* picture;
    int16_t offset;
    void* editor; // the editor control's instance while shown in a window
};

// A row: the record follows the row flags.  The record holds every cell at
// its field's offset, then one flag word per field in field order.
struct GridRowNode {
    HLNode* next;
    uint16_t flags;
};

// An entry of the stash of definitions.
struct StashEntry {
    HLNode* next;
    uint32_t key;
    uint32_t reserved;
    GridDef* def;
    char name[13];
    uint8_t openFileInfo[136];
};

#pragma pack(pop)

#ifdef _WIN32
static_assert(sizeof(GridDef) == 36, "the definition layout is shared with hosts");
static_assert(sizeof(GridField) == 34, "the field layout is shared with hosts");
static_assert(sizeof(GridRowNode) == 6, "the row layout is shared with hosts");
static_assert(sizeof(StashEntry) == 165, "the stash entry layout is shared with hosts");
#endif

// The version of definitions made here.
constexpr uint16_t kGridVersion = 0x484A;

// Grid flags.
constexpr uint32_t GF_READONLY = 0x0001;
constexpr uint32_t GF_NOLINES = 0x0002;
constexpr uint32_t GF_MDICHILD = 0x0004;
constexpr uint32_t GF_EDITINPLACE = 0x0008;
constexpr uint32_t GF_EMPTYLASTROW = 0x0010;
constexpr uint32_t GF_ROWNUMBERS = 0x0080;
constexpr uint32_t GF_TITLES = 0x0100;
constexpr uint32_t GF_INSDELROWS = 0x0200;
constexpr uint32_t GF_DLGKEYS = 0x0400;
constexpr uint32_t GF_KEEPEDITOR = 0x0800;
constexpr uint32_t GF_FIELDMAP = 0x1000;
constexpr uint32_t GF_ROWSELECT = 0x2000;
constexpr uint32_t GF_SINGLESEL = 0x4000;
constexpr uint32_t GF_KEEPSCROLLBARS = 0x8000;
constexpr uint32_t GF_HSCROLL = 0x00100000;
constexpr uint32_t GF_VSCROLL = 0x00200000;

// Field flags.
constexpr uint16_t FF_HIDDEN = 0x0001;
constexpr uint16_t FF_READONLY = 0x0004;
constexpr uint16_t FF_STORECODE = 0x0008;

// Row flags.
constexpr uint16_t RF_MODIFIED = 0x0001;
constexpr uint16_t RF_NEW = 0x0002;
constexpr uint16_t RF_MARKED = 0x0008;

// Cell flags.
constexpr uint16_t CF_NULL = 0x0001;

VEXPORT GridDef* VAPI HGridCreate(const char* name, uint32_t flags, int units, int fixedColumns,
                                  int rowHeight, int rowNumberWidth, int titleHeight,
                                  int minimumRows);
VEXPORT int VAPI HGridDestroy(GridDef* def);
VEXPORT int VAPI HGridEmpty(GridDef* def);
VEXPORT int VAPI HGridCopy(GridDef* destination, GridDef* source);
VEXPORT GridDef* VAPI HGridDup(GridDef* def);
VEXPORT int VAPI HGridChanged(GridDef* a, GridDef* b);
VEXPORT int VAPI HGridScale(GridDef* def, void* oldFont, void* newFont);
VEXPORT int VAPI HGCreateFldMap(GridDef* def);

VEXPORT GridField* VAPI HGFieldCreate(const char* title, int flags, int width, int dropHeight,
                                      int cls, int type, int cls2, int type2, int size, int kind,
                                      uint32_t value, const char* picture);
VEXPORT int VAPI HGFieldDestroy(GridField* field);
VEXPORT GridField* VAPI HGFldDup(GridField* field);
VEXPORT int VAPI HGInsertFld(GridDef* def, GridField* field, int index);
VEXPORT int VAPI HGFixOffsets(GridDef* def);

VEXPORT HLList* VAPI HGCreateStash();
VEXPORT HLList* VAPI HGGetStash();
VEXPORT int VAPI StashGrid(GridDef* def, uint32_t key, const char* name, const void* openFileInfo);
VEXPORT StashEntry* VAPI GetStashed(uint32_t key, const char* name, int* indexOut);
VEXPORT int VAPI RemoveStashed(uint32_t key, const char* name);
VEXPORT void* VAPI HGStashFld(void* pointer);
VEXPORT void* VAPI HGGetFldStash();

namespace vellum {

// What the definitions need from the window side.  Natively both are null:
// fonts then measure 8 by 16 and there are no editor windows.
struct GridHost {
    // MAKELONG(average character width, character height) of a font (0: the
    // system font).
    int32_t (*baseUnits)(void* font) = nullptr;
    // Destroys the window of a field's editor instance.
    void (*destroyEditor)(void* editor) = nullptr;
};
void SetGridHost(const GridHost& host);

// Field sizes and offsets are 16-bit: every cell must start within this.
constexpr int32_t kLastCellOffset = 0x7FFF;

HLList* CreateFieldsList();
HLList* CreateRowsList();
HLList* CreateMapList();
void DestroyEditorOf(GridField* field);

int FieldCount(const GridDef* def);
GridField* FieldAt(GridDef* def, int index);
// The field index shown at a display position, or -1.
int DisplayToField(GridDef* def, int position);
// The display position of a field index, or -1.
int FieldToDisplay(GridDef* def, int index);

// The row flags and record of a row node.
inline uint16_t& RowFlags(HLNode* node) {
    return reinterpret_cast<GridRowNode*>(node)->flags;
}
inline uint8_t* RowRecord(HLNode* node) {
    return reinterpret_cast<uint8_t*>(node) + sizeof(GridRowNode);
}
// Bytes of cell data at the start of each record (the flag words follow).
inline int32_t CellBytes(const GridDef* def) {
    return def->rows->reserved;
}
// A cell's flag word (records are byte-packed: the words may be unaligned).
uint16_t GetCellFlags(const GridDef* def, const uint8_t* record, int fieldIndex);
void SetCellFlags(const GridDef* def, uint8_t* record, int fieldIndex, uint16_t flags);

// Field operations behind the window's messages and the file reader.  Each
// either completes or leaves the definition as it was.  The definition takes
// the field it is given (append, insert) and destroys the one it deletes.
// fresh: the caller has just made the field, so it cannot be in the
// definition already (spares the check when a file's fields are read).
int AppendField(GridDef* def, GridField* field, bool fresh = false);
int InsertField(GridDef* def, GridField* field, int index);
int MoveField(GridDef* def, int from, int to);
int DeleteField(GridDef* def, int index);

} // namespace vellum
