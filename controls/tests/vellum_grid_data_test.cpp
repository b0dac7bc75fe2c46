// Item lists, grid definitions with their fields, rows, cells and stash, and
// the binary form of definitions in files and resources.
#include <cstring>
#include <string>
#include <vector>

#include "vellum_api.h"

namespace {

// ---- Helpers -------------------------------------------------------------------

struct Keyed {
    // The sort key: ByKey orders items by this alone.
    int32_t key;
    // Never compared, so the tests use it to tell which of two items with equal keys landed where.
    int32_t tag;
};

// Compares by key with explicit less and greater tests instead of subtraction, so keys of opposite
// sign far apart cannot overflow. The tag is ignored, so equal keys compare as 0.
int WINAPI ByKey(const void* a, const void* b) {
    int32_t x = static_cast<const Keyed*>(a)->key, y = static_cast<const Keyed*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Copies one item out of a node through the list's own nodeData function, so it works whatever
// header or gap the node layout has. memcpy puts no alignment demand on the address. T must match
// the list's item size.
template <typename T> T ItemOf(HLList* list, HLNode* node) {
    T value;
    std::memcpy(&value, list->nodeData(list, node), sizeof value);
    return value;
}

// Reads every item by index, 0 to count-1, each through HLListGetItem, giving the list's current
// order as a vector.
template <typename T> std::vector<T> Items(HLList* list) {
    std::vector<T> out;
    for (int i = 0; i < list->count; ++i)
        out.push_back(ItemOf<T>(list, V().HLListGetItem(list, i)));
    return out;
}

// For lists of variable-length string items: each node's data is read as a NUL-terminated string.
std::vector<std::string> Strings(HLList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count; ++i)
        out.push_back(static_cast<const char*>(list->nodeData(list, V().HLListGetItem(list, i))));
    return out;
}

// Builds a list of 4-byte items whose comparator is the one GetTypeComparator gives for class 'n',
// type 'l'. FieldCellSizeRule shows that pair makes 4-byte cells. With sorted set, the values are
// ordered by that comparator as they are added; otherwise they keep the order given.
HLList* IntList(std::vector<int32_t> values, bool sorted = false) {
    HLList* list = V().HLListCreate(4, nullptr, nullptr, V().GetTypeComparator('n', 'l'), nullptr,
                                    nullptr, sorted);
    for (int32_t v : values)
        V().HLListAdd(list, &v);
    return list;
}

// Each node of def->fields holds a GridField pointer right after the HLNode header, and it is
// copied out from there. An index with no node gives null.
GridField* Field(GridDef* def, int index) {
    HLNode* node = V().HLListGetItem(def->fields, index);
    if (!node) return nullptr;
    GridField* field;
    std::memcpy(&field, node + 1, sizeof field);
    return field;
}

// A mapped definition's display order, each map item being a field index. An unmapped definition
// gives an empty vector.
std::vector<int32_t> MapOf(GridDef* def) {
    return def->map ? Items<int32_t>(def->map) : std::vector<int32_t>();
}

// The record of a row: after the next pointer and the row flags.
uint8_t* Record(GridDef* def, int row) {
    // The 6 here and the 4 in RowFlagsOf take the node's next pointer as four bytes, with the
    // 16-bit row flags right after it.
    return reinterpret_cast<uint8_t*>(V().HLListGetItem(def->rows, row)) + 6;
}
// Returns a reference, so a test can set a row's flags directly, as DupCopiesRowDataWithClearFlags
// does.
uint16_t& RowFlagsOf(GridDef* def, int row) {
    return *reinterpret_cast<uint16_t*>(
        reinterpret_cast<uint8_t*>(V().HLListGetItem(def->rows, row)) + 4);
}
// A row's 16-bit per-cell flag words follow its cell bytes. They start at rows->reserved, the sum
// of the cell sizes, two bytes per field position. With cells of 4, 10 and 2 bytes, the flags of
// fields 0, 1 and 2 sit at 16, 18 and 20.
uint16_t CellFlag(GridDef* def, int row, int field) {
    uint16_t f;
    std::memcpy(&f, Record(def, row) + def->rows->reserved + 2 * field, 2);
    return f;
}

// A definition with string fields of the given sizes (titles "F0", "F1", ...).
GridDef* StringGrid(std::vector<int> sizes, DWORD flags = 0) {
    // Units 0, no fixed columns, row height 20, row-number width 35, title height 20 and no
    // minimum rows.
    GridDef* def = V().HGridCreate("T", flags, 0, 0, 20, 35, 20, 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string title = "F" + std::to_string(i);
        // Each field is a string cell ('s','s') of kind 'e', whose size is taken as given, as
        // FieldCellSizeRule shows.
        GridField* f =
            V().HGFieldCreate(title.c_str(), 0, 50, 0, 's', 's', 0, 0, sizes[i], 'e', 0, "");
        // Index -1 appends, and the insert returns the new field's position, so it must equal i.
        EXPECT_EQ(V().HGInsertFld(def, f, -1), int(i));
    }
    return def;
}

// Adds a row whose cells are filled with the letter of their field
// ('a', 'b', ...), with the given null flags.
void AddLetterRow(GridDef* def, std::vector<uint16_t> nulls = {}) {
    // The record is built whole, itemSize bytes, and every byte not written below stays zero.
    std::vector<uint8_t> record(size_t(def->rows->itemSize), 0);
    for (int i = 0; i < def->fields->count; ++i) {
        GridField* f = Field(def, i);
        // Cells are placed by each field's offset, so the letters land right whether or not the
        // definition is mapped. Sizes 4, 10 and 2 give aaaa at 0, ten b's at 4 and cc at 14.
        std::memset(record.data() + f->offset, 'a' + i, size_t(f->size));
        // Fields past the end of nulls get flag 0.
        uint16_t flag = size_t(i) < nulls.size() ? nulls[size_t(i)] : 0;
        std::memcpy(record.data() + def->rows->reserved + 2 * i, &flag, 2);
    }
    V().HLListAdd(def->rows, record.data());
}

// The cell bytes of a field in a row, as a string.
std::string CellBytes(GridDef* def, int row, GridField* f) {
    // Exactly size bytes are taken, NULs included, so a zero-filled cell compares equal to a
    // string of size NUL characters.
    return std::string(reinterpret_cast<char*>(Record(def, row) + f->offset), size_t(f->size));
}

// ---- Item lists --------------------------------------------------------------------

TEST(ItemList, SortedAddKeepsOrderAndPutsEqualItemsFirst) {
    // Item size is sizeof(Keyed), the comparator is ByKey, and the final 1 asks for a sorted list.
    HLList* list = V().HLListCreate(sizeof(Keyed), nullptr, nullptr, ByKey, nullptr, nullptr, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->flags, 0x0003); // sorted, empty
    Keyed three = {3, 0}, one = {1, 0}, two = {2, 0}, twoAgain = {2, 1};
    EXPECT_EQ(V().HLListAdd(list, &three), 0);
    // One sorts before three and goes in at index 0. Add returns where the item went, so two then
    // lands at 1.
    EXPECT_EQ(V().HLListAdd(list, &one), 0);
    EXPECT_EQ(V().HLListAdd(list, &two), 1);
    // Bit 0x0002 clears once the list holds an item, while 0x0001 stays for sorted.
    EXPECT_EQ(list->flags, 0x0001);
    std::vector<Keyed> items = Items<Keyed>(list);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].key, 1);
    EXPECT_EQ(items[1].key, 2);
    EXPECT_EQ(items[2].key, 3);
    // A key equal to one already present goes in front of it. twoAgain (tag 1) returns index 1,
    // and the earlier two (tag 0) moves to index 2.
    EXPECT_EQ(V().HLListAdd(list, &twoAgain), 1);
    items = Items<Keyed>(list);
    EXPECT_EQ(items[1].tag, 1);
    EXPECT_EQ(items[2].tag, 0);
    // Insert does not re-sort.
    Keyed nine = {9, 0};
    // Nine at index 0 leaves keys 9, 1, 2, 2, 3.
    EXPECT_EQ(V().HLListInsert(list, 0, &nine), 0);
    EXPECT_EQ(Items<Keyed>(list)[0].key, 9);
    // Destroy returns 1 for a list it freed; EveryOperationRefusesAMissingList shows 0 for null.
    EXPECT_EQ(V().HLListDestroy(list), 1);
}

TEST(ItemList, StringItemsCompareWithoutCase) {
    // Item size -1 makes items variable-length strings. With no comparator given, they are ordered
    // without regard to case.
    HLList* list = V().HLListCreate(-1, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    for (const char* s : {"banana", "Apple", "cherry"})
        V().HLListAdd(list, s);
    V().HLListAdd(list, nullptr); // a null string is a one-byte empty item, sorted first
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"", "Apple", "banana", "cherry"}));
    int index = -1;
    // Find also matches without regard to case and reports the position through index: banana is
    // third, after the empty item and Apple.
    EXPECT_NE(V().HLListFind(list, "BANANA", 0, &index), nullptr);
    EXPECT_EQ(index, 2);
    // A miss returns null and sets index to 0, not -1.
    EXPECT_EQ(V().HLListFind(list, "date", 0, &index), nullptr);
    EXPECT_EQ(index, 0);
    V().HLListDestroy(list);
}

TEST(ItemList, BytewiseOrderWithoutComparator) {
    // Fixed 2-byte items with no comparator, so the bytes themselves decide the order: ab, then
    // za, then zb.
    HLList* list = V().HLListCreate(2, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
    for (const char* s : {"zb", "za", "ab"})
        V().HLListAdd(list, s);
    std::vector<std::string> got;
    // The items carry no terminator, so exactly two bytes are taken from each.
    for (int i = 0; i < 3; ++i)
        got.emplace_back(static_cast<const char*>(list->nodeData(list, V().HLListGetItem(list, i))),
                         2);
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "za", "zb"}));
    V().HLListDestroy(list);
}

TEST(ItemList, GetItemByIndex) {
    // Five items, so indices 0 to 4 hold 10 to 50.
    HLList* list = IntList({10, 20, 30, 40, 50});
    struct Case {
        int index;
        int expected; // 0: no node
    } cases[] = {{-1, 50}, {5, 0}, {-2, 0}, {0, 10}, {4, 50}, {2, 30}, {1, 20}, {3, 40}, {100, 0}};
    // Index -1 is the tail. Any other negative index, and any index from count upward, gives no
    // node.
    for (const Case& c : cases) {
        HLNode* node = V().HLListGetItem(list, c.index);
        if (!c.expected)
            EXPECT_EQ(node, nullptr) << c.index;
        else
            EXPECT_EQ(node ? ItemOf<int32_t>(list, node) : -1, c.expected) << c.index;
    }
    V().HLListDestroy(list);
}

// Each case starts from a fresh list of 1, 2, 3. An index from 0 to count puts 99 before the item
// there, or at the end when it equals count. Any negative index, or one past count, appends. The
// result is the position 99 took.
TEST(ItemList, InsertPlacesBeforeTheIndexOrAppends) {
    struct Case {
        int index;
        int result;
        std::vector<int32_t> after;
    } cases[] = {
        {0, 0, {99, 1, 2, 3}},  {1, 1, {1, 99, 2, 3}},  {2, 2, {1, 2, 99, 3}},
        {3, 3, {1, 2, 3, 99}},  {-1, 3, {1, 2, 3, 99}}, {-7, 3, {1, 2, 3, 99}},
        {40, 3, {1, 2, 3, 99}},
    };
    for (const Case& c : cases) {
        HLList* list = IntList({1, 2, 3});
        V().HLListGetItem(list, 2); // a cursor past the insertion point
        int32_t v = 99;
        EXPECT_EQ(V().HLListInsert(list, c.index, &v), c.result) << c.index;
        EXPECT_EQ(Items<int32_t>(list), c.after) << c.index;
        // The tail pointer must move when 99 is appended and stay put when 99 goes in front.
        EXPECT_EQ(ItemOf<int32_t>(list, V().HLListGetItem(list, -1)), c.after.back());
        V().HLListDestroy(list);
    }
}

