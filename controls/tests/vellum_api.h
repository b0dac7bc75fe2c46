// The library as a host sees it: loaded by name at run time, every export
// bound by name.  A missing export fails the test run.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#pragma pack(push, 1)
// Date and time record for DateTimeToData and DataToDateTime. Packed to one byte, it is 10 bytes,
// with milliseconds right after the reserved byte.
struct DateTimeRec {
    int16_t year;
    uint8_t month, day, hour, minute, second, reserved;
    uint16_t milliseconds;
};
#pragma pack(pop)

// Filled by VellumLoadPicture and read by the size, draw and release exports. kind comes first,
// with natural alignment after it.
struct PictureRecord {
    WORD kind;
    HANDLE image;
    HPALETTE palette;
};

// Header at the start of each control block. Natural packing leaves two bytes after flags, so with
// four-byte handles style starts at offset 20.
struct ControlHeader {
    HWND window;
    HWND notify;
    DWORD id;
    HFONT font;
    WORD flags;
    DWORD style;
};

// Item lists and grid definitions, byte-packed as the library lays them out.
#pragma pack(push, 1)
struct HLNode {
    // Nodes are singly linked through this first field, and a list keeps head, tail and cursor
    // nodes.
    HLNode* next;
};
// Declared ahead so the callback types below can take the list they belong to.
struct HLList;
// By signature, HLMakeNode turns item data into a node, HLCompare sets item data against a node,
// and HLFreeNode and HLNodeData take a node. Together they match HLListCreate's parameters.
typedef HLNode*(WINAPI* HLMakeNode)(HLList*, const void*);
typedef int(WINAPI* HLCompare)(HLList*, const void*, HLNode*);
typedef int(WINAPI* HLFreeNode)(HLList*, HLNode*);
typedef void*(WINAPI* HLNodeData)(HLList*, HLNode*);
// List header in the library's packed layout: 50 bytes with four-byte pointers, the five callbacks
// sitting between the three counters and the reserved word.
struct HLList {
    int32_t itemSize, count, cursorIndex;
    HLMakeNode makeNode;
    HLCompare compare;
    HLFreeNode freeNode;
    HLNodeData nodeData;
    // Has the Comparator shape, like the functions GetTypeComparator returns.
    int(WINAPI* itemComparator)(const void*, const void*);
    int32_t reserved;
    uint16_t flags;
    HLNode *head, *tail, *cursor;
};
// Grid definition as HGridCreate, HGLoad and HGridLoad return it. Packed, it is 36 bytes, and
// fields, rows and map point to item lists.
struct GridDef {
    uint16_t version;
    uint32_t flags;
    int16_t units, reserved, fixedColumns, rowHeight, rowNumberWidth, titleHeight, minimumRows;
    char* name;
    HLList* fields;
    HLList* rows;
    HLList* map;
};
// One grid column as HGFieldCreate returns it, 34 bytes packed, with eight one-byte codes between
// the sizes and value.
struct GridField {
    uint16_t flags;
    int16_t width, dropHeight, size;
    uint8_t cls, type, cls2, type2, kind, reserved[3];
    uint32_t value;
    char* title;
    char* picture;
    int16_t offset;
    void* editor;
};
// Stash item as GetStashed returns it. It begins with the node link, like HLNode, and is 165 bytes
// packed with a 13-character name and 136 bytes of open-file data.
struct StashEntry {
    HLNode* next;
    uint32_t key, reserved;
    GridDef* def;
    char name[13];
    uint8_t openFileInfo[136];
};
#pragma pack(pop)
// These sizes hold only with four-byte pointers, so the tests must be a 32-bit build. Any drift
// from the library's layout stops compilation.
static_assert(sizeof(HLList) == 50 && sizeof(GridDef) == 36 && sizeof(GridField) == 34 &&
                  sizeof(StashEntry) == 165,
              "layouts shared with the library");

// Reader and writer callbacks for HGLoad and HGSave, each taking two pointers and a count.
typedef int(WINAPI* GridReader)(void*, void*, int);
typedef int(WINAPI* GridWriter)(void*, const void*, int);

