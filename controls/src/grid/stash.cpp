// The process-wide stash of grid definitions, kept by key and name so that
// a form editor can recreate a grid window without losing its definition,
// and the field pointer kept for the host.
#include <cstring>

#include "base/memory.h"
#include "grid/griddef.h"

namespace vellum {

namespace {

HLList* g_stash;
void* g_fieldStash;

// The part of an entry after its next pointer: what the stash's items are.
constexpr int kEntryItem = int(sizeof(StashEntry) - sizeof(HLNode*));
constexpr size_t kNameLength = sizeof(StashEntry::name) - 1;

StashEntry* Entry(HLNode* node) {
    return reinterpret_cast<StashEntry*>(node);
}

// Stash items as the list functions see them: an entry without its link.
StashEntry* FromItem(const void* item) {
    return reinterpret_cast<StashEntry*>(
        const_cast<char*>(static_cast<const char*>(item) - sizeof(HLNode*)));
}

int Lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

int CompareNames(const char* a, const char* b) {
    for (size_t i = 0; i < kNameLength; ++i) {
        int x = Lower(static_cast<unsigned char>(a[i])),
            y = Lower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
    return 0;
}

HLNode* VAPI MakeEntry(HLList*, const void* item) {
    auto* node = static_cast<HLNode*>(MemAlloc(sizeof(StashEntry)));
    if (node && item)
        std::memcpy(reinterpret_cast<char*>(node) + sizeof(HLNode*), item, size_t(kEntryItem));
    return node;
}

// By key (unsigned), then by name without regard to case.
int VAPI CompareEntry(HLList*, const void* item, HLNode* node) {
    if (!item || !node) return -1;
    const StashEntry* a = FromItem(item);
    const StashEntry* b = Entry(node);
    if (a->key != b->key) return a->key < b->key ? -1 : 1;
    return CompareNames(a->name, b->name);
}

int VAPI FreeEntry(HLList*, HLNode* node) {
    if (!node) return 0;
    HGridDestroy(Entry(node)->def);
    MemFree(node);
    return 1;
}

// Copying a stash copies its definitions: the data that a copy is made from
// carries a duplicate of the entry's definition.
StashEntry g_copySource;
void* VAPI EntryData(HLList*, HLNode* node) {
    if (!node) return nullptr;
    std::memcpy(&g_copySource, node, sizeof g_copySource);
    g_copySource.next = nullptr;
    g_copySource.def = HGridDup(Entry(node)->def);
    return reinterpret_cast<char*>(&g_copySource) + sizeof(HLNode*);
}

// The item that finds (key, name): names are kept to their first twelve
// characters, and looked up the same way.
void Probe(StashEntry& probe, uint32_t key, const char* name) {
    std::memset(&probe, 0, sizeof probe);
    probe.key = key;
    if (name) std::strncpy(probe.name, name, kNameLength);
}

} // namespace

void ListDestroyed(HLList* list) {
    if (list && list == g_stash) g_stash = nullptr;
}

} // namespace vellum

using namespace vellum;

VEXPORT HLList* VAPI HGCreateStash() {
    HLList* stash =
        HLListCreate(kEntryItem, MakeEntry, CompareEntry, nullptr, FreeEntry, EntryData, 0);
    if (stash) g_stash = stash;
    return stash;
}

VEXPORT HLList* VAPI HGGetStash() {
    return g_stash;
}

VEXPORT int VAPI StashGrid(GridDef* def, uint32_t key, const char* name, const void* openFileInfo) {
    if (!g_stash || !def) return -1;
    StashEntry entry;
    Probe(entry, key, name);
    entry.def = def;
    if (openFileInfo) std::memcpy(entry.openFileInfo, openFileInfo, sizeof entry.openFileInfo);
    HLNode* node = MakeListNode(g_stash, reinterpret_cast<char*>(&entry) + sizeof(HLNode*));
    if (!node) return -1;
    return LinkNode(g_stash, node, -1);
}

VEXPORT StashEntry* VAPI GetStashed(uint32_t key, const char* name, int* indexOut) {
    if (indexOut) *indexOut = 0;
    if (!g_stash) return nullptr;
    StashEntry probe;
    Probe(probe, key, name);
    return reinterpret_cast<StashEntry*>(
        HLListFind(g_stash, reinterpret_cast<char*>(&probe) + sizeof(HLNode*), 0, indexOut));
}

VEXPORT int VAPI RemoveStashed(uint32_t key, const char* name) {
    int index = 0;
    if (!GetStashed(key, name, &index)) return 0;
    return HLListRemove(g_stash, index);
}

VEXPORT void* VAPI HGStashFld(void* pointer) {
    g_fieldStash = pointer;
    return pointer;
}

VEXPORT void* VAPI HGGetFldStash() {
    return g_fieldStash;
}