TEST(ItemList, RemoveUnlinksAndTheCursorFollows) {
    // GetItem at 3 leaves the list's cursor there. Removing an earlier item must not leave that
    // cursor pointing at the wrong item.
    HLList* list = IntList({1, 2, 3, 4, 5});
    EXPECT_EQ(ItemOf<int32_t>(list, V().HLListGetItem(list, 3)), 4);
    EXPECT_EQ(V().HLListRemove(list, 1), 1);
    // After 2 goes, the list is 1, 3, 4, 5, so 5 is now at index 3.
    EXPECT_EQ(ItemOf<int32_t>(list, V().HLListGetItem(list, 3)), 5);
    EXPECT_EQ(V().HLListRemove(list, 3), 1); // the tail
    // Removing 5 as the tail makes 4 the new tail, found with -1.
    EXPECT_EQ(ItemOf<int32_t>(list, V().HLListGetItem(list, -1)), 4);
    EXPECT_EQ(V().HLListRemove(list, 0), 1); // the head
    EXPECT_EQ(Items<int32_t>(list), (std::vector<int32_t>{3, 4}));
    // Only 3 and 4 remain, so index 2 is past the end. Unlike GetItem, Remove treats -1 as out of
    // range and not as the tail.
    EXPECT_EQ(V().HLListRemove(list, 2), 0);
    EXPECT_EQ(V().HLListRemove(list, -1), 0);
    int32_t seven = 7;
    // The list is unsorted, so Add appends after the removals and returns index 2.
    EXPECT_EQ(V().HLListAdd(list, &seven), 2);
    EXPECT_EQ(Items<int32_t>(list), (std::vector<int32_t>{3, 4, 7}));
    V().HLListDestroy(list);
}

// A compare function that records which items it was asked about.
std::vector<int32_t> g_visited;
// A compare callback in the (list, data, node) form: data is the value searched for and node the
// item under test. It logs each item it sees and returns the sign of wanted against that item.
int WINAPI RecordingCompare(HLList* list, const void* data, HLNode* node) {
    int32_t item = ItemOf<int32_t>(list, node);
    g_visited.push_back(item);
    int32_t wanted = *static_cast<const int32_t*>(data);
    return wanted < item ? -1 : wanted > item ? 1 : 0;
}

// For an unsorted list, Find visits from start to the tail and then from the head, each item once.
// Start 7 on five items begins at index 2 (30), and a miss visits all five. Start 5 begins at the
// head, and the -3 case shows a negative start also begins at the head.
TEST(ItemList, FindStartsAtStartModuloCountAndWraps) {
    struct Case {
        bool sorted;
        int32_t wanted;
        int start;
        int index; // -1: not found
        std::vector<int32_t> visited;
    } cases[] = {
        {false, 99, 7, -1, {30, 40, 50, 10, 20}},
        {false, 10, 7, 0, {30, 40, 50, 10}},
        {false, 40, -3, 3, {10, 20, 30, 40}},
        {false, 20, 5, 1, {10, 20}},
        // Sorted: an item greater than the one wanted sends the search to the
        // head, and no item is visited twice.
        {true, 15, 3, -1, {40, 10, 20}},
        {true, 30, 3, 2, {40, 10, 20, 30}},
        {true, 50, 1, 4, {20, 30, 40, 50}},
        {true, 5, 0, -1, {10}},
    };
    // Sorted, wanted 15 from start 3: 40 is greater, so the search goes to the head. Then 10 is
    // less, and 20 is greater, which ends the search with no match. Wanted 5 from start 0 stops at
    // the head item 10 at once.
    for (const Case& c : cases) {
        HLList* list =
            V().HLListCreate(4, nullptr, RecordingCompare, nullptr, nullptr, nullptr, c.sorted);
        for (int32_t v : {10, 20, 30, 40, 50})
            V().HLListAdd(list, &v);
        g_visited.clear();
        // Index starts at -5, so a miss visibly resets it to 0.
        int index = -5;
        HLNode* node = V().HLListFind(list, &c.wanted, c.start, &index);
        EXPECT_EQ(g_visited, c.visited) << c.wanted << " from " << c.start;
        if (c.index < 0) {
            EXPECT_EQ(node, nullptr);
            EXPECT_EQ(index, 0);
        } else {
            // Find returns the very node GetItem gives for that index.
            EXPECT_EQ(node, V().HLListGetItem(list, c.index));
            EXPECT_EQ(index, c.index);
        }
        V().HLListDestroy(list);
    }
}

TEST(ItemList, RemovingTheOnlyItemLeavesAnEmptyListThatFindsNothing) {
    // Unsorted, with RecordingCompare, so any call to compare during Find would show in g_visited.
    HLList* list = V().HLListCreate(4, nullptr, RecordingCompare, nullptr, nullptr, nullptr, 0);
    int32_t v = 5;
    V().HLListAdd(list, &v);
    // Bit 0x0002 is the empty bit: clear with one item, and set again once the last item is
    // removed.
    EXPECT_EQ(list->flags & 2, 0);
    EXPECT_EQ(V().HLListRemove(list, 0), 1);
    EXPECT_EQ(list->flags & 2, 2);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->head, nullptr);
    g_visited.clear();
    // Find on an empty list returns null without calling compare, and a null index pointer is
    // accepted.
    EXPECT_EQ(V().HLListFind(list, &v, 0, nullptr), nullptr);
    EXPECT_TRUE(g_visited.empty());
    EXPECT_EQ(V().HLListFind(list, nullptr, 0, nullptr), nullptr);
    V().HLListDestroy(list);
}

// Node functions that count their calls; the make-node one can be told to fail.
int g_made, g_freed;
bool g_failMake;
// Nodes are 12 bytes from GlobalAlloc with GPTR, so they start zeroed. Each has a 4-byte header
// and a 4-byte gap, then the 4-byte item at offset 8, where AfterGap points. Returning null while
// g_failMake is set shows how Add and Insert handle a node that cannot be made.
HLNode* WINAPI CountingMake(HLList* list, const void* data) {
    if (g_failMake) return nullptr;
    ++g_made;
    auto* node = static_cast<HLNode*>(GlobalAlloc(GPTR, 4 + 8));
    // A null data pointer leaves the item zero.
    if (data) std::memcpy(reinterpret_cast<char*>(node) + 4 + 4, data, size_t(list->itemSize));
    return node;
}
// Counts frees, so the test can check that Remove, Empty and Destroy each hand nodes back through
// the list's own function.
int WINAPI CountingFree(HLList*, HLNode* node) {
    ++g_freed;
    GlobalFree(node);
    return 1;
}
void* WINAPI AfterGap(HLList*, HLNode* node) {
    return reinterpret_cast<char*>(node) + 8; // the item sits after a 4-byte gap
}

TEST(ItemList, NodeFunctionsAreTheListsOwnAndAFailedNodeChangesNothing) {
    g_made = g_freed = 0;
    g_failMake = false;
    // The list gets CountingMake, CountingFree and AfterGap, no compare function, and sorted set.
    HLList* list = V().HLListCreate(4, CountingMake, nullptr, nullptr, CountingFree, AfterGap, 1);
    for (int32_t v : {3, 1, 2})
        V().HLListAdd(list, &v);
    EXPECT_EQ(g_made, 3);
    // The default compare reads the items where the node-data function says.
    EXPECT_EQ(Items<int32_t>(list), (std::vector<int32_t>{1, 2, 3}));

    g_failMake = true;
    int32_t v = 0;
    // Head is saved to show that the failed calls relinked nothing.
    HLNode* head = list->head;
    // Add and Insert both report a node that could not be made as -1. Count, head and order stay
    // as they were.
    EXPECT_EQ(V().HLListAdd(list, &v), -1);
    EXPECT_EQ(V().HLListInsert(list, 1, &v), -1);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(list->head, head);
    EXPECT_EQ(Items<int32_t>(list), (std::vector<int32_t>{1, 2, 3}));
    g_failMake = false;

    // Remove frees one node; Empty then frees the other two, making three.
    EXPECT_EQ(V().HLListRemove(list, 1), 1);
    EXPECT_EQ(g_freed, 1);
    EXPECT_EQ(V().HLListEmpty(list), 1);
    EXPECT_EQ(g_freed, 3);
    // An emptied list is still sorted.
    EXPECT_EQ(list->flags, 0x0003);
    // Added as 8 then 6, they come out 6, 8, so sorting still applies after Empty.
    for (int32_t w : {8, 6})
        V().HLListAdd(list, &w);
    EXPECT_EQ(Items<int32_t>(list), (std::vector<int32_t>{6, 8}));
    EXPECT_EQ(V().HLListDestroy(list), 1);
    // Destroy frees the two new nodes: 3 + 2 = 5.
    EXPECT_EQ(g_freed, 5);
}

TEST(ItemList, CopyAppendsWhatTheDestinationFindsInTheSourceNodes) {
    // Both lists are unsorted, so copied items go to the destination's end.
    HLList* source = IntList({5, 6, 7});
    HLList* destination = IntList({1});
    EXPECT_EQ(V().HLListCopy(destination, source), 1);
    EXPECT_EQ(Items<int32_t>(destination), (std::vector<int32_t>{1, 5, 6, 7}));
    EXPECT_EQ(Items<int32_t>(source), (std::vector<int32_t>{5, 6, 7}));
    // Copied onto itself a list doubles once.
    EXPECT_EQ(V().HLListCopy(source, source), 1);
    // Three items are appended rather than a run that chases the new nodes, so the list doubles to
    // six and stops.
    EXPECT_EQ(Items<int32_t>(source), (std::vector<int32_t>{5, 6, 7, 5, 6, 7}));
    // A missing list on either side returns 0.
    EXPECT_EQ(V().HLListCopy(nullptr, source), 0);
    EXPECT_EQ(V().HLListCopy(source, nullptr), 0);
    V().HLListDestroy(source);
    V().HLListDestroy(destination);
}

