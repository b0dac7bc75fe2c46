// The list control: typed items with codes, sorting, finding, selection in
// each mode, marks, keys and mouse, links, bounded text, hostile input and
// the speed of long lists.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vellum_host.h"

namespace {

// Message numbers of the list control, all offset from WM_USER.
constexpr UINT HLM_GETDATALEN = WM_USER + 109, HLM_GETITEMCLASS = WM_USER + 108;
constexpr UINT HLM_GETITEMTYPE = WM_USER + 110, HLM_SETDATALINK = WM_USER + 112;
constexpr UINT HLM_GETCOUNT = WM_USER + 150, HLM_RESETCONTENT = WM_USER + 151;
constexpr UINT HLM_DELETEITEM = WM_USER + 160, HLM_SELECTITEM = WM_USER + 161;
constexpr UINT HLM_GETDATA = WM_USER + 162, HLM_GETCODE = WM_USER + 163;
constexpr UINT HLM_GETTEXT = WM_USER + 164, HLM_GETTEXTLEN = WM_USER + 165;
constexpr UINT HLM_FINDSTRING = WM_USER + 168, HLM_SELECTSTRING = WM_USER + 169;
constexpr UINT HLM_ADDITEM = WM_USER + 175, HLM_INSERTITEM = WM_USER + 176;
constexpr UINT HLM_FINDDATA = WM_USER + 177, HLM_GETCURDATA = WM_USER + 179;
constexpr UINT HLM_GETCODECLASS = WM_USER + 180, HLM_GETCODETYPE = WM_USER + 184;
constexpr UINT HLM_GETCURSEL = WM_USER + 210, HLM_SETCURSEL = WM_USER + 211;
constexpr UINT HLM_GETSEL = WM_USER + 212, HLM_GETSELCOUNT = WM_USER + 214;
constexpr UINT HLM_SELITEMRANGE = WM_USER + 215, HLM_GETSELITEMS = WM_USER + 216;
constexpr UINT HLM_GETITEMRECT = WM_USER + 222, HLM_GETTOPINDEX = WM_USER + 230;
constexpr UINT HLM_SETTOPINDEX = WM_USER + 231, HLM_SCROLL = WM_USER + 233;
constexpr UINT HLM_SETREDRAW = WM_USER + 237, HLM_FILLSAMPLE = WM_USER + 243;
constexpr UINT HLM_SETLINKSIZE = WM_USER + 245;

// Style bits of the list control. List ORs these into the window style it passes to Make.
constexpr DWORD kSortData = 0x0002, kSortCode = 0x0004, kMultiple = 0x0008, kExtended = 0x0800;
constexpr DWORD kMultiColumn = 0x0200, kTabs = 0x0080;

class Lists : public ControlTest {
  protected:
    LRESULT Send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) {
        return SendMessageA(w, m, wp, lp);
    }
    HWND List(const char* caption, DWORD style = 0, int h = 200) {
        // Every list gets control id 9, which OwnerDrawnItems checks in the measure and draw
        // records. The caption chooses the item and code types, as CaptionsGiveTheTypes shows.
        return Make("HList", caption, style | WS_BORDER | WS_VSCROLL | 0x0100, 9, 5, 5, 220, h);
    }
    // A list with the empty caption, which CaptionsGiveTheTypes shows to hold plain strings,
    // filled in order.
    HWND Strings(std::vector<const char*> items, DWORD style = 0) {
        HWND w = List("", style);
        for (const char* s : items)
            V().HLAddItem(w, s);
        return w;
    }
    std::string Item(HWND w, int i) {
        char buffer[200] = {};
        // No buffer size is passed. LongTextsAreBoundedWhereNoSizeIsGiven shows such a copy stops
        // at 127 characters, so 200 bytes is enough.
        Send(w, HLM_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    std::vector<std::string> Items(HWND w) {
        std::vector<std::string> out;
        for (int i = 0; i < int(Send(w, HLM_GETCOUNT)); ++i)
            out.push_back(Item(w, i));
        return out;
    }
    // At most 64 indexes are asked for. The return value is how many were stored, and only that
    // many are kept.
    std::vector<int> Selected(HWND w) {
        int out[64] = {};
        int n = int(Send(w, HLM_GETSELITEMS, 64, reinterpret_cast<LPARAM>(out)));
        return std::vector<int>(out, out + n);
    }
    // The height of the top visible row, used as the height of every row. GETITEMRECT must return
    // 1 for a visible item.
    int Row(HWND w) {
        RECT r = {};
        EXPECT_EQ(Send(w, HLM_GETITEMRECT, Send(w, HLM_GETTOPINDEX), reinterpret_cast<LPARAM>(&r)),
                  1);
        return r.bottom - r.top;
    }
    void ClickItem(HWND w, int index) {
        int h = Row(w);
        // The y offset is counted from the top visible item. For example, with index 3, top index
        // 0 and a row height of 16, the click lands at y = 3 * 16 + 8 = 56.
        Click(w, 20, (index - int(Send(w, HLM_GETTOPINDEX))) * h + h / 2);
    }
};

TEST_F(Lists, CaptionsGiveTheTypes) {
    // A caption is a percent sign, a class letter and a type letter. A second such pair gives the
    // code's class and type, and a list without one reports 0 for both.
    struct Case {
        const char* caption;
        char cls, type, cls2, type2;
    } cases[] = {
        {"", 's', 's', 0, 0},
        {"%nl", 'n', 'l', 0, 0},
        {"%nl%ss", 'n', 'l', 's', 's'},
        {"%ss%nW", 's', 's', 'n', 'W'},
    };
    for (const Case& c : cases) {
        HWND w = List(c.caption);
        EXPECT_EQ(Send(w, HLM_GETITEMCLASS), c.cls) << c.caption;
        EXPECT_EQ(Send(w, HLM_GETITEMTYPE), c.type) << c.caption;
        EXPECT_EQ(Send(w, HLM_GETCODECLASS), c.cls2) << c.caption;
        EXPECT_EQ(Send(w, HLM_GETCODETYPE), c.type2) << c.caption;
        DestroyWindow(w);
    }
}

TEST_F(Lists, SortedByCodeKeepsDataAtItsCodesIndex) {
    HWND w = List("%nl%ss", kSortCode);
    struct {
        int data;
        const char* code;
    } items[] = {{30, "cherry"}, {10, "apple"}, {20, "banana"}, {40, "Avocado"}};
    for (auto& it : items)
        V().HLAddItemEx(w, &it.data, it.code);
    const char* codes[] = {"apple", "Avocado", "banana", "cherry"};
    int data[] = {10, 40, 20, 30};
    for (int i = 0; i < 4; ++i) {
        char code[32] = {};
        int value = 0;
        EXPECT_EQ(V().HLGetCode(w, i, code), 1);
        EXPECT_EQ(V().HLGetData(w, i, &value), 1);
        EXPECT_STREQ(code, codes[i]) << i;
        EXPECT_EQ(value, data[i]) << i;
    }
    // The search ignores case, so "BANANA" finds "banana" at index 2.
    EXPECT_EQ(V().HLFindCode(w, 0, "BANANA"), 2);
    int forty = 40;
    // The data 40 went in with "Avocado", which sorts to index 1.
    EXPECT_EQ(V().HLFindData(w, 0, &forty), 1);
    // The code of a list sorted by code cannot be overwritten.
    EXPECT_EQ(V().HLSetCode(w, 0, "zebra"), 0);
    char code[32] = {};
    V().HLGetCode(w, 0, code);
    EXPECT_STREQ(code, "apple");
}

TEST_F(Lists, SortedByDataAndUnsortedPlacement) {
    HWND sorted = List("%nl", kSortData);
    // The address of the loop variable is passed; the values come back as text in rising order.
    for (int v : {5, -2, 9, 0})
        V().HLAddItem(sorted, &v);
    EXPECT_EQ(Items(sorted), (std::vector<std::string>{"-2", "0", "5", "9"}));
    HWND plain = Strings({"a", "b", "c"});
    // Each insert returns the index the item landed at. An index past the end (99) appends at 4,
    // the count at that moment, and -1 appends at 5.
    EXPECT_EQ(V().HLInsertItem(plain, 1, "x"), 1);
    EXPECT_EQ(V().HLInsertItem(plain, 99, "end"), 4);
    EXPECT_EQ(V().HLInsertItem(plain, -1, "last"), 5);
    EXPECT_EQ(Items(plain), (std::vector<std::string>{"a", "x", "b", "c", "end", "last"}));
    // A code list with a second value type: the code lands at the same index.
    HWND coded = List("%ss%nl");
    int c1 = 7, c2 = 8;
    V().HLAddItemEx(coded, "one", &c1);
    // Inserting "zero" at 0 pushes "one" to index 1, so its code 7 is read back at index 1.
    V().HLInsertItemEx(coded, 0, "zero", &c2);
    int code = 0;
    V().HLGetCode(coded, 1, &code);
    EXPECT_EQ(code, 7);
    // In an unsorted list a code can be overwritten, unlike the sorted-by-code list in
    // SortedByCodeKeepsDataAtItsCodesIndex.
    EXPECT_EQ(V().HLSetCode(coded, 1, &c2), 1);
    V().HLGetCode(coded, 1, &code);
    EXPECT_EQ(code, 8);
}

TEST_F(Lists, InsertingManyAndStringsByPicture) {
    HWND w = List("");
    const char* texts[] = {"x", "y", "z"};
    // Index -1 appends x, y and z. The next call inserts only the first two texts at 1, so the
    // list becomes x, x, y, y, z.
    EXPECT_EQ(V().HLInsertItemsEx(w, -1, 3, texts, nullptr), 3);
    EXPECT_EQ(V().HLInsertItems(w, 1, 2, texts), 2);
    EXPECT_EQ(Items(w), (std::vector<std::string>{"x", "x", "y", "y", "z"}));
    HWND n = List("%nl%ss");
    int values[] = {3, 4};
    const char* codes[] = {"three", "four"};
    EXPECT_EQ(V().HLAddItemsEx(n, 2, values, codes), 2);
    // The text "12" is converted to the list's long data type. Inserting at 0 moves "four" from
    // index 1 to index 2.
    EXPECT_EQ(V().HLInsertStringEx(n, 0, "12", "twelve"), 0);
    int v = 0;
    char code[16] = {};
    V().HLGetData(n, 0, &v);
    V().HLGetCode(n, 0, code);
    EXPECT_EQ(v, 12);
    EXPECT_STREQ(code, "twelve");
    V().HLGetCode(n, 2, code);
    EXPECT_STREQ(code, "four");
}

TEST_F(Lists, FindingByTextAndData) {
    HWND w = Strings({"Apple", "banana", "Apricot", "cherry"});
    struct Case {
        int start;
        const char* text;
        int found;
    } cases[] = {{0, "ap", 0},    {1, "ap", 2}, {3, "AP", 0}, {2, "apr", 2},
                 {0, "kiwi", -1}, {-5, "b", 1}, {99, "c", 3}, {0, "", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Send(w, HLM_FINDSTRING, WPARAM(c.start), reinterpret_cast<LPARAM>(c.text)),
                  c.found)
            << c.start << " " << c.text;
    // HLFindData on a string list needs the whole text, ignoring case, so the prefix "cher" is not
    // found.
    EXPECT_EQ(V().HLFindData(w, 0, "CHERRY"), 3);
    EXPECT_EQ(V().HLFindData(w, 0, "cher"), -1);
    // SELECTSTRING returns the index it found and makes that item current.
    EXPECT_EQ(Send(w, HLM_SELECTSTRING, 0, reinterpret_cast<LPARAM>("ban")), 1);
    EXPECT_EQ(Send(w, HLM_GETCURSEL), 1);
    EXPECT_TRUE(Codes().empty()) << "a programmatic change sends no notification";
}

TEST_F(Lists, LongTextsAreBoundedWhereNoSizeIsGiven) {
    std::string longText(600, 'q');
    HWND w = Strings({longText.c_str(), "short"});
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    // With no size, 127 characters and a terminator are written. The '#' fill shows that byte 128
    // is untouched.
    EXPECT_EQ(Send(w, HLM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 127);
    EXPECT_EQ(buffer[127], 0);
    EXPECT_EQ(buffer[128], '#') << "nothing is written past the terminator";
    EXPECT_EQ(Send(w, HLM_GETTEXTLEN, 0), 127);
    // The data length sizes a buffer for the whole value.
    int length = int(Send(w, HLM_GETDATALEN, 0));
    EXPECT_EQ(length, 600);
    // Two extra bytes: one for the terminator and one sentinel that must stay '#'.
    std::vector<char> whole(size_t(length) + 2, '#');
    EXPECT_EQ(V().HLGetData(w, 0, whole.data()), 1);
    EXPECT_EQ(std::string(whole.data()), longText);
    EXPECT_EQ(whole[size_t(length) + 1], '#');
    // The current-data copy is cut to the size given.
    Send(w, HLM_SETCURSEL, 0);
    char cut[10];
    std::memset(cut, '#', sizeof cut);
    // A size of 5 holds four characters and the terminator, and cut[5] must stay untouched.
    EXPECT_EQ(Send(w, HLM_GETCURDATA, 5, reinterpret_cast<LPARAM>(cut)), 1);
    EXPECT_STREQ(cut, "qqqq");
    EXPECT_EQ(cut[5], '#');
    // A link gets at most 127 characters unless its size is given.
    char link[200];
    std::memset(link, '#', sizeof link);
    // The link buffer is filled at once with the current item's data (item 0), cut to 127
    // characters.
    EXPECT_EQ(V().HLSetDataLink(w, link, 0), 1);
    EXPECT_EQ(std::strlen(link), 127u);
    EXPECT_EQ(link[128], '#');
    char small[8];
    std::memset(small, '#', sizeof small);
    // The size of 6 includes the terminator, so five characters fit.
    Send(w, HLM_SETLINKSIZE, 0, 6);
    V().HLSetDataLink(w, small, 0);
    EXPECT_STREQ(small, "qqqqq");
    EXPECT_EQ(small[6], '#');
    // Changing the current item rewrites the linked buffer; "short" plus its terminator fits in
    // six bytes.
    Send(w, HLM_SETCURSEL, 1);
    EXPECT_STREQ(small, "short") << "the link follows the current item";
}

TEST_F(Lists, BadIndexesAndNullPointers) {
    HWND w = Strings({"a", "b"});
    HWND empty = List("%nl");
    char buffer[16];
    struct Case {
        const char* what;
        LRESULT got, want;
    } cases[] = {
        {"text -1", Send(w, HLM_GETTEXT, WPARAM(-1), reinterpret_cast<LPARAM>(buffer)), -1},
        {"text 2", Send(w, HLM_GETTEXT, 2, reinterpret_cast<LPARAM>(buffer)), -1},
        {"textlen 5", Send(w, HLM_GETTEXTLEN, 5), -1},
        {"datalen 9", Send(w, HLM_GETDATALEN, 9), -1},
        {"getdata null", Send(w, HLM_GETDATA, 0, 0), 0},
        {"getdata 7", V().HLGetData(w, 7, buffer), 0},
        {"getcode no code list", V().HLGetCode(w, 0, buffer), 0},
        {"delete 2", V().HLDeleteItem(w, 2), 0},
        {"delete -1", Send(w, HLM_DELETEITEM, WPARAM(-1)), 0},
        {"select 3", V().HLSelectItem(w, 3, 1), 0},
        {"add null", V().HLAddItem(w, nullptr), -1},
        {"add to no window", V().HLAddItem(nullptr, "x"), -1},
        {"add to a non-list", V().HLAddItem(host, "x"), -1},
        {"find null", V().HLFindData(w, 0, nullptr), -1},
        {"find in empty", V().HLFindData(empty, 0, buffer), -1},
        {"findstring null", Send(w, HLM_FINDSTRING, 0, 0), -1},
        {"setcursel 5", Send(w, HLM_SETCURSEL, 5), -1},
        {"unknown mark kind", V().HLMarkItems(w, 3, 0, nullptr), 0},
        {"unknown delete kind", V().HLDeleteItems(w, 32, 0, nullptr), 0},
        {"getitems unknown kind", V().HLGetItems(w, 1, 4, buffer, 5, nullptr), 0},
        {"mark by data without values", V().HLMarkItems(w, 1, 3, nullptr), 1},
        {"selitems without array", Send(w, HLM_GETSELITEMS, 5, 0), 0},
        {"string from no text", V().HLInsertStringEx(w, 0, nullptr, nullptr), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(Send(w, HLM_GETCOUNT), 2);
    EXPECT_EQ(Send(empty, HLM_GETCOUNT), 0);
    // Keys, clicks and scrolling on an empty list do nothing.
    for (int vk : {VK_DOWN, VK_UP, VK_END, VK_HOME, VK_NEXT, VK_PRIOR, VK_SPACE})
        Key(empty, vk);
    Type(empty, "x");
    Click(empty, 10, 150);
    Send(empty, HLM_SCROLL, 5);
    EXPECT_EQ(Send(empty, HLM_GETCURSEL), -1);
    EXPECT_EQ(Send(empty, HLM_GETTOPINDEX), 0);
}

TEST_F(Lists, SingleSelectionKeys) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("item " + std::to_string(i));
    HWND w = List("");
    for (auto& n : names)
        V().HLAddItem(w, n.c_str());
    SetFocus(w);
    RECT c;
    GetClientRect(w, &c);
    // The number of whole rows that fit in the client area.
    int rows = c.bottom / Row(w);
    struct Step {
        int vk;
        int current;
    } steps[] = {{VK_DOWN, 0},        {VK_DOWN, 1}, {VK_END, 39},        {VK_DOWN, 39},
                 {VK_HOME, 0},        {VK_UP, 0},   {VK_NEXT, rows - 1}, {VK_NEXT, 2 * rows - 2},
                 {VK_PRIOR, rows - 1}};
    for (const Step& s : steps) {
        Key(w, s.vk);
        EXPECT_EQ(Send(w, HLM_GETCURSEL), s.current) << "key " << s.vk;
        EXPECT_EQ(Selected(w), std::vector<int>{s.current}) << "key " << s.vk;
    }
    // Every move that changed the item told the parent once, and set the
    // modified bit.
    int changes = 0;
    // Code 1 marks a change of current item. Seven of the nine steps changed it; DOWN at 39 and UP
    // at 0 did not.
    for (int code : Codes(w))
        changes += code == 1;
    EXPECT_EQ(changes, 7);
    EXPECT_NE(Send(w, HM_GETMODIFY), 0);
    // The current item is scrolled into view.
    Key(w, VK_END);
    // END brings item 39 to the bottom row, so the top index is 40 - rows.
    EXPECT_EQ(Send(w, HLM_GETTOPINDEX), 40 - rows);
    RECT r;
    EXPECT_EQ(Send(w, HLM_GETITEMRECT, 39, reinterpret_cast<LPARAM>(&r)), 1);
    // Item 0 has scrolled out of view, and its rectangle request returns 0.
    EXPECT_EQ(Send(w, HLM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)), 0);
    // Typing a character finds the next item that begins with it.
    HWND fruit = Strings({"apple", "banana", "blueberry", "cherry", "Bilberry"});
    // The first "b" finds "banana". "B" matches regardless of case and moves on to "blueberry".
    // The next "b" skips "cherry" to "Bilberry", and another wraps back to "banana". "z" matches
    // nothing and leaves the current item as it was.
    Type(fruit, "b");
    EXPECT_EQ(Send(fruit, HLM_GETCURSEL), 1);
    Type(fruit, "B");
    EXPECT_EQ(Send(fruit, HLM_GETCURSEL), 2);
    Type(fruit, "b");
    EXPECT_EQ(Send(fruit, HLM_GETCURSEL), 4);
    Type(fruit, "b");
    EXPECT_EQ(Send(fruit, HLM_GETCURSEL), 1) << "the search wraps";
    Type(fruit, "z");
    EXPECT_EQ(Send(fruit, HLM_GETCURSEL), 1);
}

TEST_F(Lists, KeysNotifyTheParent) {
    HWND w = Strings({"a"});
    struct Case {
        int vk;
        int code;
    } cases[] = {{VK_RETURN, 0x101}, {VK_ESCAPE, 0x102}, {VK_TAB, 0x107}, {VK_F1, 0x10D}};
    for (const Case& c : cases) {
        Host().notes.clear();
        Key(w, c.vk);
        EXPECT_EQ(Codes(w), std::vector<int>{c.code}) << c.vk;
    }
    Host().notes.clear();
    {
        // The inner scope releases Shift before the codes are checked.
        KeyDown shift(VK_SHIFT);
        Key(w, VK_TAB);
    }
    EXPECT_EQ(Codes(w), std::vector<int>{0x108});
    Host().notes.clear();
    // Giving the list the focus and taking it away again sends 4, then 5.
    SetFocus(w);
    SetFocus(host);
    EXPECT_EQ(Codes(w), (std::vector<int>{4, 5}));
}

TEST_F(Lists, MultipleAndExtendedSelection) {
    HWND multi = Strings({"a", "b", "c", "d", "e"}, kMultiple);
    // In a multiple-selection list the arrows move only the focus. SPACE toggles the focused item.
    Key(multi, VK_DOWN);
    Key(multi, VK_DOWN);
    EXPECT_TRUE(Selected(multi).empty()) << "arrows move only the focus";
    Key(multi, VK_SPACE);
    Key(multi, VK_DOWN);
    Key(multi, VK_DOWN);
    Key(multi, VK_SPACE);
    EXPECT_EQ(Selected(multi), (std::vector<int>{1, 3}));
    // SPACE on item 3 a second time deselects it.
    Key(multi, VK_SPACE);
    EXPECT_EQ(Selected(multi), (std::vector<int>{1}));
    // Each click toggles one item: 4 and 0 are added to {1}, and clicking 4 again removes it.
    ClickItem(multi, 4);
    ClickItem(multi, 0);
    EXPECT_EQ(Selected(multi), (std::vector<int>{0, 1, 4}));
    ClickItem(multi, 4);
    EXPECT_EQ(Selected(multi), (std::vector<int>{0, 1}));
    EXPECT_EQ(Send(multi, HLM_GETSELCOUNT), 2);

    HWND ext = Strings({"a", "b", "c", "d", "e", "f"}, kExtended);
    // A plain click selects one item and makes it the anchor for Shift moves.
    ClickItem(ext, 1);
    EXPECT_EQ(Selected(ext), std::vector<int>{1});
    {
        KeyDown shift(VK_SHIFT);
        Key(ext, VK_DOWN);
        Key(ext, VK_DOWN);
    }
    EXPECT_EQ(Selected(ext), (std::vector<int>{1, 2, 3}));
    {
        KeyDown shift(VK_SHIFT);
        // A Shift click selects from the anchor, item 1, to the clicked item, replacing the
        // earlier range 1..3.
        ClickItem(ext, 0);
    }
    EXPECT_EQ(Selected(ext), (std::vector<int>{0, 1}));
    {
        KeyDown control(VK_CONTROL);
        ClickItem(ext, 4);
    }
    EXPECT_EQ(Selected(ext), (std::vector<int>{0, 1, 4}));
    // A plain DOWN from the current item, 4, selects 5 alone.
    Key(ext, VK_DOWN);
    EXPECT_EQ(Selected(ext), std::vector<int>{5}) << "a move without Shift selects one item";
    EXPECT_EQ(V().HLIsSelected(ext, 5), 1);
    EXPECT_EQ(V().HLIsSelected(ext, 4), 0);
}

// A plain move in an extended-selection list leaves exactly one item
// selected, however the others were selected and whatever was inserted or
// deleted around them since.  Each row selects items one way, changes the
// list, then moves; every index is asked one by one.
TEST_F(Lists, AMoveClearsEverySelectionInAnExtendedList) {
    struct Case {
        const char* name;
        // Two steps per case: select makes the selection, and change then inserts or deletes items
        // around it.
        std::function<void(HWND)> select, change;
    };
    const Case cases[] = {
        {"range, insert before", [this](HWND w) { Send(w, HLM_SELITEMRANGE, 1, MAKELONG(10, 12)); },
         [this](HWND w) {
             Send(w, HLM_INSERTITEM, 0, reinterpret_cast<LPARAM>("new"));
             Send(w, HLM_INSERTITEM, 11, reinterpret_cast<LPARAM>("new"));
         }},
        {"range, delete before and within",
         [this](HWND w) { Send(w, HLM_SELITEMRANGE, 1, MAKELONG(30, 32)); },
         [this](HWND w) {
             // Deleting item 0 moves the range 30..32 down to 29..31, and deleting 29 then removes
             // one of its items.
             Send(w, HLM_DELETEITEM, 0);
             Send(w, HLM_DELETEITEM, 29);
         }},
        {"items far apart",
         [this](HWND w) {
             Send(w, HLM_SELECTITEM, 1, 2);
             Send(w, HLM_SELECTITEM, 1, 45);
         },
         [this](HWND w) { Send(w, HLM_INSERTITEM, 45, reinterpret_cast<LPARAM>("new")); }},
        {"by value",
         [](HWND w) {
             const char* names[] = {"item 07", "item 40"};
             // Selects the two items whose text matches the given names.
             V().HLSelectItems(w, 1, 1, 2, names);
         },
         [this](HWND w) { Send(w, HLM_DELETEITEM, 8); }},
        {"control clicks",
         [this](HWND w) {
             // The KeyDown lives inside the lambda, so Control is released before the change step
             // runs.
             KeyDown control(VK_CONTROL);
             ClickItem(w, 3);
             ClickItem(w, 6);
         },
         [this](HWND w) { Send(w, HLM_INSERTITEM, 4, reinterpret_cast<LPARAM>("new")); }},
        {"shift range, then emptied and refilled",
         [this](HWND w) {
             // The click makes 2 the anchor, and the two Shift moves extend the selection to 4.
             ClickItem(w, 2);
             KeyDown shift(VK_SHIFT);
             Key(w, VK_DOWN);
             Key(w, VK_DOWN);
         },
         [this](HWND w) {
             Send(w, HLM_DELETEITEM, 3);
             Send(w, HLM_INSERTITEM, 3, reinterpret_cast<LPARAM>("new"));
             Send(w, HLM_INSERTITEM, 0, reinterpret_cast<LPARAM>("new"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A height of 120 shows only part of the 50 items, so some selections lie out of view. The
        // zero-padded texts let "item 07" and "item 40" name items exactly.
        HWND w = List("", kExtended, 120);
        for (int i = 0; i < 50; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "item %02d", i);
            V().HLAddItem(w, text);
        }
        c.select(w);
        c.change(w);
        int n = int(Send(w, HLM_GETCOUNT));
        int before = 0;
        for (int i = 0; i < n; ++i)
            before += Send(w, HLM_GETSEL, WPARAM(i)) == 1;
        EXPECT_GE(before, 2);
        EXPECT_EQ(Send(w, HLM_GETSELCOUNT), before);
        // HLM_SETCURSEL moves the current item without changing the selection, as
        // DeletingKeepsAnchorAndCurrentOnTheirItems relies on. The plain DOWN that follows must
        // then leave only 21 selected.
        Send(w, HLM_SETCURSEL, 20);
        Key(w, VK_DOWN);
        std::vector<int> selected;
        for (int i = 0; i < n; ++i)
            if (Send(w, HLM_GETSEL, WPARAM(i)) == 1) selected.push_back(i);
        EXPECT_EQ(selected, std::vector<int>{21});
        EXPECT_EQ(Send(w, HLM_GETSELCOUNT), 1);
        // The per-index answers, the count and the array of indexes must all agree.
        EXPECT_EQ(Selected(w), std::vector<int>{21});
        DestroyWindow(w);
    }
}

// An owner-drawn list measures its rows through its parent, has every item
// it paints drawn there with the item's state and data, tells of focus moves
// as their own action, and of every item it deletes.
// A list whose items another list shows (as a combo's one-line field shows
// its drop-down's) counts the selections made there too.
TEST_F(Lists, SelectionsMadeThroughASharingListCount) {
    // The field list is given the owner's items, so it reports the owner's count of six.
    constexpr UINT HLM_SHAREITEMS = WM_USER + 246;
    HWND owner = Strings({"a", "b", "c", "d", "e", "f"});
    HWND field = List("", 0x0001, 24);
    Send(field, HLM_SHAREITEMS, reinterpret_cast<WPARAM>(owner));
    ASSERT_EQ(Send(field, HLM_GETCOUNT), 6);
    // Setting the current item through the field must show as a selection in the owner, by index,
    // by count and in the array.
    Send(field, HLM_SETCURSEL, 4);
    EXPECT_EQ(Send(owner, HLM_GETSEL, 4), 1);
    EXPECT_EQ(Send(owner, HLM_GETSELCOUNT), 1);
    EXPECT_EQ(Selected(owner), std::vector<int>{4});
}

TEST_F(Lists, OwnerDrawnItems) {
    constexpr DWORD kOwnerDraw = 0x0040;
    // Set before the list is created, because the measuring happens during creation.
    Host().itemHeight = 20;
    HWND w = List("", kOwnerDraw | kMultiple, 200);
    // Measuring happens before any item is added, so every record has item 0 and the height the
    // control proposed, which is 0.
    ASSERT_FALSE(Host().measures.empty()) << "measured on each layout";
    for (const MEASUREITEMSTRUCT& m : Host().measures) {
        EXPECT_EQ(m.CtlType, UINT(ODT_LISTBOX));
        EXPECT_EQ(m.CtlID, 9u);
        EXPECT_EQ(m.itemID, 0u);
        EXPECT_EQ(m.itemHeight, 0u);
    }
    for (const char* t : {"alpha", "beta", "gamma"})
        V().HLAddItem(w, t);
    RECT r = {};
    Send(w, HLM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.bottom - r.top, 20) << "the row height the parent gave";
    // Item 1 is selected so that it alone carries ODS_SELECTED.
    Send(w, HLM_SELECTITEM, 1, 1);
    Host().draws.clear();
    // A full repaint draws each of the three items once, with ODA_SELECT, each row 20 pixels below
    // the last.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    ASSERT_EQ(Host().draws.size(), 3u);
    const char* names[] = {"alpha", "beta", "gamma"};
    for (int i = 0; i < 3; ++i) {
        const OwnerDraw& d = Host().draws[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(d.type, UINT(ODT_LISTBOX));
        EXPECT_EQ(d.id, 9u);
        EXPECT_EQ(d.item, UINT(i));
        EXPECT_EQ(d.action, UINT(ODA_SELECT));
        EXPECT_EQ(d.state, i == 1 ? UINT(ODS_SELECTED) : 0u);
        EXPECT_EQ(d.window, w);
        EXPECT_EQ(d.rect.top, 20 * i);
        EXPECT_EQ(d.rect.bottom, 20 * i + 20);
        // For a text item, the item data is a pointer to its text.
        EXPECT_STREQ(reinterpret_cast<const char*>(d.data), names[i]);
    }
    // Kept so the delete record can be compared with the data the item was drawn with.
    ULONG_PTR first = Host().draws[0].data;
    // Arrows move only the focus in multiple selection: the parent hears of
    // it for the item left and the item reached, at once.
    SetFocus(w);
    // In a multiple-selection list the first DOWN makes item 0 current without selecting it. The
    // queue is drained before the draws are cleared.
    Key(w, VK_DOWN);
    PumpMessages();
    ASSERT_EQ(Send(w, HLM_GETCURSEL), 0);
    Host().draws.clear();
    Key(w, VK_DOWN);
    // The second DOWN gives exactly two focus draws: item 0 without ODS_FOCUS, and the new current
    // item with it.
    ASSERT_EQ(Host().draws.size(), 2u);
    EXPECT_EQ(Host().draws[0].item, 0u);
    EXPECT_EQ(Host().draws[0].action, UINT(ODA_FOCUS));
    EXPECT_EQ(Host().draws[0].state & ODS_FOCUS, 0u);
    EXPECT_EQ(Host().draws[1].action, UINT(ODA_FOCUS));
    EXPECT_EQ(Host().draws[1].item, UINT(Send(w, HLM_GETCURSEL)));
    EXPECT_EQ(Host().draws[1].state & ODS_FOCUS, UINT(ODS_FOCUS));
    // Losing the focus is a focus action on the current item.
    Host().draws.clear();
    SetFocus(host);
    ASSERT_EQ(Host().draws.size(), 1u);
    EXPECT_EQ(Host().draws[0].action, UINT(ODA_FOCUS));
    EXPECT_EQ(Host().draws[0].state & ODS_FOCUS, 0u);
    // Every deletion is told first, with the item's data.
    Send(w, HLM_DELETEITEM, 0);
    ASSERT_EQ(Host().deletes.size(), 1u);
    EXPECT_EQ(Host().deletes[0].type, UINT(ODT_LISTBOX));
    EXPECT_EQ(Host().deletes[0].item, 0u);
    EXPECT_EQ(Host().deletes[0].data, first);
    Send(w, HLM_RESETCONTENT);
    // After "alpha" was deleted, two items remained, so the reset adds two records, making three.
    EXPECT_EQ(Host().deletes.size(), 3u);
    // With a code of class "n" type "W" the item data is the code itself.
    HWND coded = List("%ss%nW", kOwnerDraw, 100);
    DWORD code = 4321;
    V().HLAddItemEx(coded, "x", &code);
    Host().draws.clear();
    // The newly created list has not been painted yet, so UpdateWindow draws it now.
    UpdateWindow(coded);
    ASSERT_FALSE(Host().draws.empty());
    EXPECT_EQ(Host().draws[0].data, ULONG_PTR(4321));
}

// Style 0x0010 takes two pixels at each side for a sunken border: shadow
// and black at the top left, white and face at the bottom right.
TEST_F(Lists, SunkenThreeDimensionalBorder) {
    // Created 120 by 80 at (20, 20). The client area loses 2 pixels at each side, leaving 116 by
    // 76.
    HWND w = Make("HList", "", 0x0010 | 0x0100, 9, 20, 20, 120, 80);
    V().HLAddItem(w, "one");
    RECT wr, cr;
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 120 - 4);
    EXPECT_EQ(cr.bottom, 80 - 4);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x - wr.left, 2);
    EXPECT_EQ(origin.y - wr.top, 2);
    // Forces the frame and the client area to be painted before the pixels are read.
    RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages();
    // Read back through the window's own DC: what the control drew, whatever
    // other program's window the display may show above the host.
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    struct Probe {
        int x, y;
        COLORREF colour;
    } const probes[] = {
        {0, 30, GetSysColor(COLOR_BTNSHADOW)},
        {50, 0, GetSysColor(COLOR_BTNSHADOW)},
        {1, 30, RGB(0, 0, 0)},
        {50, 1, RGB(0, 0, 0)},
        {width - 1, 30, RGB(255, 255, 255)},
        {50, height - 1, RGB(255, 255, 255)},
        {width - 2, 30, GetSysColor(COLOR_BTNFACE)},
        {50, height - 2, GetSysColor(COLOR_BTNFACE)},
        {50, 30, GetSysColor(COLOR_WINDOW)},
    };
    // GetWindowDC covers the non-client border too, which a client DC would exclude.
    HDC dc = GetWindowDC(w);
    for (const Probe& p : probes)
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    ReleaseDC(w, dc);
}

TEST_F(Lists, SelectionByMessagesAndFunctions) {
    HWND w = Strings({"a", "b", "c", "d", "e", "f"}, kMultiple);
    // The range call returns 1 when the selection changed and -4 when every item in it was already
    // selected.
    EXPECT_EQ(Send(w, HLM_SELITEMRANGE, 1, MAKELONG(1, 3)), 1);
    EXPECT_EQ(Selected(w), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Send(w, HLM_SELITEMRANGE, 1, MAKELONG(1, 3)), -4) << "nothing changed";
    // The ends are given in reverse order; items 2 and 3 are still deselected, leaving {1}.
    EXPECT_EQ(Send(w, HLM_SELITEMRANGE, 0, MAKELONG(3, 2)), 1);
    EXPECT_EQ(Selected(w), std::vector<int>{1});
    EXPECT_EQ(Send(w, HLM_SELECTITEM, 2, 5), 1);
    EXPECT_EQ(Send(w, HLM_SELECTITEM, 2, 1), 1);
    EXPECT_EQ(Selected(w), std::vector<int>{5});
    // The indexes -3 and 40 are out of range and are skipped. Items 0 and 2 join 5.
    int indexes[] = {0, -3, 2, 40};
    EXPECT_EQ(V().HLSelectItems(w, 1, 4, 4, indexes), 1);
    EXPECT_EQ(Selected(w), (std::vector<int>{0, 2, 5}));
    // With no values given, every item is selected.
    EXPECT_EQ(V().HLSelectItems(w, 2, 16, 0, nullptr), 1);
    EXPECT_EQ(Selected(w), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const char* data[] = {"B", "e"};
    // "B" and "e" match "b" and "e" regardless of case, and both are deselected, leaving {0, 2, 3,
    // 5}.
    EXPECT_EQ(V().HLSelectItems(w, 0, 1, 2, data), 1);
    EXPECT_EQ(Selected(w), (std::vector<int>{0, 2, 3, 5}));
    // This clears the whole selection.
    EXPECT_EQ(V().HLSelectItems(w, 2, 8, 0, nullptr), 1);
    EXPECT_TRUE(Selected(w).empty());
    // A match returns nonzero. The failed "zz" call leaves the selection at {2}.
    EXPECT_NE(V().HLSelectData(w, "c", 1), 0);
    EXPECT_EQ(V().HLSelectData(w, "zz", 1), 0);
    EXPECT_EQ(Selected(w), (std::vector<int>{2}));
    // In single selection selecting by data makes the item current.
    HWND single = Strings({"a", "b", "c"});
    EXPECT_NE(V().HLSelectData(single, "c", 1), 0);
    EXPECT_EQ(Send(single, HLM_GETCURSEL), 2);
    EXPECT_NE(V().HLSelectData(single, "b", 1), 0);
    EXPECT_EQ(Selected(single), std::vector<int>{1});
}

TEST_F(Lists, DeletingKeepsAnchorAndCurrentOnTheirItems) {
    HWND w = Strings({"a", "b", "c", "d", "e", "f"}, kExtended);
    // The plain click on 4 selects it alone. The Control clicks add 1, 3 and 5 and make 5 current.
    ClickItem(w, 4);
    {
        KeyDown control(VK_CONTROL);
        ClickItem(w, 1);
        ClickItem(w, 3);
        ClickItem(w, 5);
    }
    // Current is 5 ("f"), selected b, d, e, f; deselect e with Ctrl.
    {
        KeyDown control(VK_CONTROL);
        ClickItem(w, 4);
    }
    EXPECT_EQ(Selected(w), (std::vector<int>{1, 3, 5}));
    // Move the current item to "e" without changing the selection.
    Send(w, HLM_SETCURSEL, 4);
    // Kind 8 deletes the selected items b, d and f. The current item "e" moves from index 4 to 2.
    EXPECT_EQ(V().HLDeleteItems(w, 8, 0, nullptr), 1);
    EXPECT_EQ(Items(w), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(Send(w, HLM_GETCURSEL), 2) << "current still on e";
    // Kinds 1, 2 and 4 delete the items they name.
    HWND coded = List("%ss%nl");
    // Each item's code equals its index: "t0" has 0, up to "t5" with 5.
    for (int i = 0; i < 6; ++i) {
        std::string t = "t" + std::to_string(i);
        V().HLAddItemEx(coded, t.c_str(), &i);
    }
    int codes[] = {1, 4};
    // By code, 1 and 4 remove t1 and t4. By text, t0 and t5 go next. By index, 1 removes t3,
    // leaving t2. Kind 0 then empties the list.
    EXPECT_EQ(V().HLDeleteItems(coded, 2, 2, codes), 1);
    const char* names[] = {"t0", "t5"};
    EXPECT_EQ(V().HLDeleteItems(coded, 1, 2, names), 1);
    int at[] = {1};
    EXPECT_EQ(V().HLDeleteItems(coded, 4, 1, at), 1);
    EXPECT_EQ(Items(coded), (std::vector<std::string>{"t2"}));
    EXPECT_EQ(V().HLDeleteItems(coded, 0, 0, nullptr), 1);
    EXPECT_EQ(Send(coded, HLM_GETCOUNT), 0);
}

TEST_F(Lists, GettingItemsByKind) {
    HWND w = List("%ss%nl", kMultiple);
    for (int i = 0; i < 5; ++i) {
        std::string t = "v" + std::to_string(i);
        V().HLAddItemEx(w, t.c_str(), &i);
    }
    Send(w, HLM_SELITEMRANGE, 1, MAKELONG(1, 3));
    int indexes[8] = {};
    // Items 1 to 3 are selected, but only 1 and 2 are stored. indexes[2] keeps its zero.
    EXPECT_EQ(V().HLGetItems(w, 2, 4, indexes, 8, nullptr), 1);
    EXPECT_EQ(indexes[0], 1);
    EXPECT_EQ(indexes[1], 2);
    EXPECT_EQ(indexes[2], 0) << "at most count items are stored";
    int codes[8] = {};
    // The codes that come back, 0 and 4, belong to the two items outside the selected range 1..3.
    EXPECT_EQ(V().HLGetItems(w, 8, 2, codes, 16, nullptr), 1);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 4);
    char a[8] = {}, b[8] = {};
    char* buffers[] = {a, b};
    int wanted[] = {4, 0};
    // The texts come back in list order: buffer a gets "v0", though 4 is listed first in wanted.
    EXPECT_EQ(V().HLGetItems(w, 2, 1, buffers, 4, wanted), 1);
    EXPECT_STREQ(a, "v0");
    EXPECT_STREQ(b, "v4");
    // The marks that a get sets do not linger into a later delete.
    int one[] = {2};
    // Only index 2, "v2", is deleted; none of the items the get marked go with it.
    EXPECT_EQ(V().HLDeleteItems(w, 4, 1, one), 1);
    EXPECT_EQ(Items(w), (std::vector<std::string>{"v0", "v1", "v3", "v4"}));
}

TEST_F(Lists, MouseClicksDoubleClicksAndDrag) {
    HWND w = Strings({"a", "b", "c", "d"});
    // The click gives the list the focus (4) and then changes the current item (1).
    ClickItem(w, 2);
    EXPECT_EQ(Send(w, HLM_GETCURSEL), 2);
    EXPECT_EQ(GetFocus(), w);
    EXPECT_EQ(Codes(w), (std::vector<int>{4, 1}));
    int h = Row(w);
    Host().notes.clear();
    // A double-click on row 0 sends only code 2.
    SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, h / 2));
    EXPECT_EQ(Codes(w), std::vector<int>{2});
    // Dragging with the button held moves the selection; the parent hears
    // of it once, when the button is released.
    Host().notes.clear();
    HWND ext = Strings({"a", "b", "c", "d", "e"}, kExtended);
    // The moves and the release are queued first, so that the drag loop
    // ends at once and they arrive while the list tracks the button.
    PostMessageA(ext, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, h * 2 + h / 2));
    PostMessageA(ext, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, h * 3 + h / 2));
    PostMessageA(ext, WM_LBUTTONUP, 0, MAKELPARAM(20, h * 3 + h / 2));
    // The button goes down on row 0, the moves reach rows 2 and 3, and the release at row 3 leaves
    // 0 to 3 selected. Before the queue is pumped, only the focus code has been sent.
    SendMessageA(ext, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, h / 2));
    EXPECT_EQ(Codes(ext), std::vector<int>{4}) << "nothing told before the release";
    PumpMessages();
    EXPECT_EQ(Selected(ext), (std::vector<int>{0, 1, 2, 3}));
    int changes = 0;
    for (int code : Codes(ext))
        changes += code == 1;
    EXPECT_EQ(changes, 1);
}

TEST_F(Lists, ScrollingAndMultiColumn) {
    // A height of 100 with a border. The check below shows the client height is a whole number of
    // rows.
    HWND w = Make("HList", "", WS_BORDER | WS_VSCROLL, 9, 5, 5, 220, 100);
    for (int i = 0; i < 30; ++i)
        V().HLAddItem(w, ("row " + std::to_string(i)).c_str());
    RECT c;
    GetClientRect(w, &c);
    int rows = c.bottom / Row(w);
    EXPECT_EQ(c.bottom % Row(w), 0) << "the height is whole rows";
    // The scroll returns the new top index, 3.
    EXPECT_EQ(Send(w, HLM_SCROLL, 3), 3);
    // The top index is clamped to 30 - rows at the bottom and to 0 at the top.
    EXPECT_EQ(Send(w, HLM_SETTOPINDEX, 100), 30 - rows);
    EXPECT_EQ(Send(w, HLM_SETTOPINDEX, WPARAM(-4)), 0);
    SendMessageA(w, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Send(w, HLM_GETTOPINDEX), 30 - rows);
    SendMessageA(w, WM_VSCROLL, SB_LINEUP, 0);
    PumpMessages(); // the bar follows the queued input
    EXPECT_EQ(Send(w, HLM_GETTOPINDEX), 29 - rows);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 29 - rows);
    // A click lands on the item under the cursor after scrolling.
    ClickItem(w, 29 - rows + 1);
    EXPECT_EQ(Send(w, HLM_GETCURSEL), 29 - rows + 1);

    HWND multi = Make("HList", "", kMultiColumn | WS_BORDER | WS_HSCROLL, 11, 5, 5, 300, 100);
    for (int i = 0; i < 40; ++i)
        V().HLAddItem(multi, std::to_string(i).c_str());
    // WM_USER + 220 sets the column width to 50 pixels and returns 1 for a multi-column list.
    EXPECT_EQ(Send(multi, WM_USER + 220, 50), 1);
    GetClientRect(multi, &c);
    int perColumn = c.bottom / Row(multi);
    SetFocus(multi);
    Key(multi, VK_HOME);
    Key(multi, VK_RIGHT);
    // In a multi-column list, RIGHT moves by one column's count of items.
    EXPECT_EQ(Send(multi, HLM_GETCURSEL), perColumn) << "Right moves by a column";
    RECT r;
    ASSERT_EQ(Send(multi, HLM_GETITEMRECT, WPARAM(perColumn + 1), reinterpret_cast<LPARAM>(&r)), 1);
    // Item perColumn + 1 is in the second column, which starts 50 pixels in.
    EXPECT_EQ(r.left, 50);
    Click(multi, 120, r.top + 2);
    // x = 120 falls in the third column (100 to 150). The row comes from the y offset divided by
    // the row height.
    EXPECT_EQ(Send(multi, HLM_GETCURSEL), 2 * perColumn + (r.top + 2) / Row(multi));
    EXPECT_EQ(Send(w, WM_USER + 220, 50), 0) << "column width only for multi-column lists";
}

TEST_F(Lists, SampleItemsResetAndSystemAdd) {
    HWND w = List("", kTabs);
    Send(w, HLM_FILLSAMPLE);
    // The sample fill adds 25 items, each with a tab in its text.
    EXPECT_EQ(Send(w, HLM_GETCOUNT), 25);
    EXPECT_EQ(Item(w, 0), "Line\t1");
    EXPECT_EQ(Send(w, HLM_RESETCONTENT), 1);
    EXPECT_EQ(Send(w, HLM_GETCOUNT), 0);
    // 0x180 is the standard list-box add-string message number. The list appends "sys" at index 0.
    EXPECT_EQ(Send(w, 0x180, 0, reinterpret_cast<LPARAM>("sys")), 0);
    EXPECT_EQ(Send(w, HLM_ADDITEM, 0, reinterpret_cast<LPARAM>("more")), 1);
    // Inserting at 0 puts "first" ahead of "sys" and "more".
    EXPECT_EQ(Send(w, HLM_INSERTITEM, 0, reinterpret_cast<LPARAM>("first")), 0);
    EXPECT_EQ(Items(w), (std::vector<std::string>{"first", "sys", "more"}));
    // A new caption discards the items and changes the types.
    SetWindowTextA(w, "%nl#,##0");
    EXPECT_EQ(Send(w, HLM_GETCOUNT), 0);
    int big = 1234567;
    // The "#,##0" picture in the caption shows a long with digit grouping.
    V().HLAddItem(w, &big);
    EXPECT_EQ(Item(w, 0), "1,234,567");
    EXPECT_EQ(Send(w, HLM_FINDDATA, 0, reinterpret_cast<LPARAM>(&big)), 0);
}

// A time budget in milliseconds for this machine: the figure for a native
// run, widened a hundredfold where the test runs under processor emulation
// (the runner says so), where every step takes 50-100 times longer.  The
// budgets below are three or more times what a quiet machine takes (the
// figures are printed), so that a busy one passes and a list that went
// quadratic does not.
int Budget(int nativeMs) {
    // Only a value beginning with '1' counts as emulated.
    const char* emulated = std::getenv("RUNNER_EMULATED");
    return emulated && *emulated == '1' ? nativeMs * 100 : nativeMs;
}

TEST_F(Lists, LongListsStayFast) {
    HWND w = List("", 0, 300);
    ShowWindow(host, SW_SHOW);
    std::vector<std::string> texts;
    // Adding 100000 gives every text the same length, "entry 100000" to "entry 109999", so "entry
    // 109998" is at index 9998.
    for (int i = 0; i < 10000; ++i)
        texts.push_back("entry " + std::to_string(100000 + i));
    auto start = std::chrono::steady_clock::now();
    for (auto& t : texts)
        V().HLAddItem(w, t.c_str());
    UpdateWindow(w);
    auto added = std::chrono::steady_clock::now();
    // Scroll a page at a time through the whole list, painting each page.
    SetFocus(w);
    Key(w, VK_HOME);
    // Pages down until the last item is current, painting each page on the way.
    while (Send(w, HLM_GETCURSEL) < 9999) {
        Key(w, VK_NEXT);
        UpdateWindow(w);
    }
    PumpMessages();
    auto scrolled = std::chrono::steady_clock::now();
    // Finding and selecting near the end.
    int found = V().HLFindData(w, 0, "entry 109998");
    // Every item begins with 'e'. From the last item the search has to wrap, and it is timed with
    // the find.
    Type(w, "e");
    auto searched = std::chrono::steady_clock::now();
    EXPECT_EQ(found, 9998);
    auto ms = [](auto a, auto b) {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
    };
    std::printf("[ figure ] 10000 items: add %d ms, page through %d ms, find %d ms\n",
                ms(start, added), ms(added, scrolled), ms(scrolled, searched));
    // Adding and paging are timed together against one budget.
    EXPECT_LT(ms(start, scrolled), Budget(3000));
    EXPECT_LT(ms(scrolled, searched), Budget(100));
    // Moving through an extended-selection list, the host asking for the
    // selection after each move as hosts do on every change.
    HWND ext = List("", kExtended, 300);
    for (auto& t : texts)
        V().HLAddItem(ext, t.c_str());
    SetFocus(ext);
    // After HLM_SETCURSEL 5000 and one DOWN, the loop alternates UP and DOWN, so each move leaves
    // exactly one item selected and the 2000 counts add up to 2000.
    Send(ext, HLM_SETCURSEL, 5000);
    Key(ext, VK_DOWN);
    start = std::chrono::steady_clock::now();
    int counted = 0;
    for (int i = 0; i < 2000; ++i) {
        Key(ext, i % 2 ? VK_UP : VK_DOWN);
        counted += int(Send(ext, HLM_GETSELCOUNT));
        int one = -1;
        // Asks for the first selected index after each move, as a host reading the selection
        // would.
        Send(ext, HLM_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&one));
    }
    int moves = ms(start, std::chrono::steady_clock::now());
    std::printf("[ figure ] 10000 items, extended selection: 2000 moves with the selection "
                "asked after each: %d ms\n",
                moves);
    EXPECT_EQ(counted, 2000);
    EXPECT_LT(moves, Budget(1000));
    // The sorted store takes items in rising order at the tail.
    HWND sorted = List("", kSortData, 300);
    start = std::chrono::steady_clock::now();
    for (auto& t : texts)
        V().HLAddItem(sorted, t.c_str());
    EXPECT_LT(ms(start, std::chrono::steady_clock::now()), Budget(1000));
    EXPECT_EQ(Send(sorted, HLM_GETCOUNT), 10000);
}

} // namespace

VELLUM_TEST_MAIN()
