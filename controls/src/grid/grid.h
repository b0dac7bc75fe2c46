// The grid window's instance and messages, shared by the window and the
// cell functions that address a grid through its window.
#pragma once

#include "core/vellum.h"
#include "grid/griddef.h"

constexpr UINT HGM_SETDEF = WM_USER + 300;
constexpr UINT HGM_GETDEF = WM_USER + 301;
constexpr UINT HGM_ADDFIELD = WM_USER + 332;
constexpr UINT HGM_DELETEFIELD = WM_USER + 333;
constexpr UINT HGM_INSERTFIELD = WM_USER + 334;
constexpr UINT HGM_MOVEFIELD = WM_USER + 335;

// Notifications.
constexpr int HGN_CELLCHANGED = 19;

// Instance flags besides the common ones.
constexpr WORD GIF_CALLBACK = 0x0400;

// The resource type of grid definitions.
constexpr int RT_GRIDDEF = 300;

typedef LONG(VAPI* GridRowCallback)(HWND grid, int code, LONG param, void* data);

struct GridInstance {
    ControlHeader header;
    HBRUSH background;
    int16_t firstColumn;
    int16_t topRow;
    int32_t rowBase;
    int16_t visibleRows;
    int16_t pendingColumn, pendingRow;
    int16_t anchorColumn, anchorRow;
    int16_t currentColumn, currentRow;
    HWND editStrip;
    HWND currentEditor;
    void* rowBuffer;
    GridDef* def;
    char* stashName;
    int16_t cacheSize;
    int32_t scrollScale;
    uint32_t verticalScroll, horizontalScroll;
    uint32_t lastFullColumn;
    uint32_t totalRows;
    GridRowCallback callback;
};
static_assert(sizeof(GridInstance) <= sizeof(ControlHeader) + 96,
              "the grid's state fits its 96 bytes");

namespace vellum {

// The instance of a window of class "HGrid", or null.
GridInstance* GridOf(HWND window);

// A definition from a resource of type 300 of a module, or null.
GridDef* LoadGridResource(HINSTANCE module, const char* name);

} // namespace vellum

VEXPORT GridDef* VAPI HGridLoad(const char* fileName, OFSTRUCT* openFileInfoOut);
