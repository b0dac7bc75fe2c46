// Item lists: the one store behind every collection of the library (list
// items, grid fields and rows, field maps, the stash).  A list is a circular
// singly-linked chain of nodes with a count, a cursor that makes rising index
// walks cheap, optional sorted order, and replaceable functions that make,
// order, free and open its nodes.  The layouts are shared with hosts, which
// may read them and use the same store through the exports.
#pragma once

#include <cstdint>

#include "base/vapi.h"
#include "data/typeddata.h"

struct HLList;

#pragma pack(push, 1)
// A node starts with its successor; what follows belongs to the list's
// make-node function (by default: a copy of the item).
struct HLNode {
    HLNode* next;
};
#pragma pack(pop)

typedef HLNode*(VAPI* HLMakeNode)(HLList* list, const void* data);
typedef int(VAPI* HLCompare)(HLList* list, const void* data, HLNode* node);
typedef int(VAPI* HLFreeNode)(HLList* list, HLNode* node);
typedef void*(VAPI* HLNodeData)(HLList* list, HLNode* node);

constexpr uint16_t HLF_SORTED = 0x0001;
constexpr uint16_t HLF_EMPTY = 0x0002;

// Item size -1: each item is a zero-terminated string of any length.
constexpr int32_t HL_STRING_ITEMS = -1;

#pragma pack(push, 1)
struct HLList {
    int32_t itemSize;
    int32_t count;
    int32_t cursorIndex;
    HLMakeNode makeNode;
    HLCompare compare;
    HLFreeNode freeNode;
    HLNodeData nodeData;
    TypedComparator itemComparator;
    int32_t reserved; // the grid's rows list keeps the sum of its cell sizes here
    uint16_t flags;
    HLNode* head;
    HLNode* tail;
    HLNode* cursor;
};
#pragma pack(pop)
#ifdef _WIN32
static_assert(sizeof(HLList) == 50, "the list header is shared with hosts");
#endif

VEXPORT HLList* VAPI HLListCreate(int itemSize, HLMakeNode makeNode, HLCompare compare,
                                  TypedComparator itemComparator, HLFreeNode freeNode,
                                  HLNodeData nodeData, int sorted);
VEXPORT int VAPI HLListAdd(HLList* list, const void* data);
VEXPORT int VAPI HLListInsert(HLList* list, int index, const void* data);
VEXPORT int VAPI HLListRemove(HLList* list, int index);
VEXPORT HLNode* VAPI HLListGetItem(HLList* list, int index);
VEXPORT HLNode* VAPI HLListFind(HLList* list, const void* data, int start, int* indexOut);
VEXPORT int VAPI HLListEmpty(HLList* list);
VEXPORT int VAPI HLListDestroy(HLList* list);
VEXPORT int VAPI HLListCopy(HLList* destination, HLList* source);

namespace vellum {

// Appends; the index of the new last item (count - 1 when no node could be
// made, -1 without a list).
int HLListAppend(HLList* list, const void* data);
// Moves the item at from so that it ends at index to; to, or -1.
int HLListMove(HLList* list, int from, int to);
// The first non-zero comparison of items at equal indexes, else the order of
// the counts (-1, 0, 1).
int HLListCompareLists(HLList* a, HLList* b);

// The data of a node as the list's node-data function finds it.
void* NodeData(HLList* list, HLNode* node);

// Lower-level steps for callers that must prepare every allocation before
// changing anything: a node made by the list's function, linked in at an
// index (as HLListInsert places it) or taken out without being freed.
HLNode* MakeListNode(HLList* list, const void* data);
int LinkNode(HLList* list, HLNode* node, int index);
HLNode* UnlinkNode(HLList* list, int index);

// Called when a list header is freed, so that process-wide pointers to it
// can be forgotten.
void ListDestroyed(HLList* list);

} // namespace vellum