TEST(ItemList, EveryOperationRefusesAMissingList) {
    int32_t v = 1;
    int index = 9;
    // -1 is a valid item size (the string lists above), but -2 creates nothing.
    EXPECT_EQ(V().HLListCreate(-2, nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    // With no list, calls that return an index give -1. Those that return success give 0, and
    // those that return a node give null. Find still resets index to 0.
    EXPECT_EQ(V().HLListAdd(nullptr, &v), -1);
    EXPECT_EQ(V().HLListInsert(nullptr, 0, &v), -1);
    EXPECT_EQ(V().HLListRemove(nullptr, 0), 0);
    EXPECT_EQ(V().HLListGetItem(nullptr, 0), nullptr);
    EXPECT_EQ(V().HLListFind(nullptr, &v, 0, &index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(V().HLListEmpty(nullptr), 0);
    EXPECT_EQ(V().HLListDestroy(nullptr), 0);
    // Item size 0 is a list of empty items.
    HLList* list = V().HLListCreate(0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(list, nullptr);
    // Add returns the new index even when data is null.
    EXPECT_EQ(V().HLListAdd(list, nullptr), 0);
    EXPECT_EQ(V().HLListAdd(list, &v), 1);
    V().HLListDestroy(list);
}

// ---- Grid definitions --------------------------------------------------------------

TEST(GridDefinition, CreateTakesDefaultsForSizesWithBit15) {
    // Base units of the default font (null font): width in the low word, height in the high word.
    const LONG base = V().GetBaseUnits(nullptr);
    const int cx = LOWORD(base), cy = HIWORD(base);
    ASSERT_GT(cx, 0);
    ASSERT_GT(cy, 0);
    struct Case {
        int units, fixed, rowHeight, rowNumberWidth, titleHeight;
        // A size with bit 15 set takes the default: -1, 0x8000, 0xFFFF and 0x18000 all have it.
        // With units 0 the defaults are 20, 35 and 20. With units 1 they become dialog units,
        // truncated: height 20 times 8 over cy, so 160/cy, and width 35 times 4 over cx, so
        // 140/cx. A negative fixed-column count becomes 0.
        int expectFixed, expectRow, expectNumber, expectTitle;
    } cases[] = {
        {0, 2, -1, -1, -1, 2, 20, 35, 20}, {0, -4, 0x8000, 0xFFFF, 0x18000, 0, 20, 35, 20},
        {0, 0, 17, 0, 5, 0, 17, 0, 5},     {1, 1, -1, -1, -1, 1, 160 / cy, 140 / cx, 160 / cy},
        {1, 0, 12, 30, 9, 0, 12, 30, 9},
    };
    for (const Case& c : cases) {
        // Flags 0x00300180 pass through unchanged, and the last argument, 7, becomes minimumRows.
        GridDef* def = V().HGridCreate("Orders", 0x00300180, c.units, c.fixed, c.rowHeight,
                                       c.rowNumberWidth, c.titleHeight, 7);
        ASSERT_NE(def, nullptr);
        // Every definition made here has version 0x484A, the newest layout GridFile saves.
        EXPECT_EQ(def->version, 0x484A);
        EXPECT_EQ(def->flags, 0x00300180u);
        EXPECT_EQ(def->units, c.units);
        EXPECT_EQ(def->fixedColumns, c.expectFixed);
        EXPECT_EQ(def->rowHeight, c.expectRow) << c.rowHeight;
        EXPECT_EQ(def->rowNumberWidth, c.expectNumber);
        EXPECT_EQ(def->titleHeight, c.expectTitle);
        EXPECT_EQ(def->minimumRows, 7);
        EXPECT_STREQ(def->name, "Orders");
        ASSERT_NE(def->fields, nullptr);
        ASSERT_NE(def->rows, nullptr);
        // There is no map unless flag 0x1000 asks for one.
        EXPECT_EQ(def->map, nullptr);
        EXPECT_EQ(V().HGridDestroy(def), 1);
    }
    // Flag 0x1000 makes the map at creation, so HGCreateFldMap then returns 0 where an unmapped
    // definition gets 1. A null name becomes empty.
    GridDef* mapped = V().HGridCreate(nullptr, 0x1000, 0, 0, -1, -1, -1, 0);
    ASSERT_NE(mapped, nullptr);
    EXPECT_STREQ(mapped->name, "");
    ASSERT_NE(mapped->map, nullptr);
    EXPECT_EQ(V().HGCreateFldMap(mapped), 0);
    V().HGridDestroy(mapped);
    EXPECT_EQ(V().HGridDestroy(nullptr), 0);
}

TEST(GridDefinition, FieldCellSizeRule) {
    struct Case {
        const char* what;
        int flags, cls, type, cls2, type2, size, kind;
        const char* picture;
        int expectSize, expectFlags;
    } cases[] = {
        {"number ignores the size", 0, 'n', 'l', 0, 0, 99, 'e', "", 4, 0},
        {"date", 0, 'd', 'a', 0, 0, 0, 'e', "", 6, 0},
        {"string takes the size", 0, 's', 's', 0, 0, 10, 'e', "", 10, 0},
        {"variable string from the picture", 0, 's', 's', 0, 0, -1, 'e', "abc", 4, 0},
        {"mask holds its picture", 0, 'm', 's', 0, 0, 3, 'e', "(###) ###-####", 15, 0},
        {"code of a list", 8, 's', 's', 'n', 'b', 30, 'l', "", 1, 8},
        {"string code of a drop-down", 8, 'n', 'l', 's', 's', 12, 'd', "", 12, 8},
        {"code only for list kinds", 8 | 4, 'n', 'w', 's', 's', 12, 'e', "", 2, 4},
        {"negative string size", 0, 's', 's', 0, 0, -7, 'e', "", 0, 0},
        {"unknown type", 0, 'n', 'z', 0, 0, 5, 'e', "", 0, 0},
        {"huge string size", 0, 's', 's', 0, 0, 100000, 'e', "", 32767, 0},
    };
    // The size rule, case by case. 'n','l' is 4 bytes whatever size says, and 'd','a' is 6. A
    // string takes its size, clamped to 0..32767; size -1 takes the picture's length plus one, so
    // "abc" gives 4. A mask 'm' holds its picture: 14 characters plus one is 15. Flag 8 with kind
    // 'l' or 'd' sizes the cell by cls2 and type2 ('n','b' gives 1). With kind 'e', flag 8 is
    // dropped and cls and type decide ('n','w' gives 2). An unknown type gives 0.
    for (const Case& c : cases) {
        GridField* f = V().HGFieldCreate("Title", c.flags, 40, 60, c.cls, c.type, c.cls2, c.type2,
                                         c.size, c.kind, 0x12345678, c.picture);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(f->size, c.expectSize) << c.what;
        EXPECT_EQ(f->flags, c.expectFlags) << c.what;
        EXPECT_EQ(f->width, 40);
        EXPECT_EQ(f->dropHeight, 60);
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->value, 0x12345678u);
        EXPECT_STREQ(f->title, "Title");
        EXPECT_STREQ(f->picture, c.picture);
        EXPECT_EQ(f->editor, nullptr);
        EXPECT_EQ(V().HGFieldDestroy(f), 1);
    }
    // Width 1 is raised to 2, and a null title and picture become empty strings.
    GridField* narrow = V().HGFieldCreate(nullptr, 0, 1, 0, 'n', 'l', 0, 0, 0, 'e', 0, nullptr);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->width, 2);
    EXPECT_STREQ(narrow->title, "");
    EXPECT_STREQ(narrow->picture, "");
    // The offset is set by hand to see whether HGFldDup carries it over.
    narrow->offset = 33;
    // The duplicate has its own title string, and keeps offset and size.
    GridField* copy = V().HGFldDup(narrow);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, narrow);
    EXPECT_NE(copy->title, narrow->title);
    EXPECT_EQ(copy->offset, 33);
    EXPECT_EQ(copy->size, 4);
    V().HGFieldDestroy(narrow);
    V().HGFieldDestroy(copy);
    EXPECT_EQ(V().HGFieldDestroy(nullptr), 0);
    EXPECT_EQ(V().HGFldDup(nullptr), nullptr);
}

TEST(GridDefinition, OffsetsFollowDisplayOrderAndFlagWordsFollowTheCells) {
    // Cell sizes 4, 10 and 2 in field order give offsets 0, 4 and 14. The cells total 16, which is
    // reserved, and three 2-byte flag words make itemSize 22.
    GridDef* def = StringGrid({4, 10, 2});
    EXPECT_EQ(Field(def, 0)->offset, 0);
    EXPECT_EQ(Field(def, 1)->offset, 4);
    EXPECT_EQ(Field(def, 2)->offset, 14);
    EXPECT_EQ(def->rows->itemSize, 22);
    EXPECT_EQ(def->rows->reserved, 16);
    // With a map, cells are laid out in display order.
    ASSERT_EQ(V().HGCreateFldMap(def), 1);
    EXPECT_EQ(def->flags & 0x1000, 0x1000u);
    EXPECT_EQ(MapOf(def), (std::vector<int32_t>{0, 1, 2}));
    HLNode* first = V().HLListGetItem(def->map, 0);
    HLNode* last = V().HLListGetItem(def->map, 2);
    // Each map node's data, after the HLNode header, is an int32 field index. Swapping the first
    // and last makes the display order 2, 1, 0.
    std::swap(*reinterpret_cast<int32_t*>(first + 1), *reinterpret_cast<int32_t*>(last + 1));
    // Cells are then laid out in display order: F2 (2 bytes) at 0, F1 (10) at 2 and F0 (4) at 12.
    // The total is unchanged, so itemSize stays 22.
    EXPECT_EQ(V().HGFixOffsets(def), 1);
    EXPECT_EQ(Field(def, 2)->offset, 0);
    EXPECT_EQ(Field(def, 1)->offset, 2);
    EXPECT_EQ(Field(def, 0)->offset, 12);
    EXPECT_EQ(def->rows->itemSize, 22);
    EXPECT_EQ(V().HGFixOffsets(nullptr), 0);
    V().HGridDestroy(def);
}

TEST(GridDefinition, InsertingAFieldKeepsEveryCellAndOpensAZeroGap) {
    for (bool mapped : {false, true}) {
        // Runs once without a map and once with one (flag 0x1000). Both must give the same layout,
        // since a fresh map is the identity.
        GridDef* def = StringGrid({4, 10, 2}, mapped ? 0x1000 : 0);
        AddLetterRow(def, {0, 1, 0});
        AddLetterRow(def, {1, 0, 1});
        GridField* added = V().HGFieldCreate("New", 0, 30, 0, 's', 's', 0, 0, 6, 'e', 0, "");
        // A 6-byte field goes in at position 1. Cells grow from 16 to 22 bytes, and four flag
        // words make 30. Offsets become 0, 4, 10 and 20. Each existing row gets a zeroed new cell
        // with flag 0, while the old cells and flags move with their fields.
        EXPECT_EQ(V().HGInsertFld(def, added, 1), 1);
        EXPECT_EQ(def->fields->count, 4);
        // The field object itself is stored, not a duplicate.
        EXPECT_EQ(Field(def, 1), added);
        EXPECT_EQ(def->rows->itemSize, 22 + 6 + 2);
        EXPECT_EQ(def->rows->reserved, 22);
        EXPECT_EQ(added->offset, 4);
        EXPECT_EQ(Field(def, 2)->offset, 10);
        EXPECT_EQ(Field(def, 3)->offset, 20);
        if (mapped) {
            // The new field enters the map at display position 1, and the old indices above it
            // move up by one.
            EXPECT_EQ(MapOf(def), (std::vector<int32_t>{0, 1, 2, 3}));
        }
        const uint16_t nulls[2][3] = {{0, 1, 0}, {1, 0, 1}};
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(CellBytes(def, r, Field(def, 0)), "aaaa");
            EXPECT_EQ(CellBytes(def, r, added), std::string(6, '\0'));
            EXPECT_EQ(CellBytes(def, r, Field(def, 2)), "bbbbbbbbbb");
            EXPECT_EQ(CellBytes(def, r, Field(def, 3)), "cc");
            // Old flags follow their fields: position 2 now holds what position 1 had.
            EXPECT_EQ(CellFlag(def, r, 0), nulls[r][0]);
            EXPECT_EQ(CellFlag(def, r, 1), 0);
            EXPECT_EQ(CellFlag(def, r, 2), nulls[r][1]);
            EXPECT_EQ(CellFlag(def, r, 3), nulls[r][2]);
        }
        // The same field cannot be inserted twice; a missing one not at all.
        EXPECT_EQ(V().HGInsertFld(def, added, 0), -1);
        EXPECT_EQ(V().HGInsertFld(def, nullptr, 0), -1);
        EXPECT_EQ(V().HGInsertFld(nullptr, added, 0), -1);
        V().HGridDestroy(def);
    }
}

TEST(GridDefinition, InsertingWithAMapRenumbersItAndShowsTheFieldAtItsPosition) {
    // Fields of 1, 2 and 3 bytes. Writing the map directly and recomputing offsets puts F2 at 0,
    // F0 at 3 and F1 at 4.
    GridDef* def = StringGrid({1, 2, 3}, 0x1000);
    // Display order 2, 0, 1.
    int32_t order[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i)
        *reinterpret_cast<int32_t*>(V().HLListGetItem(def->map, i) + 1) = order[i];
    ASSERT_EQ(V().HGFixOffsets(def), 1);
    AddLetterRow(def);
    GridField* added = V().HGFieldCreate("New", 0, 30, 0, 's', 's', 0, 0, 4, 'e', 0, "");
    // The new field becomes field 1, so stored indices at or above 1 go up: map 2, 0, 1 becomes 3,
    // 0, 2. Then 1 is put at display position 1, giving 3, 1, 0, 2.
    EXPECT_EQ(V().HGInsertFld(def, added, 1), 1);
    EXPECT_EQ(MapOf(def), (std::vector<int32_t>{3, 1, 0, 2}));
    // Display order is now F2 (3 bytes), New (4), F0 (1), F1 (2).
    EXPECT_EQ(Field(def, 3)->offset, 0);
    EXPECT_EQ(added->offset, 3);
    // Offsets follow that display order: F2 at 0, the new field at 3, F0 at 3 + 4 = 7 and F1 at 7
    // + 1 = 8.
    EXPECT_EQ(Field(def, 0)->offset, 7);
    EXPECT_EQ(Field(def, 2)->offset, 8);
    EXPECT_EQ(CellBytes(def, 0, Field(def, 0)), "a");
    EXPECT_EQ(CellBytes(def, 0, Field(def, 2)), "bb");
    EXPECT_EQ(CellBytes(def, 0, Field(def, 3)), "ccc");
    V().HGridDestroy(def);
}

TEST(GridDefinition, FixOffsetsResizesRowsWhenAHostChangedASize) {
    // Two 4-byte cells give a record of 8 cell bytes and 4 flag bytes, 12 in all.
    GridDef* def = StringGrid({4, 4});
    AddLetterRow(def);
    // Changing a size directly leaves rows out of step until offsets are recomputed.
    Field(def, 1)->size = 40;
    // 4 + 40 = 44 cell bytes are reserved, and two flag words make rows 48 bytes; each existing
    // row is resized to that.
    EXPECT_EQ(V().HGFixOffsets(def), 1);
    EXPECT_EQ(def->rows->itemSize, 48);
    EXPECT_EQ(def->rows->reserved, 44);
    // The old bytes are kept as far as they reach; the rest is zero.
    const uint8_t* record = Record(def, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 8), "aaaabbbb");
    // Bytes 12 to 47 lie past the old 12-byte record, so they must be zero.
    for (int i = 12; i < 48; ++i)
        EXPECT_EQ(record[i], 0) << i;
    V().HGridDestroy(def);
}