// Validator is taken by ParseData, and Comparator is the item comparator shape. MsgHandlerFn
// matches the exported message handlers such as HStatMsgHandler, whose last two arguments are the
// default flag and the instance block.
typedef int(WINAPI* Validator)(HWND, int, void*);
typedef int(WINAPI* Comparator)(const void*, const void*);
typedef LRESULT(WINAPI* MsgHandlerFn)(HWND, UINT, WPARAM, LPARAM, int*, void*);

// X-macro giving each export's name and function pointer type. X is applied once to declare
// VellumApi's fields and once to bind them, so one entry here does both. Binding uses the name as
// written, so it must match the library's undecorated export. WriteDebug is the only cdecl varargs
// entry; the rest use WINAPI.
#define VELLUM_EXPORTS(X)                                                                          \
    X(VellumInit, void(WINAPI*)())                                                                 \
    X(GetIntlSettings, int(WINAPI*)())                                                             \
    X(HButtWnd, WNDPROC)                                                                           \
    X(HButtMsgHandler, MsgHandlerFn)                                                               \
    X(LoadDefTypeText, int(WINAPI*)(int, char*, int, const char*))                                 \
    X(HBDrawText, BOOL(WINAPI*)(HDC, HWND))                                                        \
    X(HEditWnd, WNDPROC)                                                                           \
    X(HEditMsgHandler, MsgHandlerFn)                                                               \
    X(HListWnd, WNDPROC)                                                                           \
    X(HListMsgHandler, MsgHandlerFn)                                                               \
    X(HCombWnd, WNDPROC)                                                                           \
    X(HCombMsgHandler, MsgHandlerFn)                                                               \
    X(HStatWnd, WNDPROC)                                                                           \
    X(HStatMsgHandler, MsgHandlerFn)                                                               \
    X(HToolWnd, WNDPROC)                                                                           \
    X(HToolCreate, HWND(WINAPI*)(HINSTANCE, const char*, HWND, HWND, LONG, int, int, int))         \
    X(HToolUpdate, BOOL(WINAPI*)(HWND))                                                            \
    X(HGridWnd, WNDPROC)                                                                           \
    X(HDropWnd, WNDPROC)                                                                           \
    X(WriteDebug, void(__cdecl*)(const char*, ...))                                                \
    X(GetHelpName, const char*(WINAPI*)())                                                         \
    X(SubclassWW, WNDPROC(WINAPI*)(HWND, WNDPROC))                                                 \
    X(CenterWindow, BOOL(WINAPI*)(HWND, int))                                                      \
    X(RCtoS, void(WINAPI*)(HWND, RECT*))                                                           \
    X(RStoC, void(WINAPI*)(HWND, RECT*))                                                           \
    X(WindowWidth, int(WINAPI*)(HWND))                                                             \
    X(WindowHeight, int(WINAPI*)(HWND))                                                            \
    X(GetBaseUnits, LONG(WINAPI*)(HFONT))                                                          \
    X(CreateDialogInWin, HWND(WINAPI*)(HINSTANCE, const char*, HWND, RECT*, HFONT*))               \
    X(ClearDialog, BOOL(WINAPI*)(HWND))                                                            \
    X(CreateDlgInfo, void*(WINAPI*)(HWND, void*, DWORD))                                           \
    X(GetDlgInfo, void*(WINAPI*)(HWND))                                                            \
    X(FreeDlgInfo, void*(WINAPI*)(HWND, BOOL))                                                     \
    X(Draw3DBorder, void(WINAPI*)(HDC, RECT*, int, BOOL))                                          \
    X(DrawPushButton,                                                                              \
      void(WINAPI*)(HWND, HDC, RECT*, int, int, const char*, HFONT, HBITMAP, COLORREF))            \
    X(StringParse, char*(WINAPI*)(const char*, int, int, int, int, const char**))                  \
    X(_fstrnzcpy, int(WINAPI*)(char*, const char*, int))                                           \
    X(SetOverwriteMode, int(WINAPI*)(int))                                                         \
    X(GetOverwriteMode, int(WINAPI*)())                                                            \
    X(VellumLoadPicture, int(WINAPI*)(HINSTANCE, const char*, PictureRecord*))                     \
    X(VellumReleasePicture, int(WINAPI*)(PictureRecord*, BOOL))                                    \
    X(VellumPictureSize, int(WINAPI*)(const PictureRecord*, SIZE*))                                \
    X(VellumDrawPicture, int(WINAPI*)(HDC, const PictureRecord*, int, int, COLORREF))              \
    X(GetDataTypes, const char*(WINAPI*)(const char*, char*, char*, char*, char*))                 \
    X(ValidClass, int(WINAPI*)(int))                                                               \
    X(ValidType, int(WINAPI*)(int, int))                                                           \
    X(GetDataSize, int(WINAPI*)(int, int))                                                         \
    X(FormatData, int(WINAPI*)(const void*, int, int, const char*, char*, int, int*, int))         \
    X(ParseData, int(WINAPI*)(HWND, void*, int, int, const char*, const char*, Validator))         \
    X(DateTimeToData, int(WINAPI*)(const DateTimeRec*, void*, int))                                \
    X(DataToDateTime, int(WINAPI*)(DateTimeRec*, const void*, int))                                \
    X(NumToDouble, double(WINAPI*)(const void*, int))                                              \
    X(DoubleToNum, int(WINAPI*)(void*, int, double))                                               \
    X(StringToColor, int(WINAPI*)(const char*, COLORREF*))                                         \
    X(SplitColourGroups, int(WINAPI*)(char*, COLORREF*, COLORREF*))                                \
    X(GetTypeComparator, Comparator(WINAPI*)(int, int))                                            \
    X(CopyTypedValue, int(WINAPI*)(void*, const void*, int, int, int))                             \
    X(TypedValuesDiffer, int(WINAPI*)(const void*, const void*, int, int))                         \
    X(BuildEditPicture, int(WINAPI*)(const char*, int, int, char*))                                \
    X(SetDecimalSep, int(WINAPI*)(int))                                                            \
    X(SetThousandsSep, int(WINAPI*)(int))                                                          \
    X(SetDateSep, int(WINAPI*)(int))                                                               \
    X(SetTimeSep, int(WINAPI*)(int))                                                               \
    X(SetDefDateFormat, int(WINAPI*)(const char*))                                                 \
    X(SetDefTimeFormat, int(WINAPI*)(const char*))                                                 \
    X(HLListCreate,                                                                                \
      HLList*(WINAPI*)(int, HLMakeNode, HLCompare, Comparator, HLFreeNode, HLNodeData, int))       \
    X(HLListAdd, int(WINAPI*)(HLList*, const void*))                                               \
    X(HLListInsert, int(WINAPI*)(HLList*, int, const void*))                                       \
    X(HLListRemove, int(WINAPI*)(HLList*, int))                                                    \
    X(HLListGetItem, HLNode*(WINAPI*)(HLList*, int))                                               \
    X(HLListFind, HLNode*(WINAPI*)(HLList*, const void*, int, int*))                               \
    X(HLListEmpty, int(WINAPI*)(HLList*))                                                          \
    X(HLListDestroy, int(WINAPI*)(HLList*))                                                        \
    X(HLListCopy, int(WINAPI*)(HLList*, HLList*))                                                  \
    X(HLAddItem, int(WINAPI*)(HWND, const void*))                                                  \
    X(HLAddItemEx, int(WINAPI*)(HWND, const void*, const void*))                                   \
    X(HLInsertItem, int(WINAPI*)(HWND, int, const void*))                                          \
    X(HLInsertItemEx, int(WINAPI*)(HWND, int, const void*, const void*))                           \
    X(HLAddItems, int(WINAPI*)(HWND, int, const void*))                                            \
    X(HLAddItemsEx, int(WINAPI*)(HWND, int, const void*, const void*))                             \
    X(HLInsertItems, int(WINAPI*)(HWND, int, int, const void*))                                    \
    X(HLInsertItemsEx, int(WINAPI*)(HWND, int, int, const void*, const void*))                     \
    X(HLInsertStringEx, int(WINAPI*)(HWND, int, const char*, const char*))                         \
    X(HLDeleteItem, int(WINAPI*)(HWND, int))                                                       \
    X(HLDeleteItems, int(WINAPI*)(HWND, int, int, const void*))                                    \
    X(HLEmptyList, int(WINAPI*)(HWND))                                                             \
    X(HLMarkItems, int(WINAPI*)(HWND, int, int, const void*))                                      \
    X(HLSelectItems, int(WINAPI*)(HWND, int, int, int, const void*))                               \
    X(HLSelectItem, int(WINAPI*)(HWND, int, int))                                                  \
    X(HLSelectData, int(WINAPI*)(HWND, const void*, int))                                          \
    X(HLSelectCode, int(WINAPI*)(HWND, const void*, int))                                          \
    X(HLIsSelected, int(WINAPI*)(HWND, int))                                                       \
    X(HLGetItems, int(WINAPI*)(HWND, int, int, void*, int, const void*))                           \
    X(HLFindData, int(WINAPI*)(HWND, int, const void*))                                            \
    X(HLFindCode, int(WINAPI*)(HWND, int, const void*))                                            \
    X(HLGetData, int(WINAPI*)(HWND, int, void*))                                                   \
    X(HLGetCode, int(WINAPI*)(HWND, int, void*))                                                   \
    X(HLSetCode, int(WINAPI*)(HWND, int, const void*))                                             \
    X(HLSetDataLink, int(WINAPI*)(HWND, void*, int))                                               \
    X(HLSetCodeLink, int(WINAPI*)(HWND, void*, int))                                               \
    X(GetDropHeight, int(WINAPI*)(const char**))                                                   \
    X(HCAddItems, int(WINAPI*)(HWND, int, const void*))                                            \
    X(HCAddItemsEx, int(WINAPI*)(HWND, int, const void*, const void*))                             \
    X(HCAddItemEx, int(WINAPI*)(HWND, const void*, const void*))                                   \
    X(HCInsertItems, int(WINAPI*)(HWND, int, int, const void*))                                    \
    X(HCInsertItemsEx, int(WINAPI*)(HWND, int, int, const void*, const void*))                     \
    X(HCInsertItemEx, int(WINAPI*)(HWND, int, const void*, const void*))                           \
    X(HCInsertStringEx, int(WINAPI*)(HWND, int, const char*, const char*))                         \
    X(HCDeleteItems, int(WINAPI*)(HWND, int, int, const void*))                                    \
    X(HCGetItems, int(WINAPI*)(HWND, int, int, void*, int, const void*))                           \
    X(HGridCreate, GridDef*(WINAPI*)(const char*, DWORD, int, int, int, int, int, int))            \
    X(HGridDestroy, int(WINAPI*)(GridDef*))                                                        \
    X(HGridEmpty, int(WINAPI*)(GridDef*))                                                          \
    X(HGridCopy, int(WINAPI*)(GridDef*, GridDef*))                                                 \
    X(HGridDup, GridDef*(WINAPI*)(GridDef*))                                                       \
    X(HGridChanged, int(WINAPI*)(GridDef*, GridDef*))                                              \
    X(HGridScale, int(WINAPI*)(GridDef*, HFONT, HFONT))                                            \
    X(HGCreateFldMap, int(WINAPI*)(GridDef*))                                                      \
    X(HGFieldCreate, GridField*(WINAPI*)(const char*, int, int, int, int, int, int, int, int, int, \
                                         DWORD, const char*))                                      \
    X(HGFieldDestroy, int(WINAPI*)(GridField*))                                                    \
    X(HGFldDup, GridField*(WINAPI*)(GridField*))                                                   \
    X(HGInsertFld, int(WINAPI*)(GridDef*, GridField*, int))                                        \
    X(HGFixOffsets, int(WINAPI*)(GridDef*))                                                        \
    X(HGOffsetPtr, void*(WINAPI*)(HWND, int, void*))                                               \
    X(HGGetCellData, int(WINAPI*)(HWND, int, int, void*))                                          \
    X(HGSetCellData, int(WINAPI*)(HWND, int, int, const void*))                                    \
    X(HGSetCellString, int(WINAPI*)(HWND, int, int, const char*))                                  \
    X(HGGetCellText, int(WINAPI*)(HWND, int, int, char*, int))                                     \
    X(HGSetCellText, int(WINAPI*)(HWND, int, int, const char*))                                    \
    X(HGCreateStash, HLList*(WINAPI*)())                                                           \
    X(HGGetStash, HLList*(WINAPI*)())                                                              \
    X(StashGrid, int(WINAPI*)(GridDef*, DWORD, const char*, const void*))                          \
    X(GetStashed, StashEntry*(WINAPI*)(DWORD, const char*, int*))                                  \
    X(RemoveStashed, int(WINAPI*)(DWORD, const char*))                                             \
    X(HGStashFld, void*(WINAPI*)(void*))                                                           \
    X(HGGetFldStash, void*(WINAPI*)())                                                             \
    X(HGLoad, GridDef*(WINAPI*)(GridReader, void*))                                                \
    X(HGSave, int(WINAPI*)(GridWriter, void*, int, GridDef*))                                      \
    X(HGridLoad, GridDef*(WINAPI*)(const char*, OFSTRUCT*))

