// Item lists.
#include "data/itemlist.h"

#include <cstring>

#include "base/memory.h"

namespace vellum {

namespace {

// In a string list each item takes its length plus the terminator, and a null string takes one
// byte. A fixed-size list uses itemSize for every item.
size_t ItemBytes(const HLList* list, const void* data) {
    if (list->itemSize != HL_STRING_ITEMS) return size_t(list->itemSize);
    return data ? std::strlen(static_cast<const char*>(data)) + 1 : 1;
}

// The item is copied straight after the node header, which is where DefaultNodeData finds it at
// node + 1. With null data the space is allocated but nothing is copied into it.
HLNode* VAPI DefaultMakeNode(HLList* list, const void* data) {
    if (!list) return nullptr;
    size_t bytes = ItemBytes(list, data);
    auto* node = static_cast<HLNode*>(MemAlloc(sizeof(HLNode) + bytes));
    if (node && data) std::memcpy(node + 1, data, bytes);
    return node;
}

void* VAPI DefaultNodeData(HLList*, HLNode* node) {
    return node ? static_cast<void*>(node + 1) : nullptr;
}

// Folds only ASCII letters. A string that is a prefix of the other sorts first because its
// terminator is smaller, so "ab" against "ABC" gives -1.
int CaseInsensitive(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

// Null data sorts before every node, and a node without data sorts after any data. An
// itemComparator takes precedence over both the string and the byte comparison.
int VAPI DefaultCompare(HLList* list, const void* data, HLNode* node) {
    if (!data) return -1;
    const void* item = NodeData(list, node);
    if (!item) return 1;
    if (list->itemComparator) return list->itemComparator(data, item);
    if (list->itemSize == HL_STRING_ITEMS)
        return CaseInsensitive(static_cast<const char*>(data), static_cast<const char*>(item));
    int c = std::memcmp(data, item, size_t(list->itemSize));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Frees header and item in one call, because DefaultMakeNode allocates them as one block.
int VAPI DefaultFreeNode(HLList*, HLNode* node) {
    MemFree(node);
    return 1;
}

int Compare(HLList* list, const void* data, HLNode* node) {
    return list->compare(list, data, node);
}

void ResetCursor(HLList* list) {
    list->cursor = list->head;
    list->cursorIndex = 0;
}

// The node at index (0 <= index < count), walking on from the cursor when it
// lies at or before index.
HLNode* NodeAt(HLList* list, int index) {
    if (index < 0 || index >= list->count) return nullptr;
    // The chain links only forward, so the cursor restarts at the head when it is missing, out of
    // range or past the wanted index. With the cursor at 5, index 7 takes two steps, while index 3
    // restarts and takes three.
    if (!list->cursor || list->cursorIndex < 0 || list->cursorIndex >= list->count ||
        index < list->cursorIndex)
        ResetCursor(list);
    while (list->cursorIndex < index) {
        list->cursor = list->cursor->next;
        ++list->cursorIndex;
    }
    return list->cursor;
}

// The index that keeps a sorted list sorted; equal items go before the
// existing equal ones.
int SortedPosition(HLList* list, const void* data) {
    if (list->count == 0 || !data) return 0;
    // Testing the tail first makes an in-order addition a single comparison.
    if (Compare(list, data, list->tail) > 0) return list->count;
    HLNode* node = list->head;
    for (int i = 0; i < list->count; ++i, node = node->next)
        if (Compare(list, data, node) <= 0) return i;
    return list->count;
}

} // namespace

void* NodeData(HLList* list, HLNode* node) {
    return list->nodeData(list, node);
}

HLNode* MakeListNode(HLList* list, const void* data) {
    return list ? list->makeNode(list, data) : nullptr;
}

int LinkNode(HLList* list, HLNode* node, int index) {
    // Any index outside 0..count-1, including -1, appends. The returned index is where the node
    // ended up. The chain stays circular, with tail->next equal to head. The cursor is reset
    // because the indexes after the insertion point have shifted.
    if (list->count == 0) {
        node->next = node;
        list->head = list->tail = node;
        index = 0;
    } else if (index < 0 || index >= list->count) {
        node->next = list->head;
        list->tail->next = node;
        list->tail = node;
        index = list->count;
    } else if (index == 0) {
        node->next = list->head;
        list->tail->next = node;
        list->head = node;
    } else {
        // For a middle insertion the predecessor is found through the cursor walk.
        HLNode* before = NodeAt(list, index - 1);
        node->next = before->next;
        before->next = node;
    }
    ++list->count;
    list->flags &= uint16_t(~HLF_EMPTY);
    ResetCursor(list);
    return index;
}

HLNode* UnlinkNode(HLList* list, int index) {
    if (!list || index < 0 || index >= list->count) return nullptr;
    HLNode* node;
    if (list->count == 1) {
        node = list->head;
        list->head = list->tail = nullptr;
        list->flags |= HLF_EMPTY;
    } else if (index == 0) {
        node = list->head;
        list->head = node->next;
        // Keeps the tail linked to the new head so the chain stays circular.
        list->tail->next = list->head;
    } else {
        HLNode* before = NodeAt(list, index - 1);
        node = before->next;
        before->next = node->next;
        // Removing the last item moves the tail back to its predecessor.
        if (node == list->tail) list->tail = before;
    }
    --list->count;
    // The detached node no longer points into the chain.
    node->next = nullptr;
    ResetCursor(list);
    return node;
}

int HLListAppend(HLList* list, const void* data) {
    if (!list) return -1;
    HLNode* node = MakeListNode(list, data);
    // When no node can be made, the list is left unchanged.
    if (!node) return list->count - 1;
    return LinkNode(list, node, -1);
}

int HLListMove(HLList* list, int from, int to) {
    if (!list || from < 0 || from >= list->count || to < 0 || to >= list->count) return -1;
    if (from == to) return to;
    HLNode* node = UnlinkNode(list, from);
    // With A B C D, moving 0 to 2 unlinks A, leaving B C D, then links A at index 2, giving B C A
    // D. A move to the last index is past the shortened count, so it appends.
    LinkNode(list, node, to);
    // Past the end: the next request for an index starts from the head.
    list->cursor = list->tail;
    list->cursorIndex = list->count;
    return to;
}

int HLListCompareLists(HLList* a, HLList* b) {
    // Two null lists are equal, and a null list orders before any list.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    HLNode* x = a->head;
    HLNode* y = b->head;
    for (int i = 0; i < a->count && i < b->count; ++i, x = x->next, y = y->next) {
        // Both lists are compared with a's compare function, so b's nodes are opened with a's
        // node-data function.
        int c = Compare(a, NodeData(a, x), y);
        if (c) return c;
    }
    return a->count < b->count ? -1 : a->count > b->count ? 1 : 0;
}

} // namespace vellum

using namespace vellum;

VEXPORT HLList* VAPI HLListCreate(int itemSize, HLMakeNode makeNode, HLCompare compare,
                                  TypedComparator itemComparator, HLFreeNode freeNode,
                                  HLNodeData nodeData, int sorted) {
    // -1 selects string items, and smaller sizes are refused.
    if (itemSize < HL_STRING_ITEMS) return nullptr;
    auto* list = static_cast<HLList*>(MemAlloc(sizeof(HLList)));
    if (!list) return nullptr;
    list->itemSize = itemSize;
    // Each function left null is replaced by its default.
    list->makeNode = makeNode ? makeNode : DefaultMakeNode;
    list->compare = compare ? compare : DefaultCompare;
    list->freeNode = freeNode ? freeNode : DefaultFreeNode;
    list->nodeData = nodeData ? nodeData : DefaultNodeData;
    list->itemComparator = itemComparator;
    list->flags = uint16_t(HLF_EMPTY | (sorted ? HLF_SORTED : 0));
    return list;
}

VEXPORT int VAPI HLListAdd(HLList* list, const void* data) {
    if (!list) return -1;
    // An unsorted list passes -1, which LinkNode treats as an append. The sorted position is found
    // before the node is made.
    int index = (list->flags & HLF_SORTED) ? SortedPosition(list, data) : -1;
    HLNode* node = MakeListNode(list, data);
    if (!node) return -1;
    return LinkNode(list, node, index);
}

VEXPORT int VAPI HLListInsert(HLList* list, int index, const void* data) {
    // A null list makes no node, so the result is -1 and nothing changes.
    HLNode* node = MakeListNode(list, data);
    if (!node) return -1;
    return LinkNode(list, node, index);
}

VEXPORT int VAPI HLListRemove(HLList* list, int index) {
    // A null list or an index out of range returns 0.
    HLNode* node = UnlinkNode(list, index);
    if (!node) return 0;
    list->freeNode(list, node);
    return 1;
}

VEXPORT HLNode* VAPI HLListGetItem(HLList* list, int index) {
    // Index -1 returns the tail directly, without a walk.
    if (!list || index < -1 || index >= list->count) return nullptr;
    if (index == -1) return list->tail;
    return NodeAt(list, index);
}

VEXPORT HLNode* VAPI HLListFind(HLList* list, const void* data, int start, int* indexOut) {
    if (indexOut) *indexOut = 0;
    if (!list || !data || list->count == 0) return nullptr;
    const int count = list->count;
    // The start wraps around the count, so with count 4 a start of 6 begins at 2. A negative start
    // begins at 0.
    int index = start < 0 ? 0 : start % count;
    HLNode* node = NodeAt(list, index);
    const bool sorted = (list->flags & HLF_SORTED) != 0;
    // Each item is compared at most once, wrapping from the tail to the head. When nothing
    // matches, *indexOut stays 0.
    for (int visited = 0; visited < count;) {
        int c = Compare(list, data, node);
        ++visited;
        if (c == 0) {
            if (indexOut) *indexOut = index;
            return node;
        }
        if (sorted && c < 0) {
            // Nothing after this item can match: count the rest up to the end
            // as visited and go on from the head.
            visited += count - 1 - index;
            index = 0;
            node = list->head;
            continue;
        }
        node = node->next;
        index = index + 1 == count ? 0 : index + 1;
    }
    return nullptr;
}

VEXPORT int VAPI HLListEmpty(HLList* list) {
    if (!list) return 0;
    HLNode* node = list->head;
    const int count = list->count;
    // Detach first: a free-node function may look at the list.
    list->head = list->tail = list->cursor = nullptr;
    list->count = 0;
    list->cursorIndex = 0;
    for (int i = 0; i < count; ++i) {
        // The successor is read before the node is freed, because freeNode releases that node.
        HLNode* next = node->next;
        list->freeNode(list, node);
        node = next;
    }
    // An emptied list keeps its order: items added later are still sorted.
    list->flags = uint16_t((list->flags & HLF_SORTED) | HLF_EMPTY);
    return 1;
}

VEXPORT int VAPI HLListDestroy(HLList* list) {
    if (!list) return 0;
    // Emptying first sends every node through the list's free function. ListDestroyed then runs
    // before the header itself is freed.
    HLListEmpty(list);
    ListDestroyed(list);
    MemFree(list);
    return 1;
}

VEXPORT int VAPI HLListCopy(HLList* destination, HLList* source) {
    if (!destination || !source) return 0;
    // The count is taken first, so that a list copied onto itself doubles
    // instead of growing without end.
    const int count = source->count;
    HLNode* node = source->head;
    for (int i = 0; i < count; ++i, node = node->next)
        HLListAppend(destination, NodeData(destination, node));
    return 1;
}