TEST(GridDefinition, ChangedComparesSettingsAndFieldsButNotRowsUnitsOrMaps) {
    // Builds the same definition each time: units 1, a number field with picture 0.00 and a list
    // field whose code is 'n','b'.
    auto build = []() {
        GridDef* def = V().HGridCreate("Orders", 0x180, 1, 1, 18, 30, 22, 3);
        V().HGInsertFld(
            def, V().HGFieldCreate("Amount", 0, 60, 0, 'n', 'd', 0, 0, 0, 'e', 1, "0.00"), -1);
        V().HGInsertFld(
            def, V().HGFieldCreate("State", 8, 50, 80, 's', 's', 'n', 'b', 0, 'l', 0, ""), -1);
        return def;
    };
    GridDef* original = build();
    AddLetterRow(original);
    GridDef* copy = V().HGridDup(original);
    ASSERT_NE(copy, nullptr);
    // Dup gives an equal definition, and a definition equals itself; compared with null it counts
    // as changed.
    EXPECT_EQ(V().HGridChanged(original, copy), 0);
    EXPECT_EQ(V().HGridChanged(original, original), 0);
    EXPECT_EQ(V().HGridChanged(original, nullptr), 1);
    V().HGridDestroy(copy);

    // Each change is applied to a fresh dup and checked both ways round, so the comparison is
    // symmetric. Units, rows, a map and cell offsets are not compared.
    struct Change {
        const char* what;
        void (*apply)(GridDef*);
        int changed;
    } changes[] = {
        {"version", [](GridDef* d) { d->version = 0x4849; }, 1},
        {"flags", [](GridDef* d) { d->flags ^= 0x2000; }, 1},
        {"fixed columns", [](GridDef* d) { d->fixedColumns = 0; }, 1},
        {"row height", [](GridDef* d) { d->rowHeight++; }, 1},
        {"row-number width", [](GridDef* d) { d->rowNumberWidth++; }, 1},
        {"title height", [](GridDef* d) { d->titleHeight++; }, 1},
        {"minimum rows", [](GridDef* d) { d->minimumRows++; }, 1},
        {"name", [](GridDef* d) { d->name[0] = 'o'; }, 1},
        {"field count", [](GridDef* d) { V().HLListRemove(d->fields, 1); }, 1},
        {"title", [](GridDef* d) { Field(d, 1)->title[0] = 's'; }, 1},
        {"picture", [](GridDef* d) { Field(d, 0)->picture[1] = ','; }, 1},
        {"field flags", [](GridDef* d) { Field(d, 0)->flags |= 4; }, 1},
        {"width", [](GridDef* d) { Field(d, 0)->width++; }, 1},
        {"drop height", [](GridDef* d) { Field(d, 1)->dropHeight++; }, 1},
        {"size", [](GridDef* d) { Field(d, 1)->size++; }, 1},
        {"class", [](GridDef* d) { Field(d, 0)->cls = 'c'; }, 1},
        {"type", [](GridDef* d) { Field(d, 0)->type = 'f'; }, 1},
        {"class 2", [](GridDef* d) { Field(d, 1)->cls2 = 'c'; }, 1},
        {"type 2", [](GridDef* d) { Field(d, 1)->type2 = 'w'; }, 1},
        {"kind", [](GridDef* d) { Field(d, 1)->kind = 'd'; }, 1},
        {"value", [](GridDef* d) { Field(d, 0)->value = 2; }, 1},
        {"units", [](GridDef* d) { d->units = 0; }, 0},
        {"rows", [](GridDef* d) { V().HGridEmpty(d); }, 0},
        {"map",
         [](GridDef* d) {
             // Making a map sets flag 0x1000, so the flag is cleared again to keep flags equal and
             // test only the map.
             V().HGCreateFldMap(d);
             d->flags &= ~0x1000u;
         },
         0},
        {"offset", [](GridDef* d) { Field(d, 1)->offset = 0; }, 0},
    };
    for (const Change& c : changes) {
        GridDef* changed = V().HGridDup(original);
        c.apply(changed);
        EXPECT_EQ(V().HGridChanged(original, changed), c.changed) << c.what;
        EXPECT_EQ(V().HGridChanged(changed, original), c.changed) << c.what;
        V().HGridDestroy(changed);
    }
    V().HGridDestroy(original);
}

TEST(GridDefinition, DupCopiesRowDataWithClearFlags) {
    // Cells of 3 and 5 bytes; both rows carry null flags, and row 0 gets row flags 0x000B.
    GridDef* def = StringGrid({3, 5});
    AddLetterRow(def, {1, 1});
    AddLetterRow(def, {0, 1});
    RowFlagsOf(def, 0) = 0x000B;
    GridDef* copy = V().HGridDup(def);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->rows->count, 2);
    EXPECT_EQ(copy->rows->itemSize, def->rows->itemSize);
    EXPECT_EQ(copy->rows->reserved, def->rows->reserved);
    for (int r = 0; r < 2; ++r) {
        // The copy clears the row flags and every cell's null flag but keeps the cell bytes.
        EXPECT_EQ(RowFlagsOf(copy, r), 0);
        EXPECT_EQ(CellBytes(copy, r, Field(copy, 0)), "aaa");
        EXPECT_EQ(CellBytes(copy, r, Field(copy, 1)), "bbbbb");
        EXPECT_EQ(CellFlag(copy, r, 0), 0);
        EXPECT_EQ(CellFlag(copy, r, 1), 0);
    }
    // Fields in the copy are new objects.
    EXPECT_NE(Field(copy, 0), Field(def, 0));
    // Emptying the copy's rows leaves the original's two rows in place.
    EXPECT_EQ(V().HGridEmpty(copy), 1);
    EXPECT_EQ(copy->rows->count, 0);
    EXPECT_EQ(def->rows->count, 2);
    V().HGridDestroy(copy);
    V().HGridDestroy(def);
}