// Holds the module handle and one pointer per export, each null until VellumEnvironment binds it.
struct VellumApi {
    HMODULE module = nullptr;
// Each entry yields an alias name_t and a field of that type, so the binding code can cast to the
// right type by name.
#define VELLUM_FIELD(name, ...)                                                                    \
    using name##_t = __VA_ARGS__;                                                                  \
    name##_t name = nullptr;
    // Expands to one alias and one field for every entry in the list above.
    VELLUM_EXPORTS(VELLUM_FIELD)
#undef VELLUM_FIELD
};

// A function-local static in an inline function, so every test file shares one table; tests call
// through V().Name(...) once the environment has run.
inline VellumApi& V() {
    static VellumApi api;
    return api;
}

// Loads the library and binds every export; records a failure for each
// one that is missing.
class VellumEnvironment : public ::testing::Environment {
  public:
    // Runs once before any test: loads the library by file name and binds every export.
    void SetUp() override {
        VellumApi& v = V();
        v.module = LoadLibraryA("VELLUM32.dll");
        // A failed load ends SetUp here with a fatal failure, before any binding is tried.
        ASSERT_NE(v.module, nullptr) << "VELLUM32.dll did not load, error " << GetLastError();
// GetProcAddress's result passes through void* to the entry's type. A missing name records a
// non-fatal failure and binding goes on, so one run lists every missing export.
#define VELLUM_BIND(name, ...)                                                                     \
    v.name = reinterpret_cast<VellumApi::name##_t>(                                                \
        reinterpret_cast<void*>(GetProcAddress(v.module, #name)));                                 \
    EXPECT_NE(reinterpret_cast<void*>(v.name), nullptr) << "missing export " #name;
        // Expands to one bind-and-check step per export, in list order.
        VELLUM_EXPORTS(VELLUM_BIND)
#undef VELLUM_BIND
    }
};

// Dispatches every message already queued for this thread and returns once the queue is empty,
// without waiting for more.
inline void PumpMessages() {
    MSG msg;
    // PM_REMOVE takes each message off the queue; the filter of null and 0, 0 accepts messages for
    // any window of the thread.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The first window of a Wine session starts the desktop process; on a slow
// machine that start can time out, and the process that asked is left without
// a window driver.  Such a process runs itself again (once) once the desktop
// is up.  Returns -1 when windows work here, else the exit code of the rerun.
inline int RerunWithoutDisplay() {
    // A 1 by 1 pop-up of the system STATIC class tests whether this process can make windows at
    // all.
    HWND probe =
        CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe) {
        DestroyWindow(probe);
        return -1;
    }
    // The variable marks a process that is already the rerun; it goes on without windows rather
    // than start another.
    if (GetEnvironmentVariableA("VELLUM_TEST_RERUN", nullptr, 0)) return -1;
    // Set before CreateProcessA so the child inherits it with the rest of the environment. The
    // three-second sleep gives the desktop time to come up.
    SetEnvironmentVariableA("VELLUM_TEST_RERUN", "1");
    Sleep(3000);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // The child gets the same command line and inherited handles. If it cannot start, -1 is
    // returned and this process runs the tests itself.
    if (!CreateProcessA(nullptr, GetCommandLineA(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    // The exit code stays 1 if GetExitCodeProcess fails, so that run is not reported as passing.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return int(code);
}

// Defines main for a test executable. A rerun's exit code is returned at once; otherwise Google
// Test is set up with the library environment, which it takes ownership of, and all tests run.
#define VELLUM_TEST_MAIN()                                                                         \
    int main(int argc, char** argv) {                                                              \
        if (int code = RerunWithoutDisplay(); code >= 0) return code;                              \
        ::testing::InitGoogleTest(&argc, argv);                                                    \
        ::testing::AddGlobalTestEnvironment(new VellumEnvironment);                                \
        return RUN_ALL_TESTS();                                                                    \
    }