TEST(GridDefinition, CopyReplacesTheDestinationAndKeepsAMappedLayout) {
    // Sizes 1, 2 and 3 shown in order 1, 2, 0 put F1 at 0, F2 at 2 and F0 at 5.
    GridDef* source = StringGrid({1, 2, 3});
    ASSERT_EQ(V().HGCreateFldMap(source), 1);
    int32_t order[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i)
        *reinterpret_cast<int32_t*>(V().HLListGetItem(source->map, i) + 1) = order[i];
    ASSERT_EQ(V().HGFixOffsets(source), 1);
    AddLetterRow(source);
    // A destination made without a map, holding fields and rows of its own.
    GridDef* destination = StringGrid({7});
    AddLetterRow(destination);
    destination->flags = 0;
    // Copy replaces the destination's field and row with the source's. HGridChanged then finds no
    // difference, so the flags it compares now match the source's.
    ASSERT_EQ(V().HGridCopy(destination, source), 1);
    EXPECT_EQ(destination->fields->count, 3);
    EXPECT_EQ(destination->rows->count, 1);
    // The destination now carries the source's map, though it was made without one.
    EXPECT_EQ(MapOf(destination), (std::vector<int32_t>{1, 2, 0}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Field(destination, i)->offset, Field(source, i)->offset);
    EXPECT_EQ(CellBytes(destination, 0, Field(destination, 0)), "a");
    EXPECT_EQ(CellBytes(destination, 0, Field(destination, 1)), "bb");
    EXPECT_EQ(CellBytes(destination, 0, Field(destination, 2)), "ccc");
    EXPECT_EQ(V().HGridChanged(destination, source), 0);
    // Copying a definition onto itself succeeds and leaves its three fields.
    EXPECT_EQ(V().HGridCopy(source, source), 1);
    EXPECT_EQ(source->fields->count, 3);
    EXPECT_EQ(V().HGridCopy(nullptr, source), 0);
    V().HGridDestroy(destination);
    V().HGridDestroy(source);
}

TEST(GridDefinition, ScaleConvertsSizesBetweenFontsRoundingToNearest) {
    // A concrete font whose base units the sizes are converted to.
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    ASSERT_NE(font, nullptr);
    const LONG base = V().GetBaseUnits(font);
    const int cx = LOWORD(base), cy = HIWORD(base);
    ASSERT_GT(cx, 0);
    // Rounds v times to over from to the nearest, halves away from zero. Width 41 with cx 7 is
    // 287/4 = 71.75, and (574 + 4)/8 gives 72.
    auto round = [](int v, int to, int from) {
        long long n = (long long)v * to;
        return int((2 * n + (n >= 0 ? from : -from)) / (2LL * from));
    };
    GridDef* def = V().HGridCreate("S", 0, 1, 0, 10, 41, 9, 0);
    V().HGInsertFld(def, V().HGFieldCreate("A", 0, 40, 75, 'n', 'l', 0, 0, 0, 'e', 0, ""), -1);
    V().HGInsertFld(def, V().HGFieldCreate("B", 0, 3, -5, 'n', 'l', 0, 0, 0, 'e', 0, ""), -1);
    // From -1 to the font: widths scale by cx over 4 and heights by cy over 8, as the expected
    // values show. Negative sizes, such as drop height -5, scale too.
    EXPECT_EQ(V().HGridScale(def, reinterpret_cast<HFONT>(-1), font), 1);
    // Row and title heights use cy over 8.
    EXPECT_EQ(def->rowHeight, round(10, cy, 8));
    EXPECT_EQ(def->rowNumberWidth, round(41, cx, 4));
    EXPECT_EQ(def->titleHeight, round(9, cy, 8));
    EXPECT_EQ(Field(def, 0)->width, round(40, cx, 4));
    EXPECT_EQ(Field(def, 0)->dropHeight, round(75, cy, 8));
    EXPECT_EQ(Field(def, 1)->width, round(3, cx, 4));
    EXPECT_EQ(Field(def, 1)->dropHeight, round(-5, cy, 8));
    V().HGridDestroy(def);

    // The worked numbers: dialog units to a font 8 wide and 16 high, here
    // dialog units to dialog units doubled by hand.
    GridDef* du = V().HGridCreate("D", 0, 1, 0, 10, 35, 20, 0);
    V().HGInsertFld(du, V().HGFieldCreate("A", 0, 40, 0, 'n', 'l', 0, 0, 0, 'e', 0, ""), -1);
    EXPECT_EQ(V().HGridScale(du, reinterpret_cast<HFONT>(-1), reinterpret_cast<HFONT>(-1)), 1);
    EXPECT_EQ(Field(du, 0)->width, 40);
    EXPECT_EQ(du->rowHeight, 10);
    // A null definition returns 0.
    EXPECT_EQ(V().HGridScale(nullptr, font, font), 0);
    V().HGridDestroy(du);
    DeleteObject(font);
}

TEST(GridDefinition, DestroyingAFieldDestroysItsEditorWindow) {
    HWND editor =
        CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(editor, nullptr);
    // Only the window member is set, and that window is what HGridDestroy must reach through the
    // field.
    ControlHeader instance = {};
    instance.window = editor;
    GridDef* def = StringGrid({4});
    // This one field is the only holder of the editor.
    Field(def, 0)->editor = &instance;
    V().HGridDestroy(def);
    // A false IsWindow shows the window was destroyed along with the definition.
    EXPECT_FALSE(IsWindow(editor));
}

// ---- Cells through a grid window ------------------------------------------------------

constexpr UINT HGM_SETDEF = WM_USER + 300;
// HGM_GETDEF returns the attached definition's pointer as the LRESULT.
constexpr UINT HGM_GETDEF = WM_USER + 301;
constexpr UINT HGM_ADDFIELD = WM_USER + 332;
constexpr UINT HGM_DELETEFIELD = WM_USER + 333;
constexpr UINT HGM_INSERTFIELD = WM_USER + 334;
constexpr UINT HGM_MOVEFIELD = WM_USER + 335;
constexpr UINT HM_GETMODIFY = WM_USER + 113;

// The grid's parent records the notifications it gets.
std::vector<WPARAM> g_commands;
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Each WM_COMMAND wParam is kept, so a test can check the control id in the low word and the
    // notification code in the high word.
    if (message == WM_COMMAND) g_commands.push_back(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// A stand-in for a list editor: items "red", "green", "blue" with the codes
// 1, 2, 3 (one byte each).
const char* const kColours[] = {"red", "green", "blue"};
// Answers six messages with three items at indices 0 to 2, whose one-byte codes are the index plus
// 1.
LRESULT CALLBACK FakeListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_USER + 185: // find code
        // lParam points at a code byte; code 2 gives index 1.
        for (int i = 0; i < 3; ++i)
            if (*reinterpret_cast<const uint8_t*>(lParam) == i + 1) return i;
        return -1;
    case WM_USER + 177: // find data
        for (int i = 0; i < 3; ++i)
            if (lstrcmpA(reinterpret_cast<const char*>(lParam), kColours[i]) == 0) return i;
        return -1;
    case WM_USER + 109: // data length
        // wParam is the item index.
        return lstrlenA(kColours[wParam]);
    case WM_USER + 162: // data
        lstrcpyA(reinterpret_cast<char*>(lParam), kColours[wParam]);
        return 1;
    case WM_USER + 183: // code length
        return 1;
    case WM_USER + 163: // code
        *reinterpret_cast<uint8_t*>(lParam) = uint8_t(wParam + 1);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test gets a fresh parent window and an HGrid child with control id 77.
class GridCells : public ::testing::Test {
  protected:
    void SetUp() override {
        // Window classes stay registered for the process, so a second RegisterClassA would fail;
        // the static flag registers them once.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = ParentProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "GridDataParent";
            RegisterClassA(&wc);
            wc.lpfnWndProc = FakeListProc;
            wc.lpszClassName = "GridDataFakeList";
            RegisterClassA(&wc);
            registered = true;
        }
        parent_ = CreateWindowA("GridDataParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        grid_ = CreateWindowA("HGrid", "", WS_CHILD, 0, 0, 200, 100, parent_,
                              reinterpret_cast<HMENU>(77), GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(grid_, nullptr);
        // Commands sent while the windows were made are dropped, so each test counts only its own.
        g_commands.clear();
    }
    void TearDown() override {
        if (list_) DestroyWindow(list_);
        // Destroying the parent also destroys the grid, its child. The list window has no parent
        // and is destroyed on its own.
        DestroyWindow(parent_);
    }
    // Gives the grid a definition with number, string, boolean, date and list
    // columns and two rows.
    GridDef* Attach(DWORD flags = 0) {
        // Six fields: 0 a number with a two-place picture (8 bytes, per HGOffsetPtr), 1 a 6-byte
        // string, 2 a boolean of kind 'k' with picture Yes;No, 3 a date, 4 a list whose stored
        // code is 'n','b' (one byte), and 5 a number of kind 'x'.
        GridDef* def = V().HGridCreate("Cells", flags, 0, 0, 20, 35, 20, 0);
        V().HGInsertFld(
            def, V().HGFieldCreate("Amount", 0, 60, 0, 'n', 'd', 0, 0, 0, 'e', 0, "#,##0.00"), -1);
        V().HGInsertFld(def, V().HGFieldCreate("Name", 0, 60, 0, 's', 's', 0, 0, 6, 'e', 0, ""),
                        -1);
        V().HGInsertFld(
            def, V().HGFieldCreate("Paid", 0, 30, 0, 'b', 'b', 0, 0, 0, 'k', 0, "Yes;No"), -1);
        V().HGInsertFld(
            def, V().HGFieldCreate("Due", 0, 60, 0, 'd', 'a', 0, 0, 0, 'e', 0, "yyyy-mm-dd"), -1);
        V().HGInsertFld(
            def, V().HGFieldCreate("Colour", 8, 60, 80, 's', 's', 'n', 'b', 10, 'l', 0, ""), -1);
        V().HGInsertFld(def, V().HGFieldCreate("Other", 0, 60, 0, 'n', 'l', 0, 0, 0, 'x', 0, ""),
                        -1);
        // A null item gives a row whose cells are zero and not null, as the end of SetAndGetData
        // shows.
        V().HLListAdd(def->rows, nullptr);
        V().HLListAdd(def->rows, nullptr);
        // HGM_SETDEF returns 1 when it takes the definition, and HGM_GETDEF then hands back the
        // same pointer.
        EXPECT_EQ(SendMessageA(grid_, HGM_SETDEF, 0, reinterpret_cast<LPARAM>(def)), 1);
        EXPECT_EQ(reinterpret_cast<GridDef*>(SendMessageA(grid_, HGM_GETDEF, 0, 0)), def);
        return def;
    }
    void GiveListEditor(GridDef* def) {
        list_ = CreateWindowA("GridDataFakeList", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        // The field holds the address of editor_, a fixture member, so it stays valid for the
        // whole test.
        editor_.window = list_;
        Field(def, 4)->editor = &editor_;
    }
    std::string Text(int field, int row, int* result = nullptr) {
        char buffer[64];
        // Filling with 'x' first makes a missing terminator show up as trailing x's.
        std::memset(buffer, 'x', sizeof buffer);
        int n = V().HGGetCellText(grid_, field, row, buffer, sizeof buffer);
        if (result) *result = n;
        // The result runs up to the first NUL, so a cut string shows only what was written.
        return buffer;
    }
    HWND parent_ = nullptr, grid_ = nullptr, list_ = nullptr;
    ControlHeader editor_ = {};
};

TEST_F(GridCells, SetAndGetDataWithNullFlagsRowFlagsAndNotification) {
    GridDef* def = Attach();
    double amount = 1234.5;
    // Field 0, row 1: the double goes into the 8-byte cell.
    EXPECT_EQ(V().HGSetCellData(grid_, 0, 1, &amount), 1);
    double back = 0;
    EXPECT_EQ(V().HGGetCellData(grid_, 0, 1, &back), 1);
    EXPECT_EQ(back, 1234.5);
    // Only the changed row gets row flag 0x0001.
    EXPECT_EQ(RowFlagsOf(def, 1), 0x0001);
    EXPECT_EQ(RowFlagsOf(def, 0), 0);
    ASSERT_EQ(g_commands.size(), 1u);
    // Control id 77 in the low word and notification 19 in the high word, sent once for the
    // change.
    EXPECT_EQ(g_commands[0], MAKEWPARAM(77, 19));
    EXPECT_NE(SendMessageA(grid_, HM_GETMODIFY, 0, 0), 0);

    // A null value makes the cell null, with zero bytes.
    EXPECT_EQ(V().HGSetCellData(grid_, 0, 1, nullptr), 1);
    back = 7;
    // Getting a null cell returns 0 and writes zeros to the output.
    EXPECT_EQ(V().HGGetCellData(grid_, 0, 1, &back), 0);
    EXPECT_EQ(back, 0.0);
    EXPECT_EQ(CellFlag(def, 1, 0), 1);
    EXPECT_EQ(V().HGSetCellData(grid_, 0, 1, &amount), 1);
    EXPECT_EQ(CellFlag(def, 1, 0), 0);
    // A fresh row's cells are not null and zero.
    EXPECT_EQ(V().HGGetCellData(grid_, 0, 0, &back), 1);
    EXPECT_EQ(back, 0.0);
}

TEST_F(GridCells, StringsAreCutToKeepTheirTerminator) {
    GridDef* def = Attach();
    struct Case {
        const char* text;
        // The 6-byte cell holds at most five characters, then NUL padding to the end.
        const char* stored; // six bytes
    } cases[] = {{"abc", "abc\0\0\0"},
                 {"abcdef", "abcde\0"},
                 {"abcdefghij", "abcde\0"},
                 {"", "\0\0\0\0\0\0"}};
    for (const Case& c : cases) {
        // Filling with 'z' first shows that the whole cell, padding included, is rewritten.
        std::memset(Record(def, 0) + Field(def, 1)->offset, 'z', 6);
        EXPECT_EQ(V().HGSetCellString(grid_, 1, 0, c.text), 1);
        EXPECT_EQ(CellBytes(def, 0, Field(def, 1)), std::string(c.stored, 6)) << c.text;
        EXPECT_EQ(Text(1, 0), std::string(c.stored)) << c.text;
    }
    // A host that fills the cell to the brim gets its six characters and
    // nothing from beyond the cell.
    std::memset(Record(def, 0) + Field(def, 1)->offset, 'q', 6);
    std::memset(Record(def, 0) + Field(def, 2)->offset, 'r', 1);
    EXPECT_EQ(Text(1, 0), "qqqqqq");
}

TEST_F(GridCells, BadAddressesAreRefused) {
    GridDef* def = Attach();
    double v = 1;
    char buffer[16];
    struct Case {
        HWND window;
        // Fields -1 and 6 are out of range for six fields, and rows -1 and 2 for two rows. The
        // parent is not a grid, and null is no window.
        int field, row;
    } cases[] = {{grid_, -1, 0}, {grid_, 6, 0},   {grid_, 0, -1},
                 {grid_, 0, 2},  {parent_, 0, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(V().HGSetCellData(c.window, c.field, c.row, &v), 0);
        EXPECT_EQ(V().HGGetCellData(c.window, c.field, c.row, &v), 0);
        EXPECT_EQ(V().HGSetCellText(c.window, c.field, c.row, "1"), 0);
        EXPECT_EQ(V().HGGetCellText(c.window, c.field, c.row, buffer, sizeof buffer), 0);
    }
    // No refused call marks a row or sends a notification.
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(RowFlagsOf(def, 0), 0);
    // A column of size 0 stores nothing.
    GridField* empty = V().HGFieldCreate("Empty", 0, 20, 0, 's', 's', 0, 0, 0, 'e', 0, "");
    // HGM_ADDFIELD appends and returns the new index, 6.
    ASSERT_EQ(SendMessageA(grid_, HGM_ADDFIELD, 0, reinterpret_cast<LPARAM>(empty)), 6);
    EXPECT_EQ(V().HGSetCellString(grid_, 6, 0, "x"), 0);
}

TEST_F(GridCells, OffsetPointer) {
    Attach();
    char record[64];
    EXPECT_EQ(V().HGOffsetPtr(grid_, 0, record), record);
    // Offsets in the attached definition: 0 for the 8-byte number, 8 for the 6-byte string, and 8
    // + 6 = 14 for the next field.
    EXPECT_EQ(V().HGOffsetPtr(grid_, 1, record), record + 8);
    EXPECT_EQ(V().HGOffsetPtr(grid_, 2, record), record + 14);
    // Field 6 is past the end.
    EXPECT_EQ(V().HGOffsetPtr(grid_, 6, record), nullptr);
    EXPECT_EQ(V().HGOffsetPtr(grid_, -1, record), nullptr);
    EXPECT_EQ(V().HGOffsetPtr(grid_, 0, nullptr), nullptr);
    EXPECT_EQ(V().HGOffsetPtr(parent_, 0, record), nullptr);
}

TEST_F(GridCells, TextInAndOutByKind) {
    // The separators and default date format are set before attaching, so text is read and shown
    // with '.', ',' and mm/dd/yyyy.
    V().SetDecimalSep('.');
    V().SetThousandsSep(',');
    V().SetDateSep('/');
    V().SetDefDateFormat("mm/dd/yyyy");
    GridDef* def = Attach();
    GiveListEditor(def);
    struct Case {
        int field;
        const char* in;
        int stored; // the set's result
        const char* out;
    } cases[] = {
        {0, "1234.5", 1, "1,234.50"},
        {0, "-2", 1, "-2.00"},
        {1, "Smithers", 1, "Smith"},
        {2, "Yes", 1, "Yes"},
        {2, "No", 1, "No"},
        {3, "05/04/1994", 1, "1994-05-04"},
        {3, "02/31/1995", 0, ""}, // refused: a clamped date is not what was typed
        {4, "green", 1, "green"},
        {4, "purple", 0, ""}, // no such item
        {5, "12", 0, ""},     // an unknown kind has no text
    };
    // Each case first makes the cell null, so a refused text leaves it null, and a null cell reads
    // back as empty text of length 0. Input is read in the default format and shown through the
    // field's picture: 1234.5 shows as 1,234.50, and 05/04/1994 as 1994-05-04. A name longer than
    // the 6-byte cell keeps five characters.
    for (const Case& c : cases) {
        V().HGSetCellData(grid_, c.field, 0, nullptr);
        EXPECT_EQ(V().HGSetCellText(grid_, c.field, 0, c.in), c.stored) << c.in;
        int n = -1;
        std::string text = Text(c.field, 0, &n);
        if (c.stored) {
            EXPECT_EQ(text, c.out) << c.in;
            // The get returns the length of the text it wrote.
            EXPECT_EQ(n, int(std::strlen(c.out))) << c.in;
        } else {
            // Still null: a null cell shows no text.
            EXPECT_EQ(text, "") << c.in;
            EXPECT_EQ(n, 0) << c.in;
        }
    }
    // The list column stores the item's code.
    ASSERT_EQ(V().HGSetCellText(grid_, 4, 1, "blue"), 1);
    uint8_t code = 0;
    EXPECT_EQ(V().HGGetCellData(grid_, 4, 1, &code), 1);
    EXPECT_EQ(code, 3);
    code = 1;
    // Going the other way, code 1 is index 0, whose text is red.
    ASSERT_EQ(V().HGSetCellData(grid_, 4, 1, &code), 1);
    EXPECT_EQ(Text(4, 1), "red");
    // Without its editor a list column cannot translate.
    Field(def, 4)->editor = nullptr;
    // With no editor, the set fails and the get gives empty text.
    EXPECT_EQ(V().HGSetCellText(grid_, 4, 1, "red"), 0);
    EXPECT_EQ(Text(4, 1), "");
    // A null text makes the cell null.
    EXPECT_EQ(V().HGSetCellText(grid_, 0, 1, nullptr), 1);
    // A null output pointer is accepted, and the 0 result says the cell is null.
    EXPECT_EQ(V().HGGetCellData(grid_, 0, 1, nullptr), 0);
}

TEST_F(GridCells, AGridThatKeepsAnEmptyLastRowGrowsWhenItIsFilled) {
    // Flag 0x0010 keeps an empty row at the end for new entries.
    GridDef* def = Attach(0x0010);
    // Attaching added the row for new entries.
    ASSERT_EQ(def->rows->count, 3);
    // That row carries row flag 0x0002.
    EXPECT_EQ(RowFlagsOf(def, 2), 0x0002);
    double v = 5;
    EXPECT_EQ(V().HGSetCellData(grid_, 0, 1, &v), 1);
    EXPECT_EQ(def->rows->count, 3);
    // Setting a cell in the new-entry row adds another row. Row 2 keeps 0x0002 and gains the
    // changed flag 0x0001, and row 3 is the new 0x0002 row.
    EXPECT_EQ(V().HGSetCellData(grid_, 0, 2, &v), 1);
    EXPECT_EQ(def->rows->count, 4);
    EXPECT_EQ(RowFlagsOf(def, 2), 0x0003);
    EXPECT_EQ(RowFlagsOf(def, 3), 0x0002);
}

TEST_F(GridCells, FieldsMoveAndGoWithTheirCells) {
    for (bool mapped : {false, true}) {
        // Four string fields of 1, 2, 3 and 4 bytes, with null flags on F0 and F3; run once
        // unmapped and once mapped.
        GridDef* def = StringGrid({1, 2, 3, 4}, mapped ? 0x1000 : 0);
        AddLetterRow(def, {1, 0, 0, 1});
        ASSERT_EQ(SendMessageA(grid_, HGM_SETDEF, 0, reinterpret_cast<LPARAM>(def)), 1);
        GridField* moving = Field(def, 0);
        // Moves from position wParam to position lParam and returns the new position. Field order
        // becomes F1, F2, F0, F3.
        EXPECT_EQ(SendMessageA(grid_, HGM_MOVEFIELD, 0, 2), 2);
        EXPECT_EQ(Field(def, 2), moving);
        if (mapped) {
            // What is shown where, and where the cells lie, stay.
            EXPECT_EQ(MapOf(def), (std::vector<int32_t>{2, 0, 1, 3}));
            // The old map 0, 1, 2, 3 is renumbered for the new positions to 2, 0, 1, 3. The
            // display order stays F0, F1, F2, F3, so F0 keeps offset 0.
            EXPECT_EQ(moving->offset, 0);
        } else {
            // Unmapped, offsets follow field order: F1 at 0, F2 at 2 and F0 at 2 + 3 = 5.
            EXPECT_EQ(moving->offset, 5);
        }
        // Either way, each cell and its null flag move with their field. By position they read bb,
        // ccc, a, dddd, with null flags 0, 0, 1, 1.
        const char* cells[] = {"bb", "ccc", "a", "dddd"};
        const uint16_t nulls[] = {0, 0, 1, 1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(CellBytes(def, 0, Field(def, i)), cells[i]) << mapped << i;
            EXPECT_EQ(CellFlag(def, 0, i), nulls[i]) << mapped << i;
        }
        // A move to the same position, a move from past the end, and a move to a negative position
        // are each refused with -1.
        EXPECT_EQ(SendMessageA(grid_, HGM_MOVEFIELD, 1, 1), -1);
        EXPECT_EQ(SendMessageA(grid_, HGM_MOVEFIELD, 4, 0), -1);
        EXPECT_EQ(SendMessageA(grid_, HGM_MOVEFIELD, 0, -1), -1);

        // Deleting closes the gap.
        EXPECT_EQ(SendMessageA(grid_, HGM_DELETEFIELD, 1, 0), 1);
        EXPECT_EQ(def->fields->count, 3);
        EXPECT_EQ(def->rows->reserved, 7);
        EXPECT_EQ(def->rows->itemSize, 13);
        if (mapped) {
            // Map 2, 0, 1, 3 loses the entry for field 1, and the indices above it drop by one: 2,
            // 0, 3 becomes 1, 0, 2.
            EXPECT_EQ(MapOf(def), (std::vector<int32_t>{1, 0, 2}));
        }
        const char* left[] = {"bb", "a", "dddd"};
        const uint16_t leftNulls[] = {0, 1, 1};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(CellBytes(def, 0, Field(def, i)), left[i]) << mapped << i;
            EXPECT_EQ(CellFlag(def, 0, i), leftNulls[i]) << mapped << i;
        }
        // Position 3 no longer exists, so nothing is deleted and 0 is returned.
        EXPECT_EQ(SendMessageA(grid_, HGM_DELETEFIELD, 3, 0), 0);

        // Inserting through the window is HGInsertFld.
        GridField* added = V().HGFieldCreate("N", 0, 20, 0, 's', 's', 0, 0, 2, 'e', 0, "");
        // wParam is the position and the result the new index. The new cell is zero, and F3,
        // pushed to position 3, keeps its bytes.
        EXPECT_EQ(SendMessageA(grid_, HGM_INSERTFIELD, 0, reinterpret_cast<LPARAM>(added)), 0);
        EXPECT_EQ(CellBytes(def, 0, added), std::string(2, '\0'));
        EXPECT_EQ(CellBytes(def, 0, Field(def, 3)), "dddd");
    }
}

TEST_F(GridCells, AGridNamedByAResourceLoadsItAndANewDefinitionReplacesIt) {
    // The window text names the definition to load.
    HWND grid = CreateWindowA("HGrid", "ORDERS", WS_CHILD, 0, 0, 200, 100, parent_, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(grid, nullptr);
    auto* def = reinterpret_cast<GridDef*>(SendMessageA(grid, HGM_GETDEF, 0, 0));
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->name, "ORDERS");
    EXPECT_EQ(def->fields->count, 5);
    // The row for new entries and the minimum rows.
    EXPECT_EQ(def->rows->count, 4);
    // A definition without its lists is refused; the old one stays.
    GridDef broken = {};
    // A definition with null lists fails HGM_SETDEF with 0, and the window keeps its definition.
    EXPECT_EQ(SendMessageA(grid, HGM_SETDEF, 0, reinterpret_cast<LPARAM>(&broken)), 0);
    EXPECT_EQ(reinterpret_cast<GridDef*>(SendMessageA(grid, HGM_GETDEF, 0, 0)), def);
    DestroyWindow(grid);

    // A name that is neither a resource nor a file gives an empty definition
    // made from the window's style.
    grid = CreateWindowA("HGrid", "NoSuchGrid", WS_CHILD | WS_VSCROLL, 0, 0, 200, 100, parent_,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
    // With nothing to load, the definition has units 1 and takes the window style into its flags,
    // here WS_VSCROLL.
    ASSERT_NE(grid, nullptr);
    def = reinterpret_cast<GridDef*>(SendMessageA(grid, HGM_GETDEF, 0, 0));
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->fields->count, 0);
    EXPECT_EQ(def->units, 1);
    EXPECT_NE(def->flags & WS_VSCROLL, 0u);
    DestroyWindow(grid);
}

// ---- The stash -----------------------------------------------------------------------

TEST(Stash, KeepsDefinitionsByKeyAndShortNameAndFreesThemWithTheEntry) {
    // Before any stash exists, nothing can be stashed.
    if (!V().HGGetStash()) {
        GridDef* unstashed = StringGrid({1});
        // StashGrid returns -1 when there is no stash, and otherwise the entry's index.
        EXPECT_EQ(V().StashGrid(unstashed, 1, "x", nullptr), -1);
        V().HGridDestroy(unstashed);
    }
    // Creating the stash makes it the one HGGetStash returns.
    HLList* stash = V().HGCreateStash();
    ASSERT_NE(stash, nullptr);
    EXPECT_EQ(V().HGGetStash(), stash);

    HWND editor =
        CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ControlHeader instance = {};
    instance.window = editor;
    GridDef* first = StringGrid({4});
    Field(first, 0)->editor = &instance;
    GridDef* second = StringGrid({8});
    GridDef* third = StringGrid({2});
    // 136 distinct byte values, so the compare below shows they were kept whole in the entry.
    uint8_t info[136];
    for (int i = 0; i < 136; ++i)
        info[i] = uint8_t(i);
    // Names are kept to twelve characters, as the lookups and entry->name show. Second and third
    // share a name but not a key, so both are kept.
    EXPECT_EQ(V().StashGrid(first, 7, "ABCDEFGHIJKLMNOPQRST", info), 0);
    EXPECT_EQ(V().StashGrid(second, 0x80000000u, "orders", nullptr), 1);
    EXPECT_EQ(V().StashGrid(third, 7, "orders", nullptr), 2);
    // A null definition is refused with -1.
    EXPECT_EQ(V().StashGrid(nullptr, 7, "none", nullptr), -1);

    struct Lookup {
        DWORD key;
        const char* name;
        GridDef* def; // null: not found
        // A match needs the key and the name up to twelve characters, regardless of case; eleven
        // characters are too few. A miss returns null and sets index to 0.
        int index;
    } lookups[] = {
        {7, "ABCDEFGHIJKL", first, 0},
        {7, "abcdefghijkl", first, 0},
        {7, "ABCDEFGHIJKLMNOPQRST", first, 0}, // looked up by its first twelve characters too
        {7, "ABCDEFGHIJK", nullptr, 0},
        {0x80000000u, "ORDERS", second, 1},
        {7, "Orders", third, 2},
        {8, "orders", nullptr, 0},
        {0, "orders", nullptr, 0},
    };
    for (const Lookup& l : lookups) {
        int index = -1;
        // index is written whether or not an entry is found.
        StashEntry* entry = V().GetStashed(l.key, l.name, &index);
        EXPECT_EQ(entry ? entry->def : nullptr, l.def) << l.key << " " << l.name;
        EXPECT_EQ(index, l.index) << l.name;
    }
    StashEntry* entry = V().GetStashed(7, "abcdefghijkl", nullptr);
    ASSERT_NE(entry, nullptr);
    // The stored name is the first twelve characters, in the case given to StashGrid.
    EXPECT_STREQ(entry->name, "ABCDEFGHIJKL");
    EXPECT_EQ(entry->key, 7u);
    // openFileInfo holds the 136 bytes given to StashGrid.
    EXPECT_EQ(std::memcmp(entry->openFileInfo, info, 136), 0);

    // Copying a stash copies its definitions.
    HLList* copy = V().HLListCreate(stash->itemSize, stash->makeNode, stash->compare, nullptr,
                                    stash->freeNode, stash->nodeData, 0);
    ASSERT_EQ(V().HLListCopy(copy, stash), 1);
    ASSERT_EQ(copy->count, 3);
    // The node pointer is used as the StashEntry itself.
    auto* copied = reinterpret_cast<StashEntry*>(V().HLListGetItem(copy, 1));
    EXPECT_NE(copied->def, second);
    EXPECT_EQ(V().HGridChanged(copied->def, second), 0);
    EXPECT_EQ(copied->key, 0x80000000u);
    // Destroying the copy frees only its own definitions; the stash still holds second.
    V().HLListDestroy(copy);
    EXPECT_EQ(V().GetStashed(0x80000000u, "orders", nullptr)->def, second);

    // Removing destroys the definition (and with it the editor window).
    EXPECT_EQ(V().RemoveStashed(7, "abcdefghijkl"), 1);
    EXPECT_FALSE(IsWindow(editor));
    // A second remove finds nothing and returns 0, and the key-7 entry named orders is untouched.
    EXPECT_EQ(V().RemoveStashed(7, "abcdefghijkl"), 0);
    EXPECT_EQ(V().GetStashed(7, "orders", nullptr)->def, third);

    // A destroyed stash is no longer the process's stash.
    EXPECT_EQ(V().HLListDestroy(stash), 1);
    EXPECT_EQ(V().HGGetStash(), nullptr);
    // With no stash, lookups return null and removals return 0.
    EXPECT_EQ(V().GetStashed(7, "orders", nullptr), nullptr);
    EXPECT_EQ(V().RemoveStashed(7, "orders"), 0);
}

TEST(Stash, FieldPointerIsKeptForTheHost) {
    int something = 0;
    // HGStashFld stores the pointer and returns it, and HGGetFldStash gives it back until it is
    // replaced, here by null.
    EXPECT_EQ(V().HGStashFld(&something), &something);
    EXPECT_EQ(V().HGGetFldStash(), &something);
    EXPECT_EQ(V().HGStashFld(nullptr), nullptr);
    EXPECT_EQ(V().HGGetFldStash(), nullptr);
}

// ---- Definition files ------------------------------------------------------------------

// Little-endian bytes, as the file form has them.
struct Bytes {
    // Values are written least significant byte first.
    std::vector<uint8_t> b;
    Bytes& u8(int v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
    // A string is a 16-bit length followed by its characters, with no terminator.
    Bytes& str(const char* s) {
        u16(int(std::strlen(s)));
        for (const char* p = s; *p; ++p)
            u8(*p);
        return *this;
    }
};

struct Source {
    const uint8_t* at;
    size_t left;
};
// Read callback for HGLoad: 0 means the bytes were read, and 1 that too few remain.
int WINAPI ReadBytes(void* context, void* buffer, int bytes) {
    auto* s = static_cast<Source*>(context);
    // A short request takes nothing and leaves the position where it was.
    if (size_t(bytes) > s->left) return 1;
    std::memcpy(buffer, s->at, size_t(bytes));
    s->at += bytes;
    s->left -= size_t(bytes);
    return 0;
}
GridDef* Load(const std::vector<uint8_t>& bytes, size_t length = size_t(-1)) {
    // The length is capped at the vector's size, so the default reads everything and a smaller
    // length cuts the data there.
    Source s = {bytes.data(), std::min(length, bytes.size())};
    return V().HGLoad(ReadBytes, &s);
}

struct Sink {
    std::vector<uint8_t> out;
    int writes = 0;
    int failAt = -1; // the write that fails
};
// Write callback for HGSave: the write numbered failAt returns 1 and appends nothing. Every call
// is counted, the failing one too.
int WINAPI WriteBytes(void* context, const void* buffer, int bytes) {
    auto* s = static_cast<Sink*>(context);
    if (s->writes++ == s->failAt) return 1;
    auto* p = static_cast<const uint8_t*>(buffer);
    s->out.insert(s->out.end(), p, p + bytes);
    return 0;
}
std::vector<uint8_t> Save(GridDef* def, int version, int* result = nullptr) {
    Sink sink;
    // The result is HGSave's return: 1 for a full save, 0 otherwise.
    int r = V().HGSave(WriteBytes, &sink, version, def);
    if (result) *result = r;
    return sink.out;
}

// The definition kept in the committed fixture (data/orders.grs), which
// our own save wrote.
GridDef* Orders() {
    // Flags 0x00300190 include 0x0010, the new-entry row flag, matching the four rows a grid named
    // ORDERS shows for minimum rows 3.
    GridDef* def = V().HGridCreate("ORDERS", 0x00300190, 0, 1, 18, 30, 22, 3);
    V().HGInsertFld(def, V().HGFieldCreate("Number", 0, 60, 0, 'n', 'l', 0, 0, 0, 'e', 1, "0"), -1);
    V().HGInsertFld(def, V().HGFieldCreate("Customer", 0, 120, 0, 's', 's', 0, 0, 24, 'e', 0, ""),
                    -1);
    V().HGInsertFld(
        def, V().HGFieldCreate("Date", 4, 80, 0, 'd', 'a', 0, 0, 0, 'e', 2, "dd/mm/yyyy"), -1);
    V().HGInsertFld(def, V().HGFieldCreate("Paid", 0, 40, 0, 'b', 'b', 0, 0, 0, 'k', 0, "Yes;No"),
                    -1);
    // Value 0x10000 needs more than 16 bits, so a round trip shows the value kept in 32 bits.
    V().HGInsertFld(
        def, V().HGFieldCreate("State", 8, 70, 80, 's', 's', 'n', 'b', 16, 'l', 0x10000, ""), -1);
    return def;
}

std::vector<uint8_t> ReadWholeFile(const char* name) {
    std::vector<uint8_t> bytes;
    HANDLE file =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing file gives an empty vector, which the fixture test reports.
    if (file == INVALID_HANDLE_VALUE) return bytes;
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr);
    CloseHandle(file);
    // Trimmed to what was actually read.
    bytes.resize(got);
    return bytes;
}

void WriteWholeFile(const char* name, const std::vector<uint8_t>& bytes) {
    // CREATE_ALWAYS replaces any earlier file.
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD wrote = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &wrote, nullptr);
    CloseHandle(file);
}

TEST(GridFile, SaveWritesEachVersionsLayoutByteForByte) {
    GridDef* def = V().HGridCreate("Ab", 0x00300100, 1, 2, 18, 30, 22, 5);
    // Set directly, because HGridCreate has no parameter for it; versions from 0x4849 save it.
    def->reserved = 0x0102;
    V().HGInsertFld(
        def, V().HGFieldCreate("T", 0x0014, 60, 9, 'n', 'l', 'n', 'b', 0, 'e', 0x01020304, "0.0"),
        -1);
    // Layout per version. First come version, 32-bit flags, fixed columns, row height, row-number
    // width and title height. Version 0x4848 writes the name's length a second time before the
    // name. From 0x4849, units, reserved and minimum rows follow the name. Then come the field
    // count and, per field, flags, width, drop height, size, five one-byte letters, the 32-bit
    // value, title and picture.
    auto expected = [](int version) {
        Bytes b;
        b.u16(version).u32(0x00300100).u16(2).u16(18).u16(30).u16(22);
        if (version == 0x4848) b.u16(2);
        b.str("Ab");
        if (version >= 0x4849) b.u16(1).u16(0x0102).u16(5);
        b.u16(1);
        // Size is 4 though 0 was asked for, by the size rule for 'n','l'. Flags 0x0014 lack bit 8,
        // so they are kept as given.
        b.u16(0x0014).u16(60).u16(9).u16(4).u8('n').u8('l').u8('n').u8('b').u8('e');
        b.u32(0x01020304).str("T").str("0.0");
        return b.b;
    };
    for (int version : {0x4847, 0x4848, 0x4849, 0x484A}) {
        int result = 0;
        EXPECT_EQ(Save(def, version, &result), expected(version)) << std::hex << version;
        // 1 for every known version.
        EXPECT_EQ(result, 1);
    }
    // An unknown version writes nothing.
    int result = 1;
    // 0x4846 is not a known form: nothing is written and 0 is returned. A null definition is
    // refused too.
    EXPECT_TRUE(Save(def, 0x4846, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(V().HGSave(WriteBytes, nullptr, 0x484A, nullptr), 0);
    V().HGridDestroy(def);
}

TEST(GridFile, EveryVersionReadsBack) {
    GridDef* def = Orders();
    // Each known version is saved, loaded back and saved again.
    for (int version : {0x4847, 0x4848, 0x4849, 0x484A}) {
        std::vector<uint8_t> bytes = Save(def, version);
        // Load feeds the saved bytes to HGLoad from memory through ReadBytes.
        GridDef* back = Load(bytes);
        ASSERT_NE(back, nullptr) << std::hex << version;
        EXPECT_EQ(back->version, version);
        EXPECT_STREQ(back->name, "ORDERS");
        EXPECT_EQ(back->fields->count, 5);
        if (version >= 0x4849) {
            EXPECT_EQ(back->minimumRows, 3);
        } else {
            // Older forms have no units and no minimum rows.
            EXPECT_EQ(back->units, 0);
            EXPECT_EQ(back->minimumRows, 0);
        }
        // The oldest form predates the scroll-bar flags: it always has both.
        back->version = def->version;
        back->minimumRows = def->minimumRows;
        EXPECT_EQ(V().HGridChanged(def, back), 0) << std::hex << version;
        // Saved again, the bytes are the same.
        EXPECT_EQ(Save(back, version), bytes) << std::hex << version;
        V().HGridDestroy(back);
    }
    V().HGridDestroy(def);
}

TEST(GridFile, OldestVersionOpensWithBothScrollBars) {
    GridDef* def = V().HGridCreate("Old", 0x0100, 1, 0, 18, 30, 22, 4);
    // Saved flags lack 0x00300000, which loading the oldest form adds.
    std::vector<uint8_t> bytes = Save(def, 0x4847);
    GridDef* back = Load(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->flags, 0x00300100u);
    EXPECT_EQ(back->units, 0);
    EXPECT_EQ(back->minimumRows, 0);
    V().HGridDestroy(back);
    V().HGridDestroy(def);
}

TEST(GridFile, CommittedFixtureIsWhatSaveWritesAndLoadsFromFileAndResource) {
    GridDef* def = Orders();
    std::vector<uint8_t> saved = Save(def, 0x484A);
    // Setting the environment variable rewrites orders.grs from the current save before the
    // comparison.
    if (GetEnvironmentVariableA("VELLUM_WRITE_FIXTURES", nullptr, 0))
        WriteWholeFile("orders.grs", saved);
    std::vector<uint8_t> fixture = ReadWholeFile("orders.grs");
    ASSERT_FALSE(fixture.empty()) << "orders.grs is missing next to the test";
    EXPECT_EQ(fixture, saved);

    // By name: without a dot the extension is added, with one it is not.
    OFSTRUCT info;
    std::memset(&info, 0xCC, sizeof info);
    // With no dot in the name, the .grs extension is added, and info is filled for the file found.
    GridDef* loaded = V().HGridLoad("orders", &info);
    ASSERT_NE(loaded, nullptr);
    // The file holds what Orders() builds.
    EXPECT_EQ(V().HGridChanged(def, loaded), 0);
    EXPECT_NE(info.cBytes, 0);
    std::string path = info.szPathName;
    // Uppercased, so the check does not depend on the case of the path.
    CharUpperA(path.data());
    EXPECT_NE(path.find("ORDERS.GRS"), std::string::npos) << info.szPathName;
    V().HGridDestroy(loaded);

    // A name with a dot is used as it stands, so orders.dat is read without an added extension.
    WriteWholeFile("orders.dat", saved);
    loaded = V().HGridLoad("orders.dat", nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(V().HGridChanged(def, loaded), 0);
    V().HGridDestroy(loaded);

    // A dot in a directory's name does not count as an extension.
    CreateDirectoryA("grids.d", nullptr);
    // The dot in grids.d belongs to a directory name, so the extension is still added to orders.
    WriteWholeFile("grids.d\\orders.GRS", saved);
    loaded = V().HGridLoad("grids.d\\orders", nullptr);
    ASSERT_NE(loaded, nullptr);
    V().HGridDestroy(loaded);

    std::memset(&info, 0xCC, sizeof info);
    // A failed load zeroes the whole OFSTRUCT, overwriting the 0xCC fill.
    EXPECT_EQ(V().HGridLoad("no-such-grid", &info), nullptr);
    OFSTRUCT zero = {};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    EXPECT_EQ(V().HGridLoad(nullptr, nullptr), nullptr);
    std::string long_name(400, 'a');
    // A 400-character name is refused with null.
    EXPECT_EQ(V().HGridLoad(long_name.c_str(), nullptr), nullptr);
    V().HGridDestroy(def);
}

TEST(GridFile, BadHeadersFailAndShortFieldSectionsKeepWhatWasRead) {
    GridDef* def = Orders();
    std::vector<uint8_t> bytes = Save(def, 0x484A);
    // Where each field record ends.
    std::vector<size_t> ends;
    {
        // Saving a header-only shell, then adding one field at a time, gives ends[k], the file
        // size once k fields are written. ends[0] includes the 2-byte field count.
        GridDef* shell = V().HGridCreate("ORDERS", 0x00300190, 0, 1, 18, 30, 22, 3);
        ends.push_back(Save(shell, 0x484A).size());
        for (int i = 0; i < 5; ++i) {
            V().HGInsertFld(shell, V().HGFldDup(Field(def, i)), -1);
            ends.push_back(Save(shell, 0x484A).size());
        }
        V().HGridDestroy(shell);
    }
    // The last end must be the whole file, or the pieces do not add up.
    ASSERT_EQ(ends.back(), bytes.size());
    // Every cut: nothing before the field count, else the whole fields read.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        GridDef* back = Load(bytes, cut);
        // ends[0] - 2 is where the field count starts. A cut before it yields nothing; a cut at it
        // or after yields a definition holding only whole fields, 0 if the count itself is
        // missing.
        if (cut < ends[0] - 2) {
            EXPECT_EQ(back, nullptr) << cut;
            continue;
        }
        ASSERT_NE(back, nullptr) << cut;
        int whole = 0;
        // Counts fields whose record ends at or before the cut.
        while (whole < 5 && ends[size_t(whole) + 1] <= cut)
            ++whole;
        EXPECT_EQ(back->fields->count, whole) << cut;
        V().HGridDestroy(back);
    }

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        // A bad header gives no definition. Once the header is read, a field section that runs out
        // keeps the whole fields already read. A count of 0xFFFF followed by one field record
        // gives one field. A second field whose title claims 0xFFFF bytes leaves only the first.
        int fields; // -1: no definition
    } cases[] = {
        {"empty", {}, -1},
        {"wrong version",
         Bytes().u16(0x484B).u32(0).u16(0).u16(0).u16(0).u16(0).str("").u32(0).u16(0).u16(0).b, -1},
        {"version 0", Bytes().u16(0).b, -1},
        {"name longer than the file",
         Bytes().u16(0x484A).u32(0).u16(0).u16(0).u16(0).u16(0).u16(0xFFFF).u8('x').b, -1},
        {"two names that disagree",
         Bytes()
             .u16(0x4848)
             .u32(0)
             .u16(0)
             .u16(0)
             .u16(0)
             .u16(0)
             .u16(2)
             .u16(3)
             .u8('a')
             .u8('b')
             .u16(0)
             .b,
         -1},
        {"no field count",
         Bytes().u16(0x484A).u32(0).u16(0).u16(0).u16(0).u16(0).str("x").u32(0).u16(0).b, 0},
        {"absurd field count",
         Bytes()
             .u16(0x4849)
             .u32(0)
             .u16(0)
             .u16(0)
             .u16(0)
             .u16(0)
             .str("x")
             .u32(0)
             .u16(0)
             .u16(0xFFFF)
             .u16(0)
             .u16(10)
             .u16(0)
             .u16(4)
             .u8('n')
             .u8('l')
             .u8(0)
             .u8(0)
             .u8('e')
             .u32(0)
             .str("A")
             .str("")
             .b,
         1},
        {"absurd title length",
         Bytes()
             .u16(0x4849)
             .u32(0)
             .u16(0)
             .u16(0)
             .u16(0)
             .u16(0)
             .str("x")
             .u32(0)
             .u16(0)
             .u16(2)
             .u16(0)
             .u16(10)
             .u16(0)
             .u16(4)
             .u8('n')
             .u8('l')
             .u8(0)
             .u8(0)
             .u8('e')
             .u32(0)
             .str("A")
             .str("")
             .u16(0)
             .u16(10)
             .u16(0)
             .u16(4)
             .u8('n')
             .u8('l')
             .u8(0)
             .u8(0)
             .u8('e')
             .u32(0)
             .u16(0xFFFF)
             .b,
         1},
    };
    for (const Bad& c : cases) {
        GridDef* back = Load(c.bytes);
        if (c.fields < 0) {
            EXPECT_EQ(back, nullptr) << c.what;
        } else {
            ASSERT_NE(back, nullptr) << c.what;
            EXPECT_EQ(back->fields->count, c.fields) << c.what;
            V().HGridDestroy(back);
        }
    }
    // No reader and no context give null.
    EXPECT_EQ(V().HGLoad(nullptr, nullptr), nullptr);
    V().HGridDestroy(def);
}

TEST(GridFile, CellsBeyondSixteenBitOffsetsEndTheFields) {
    Bytes b;
    // Header in the newest layout: name big, then units, reserved and minimum rows all 0, and a
    // count of three fields.
    b.u16(0x484A).u32(0).u16(0).u16(0).u16(0).u16(0).str("big").u16(0).u16(0).u16(0).u16(3);
    for (int i = 0; i < 3; ++i)
        b.u16(0).u16(10).u16(0).u16(20000).u8('s').u8('s').u8(0).u8(0).u8('e').u32(0).str("S").str(
            "");
    // Each field is a 20000-byte string: offsets 0 and 20000 are kept, and loading ends at the
    // third field.
    GridDef* def = Load(b.b);
    ASSERT_NE(def, nullptr);
    // The third cell would start at 40000.
    EXPECT_EQ(def->fields->count, 2);
    EXPECT_EQ(Field(def, 1)->offset, 20000);
    V().HGridDestroy(def);
}

TEST(GridFile, AFailingWriterEndsTheSave) {
    GridDef* def = Orders();
    Sink counting;
    // A first pass with no failure counts the writes a full save makes.
    ASSERT_EQ(V().HGSave(WriteBytes, &counting, 0x484A, def), 1);
    for (int failAt = 0; failAt < counting.writes; ++failAt) {
        Sink sink;
        sink.failAt = failAt;
        EXPECT_EQ(V().HGSave(WriteBytes, &sink, 0x484A, def), 0) << failAt;
        // The save stops at the first failing write, so no later write is attempted.
        EXPECT_EQ(sink.writes, failAt + 1) << "a write after the failing one";
    }
    // A string too long for its 16-bit length is refused before anything is
    // written.
    std::string huge(70000, 't');
    // A 70000-character title exceeds 65535, the most a 16-bit length can hold.
    GridField* f = V().HGFieldCreate(huge.c_str(), 0, 10, 0, 'n', 'l', 0, 0, 0, 'e', 0, "");
    V().HGInsertFld(def, f, -1);
    Sink sink;
    EXPECT_EQ(V().HGSave(WriteBytes, &sink, 0x484A, def), 0);
    // Zero writes: the length check comes before the first write.
    EXPECT_EQ(sink.writes, 0);
    V().HGridDestroy(def);
}

} // namespace

VELLUM_TEST_MAIN()
