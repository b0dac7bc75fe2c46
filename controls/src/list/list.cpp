// The list class "HList": a list box of typed values.
//
// Each item is a node of the data list (and, when the caption names a second
// type, of the code list at the same index).  A node holds its successor,
// 16-bit item flags (selected, marked) and the value.  Items are reached by
// index through the item lists' cursor, which makes the rising walks of
// painting and scrolling cheap; nothing here keeps a second index of the
// items, so the stores can be shared with the one-line field of a combo box.
#include "list/list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/memory.h"
#include "core/autoscroll.h"
#include "core/control.h"
#include "core/helpers.h"
#include "data/itemlist.h"
#include "data/typeddata.h"

namespace {

using vellum::Notify;

// Instance flags (the header's flag word).
constexpr WORD LF_ANCHORSEL = 0x0001, LF_SIGNCOLOURS = 0x0004, LF_SINGLE = 0x0010,
               LF_DRAGGING = 0x0020, LF_BATCH = 0x0040, LF_HASCODE = 0x0080, LF_PARTIAL = 0x0100,
               LF_FONTCHANGED = 0x0200, LF_NOCURRENT = 0x4000;

// Item flag bits. Selected shows in painting. Marked is transient: MarkItems sets it, and
// SelectItems, GetItems and DeleteMarked act on marked items.
constexpr WORD IF_SELECTED = 0x0001, IF_MARKED = 0x0002;
// The default size of a link buffer: the longest item text plus its terminator.
constexpr int kDefaultLinkSize = kListTextMax + 1;

#pragma pack(push, 1)
// The header before each item's value: the next pointer, then the item's flag word, with no
// padding. The value starts at sizeof(ItemNode), the offset MakeItemNode and ItemNodeData both
// use.
struct ItemNode {
    HLNode* next;
    WORD flags;
};
#pragma pack(pop)

// Per-window list state. It is made in WM_NCCREATE and deleted in WM_NCDESTROY.
struct ListState {
    // The class and type of the data values and of the code values. A zero code class means
    // MakeStores builds no code list.
    char cls = 's', type = 's', cls2 = 0, type2 = 0;
    std::string picture;
    COLORREF positive = GetSysColor(COLOR_WINDOWTEXT), negative = RGB(255, 0, 0);
    HBRUSH background = nullptr, focusBrush = nullptr;
    HLList* data = nullptr;
    HLList* code = nullptr;
    // False while the stores belong to another list through ShareItems. FreeStores destroys only
    // owned stores.
    bool owns = true;
    // Layout picks the column width from the widest text until HLM_SETCOLUMNWIDTH sets it and sets
    // columnWidthSet.
    int columnWidth = 0;
    bool columnWidthSet = false;
    int itemHeight = 16;
    // top is the first item on the page. rows counts a partly shown last row, fullRows only whole
    // rows, and columns counts the multicolumn columns shown.
    int top = 0, rows = 1, fullRows = 1, columns = 1;
    // anchor is the fixed end of a Shift-extended range and current is the focused item; -1 means
    // none for either.
    int anchor = -1, current = -1;
    // Every selected item lies within selLo..selHi (none when selHi < selLo).
    // The span may be wider than the selection, never narrower: it lets a
    // move in an extended-selection list clear the old selection without
    // walking the whole list.
    int selLo = 0, selHi = -1;
    // Another list shows these items (a combo's one-line field shows its
    // drop-down's) and selects among them without keeping the span above.
    bool lent = false;
    // Tab stops used when the HLS_TABS style paints text.
    std::vector<int> tabs;
    // Caller buffers that FillLinks fills with the current item's data or code value.
    void* dataLink = nullptr;
    void* codeLink = nullptr;
    // Caps, including the terminator, on the strings copied into the two links.
    int dataLinkSize = kDefaultLinkSize, codeLinkSize = kDefaultLinkSize;
    bool focused = false;
    // Set when a selection change happens during a drag, so that EndDrag sends a single
    // HLN_SELCHANGE at the end.
    bool changedDuringDrag = false;
    // barPending is true while an LM_SYNCBAR message is posted and not yet handled; it stops a
    // second post.
    bool scrollDirty = false;
    bool barPending = false;
    // What the scroll bar was last given: setting it again redraws it, which
    // is slow enough to matter while paging through a long list.
    int barRange = -1, barPos = -1;
    // The current item's node, while no item is inserted or removed: moving
    // from it by key needs no walk from the head.
    HLNode* currentNode = nullptr;
};

// The common header comes first, so the header pointer and the instance pointer are the same
// address.
struct ListInstance {
    ControlHeader header;
    ListState* s;
};

// The instances this library made.  A host may swap in a block of its own
// (HM_SETINSTANCE) that holds only the common header; such a block gets the
// common handling and nothing of the list's.
std::set<const void*>& LiveLists() {
    // Built on first use and shared by every list window in the process.
    static std::set<const void*> live;
    return live;
}
// Tells this library's instances apart from a host's swapped-in block; null is never live.
bool Live(const void* instance) {
    return instance && LiveLists().count(instance) != 0;
}

// ---- item stores --------------------------------------------------------------

bool IsStringType(char cls, char type) {
    // Item types whose data size is -1 are held as zero-terminated strings.
    return GetDataSize(cls, type) == -1;
}

HLNode* VAPI MakeItemNode(HLList* list, const void* data) {
    // A string item takes its length plus a terminator, and a fixed type takes the list's item
    // size. For example, "abc" needs sizeof(ItemNode) + 4 bytes.
    size_t bytes = list->itemSize == HL_STRING_ITEMS
                       ? (data ? std::strlen(static_cast<const char*>(data)) + 1 : 1)
                       : size_t(list->itemSize);
    auto* node = static_cast<HLNode*>(vellum::MemAlloc(sizeof(ItemNode) + bytes));
    // With no data, the value area is left uncopied.
    if (node && data) std::memcpy(reinterpret_cast<char*>(node) + sizeof(ItemNode), data, bytes);
    return node;
}

void* VAPI ItemNodeData(HLList*, HLNode* node) {
    return node ? reinterpret_cast<char*>(node) + sizeof(ItemNode) : nullptr;
}

// Strings order case-insensitively (the item list's own default).
HLList* MakeStore(char cls, char type, bool sorted) {
    // Fixed types order by their type's comparator. Strings pass a null comparator, which leaves
    // ordering to the item list.
    int size = GetDataSize(cls, type);
    TypedComparator order = size == -1 ? nullptr : GetTypeComparator(cls, type);
    return HLListCreate(size, MakeItemNode, nullptr, order, nullptr, ItemNodeData, sorted ? 1 : 0);
}

// A reference, so callers set and clear bits in place.
WORD& Flags(HLNode* node) {
    return reinterpret_cast<ItemNode*>(node)->flags;
}

int Count(const ListState* s) {
    return s->data ? s->data->count : 0;
}

// Out-of-range indexes and a missing store give null.
HLNode* NodeAt(ListState* s, int index) {
    if (!s->data || index < 0 || index >= s->data->count) return nullptr;
    HLList* list = s->data;
    // Start from the current item when that is nearer than the list's own
    // cursor (or the head, for an index behind the cursor).
    if (s->owns && s->currentNode && s->current >= 0 && s->current <= index &&
        (index < list->cursorIndex || list->cursorIndex < s->current)) {
        HLNode* node = s->currentNode;
        for (int i = s->current; i < index; ++i)
            node = node->next;
        return node;
    }
    // Otherwise the item list's own cursor or head does the walk.
    return HLListGetItem(list, index);
}

// Forgets the remembered node after the items changed.
void ItemsChanged(ListState* s) {
    // Must run before any insert or remove, so NodeAt never starts from a node that is gone or at
    // a new index.
    s->currentNode = nullptr;
}

void Remember(ListState* s) {
    // Cleared first, so NodeAt does not start from the stale node while it finds the new one.
    s->currentNode = nullptr;
    s->currentNode = NodeAt(s, s->current);
}

void* DataAt(ListState* s, int index) {
    return ItemNodeData(nullptr, NodeAt(s, index));
}

// Always goes through the code list's own lookup. That moves only the code list's cursor, never
// the data list's.
void* CodeAt(ListState* s, int index) {
    if (!s->code || index < 0 || index >= s->code->count) return nullptr;
    return ItemNodeData(nullptr, HLListGetItem(s->code, index));
}

bool Single(const ListInstance* l) {
    return (l->header.flags & LF_SINGLE) != 0;
}

// Copies a value of the given type; strings are cut to size bytes when size
// is positive.
void CopyValue(void* to, const void* from, char cls, char type, int size) {
    if (!to || !from) return;
    int n = GetDataSize(cls, type);
    if (n == -1) {
        const char* text = static_cast<const char*>(from);
        size_t length = std::strlen(text);
        if (size > 0 && length > size_t(size - 1)) length = size_t(size - 1);
        std::memcpy(to, text, length);
        static_cast<char*>(to)[length] = 0;
    } else if (n > 0) {
        std::memcpy(to, from, size_t(n));
    }
}

// Gives -1 for a missing item, the length without the terminator for strings, and the fixed size
// otherwise.
int ValueLength(const void* value, char cls, char type) {
    if (!value) return -1;
    int n = GetDataSize(cls, type);
    return n == -1 ? int(std::strlen(static_cast<const char*>(value))) : n;
}

// ---- text ---------------------------------------------------------------------

std::string ItemText(ListState* s, int index, int* negative = nullptr) {
    // String items are shown as stored. Other types are formatted with the picture into a 512-byte
    // buffer, and their sign is reported so that Paint can pick the negative colour. Both are cut
    // to kListTextMax.
    if (negative) *negative = 0;
    void* value = DataAt(s, index);
    if (!value) return std::string();
    std::string text;
    if (IsStringType(s->cls, s->type)) {
        text = static_cast<const char*>(value);
    } else {
        char buffer[512] = {};
        int neg = 0;
        FormatData(value, s->cls, s->type, s->picture.c_str(), buffer, int(sizeof buffer), &neg, 0);
        if (negative) *negative = neg;
        text = buffer;
    }
    if (text.size() > size_t(kListTextMax)) text.resize(size_t(kListTextMax));
    return text;
}

// The comparison ignores case, and an empty prefix matches any text.
bool BeginsWith(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The first item from start on (start included, wrapping) whose text begins
// with prefix.  String lists compare in place; others format each item.
int FindPrefix(ListState* s, int start, const char* prefix) {
    int n = Count(s);
    if (n == 0 || !prefix) return -1;
    // A start outside the list begins at item 0. For example, with 5 items and start 3, the order
    // is 3, 4, 0, 1, 2.
    if (start < 0 || start >= n) start = 0;
    bool strings = IsStringType(s->cls, s->type);
    size_t length = std::strlen(prefix);
    // String lists walk the nodes directly rather than calling NodeAt for each step.
    HLNode* node = NodeAt(s, start);
    for (int k = 0; k < n; ++k) {
        int index = (start + k) % n;
        bool match;
        if (strings) {
            const char* text = static_cast<const char*>(ItemNodeData(nullptr, node));
            // Only as many characters as the prefix holds are compared.
            match = _strnicmp(text, prefix, length) == 0;
        } else {
            match = BeginsWith(ItemText(s, index), prefix);
            node = NodeAt(s, index); // the formatting above may have moved the cursor
        }
        if (match) return index;
        node = node->next; // the list is circular: the walk wraps by itself
    }
    return -1;
}

// ---- geometry -----------------------------------------------------------------

HFONT FontOf(ListInstance* l) {
    // Falls back to the stock GUI font when no font has been set.
    return l->header.font ? l->header.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

bool MultiColumn(const ListInstance* l) {
    // The drop-down style overrides multicolumn: a one-line field is never laid out in columns.
    return (l->header.style & HLS_MULTICOLUMN) && !(l->header.style & HLS_DROPDOWN);
}

void Repaint(ListInstance* l) {
    // Nothing is invalidated while LF_BATCH is set; the batch's end lays out and repaints once.
    if (!(l->header.flags & LF_BATCH)) InvalidateRect(l->header.window, nullptr, TRUE);
}

// Formats and measures every item, so it costs time in proportion to the item count. Layout calls
// it only for multicolumn lists with no set width.
int WidestText(ListInstance* l) {
    ListState* s = l->s;
    HDC dc = GetDC(l->header.window);
    HGDIOBJ old = SelectObject(dc, FontOf(l));
    int widest = 0;
    int n = Count(s);
    for (int i = 0; i < n; ++i) {
        std::string text = ItemText(s, i);
        SIZE size = {};
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
        widest = std::max(widest, int(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(l->header.window, dc);
    return widest;
}

void SetBar(ListInstance* l, int bar, int range, int pos) {
    ListState* s = l->s;
    // A new range forgets the cached position, so the position is always set again after the
    // range.
    if (range != s->barRange) {
        SetScrollRange(l->header.window, bar, 0, range, FALSE);
        s->barRange = range;
        s->barPos = -1;
    }
    if (pos != s->barPos) {
        SetScrollPos(l->header.window, bar, pos, TRUE);
        s->barPos = pos;
    }
}

// A private message that SyncScrollBar handles; UpdateScrollBar posts it.
constexpr UINT LM_SYNCBAR = WM_USER + 247;

// Setting a scroll bar redraws it, which costs more than painting a page of
// items; the bar therefore follows once the input waiting in the queue has
// been handled, so that a run of keys or scroll messages sets it once.
void UpdateScrollBar(ListInstance* l) {
    ListState* s = l->s;
    s->scrollDirty = false;
    // Only one message is outstanding at a time; later calls wait for it.
    if (s->barPending) return;
    s->barPending = true;
    PostMessageA(l->header.window, LM_SYNCBAR, 0, 0);
}

void SyncScrollBar(ListInstance* l) {
    ListState* s = l->s;
    s->barPending = false;
    l->s->scrollDirty = false;
    if (l->header.style & HLS_NOSCROLL) return;
    // The creation style: Windows drops the scroll style from the window
    // while the range is empty.
    DWORD style = l->header.style;
    int n = Count(s);
    // For example, 25 items in 10 rows make 3 columns. With 2 shown, the range is 1 and the
    // position is top / rows.
    if (MultiColumn(l)) {
        if (!(style & WS_HSCROLL)) return;
        int rows = std::max(1, s->fullRows);
        int columns = (n + rows - 1) / rows;
        SetBar(l, SB_HORZ, std::max(0, columns - s->columns), s->top / rows);
    } else {
        if (!(style & WS_VSCROLL)) return;
        SetBar(l, SB_VERT, std::max(0, n - s->fullRows), s->top);
    }
}

// In columns, for example 25 items, 10 rows and 2 shown columns give (3 - 2) × 10 = 10. In rows,
// 25 items with 6 whole rows give 19.
int MaxTop(ListInstance* l) {
    ListState* s = l->s;
    int n = Count(s);
    if (MultiColumn(l)) {
        int rows = std::max(1, s->fullRows);
        int columns = (n + rows - 1) / rows;
        return std::max(0, columns - s->columns) * rows;
    }
    return std::max(0, n - s->fullRows);
}

void ClampTop(ListInstance* l) {
    ListState* s = l->s;
    int top = std::min(s->top, MaxTop(l));
    if (top < 0) top = 0;
    // A multicolumn top starts a column. For example, top 13 with 10 rows becomes 10.
    if (MultiColumn(l)) top -= top % std::max(1, s->fullRows);
    s->top = top;
}

// Lays out the page. The item height comes from the font; a drop-down field uses its whole client
// height; an owner-drawn list asks its owner for item 0's height, which then serves every item.
void Layout(ListInstance* l) {
    ListState* s = l->s;
    HWND w = l->header.window;
    RECT c;
    GetClientRect(w, &c);
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, FontOf(l));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    int height = tm.tmHeight > 0 ? int(tm.tmHeight) : 16;
    if (l->header.style & HLS_DROPDOWN) {
        height = c.bottom > 0 ? int(c.bottom) : height;
    } else if ((l->header.style & HLS_OWNERDRAW) && l->header.notify) {
        MEASUREITEMSTRUCT mi = {};
        mi.CtlType = ODT_LISTBOX;
        mi.CtlID = l->header.id;
        mi.itemID = 0;
        mi.itemHeight = 0;
        SendMessageA(l->header.notify, WM_MEASUREITEM, l->header.id, reinterpret_cast<LPARAM>(&mi));
        if (mi.itemHeight > 0) height = int(mi.itemHeight);
    }
    s->itemHeight = std::max(1, height);
    l->header.flags &= WORD(~(LF_FONTCHANGED | LF_PARTIAL));
    int clientHeight = std::max(0, int(c.bottom));
    // For example, a client height of 100 and items 16 high give 6 whole rows and 7 rows, with
    // LF_PARTIAL set.
    s->fullRows = std::max(1, clientHeight / s->itemHeight);
    s->rows = clientHeight / s->itemHeight;
    if (clientHeight % s->itemHeight) {
        ++s->rows;
        l->header.flags |= LF_PARTIAL;
    }
    s->rows = std::max(1, s->rows);
    s->columns = 1;
    if (MultiColumn(l)) {
        if (!s->columnWidthSet) {
            // Twice the widest text, but a column wider than four fifths of the client becomes the
            // client's width. For example, a client width of 300 and widest text 150 give 300
            // rather than 300 capped at 240.
            int width = std::max(10, 2 * WidestText(l));
            if (width > c.right * 4 / 5) width = std::max(10, int(c.right));
            s->columnWidth = width;
        }
        s->columns = std::max(1, int(c.right) / std::max(1, s->columnWidth));
    }
    // Runs after the rows change, so top stays within MaxTop for the new page.
    ClampTop(l);
    UpdateScrollBar(l);
}

// The rectangle of an item in client coordinates; false when it is not on
// the page.
bool ItemRect(ListInstance* l, int index, RECT* r) {
    ListState* s = l->s;
    RECT c;
    GetClientRect(l->header.window, &c);
    // Items above the page or past the end have no rectangle.
    if (index < s->top || index >= Count(s)) return false;
    int offset = index - s->top;
    if (MultiColumn(l)) {
        int rows = std::max(1, s->fullRows);
        int column = offset / rows, row = offset % rows;
        // The column just past the shown ones is let through: its part-visible items get a
        // rectangle while their left edge is still inside the client.
        if (column > s->columns) return false;
        SetRect(r, column * s->columnWidth, row * s->itemHeight, (column + 1) * s->columnWidth,
                (row + 1) * s->itemHeight);
        return r->left < c.right;
    }
    // The partial last row counts as on the page.
    if (offset >= s->rows) return false;
    SetRect(r, 0, offset * s->itemHeight, c.right, (offset + 1) * s->itemHeight);
    return true;
}

// The item under a client point, clamped to the items on the page; -1 for
// an empty list.
int ItemAt(ListInstance* l, int x, int y) {
    // Gives -1 only for an empty list; any point maps to an item.
    ListState* s = l->s;
    int n = Count(s);
    if (n == 0) return -1;
    int index;
    if (MultiColumn(l)) {
        int rows = std::max(1, s->fullRows);
        int column = x < 0 ? 0 : x / std::max(1, s->columnWidth);
        int row = std::clamp(y < 0 ? 0 : y / s->itemHeight, 0, rows - 1);
        index = s->top + column * rows + row;
    } else {
        // A point above the client gives the row before top; the clamp keeps it at item 0 or
        // above.
        int row = y < 0 ? -1 : y / s->itemHeight;
        index = s->top + row;
    }
    return std::clamp(index, 0, n - 1);
}

void RepaintItem(ListInstance* l, int index) {
    RECT r;
    // Items off the page and lists in a batch are not invalidated.
    if (!(l->header.flags & LF_BATCH) && ItemRect(l, index, &r))
        InvalidateRect(l->header.window, &r, TRUE);
}

void SetTop(ListInstance* l, int top) {
    ListState* s = l->s;
    int old = s->top;
    s->top = top;
    ClampTop(l);
    // The bar and the paint are touched only when clamping left a different top.
    if (s->top != old) {
        UpdateScrollBar(l);
        Repaint(l);
    }
}

void ScrollIntoView(ListInstance* l, int index) {
    ListState* s = l->s;
    if (index < 0 || index >= Count(s)) return;
    if (MultiColumn(l)) {
        int rows = std::max(1, s->fullRows);
        int page = rows * s->columns;
        // For example, with 10 rows, 2 columns, top 0 and index 35, top becomes (3 − 2 + 1) × 10 =
        // 20, which shows items 20 to 39.
        if (index < s->top)
            SetTop(l, index - index % rows);
        else if (index >= s->top + page)
            SetTop(l, (index / rows - s->columns + 1) * rows);
        return;
    }
    // For example, index 20 with 6 whole rows and top 0 sets top to 15, the lowest top that shows
    // it on the last whole row.
    if (index < s->top)
        SetTop(l, index);
    else if (index >= s->top + s->fullRows)
        SetTop(l, index - s->fullRows + 1);
}

// ---- links and selection ------------------------------------------------------

void FillLinks(ListInstance* l) {
    // With no current item, a string link is emptied and a fixed-size link keeps its old value.
    ListState* s = l->s;
    if (s->dataLink) {
        if (void* v = DataAt(s, s->current))
            CopyValue(s->dataLink, v, s->cls, s->type, s->dataLinkSize);
        else if (IsStringType(s->cls, s->type) && s->dataLinkSize > 0)
            static_cast<char*>(s->dataLink)[0] = 0;
    }
    if (s->codeLink && s->code) {
        if (void* v = CodeAt(s, s->current))
            CopyValue(s->codeLink, v, s->cls2, s->type2, s->codeLinkSize);
        else if (IsStringType(s->cls2, s->type2) && s->codeLinkSize > 0)
            static_cast<char*>(s->codeLink)[0] = 0;
    }
}

// selHi below selLo marks the span empty.
void ForgetSelection(ListState* s) {
    s->selLo = 0;
    s->selHi = -1;
}

// Applies how (0 deselect, 1 select, 2 toggle) to the item at index, keeping
// the selection span; true when its state changed.
bool Select(ListState* s, HLNode* node, int index, int how) {
    if (!node) return false;
    WORD before = Flags(node);
    if (how == 0)
        Flags(node) &= WORD(~IF_SELECTED);
    else if (how == 1)
        Flags(node) |= IF_SELECTED;
    else
        Flags(node) ^= IF_SELECTED;
    // The span only grows. Deselecting never shrinks it, which is why it can be wider than the
    // selection.
    if (Flags(node) & IF_SELECTED) {
        if (s->selHi < s->selLo) {
            s->selLo = s->selHi = index;
        } else {
            s->selLo = std::min(s->selLo, index);
            s->selHi = std::max(s->selHi, index);
        }
    }
    // True when the whole flag word differs, so an unchanged state gives no repaint.
    return Flags(node) != before;
}

// The indexes that may hold selected items.
void SelectionSpan(ListInstance* l, int* first, int* last) {
    ListState* s = l->s;
    int n = Count(s);
    // Items shared with another list may be selected there, outside the span.
    if (!s->owns || s->lent || (l->header.style & HLS_DROPDOWN)) {
        *first = 0;
        *last = n - 1;
        return;
    }
    *first = std::max(s->selLo, 0);
    *last = std::min(s->selHi, n - 1);
}

// Selects from..to; with only, every other item is deselected.
void SelectRange(ListInstance* l, int from, int to, bool only) {
    ListState* s = l->s;
    if (from > to) std::swap(from, to);
    int n = Count(s);
    if (!n) return;
    from = std::max(from, 0);
    to = std::min(to, n - 1);
    int first = from, last = to;
    // With only, the walk covers the old span as well, so that items selected outside the new
    // range are cleared.
    if (only) {
        int lo, hi;
        SelectionSpan(l, &lo, &hi);
        if (lo <= hi) {
            first = std::min(first, lo);
            last = std::max(last, hi);
        }
    }
    // For example, span 2..8 and only 5..6: items 2–4 and 7–8 are deselected, 5–6 selected, and
    // the span becomes 5..6. Without only, items outside the range are left as they are.
    HLNode* node = NodeAt(s, first);
    for (int i = first; node && i <= last; ++i, node = node->next) {
        bool want = i >= from && i <= to;
        if (!want && !only) continue;
        if (Select(s, node, i, want ? 1 : 0)) RepaintItem(l, i);
    }
    if (only) {
        s->selLo = from;
        s->selHi = to;
    }
}

// Makes index the current item; in single selection it is also the only
// selected one.  Returns true when anything changed.
bool SetCurrent(ListInstance* l, int index, bool scroll = true) {
    ListState* s = l->s;
    int n = Count(s);
    // The index is clamped to -1..n-1, so an empty list always ends with no current item.
    if (index >= n) index = n - 1;
    if (index < -1) index = -1;
    bool changed = index != s->current;
    int old = s->current;
    HLNode* before = old >= 0 ? NodeAt(s, old) : nullptr;
    HLNode* node = index >= 0 ? NodeAt(s, index) : nullptr;
    s->current = index;
    s->currentNode = node;
    if (Single(l)) {
        // In single selection, the old item is deselected and the new one selected, keeping at
        // most one selected item.
        if (before && old != index && Select(s, before, old, 0)) changed = true;
        if (node && Select(s, node, index, 1)) changed = true;
    }
    RepaintItem(l, old);
    RepaintItem(l, index);
    if (scroll) ScrollIntoView(l, index);
    // Links are refilled only when something changed.
    if (changed) FillLinks(l);
    l->header.flags &= WORD(~LF_NOCURRENT);
    return changed;
}

void UserChanged(ListInstance* l) {
    // HF_MODIFIED is set even while dragging. Only the notification waits for the drag's end.
    l->header.flags |= HF_MODIFIED;
    if (l->header.flags & LF_DRAGGING) {
        l->s->changedDuringDrag = true;
        return;
    }
    Notify(&l->header, HLN_SELCHANGE);
}

// ---- marks --------------------------------------------------------------------

// Values of a kind-1 or kind-2 array: string pointers for string types,
// else packed values.
const void* ValueAt(const void* values, int i, char cls, char type) {
    int size = GetDataSize(cls, type);
    if (size == -1) return static_cast<const char* const*>(values)[i];
    // For example, packed 4-byte values at i = 3 start 12 bytes in.
    return static_cast<const char*>(values) + size_t(i) * size_t(size);
}

// Kinds are 0 for all items, 1 and 2 for items whose data or code equals one of the values, 4 for
// an array of indexes, and 8 and 16 for selected and unselected items. Marks are only added here,
// and any other kind gives false.
bool MarkItems(ListInstance* l, int kind, int count, const void* values) {
    ListState* s = l->s;
    int n = Count(s);
    if (kind != 0 && kind != 1 && kind != 2 && kind != 4 && kind != 8 && kind != 16) return false;
    // An empty value list marks nothing and still succeeds, as does kind 2 on a list without
    // codes.
    if ((kind == 1 || kind == 2 || kind == 4) && (!values || count <= 0)) return true;
    if (kind == 2 && !s->code) return true;
    if (kind == 4) {
        std::vector<int> indexes(static_cast<const int*>(values),
                                 static_cast<const int*>(values) + count);
        // Sorted indexes make each NodeAt a short forward step from the last. Indexes out of range
        // give null and are skipped, and duplicates mark the same item twice.
        std::sort(indexes.begin(), indexes.end());
        for (int index : indexes)
            if (HLNode* node = NodeAt(s, index)) Flags(node) |= IF_MARKED;
        return true;
    }
    if (!n) return true;
    HLNode* node = s->data->head;
    // The code list holds one node per item in the same order, so it is walked in step with the
    // data.
    HLNode* code = s->code ? s->code->head : nullptr;
    for (int i = 0; i < n; ++i, node = node->next) {
        bool mark = false;
        switch (kind) {
        case 0:
            mark = true;
            break;
        case 8:
            mark = (Flags(node) & IF_SELECTED) != 0;
            break;
        case 16:
            mark = (Flags(node) & IF_SELECTED) == 0;
            break;
        case 1:
        case 2: {
            HLList* store = kind == 1 ? s->data : s->code;
            HLNode* at = kind == 1 ? node : code;
            char cls = kind == 1 ? s->cls : s->cls2, type = kind == 1 ? s->type : s->type2;
            for (int k = 0; k < count && !mark; ++k) {
                const void* v = ValueAt(values, k, cls, type);
                // The store's comparator decides equality. Each item is compared against the
                // values until one matches, so the cost is items times values.
                mark = v && store->compare(store, v, at) == 0;
            }
            break;
        }
        }
        if (mark) Flags(node) |= IF_MARKED;
        if (code) code = code->next;
    }
    return true;
}

// ---- item changes -------------------------------------------------------------

void AdjustAfterInsert(ListState* s, int index) {
    // For example, with current 5, an insert at 3 makes current 6 and an insert at 7 leaves it. An
    // empty span stays empty.
    if (s->anchor >= index) ++s->anchor;
    if (s->current >= index) ++s->current;
    if (s->selHi >= s->selLo) {
        if (index <= s->selLo) ++s->selLo;
        if (index <= s->selHi) ++s->selHi;
    }
}

// Returns the new item's index or -1. In a code-sorted list the code list places the item and the
// data goes to the same index; in a data-sorted list the data places it; otherwise it goes at
// index, or at the end when index is out of range.
int InsertItem(ListInstance* l, int index, const void* data, const void* code) {
    ListState* s = l->s;
    if (!s->data || !data) return -1;
    DWORD style = l->header.style;
    int at;
    if (s->code && (style & HLS_SORTCODE) && !(style & HLS_SORTDATA)) {
        at = HLListAdd(s->code, code);
        if (at < 0) return -1;
        // A failed second insert removes the first, so the two lists never differ in length.
        if (HLListInsert(s->data, at, data) < 0) {
            HLListRemove(s->code, at);
            return -1;
        }
    } else {
        if (style & HLS_SORTDATA) {
            at = HLListAdd(s->data, data);
        } else {
            at = HLListInsert(s->data, index < 0 || index >= Count(s) ? -1 : index, data);
        }
        if (at < 0) return -1;
        if (s->code && HLListInsert(s->code, at, code) < 0) {
            HLListRemove(s->data, at);
            return -1;
        }
    }
    // New nodes come zero-filled: no item flags to clear.
    ItemsChanged(s);
    AdjustAfterInsert(s, at);
    Remember(s);
    if (!(l->header.flags & LF_BATCH)) {
        // Inserting in a multicolumn list with no set width lays out again, because the column
        // width follows the widest text.
        if (MultiColumn(l) && !s->columnWidthSet) {
            Layout(l);
            Repaint(l);
        } else {
            UpdateScrollBar(l);
            // Only a new item at or before the end of the page changes what
            // shows; appending to a long list repaints nothing.
            int page = MultiColumn(l) ? std::max(1, s->fullRows) * (s->columns + 1) : s->rows;
            // For example, with 7 rows and top 0, an item appended at index 100 only updates the
            // bar.
            if (at <= s->top + page) Repaint(l);
        }
    }
    return at;
}

// Inserts count values from a kind-1 style array and returns how many went in; failed items are
// skipped. With an index, the items keep their given order by placing each one after the last one
// added.
int InsertItems(ListInstance* l, int index, int count, const void* data, const void* codes) {
    ListState* s = l->s;
    if (!data || count <= 0) return 0;
    WORD batch = l->header.flags & LF_BATCH;
    // Each InsertItem skips its own layout and paint; one layout and repaint follows, unless the
    // caller's batch was already on.
    l->header.flags |= LF_BATCH;
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const void* d = ValueAt(data, i, s->cls, s->type);
        const void* c = codes && s->code ? ValueAt(codes, i, s->cls2, s->type2) : nullptr;
        if (InsertItem(l, index < 0 ? -1 : index + added, d, c) >= 0) ++added;
    }
    // Restores the batch bit as the caller had it.
    l->header.flags = WORD((l->header.flags & ~LF_BATCH) | batch);
    if (!batch) {
        Layout(l);
        Repaint(l);
    }
    return added;
}

void TellDeleted(ListInstance* l, int index) {
    ListState* s = l->s;
    if (!(l->header.style & HLS_OWNERDRAW) || !l->header.notify) return;
    DELETEITEMSTRUCT di = {};
    di.CtlType = ODT_LISTBOX;
    di.CtlID = l->header.id;
    di.itemID = UINT(index);
    di.hwndItem = l->header.window;
    // The owner receives a pointer to the item's value as its item data.
    di.itemData = reinterpret_cast<ULONG_PTR>(DataAt(s, index));
    SendMessageA(l->header.notify, WM_DELETEITEM, l->header.id, reinterpret_cast<LPARAM>(&di));
}

int DeleteItem(ListInstance* l, int index) {
    ListState* s = l->s;
    if (index < 0 || index >= Count(s)) return 0;
    TellDeleted(l, index);
    // The owner's handling of WM_DELETEITEM may destroy the window or delete items, so both are
    // checked again.
    if (!IsWindow(l->header.window) || index >= Count(s)) return 0;
    ItemsChanged(s);
    HLListRemove(s->data, index);
    if (s->code) HLListRemove(s->code, index);
    // An anchor or current item that is deleted becomes -1, and later ones move down. For example,
    // span 3..7 becomes 3..6 after deleting 5, and 2..6 after deleting 1.
    if (s->anchor == index) s->anchor = -1;
    if (s->anchor > index) --s->anchor;
    if (s->current == index) s->current = -1;
    if (s->current > index) --s->current;
    if (s->selHi >= s->selLo) {
        if (index < s->selLo) --s->selLo;
        if (index <= s->selHi) --s->selHi;
    }
    Remember(s);
    if (!(l->header.flags & LF_BATCH)) {
        ClampTop(l);
        UpdateScrollBar(l);
        Repaint(l);
    }
    return 1;
}

int EmptyList(ListInstance* l) {
    ListState* s = l->s;
    WORD batch = l->header.flags & LF_BATCH;
    l->header.flags |= LF_BATCH;
    // The owner is told of each item, last first, before the stores are emptied.
    if (l->header.style & HLS_OWNERDRAW) {
        for (int i = Count(s) - 1; i >= 0; --i)
            TellDeleted(l, i);
    }
    ItemsChanged(s);
    HLListEmpty(s->data);
    if (s->code) HLListEmpty(s->code);
    s->anchor = s->current = -1;
    ForgetSelection(s);
    s->top = 0;
    l->header.flags = WORD((l->header.flags & ~LF_BATCH) | batch);
    if (!batch) {
        Layout(l);
        Repaint(l);
    }
    // Empties any string link, since no item is current any more.
    FillLinks(l);
    return 1;
}

// Deletes the marked items in one walk from the head, so that deleting many
// items of a long list stays linear.
void DeleteMarked(ListInstance* l) {
    ListState* s = l->s;
    WORD batch = l->header.flags & LF_BATCH;
    l->header.flags |= LF_BATCH;
    int index = 0;
    // The index advances only past kept items; a deleted item's successor takes its index.
    // DeleteItem skips layout and paint in the batch.
    while (index < Count(s)) {
        HLNode* node = NodeAt(s, index);
        if (Flags(node) & IF_MARKED) {
            DeleteItem(l, index);
        } else {
            ++index;
        }
    }
    l->header.flags = WORD((l->header.flags & ~LF_BATCH) | batch);
    if (!batch) {
        Layout(l);
        Repaint(l);
    }
}

// Marks by kind, then applies how to each marked item and clears its mark. Only an unknown kind
// fails.
int SelectItems(ListInstance* l, int how, int kind, int count, const void* values) {
    ListState* s = l->s;
    if (!MarkItems(l, kind, count, values)) return 0;
    int n = Count(s);
    HLNode* node = n ? s->data->head : nullptr;
    for (int i = 0; i < n; ++i, node = node->next) {
        if (!(Flags(node) & IF_MARKED)) continue;
        Flags(node) &= WORD(~IF_MARKED);
        if (Select(s, node, i, how)) RepaintItem(l, i);
    }
    return 1;
}

int SelectOne(ListInstance* l, int index, int how) {
    ListState* s = l->s;
    HLNode* node = NodeAt(s, index);
    // An index outside the list gives 0.
    if (!node) return 0;
    // In single selection, selecting or toggling on moves the current item there, which deselects
    // the old one. Deselecting clears the flag and leaves the current item as it is.
    if (Single(l)) {
        bool on = how == 1 || (how == 2 && !(Flags(node) & IF_SELECTED));
        if (on) {
            SetCurrent(l, index);
        } else if (Select(s, node, index, 0)) {
            RepaintItem(l, index);
        }
        return 1;
    }
    if (Select(s, node, index, how)) RepaintItem(l, index);
    return 1;
}

int FindIn(HLList* store, int start, const void* value) {
    if (!store || !value || store->count == 0) return -1;
    int index = 0;
    // A negative start searches from item 0. An empty store, a null value, or no match gives -1.
    if (start < 0) start = 0;
    return HLListFind(store, value, start, &index) ? index : -1;
}

int SelectFound(ListInstance* l, int index, int how) {
    if (index < 0) return 0;
    // In single selection the found item becomes current whatever how asks.
    if (Single(l)) {
        SetCurrent(l, index);
        return 1;
    }
    SelectOne(l, index, how);
    return 1;
}

bool IsSelected(ListInstance* l, int index) {
    HLNode* node = NodeAt(l->s, index);
    return node && (Flags(node) & IF_SELECTED);
}

// Marks by kind, then takes the marked items: what 4 stores indexes, 1 data values and 2 code
// values. Strings are copied into the caller's buffers that out points to, and fixed values are
// packed into out. count bounds both the kind's values and the items stored.
int GetItems(ListInstance* l, int count, int what, void* out, int kind, const void* kindValues) {
    ListState* s = l->s;
    if (!MarkItems(l, kind, count, kindValues)) return 0;
    int n = Count(s);
    HLNode* node = n ? s->data->head : nullptr;
    int stored = 0;
    for (int i = 0; i < n; ++i, node = node->next) {
        if (!(Flags(node) & IF_MARKED)) continue;
        // The marks are cleared as the items are taken, so that a later
        // delete of marked items does not reach these.
        Flags(node) &= WORD(~IF_MARKED);
        // Past count, marks are still cleared but nothing more is stored.
        if (stored >= count || !out) continue;
        if (what == 4) {
            static_cast<int*>(out)[stored] = i;
        } else if (what == 1 || what == 2) {
            const void* v = what == 1 ? ItemNodeData(nullptr, node) : CodeAt(s, i);
            char cls = what == 1 ? s->cls : s->cls2, type = what == 1 ? s->type : s->type2;
            if (!v) continue;
            int size = GetDataSize(cls, type);
            if (size == -1) {
                char* buffer = static_cast<char**>(out)[stored];
                if (buffer) CopyValue(buffer, v, cls, type, 0);
            } else {
                std::memcpy(static_cast<char*>(out) + size_t(stored) * size_t(size), v,
                            size_t(size));
            }
            if (what == 2) node = NodeAt(s, i); // CodeAt walked the code list only
        } else {
            continue;
        }
        ++stored;
    }
    return 1;
}

int SetCode(ListInstance* l, int index, const void* code) {
    ListState* s = l->s;
    // A code-sorted list refuses, since a new code could break its order.
    if (!s->code || !code || (l->header.style & HLS_SORTCODE)) return 0;
    if (index < 0 || index >= s->code->count) return 0;
    int size = GetDataSize(s->cls2, s->type2);
    // A string code may change length, so it gets a new node in the old one's place; fixed codes
    // are overwritten in place.
    if (size == -1) {
        HLNode* node = MakeItemNode(s->code, code);
        if (!node) return 0;
        vellum::MemFree(vellum::UnlinkNode(s->code, index));
        vellum::LinkNode(s->code, node, index);
    } else {
        std::memcpy(CodeAt(s, index), code, size_t(size));
    }
    // The current item's code link is refilled.
    if (index == s->current) FillLinks(l);
    return 1;
}

int InsertString(ListInstance* l, int index, const char* text, const char* codeText) {
    ListState* s = l->s;
    if (!text) return -1;
    std::vector<char> data, code;
    const void* d = text;
    const void* c = nullptr;
    if (!IsStringType(s->cls, s->type)) {
        // The parse buffer is the type's size plus 16 bytes of slack. A non-zero result from
        // ParseData rejects the text with -1.
        data.assign(size_t(std::max(1, GetDataSize(s->cls, s->type))) + 16, 0);
        if (ParseData(l->header.window, data.data(), s->cls, s->type, s->picture.c_str(), text,
                      nullptr))
            return -1;
        d = data.data();
    }
    if (s->code && codeText) {
        if (IsStringType(s->cls2, s->type2)) {
            c = codeText;
        } else {
            code.assign(size_t(std::max(1, GetDataSize(s->cls2, s->type2))) + 16, 0);
            // Codes are parsed with an empty picture.
            if (ParseData(l->header.window, code.data(), s->cls2, s->type2, "", codeText, nullptr))
                return -1;
            c = code.data();
        }
    }
    return InsertItem(l, index, d, c);
}

// ---- configuration ------------------------------------------------------------

void FreeStores(ListState* s) {
    if (s->owns) {
        HLListDestroy(s->data);
        HLListDestroy(s->code);
    }
    s->data = s->code = nullptr;
    s->currentNode = nullptr;
    // Reset to true, so the stores MakeStores builds next are owned.
    s->owns = true;
}

bool MakeStores(ListInstance* l) {
    ListState* s = l->s;
    FreeStores(s);
    s->data = MakeStore(s->cls, s->type, (l->header.style & HLS_SORTDATA) != 0);
    if (!s->data) return false;
    l->header.flags &= WORD(~LF_HASCODE);
    if (s->cls2) {
        // The code list sorts only in a code-sorted list that is not also data-sorted, the same
        // rule InsertItem follows.
        s->code = MakeStore(s->cls2, s->type2,
                            (l->header.style & HLS_SORTCODE) && !(l->header.style & HLS_SORTDATA));
        if (!s->code) return false;
        l->header.flags |= LF_HASCODE;
    }
    return true;
}

// Reads the item types from the caption, the colour groups from the rest, and, for non-string
// types, what remains as the picture. It then resets the current item, anchor, selection and top,
// and replaces the stores, dropping every item.
bool Configure(ListInstance* l, const char* caption) {
    ListState* s = l->s;
    char cls = 's', type = 's', cls2 = 0, type2 = 0;
    const char* rest = GetDataTypes(caption ? caption : "", &cls, &type, &cls2, &type2);
    s->cls = cls;
    s->type = type;
    s->cls2 = cls2;
    s->type2 = type2;
    // A writable copy of the remainder, with its terminator, for SplitColourGroups.
    std::vector<char> work(rest ? rest : "", rest ? rest + std::strlen(rest) : nullptr);
    work.push_back(0);
    uint32_t first = 0, second = 0;
    int found = SplitColourGroups(work.data(), &first, &second);
    s->positive = (found & 1) ? COLORREF(first) : GetSysColor(COLOR_WINDOWTEXT);
    s->negative = (found & 2) ? COLORREF(second) : RGB(255, 0, 0);
    s->picture = IsStringType(cls, type) ? std::string() : std::string(work.data());
    s->anchor = s->current = -1;
    ForgetSelection(s);
    s->currentNode = nullptr;
    s->top = 0;
    return MakeStores(l);
}

// ---- painting -----------------------------------------------------------------

HBRUSH Background(ListInstance* l, HDC dc) {
    ListState* s = l->s;
    // The focus brush applies only with HLS_FOCUSBRUSH and while focused. A set background comes
    // next, then the control's default brush.
    if ((l->header.style & HLS_FOCUSBRUSH) && s->focused && s->focusBrush) return s->focusBrush;
    if (s->background) return s->background;
    return vellum::ControlBrush(&l->header, dc, CK_LISTBOX);
}

void DrawOwner(ListInstance* l, HDC dc, int index, const RECT& r, UINT action) {
    ListState* s = l->s;
    DRAWITEMSTRUCT di = {};
    di.CtlType = ODT_LISTBOX;
    di.CtlID = l->header.id;
    di.itemID = UINT(index);
    di.itemAction = action;
    if (IsSelected(l, index)) di.itemState |= ODS_SELECTED;
    if (s->focused && index == s->current) di.itemState |= ODS_FOCUS;
    di.hwndItem = l->header.window;
    di.hDC = dc;
    di.rcItem = r;
    // A drop-down field's item rectangle is inset before the owner draws it.
    if (l->header.style & HLS_DROPDOWN) InflateRect(&di.rcItem, -1, -3);
    // A code list of class 'n' type 'W' passes the code as a 32-bit item data value. Otherwise the
    // owner gets a pointer to the data value.
    if (s->code && s->cls2 == 'n' && s->type2 == 'W') {
        if (void* c = CodeAt(s, index)) di.itemData = *static_cast<DWORD*>(c);
    } else {
        di.itemData = reinterpret_cast<ULONG_PTR>(DataAt(s, index));
    }
    SendMessageA(l->header.notify, WM_DRAWITEM, l->header.id, reinterpret_cast<LPARAM>(&di));
}

// Tells the owner of an owner-drawn list that the focus left or reached
// items a and b (ODA_FOCUS; -1 for none), drawing nothing itself; false for
// other lists, which paint the focus themselves.
bool TellFocus(ListInstance* l, int a, int b) {
    HWND w = l->header.window;
    if (!(l->header.style & HLS_OWNERDRAW) || !l->header.notify) return false;
    // Nothing is drawn in a batch or while hidden, but true still tells the caller not to repaint.
    if ((l->header.flags & LF_BATCH) || !IsWindowVisible(w)) return true;
    HDC dc = GetDC(w);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(l));
    for (int i : {a, b}) {
        RECT r;
        if (ItemRect(l, i, &r)) DrawOwner(l, dc, i, r, ODA_FOCUS);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(w, dc);
    return true;
}

// The list gained or lost the focus.  Owner-drawn lists tell their owner of
// the current item; the others repaint, as does any list whose background
// changes with the focus.
void FocusChanged(ListInstance* l) {
    if ((l->header.style & HLS_FOCUSBRUSH) || !TellFocus(l, l->s->current, -1))
        InvalidateRect(l->header.window, nullptr, TRUE);
}

// The focus moved from item old to another item, index, with no change of
// selection to show.
void FocusMoved(ListInstance* l, int old, int index) {
    if (TellFocus(l, old, index)) return;
    RepaintItem(l, old);
    RepaintItem(l, index);
}

// WM_ERASEBKGND does nothing, so the dirty area is filled here before the items are drawn.
void Paint(ListInstance* l, HDC dc, const RECT& dirty) {
    ListState* s = l->s;
    RECT c;
    GetClientRect(l->header.window, &c);
    HBRUSH brush = Background(l, dc);
    FillRect(dc, &dirty, brush);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(l));
    SetBkMode(dc, TRANSPARENT);
    int n = Count(s);
    bool owner = (l->header.style & HLS_OWNERDRAW) && l->header.notify;
    // An empty owner-drawn drop-down still gets one draw call, with item -1, for its whole client
    // area.
    if (owner && n == 0 && (l->header.style & HLS_DROPDOWN)) DrawOwner(l, dc, -1, c, ODA_SELECT);
    // A multicolumn page includes one part-shown extra column; ItemRect drops items that fall
    // outside.
    int page = MultiColumn(l) ? std::max(1, s->fullRows) * (s->columns + 1) : s->rows;
    for (int k = 0; k < page; ++k) {
        int index = s->top + k;
        if (index >= n) break;
        RECT r;
        if (!ItemRect(l, index, &r)) continue;
        RECT overlap;
        if (!IntersectRect(&overlap, &r, &dirty)) continue;
        if (owner) {
            DrawOwner(l, dc, index, r, ODA_SELECT);
            continue;
        }
        int negative = 0;
        std::string text = ItemText(s, index, &negative);
        // A one-line field shows its item highlighted only while focused.
        bool selected = IsSelected(l, index) && (!(l->header.style & HLS_DROPDOWN) || s->focused);
        if (selected) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!IsWindowEnabled(l->header.window)) {
            SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        } else {
            // LF_SIGNCOLOURS is set while items are drawn in the sign colours and cleared when
            // painting ends.
            l->header.flags |= LF_SIGNCOLOURS;
            SetTextColor(dc, negative ? s->negative : s->positive);
        }
        RECT t = r;
        t.left += 2;
        if (l->header.style & HLS_TABS) {
            // The clip region keeps tabbed text inside the item's rectangle, and the text is
            // centred by hand in the item height.
            HRGN clip = CreateRectRgnIndirect(&t);
            SelectClipRgn(dc, clip);
            std::vector<INT> stops(s->tabs.begin(), s->tabs.end());
            TEXTMETRICA tm = {};
            GetTextMetricsA(dc, &tm);
            int y = t.top + (s->itemHeight - int(tm.tmHeight)) / 2;
            TabbedTextOutA(dc, t.left, y, text.c_str(), int(text.size()), int(stops.size()),
                           stops.empty() ? nullptr : stops.data(), t.left);
            SelectClipRgn(dc, nullptr);
            DeleteObject(clip);
        } else {
            DrawTextA(dc, text.c_str(), int(text.size()), &t,
                      DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        }
        if (s->focused && index == s->current && !(l->header.style & HLS_DROPDOWN))
            DrawFocusRect(dc, &r);
    }
    l->header.flags &= WORD(~LF_SIGNCOLOURS);
    SelectObject(dc, oldFont);
}

// ---- keyboard and mouse -------------------------------------------------------

bool ShiftDown() {
    // GetKeyState sets the high bit, which makes the value negative, while a key is down.
    return GetKeyState(VK_SHIFT) < 0;
}
bool ControlDown() {
    return GetKeyState(VK_CONTROL) < 0;
}

// Moves the focus to index by the rules of the selection mode.
void MoveTo(ListInstance* l, int index, bool extend) {
    // Single selection selects the item and makes it the anchor. Multiple selection only moves the
    // focus. Extended selection selects anchor..index with extend, or else the item alone, which
    // becomes the new anchor.
    ListState* s = l->s;
    int n = Count(s);
    if (n == 0) return;
    index = std::clamp(index, 0, n - 1);
    DWORD style = l->header.style;
    bool changed;
    if (Single(l)) {
        changed = SetCurrent(l, index);
        s->anchor = index;
    } else if (style & HLS_MULTIPLE) {
        int old = s->current;
        s->current = index;
        Remember(s);
        ScrollIntoView(l, index);
        if (old != index) FocusMoved(l, old, index);
        FillLinks(l);
        changed = old != index;
    } else {
        // Extended selection.
        int old = s->current;
        s->current = index;
        Remember(s);
        if (extend && s->anchor >= 0) {
            SelectRange(l, s->anchor, index, true);
        } else {
            SelectRange(l, index, index, true);
            s->anchor = index;
        }
        ScrollIntoView(l, index);
        if (old != index) FocusMoved(l, old, index);
        FillLinks(l);
        // Extended moves always report a change, even onto the same item.
        changed = true;
    }
    if (changed) UserChanged(l);
}

int PageStep(ListInstance* l) {
    // A drop-down field pages by 5 items; other lists by one less than their whole rows, keeping a
    // row of overlap.
    if (l->header.style & HLS_DROPDOWN) return 5;
    return std::max(1, l->s->fullRows - 1);
}

LRESULT KeyDown(ListInstance* l, WPARAM vk) {
    ListState* s = l->s;
    HWND w = l->header.window;
    int n = Count(s);
    // With no current item, Down goes to item 0, and Up clamps to item 0.
    int from = s->current < 0 ? -1 : s->current;
    bool extend = ShiftDown() && (l->header.style & HLS_EXTENDED);
    int rows = std::max(1, s->fullRows);
    switch (vk) {
    case VK_RETURN:
        // Enter, Escape and F1 only notify the owner.
        Notify(&l->header, 0x101);
        return 0;
    case VK_ESCAPE:
        Notify(&l->header, 0x102);
        return 0;
    case VK_TAB: {
        bool back = ShiftDown();
        // A non-zero notify result, or a window destroyed during it, stops the move to the next
        // control.
        if (Notify(&l->header, back ? 0x108 : 0x107) || !IsWindow(w)) return 0;
        if (HWND parent = GetParent(w)) PostMessageA(parent, WM_NEXTDLGCTL, back ? 1 : 0, 0);
        return 0;
    }
    case VK_F1:
        Notify(&l->header, 0x10D);
        return 0;
    case VK_SPACE: {
        if (n == 0) return 0;
        // Space acts on the current item, or item 0 when there is none. Multiple selection toggles
        // it; Ctrl in extended selection toggles it and anchors there; otherwise it selects it.
        int index = from < 0 ? 0 : from;
        if (l->header.style & HLS_MULTIPLE) {
            s->current = index;
            Remember(s);
            if (Select(s, NodeAt(s, index), index, 2)) RepaintItem(l, index);
            UserChanged(l);
        } else if (ControlDown() && (l->header.style & HLS_EXTENDED)) {
            s->current = s->anchor = index;
            Remember(s);
            if (Select(s, NodeAt(s, index), index, 2)) RepaintItem(l, index);
            UserChanged(l);
        } else {
            MoveTo(l, index, false);
        }
        return 0;
    }
    case VK_UP:
        MoveTo(l, from - 1, extend);
        return 0;
    case VK_DOWN:
        MoveTo(l, from + 1, extend);
        return 0;
    case VK_LEFT:
        MoveTo(l, from - (MultiColumn(l) ? rows : 1), extend);
        return 0;
    case VK_RIGHT:
        MoveTo(l, from + (MultiColumn(l) ? rows : 1), extend);
        return 0;
    case VK_HOME:
        MoveTo(l, 0, extend);
        return 0;
    case VK_END:
        MoveTo(l, n - 1, extend);
        return 0;
    case VK_PRIOR:
        MoveTo(l, from - PageStep(l), extend);
        return 0;
    case VK_NEXT:
        MoveTo(l, from + PageStep(l), extend);
        return 0;
    }
    return 0;
}

void TypedChar(ListInstance* l, char c) {
    ListState* s = l->s;
    char prefix[2] = {c, 0};
    // The search starts after the current item and wraps. For example, with current 4, typing 'b'
    // finds the first item from 5 on, wrapping round, whose text begins with b.
    int index = FindPrefix(s, s->current + 1, prefix);
    if (index >= 0) MoveTo(l, index, false);
}

void ClickAt(ListInstance* l, int x, int y, bool first) {
    ListState* s = l->s;
    int index = ItemAt(l, x, y);
    if (index < 0) return;
    DWORD style = l->header.style;
    // Toggling happens on the first click only. It applies in multiple selection always, and in
    // extended selection with Ctrl.
    bool toggle = (style & HLS_MULTIPLE) || ((style & HLS_EXTENDED) && first && ControlDown());
    if (toggle) {
        if (!first) return;
        int old = s->current;
        s->current = index;
        if (!(style & HLS_MULTIPLE)) s->anchor = index;
        Remember(s);
        if (Select(s, NodeAt(s, index), index, 2)) RepaintItem(l, index);
        if (old != index) FocusMoved(l, old, index);
        UserChanged(l);
        return;
    }
    // In extended selection, a drag step or a Shift-click extends from the anchor.
    bool extend = (style & HLS_EXTENDED) && (!first || ShiftDown());
    // A drag step over the current item, or a plain click on a single list's selected current
    // item, changes nothing.
    if (index == s->current && !extend && !first) return;
    if (index == s->current && Single(l) && IsSelected(l, index)) return;
    MoveTo(l, index, extend);
}

// One step of the drag loop: the item under the cursor, scrolling when the
// cursor is beyond the page.
void DragStep(HWND window, LPARAM position) {
    // Only the window is passed in, so the instance is fetched from it.
    auto* l = reinterpret_cast<ListInstance*>(SendMessageA(window, HM_GETINSTANCE, 0, 0));
    if (!l || !l->s) return;
    ListState* s = l->s;
    int x = short(LOWORD(position)), y = short(HIWORD(position));
    RECT c;
    GetClientRect(window, &c);
    if (MultiColumn(l)) {
        // A cursor past the page scrolls one column (or one row), then the point is clamped into
        // the client and treated as a drag step.
        int rows = std::max(1, s->fullRows);
        if (x < 0)
            SetTop(l, s->top - rows);
        else if (x >= c.right)
            SetTop(l, s->top + rows);
    } else {
        if (y < 0)
            SetTop(l, s->top - 1);
        else if (y >= c.bottom)
            SetTop(l, s->top + 1);
    }
    ClickAt(l, std::clamp(x, 0, int(std::max(0L, c.right - 1))),
            std::clamp(y, 0, int(std::max(0L, c.bottom - 1))), false);
}

void EndDrag(ListInstance* l) {
    // Safe to call twice: only the first call after a drag does anything.
    if (!(l->header.flags & LF_DRAGGING)) return;
    l->header.flags &= WORD(~LF_DRAGGING);
    if (GetCapture() == l->header.window) ReleaseCapture();
    // Links are filled once at the drag's end, with a single deferred notification.
    FillLinks(l);
    if (l->s->changedDuringDrag) {
        l->s->changedDuringDrag = false;
        Notify(&l->header, HLN_SELCHANGE);
    }
}

// ---- messages -----------------------------------------------------------------

LRESULT CopyText(const std::string& text, size_t size, LPARAM buffer) {
    if (!buffer || size == 0) return 0;
    // Returns the characters copied, cut to size − 1 and terminated; a null buffer or zero size
    // copies nothing.
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = 0;
    return LRESULT(n);
}

void FillSample(ListInstance* l) {
    ListState* s = l->s;
    // Sample lines fill only plain string lists without codes, 25 of them.
    if (!IsStringType(s->cls, s->type) || s->code) return;
    const char* separator = (l->header.style & HLS_TABS) ? "\t" : " ";
    WORD batch = l->header.flags & LF_BATCH;
    l->header.flags |= LF_BATCH;
    for (int i = 1; i <= 25; ++i) {
        std::string text = std::string("Line") + separator + std::to_string(i);
        InsertItem(l, -1, text.c_str(), nullptr);
    }
    l->header.flags = WORD((l->header.flags & ~LF_BATCH) | batch);
    Layout(l);
    Repaint(l);
}

void ShareItems(ListInstance* l, HWND from) {
    ListState* s = l->s;
    ListInstance* other =
        from ? reinterpret_cast<ListInstance*>(SendMessageA(from, HM_GETINSTANCE, 0, 0)) : nullptr;
    // Adopts the other list's stores, types, picture and colours without owning them. The other
    // list is marked lent, so its selection span covers every item from then on.
    if (Live(other) && other->s && other != l) {
        FreeStores(s);
        ListState* o = other->s;
        s->cls = o->cls;
        s->type = o->type;
        s->cls2 = o->cls2;
        s->type2 = o->type2;
        s->picture = o->picture;
        s->positive = o->positive;
        s->negative = o->negative;
        s->data = o->data;
        s->code = o->code;
        s->owns = false;
        o->lent = true;
        // The other window's items may be selected anywhere.
        s->selLo = 0;
        s->selHi = Count(s) - 1;
    } else {
        // With no usable list to share, fresh owned stores replace the old ones.
        MakeStores(l);
        ForgetSelection(s);
    }
    s->anchor = s->current = -1;
    s->currentNode = nullptr;
    s->top = 0;
    Layout(l);
    Repaint(l);
}

LRESULT ListMsg(ListInstance* l, UINT message, WPARAM wParam, LPARAM lParam, int* flag) {
    ListState* s = l->s;
    HWND w = l->header.window;
    int n = Count(s);
    if (message >= WM_USER && message <= WM_USER + 35) {
        // Messages in the WM_USER..WM_USER+35 range are moved down by 640. Only WM_USER itself
        // then equals 0x180 and adds an item; the rest go to default handling.
        UINT system = message - 640;
        if (system == 0x180)
            return InsertItem(l, -1, reinterpret_cast<const void*>(lParam), nullptr);
        *flag = 1;
        return 0;
    }
    switch (message) {
    case LM_SYNCBAR:
        SyncScrollBar(l);
        return 0;
    case 0x180: // the system list box's add
        return InsertItem(l, -1, reinterpret_cast<const void*>(lParam), nullptr);
    case WM_CREATE:
        Layout(l);
        // Sample items are added when DesignHostTest reports true for the window.
        if (vellum::DesignHostTest(w)) FillSample(l);
        return 0;
    case WM_PAINT: {
        // A pending bar update is posted before painting.
        if (s->scrollDirty) UpdateScrollBar(l);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(l, dc, ps.rcPaint);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Returns 1 without erasing; Paint fills the dirty area itself.
        return 1;
    case WM_SIZE: {
        Layout(l);
        // Whole rows only, unless asked otherwise.
        if (!(l->header.style & (HLS_NOINTEGRAL | HLS_DROPDOWN)) &&
            (l->header.flags & LF_PARTIAL) && !MultiColumn(l)) {
            RECT c, wr;
            GetClientRect(w, &c);
            GetWindowRect(w, &wr);
            // For example, a client height of 100 with items 16 high cuts 4 pixels. The resize
            // sends a new WM_SIZE, which lays out again, so this pass skips its repaint.
            int cut = c.bottom % s->itemHeight;
            if (cut > 0 && c.bottom > s->itemHeight) {
                SetWindowPos(w, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - cut,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
        }
        Repaint(l);
        return 0;
    }
    case WM_SETFONT:
        // The font change is flagged and passed to default handling.
        l->header.flags |= LF_FONTCHANGED;
        *flag = 1;
        return 0;
    case WM_ENABLE:
        // The items turn gray while disabled.
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_NCCALCSIZE:
        // A 3D border insets the client by 2 and draws its own frame.
        if (l->header.style & HLS_BORDER3D) return vellum::InsetClient(w, wParam, lParam, 2);
        break;
    case WM_NCPAINT:
        if (l->header.style & HLS_BORDER3D) return vellum::PaintFrame(w, wParam, lParam, 3);
        break;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(vellum::ArrowCursor());
            return TRUE;
        }
        break;
    case WM_GETDLGCODE:
        // HLS_ALLKEYS takes every key; otherwise arrows and characters.
        if (l->header.style & HLS_ALLKEYS) return DLGC_WANTALLKEYS;
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        s->focused = true;
        FocusChanged(l);
        Notify(&l->header, HLN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // Losing the focus ends any drag. Its notification may destroy the window, hence the check
        // that follows.
        EndDrag(l);
        if (!IsWindow(w)) return 0;
        FocusChanged(l);
        Notify(&l->header, HLN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        return KeyDown(l, wParam);
    case WM_CHAR: {
        unsigned char c = static_cast<unsigned char>(wParam);
        // Only characters above space start a search.
        if (c > 0x20) TypedChar(l, char(c));
        return 0;
    }
    case WM_LBUTTONDOWN: {
        HWND target = vellum::DropFocusTarget(w);
        if (!target) target = w;
        // The focus goes to the window DropFocusTarget gives, or to this list. Setting it may
        // destroy the list.
        if (GetFocus() != target) {
            SetFocus(target);
            if (!IsWindow(w)) return 0;
        }
        l->header.flags &= WORD(~HF_CANCEL);
        l->header.flags |= LF_DRAGGING;
        s->changedDuringDrag = false;
        SetCapture(w);
        ClickAt(l, short(LOWORD(lParam)), short(HIWORD(lParam)), true);
        vellum::DragAutoScroll(w, &l->header, DragStep, MultiColumn(l));
        return 0;
    }
    case WM_MOUSEMOVE:
        if ((l->header.flags & LF_DRAGGING) && (wParam & MK_LBUTTON))
            DragStep(w, MAKELONG(LOWORD(lParam), HIWORD(lParam)));
        return 0;
    case WM_LBUTTONUP:
        EndDrag(l);
        return 0;
    case WM_CAPTURECHANGED:
        // Capture taken by another window ends the drag.
        if (reinterpret_cast<HWND>(lParam) != w) EndDrag(l);
        return 0;
    case WM_LBUTTONDBLCLK: {
        int index = ItemAt(l, short(LOWORD(lParam)), short(HIWORD(lParam)));
        if (index >= 0) Notify(&l->header, HLN_DBLCLK);
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
        // Only the bar matching the layout scrolls: horizontal in columns, vertical otherwise.
        if ((message == WM_HSCROLL) != MultiColumn(l)) return 0;
        int step = MultiColumn(l) ? std::max(1, s->fullRows) : 1;
        int page = MultiColumn(l) ? step * s->columns : std::max(1, s->fullRows - 1);
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            SetTop(l, s->top - step);
            break;
        case SB_LINEDOWN:
            SetTop(l, s->top + step);
            break;
        case SB_PAGEUP:
            SetTop(l, s->top - page);
            break;
        case SB_PAGEDOWN:
            SetTop(l, s->top + page);
            break;
        case SB_TOP:
            SetTop(l, 0);
            break;
        case SB_BOTTOM:
            SetTop(l, MaxTop(l));
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // A multicolumn thumb position counts columns. For example, position 2 with 10 rows
            // sets top 20.
            SetTop(l, int(short(HIWORD(wParam))) * step);
            break;
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // For example, a delta of -120 scrolls 3 items (or 3 columns) forward. A delta below 120
        // in size scrolls nothing.
        int lines = -int(short(HIWORD(wParam))) / WHEEL_DELTA * 3;
        int step = MultiColumn(l) ? std::max(1, s->fullRows) : 1;
        SetTop(l, s->top + lines * step);
        return 0;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // Only a caption starting with '%' reconfigures the list, and owner-drawn items are
        // reported deleted first. Other text is accepted and ignored.
        if (text && text[0] == '%') {
            if (l->header.style & HLS_OWNERDRAW)
                for (int i = n - 1; i >= 0; --i)
                    TellDeleted(l, i);
            if (!Configure(l, text)) return FALSE;
            Layout(l);
            InvalidateRect(w, nullptr, TRUE);
        }
        return TRUE;
    }
    case WM_GETTEXT:
        // The list's text is its picture.
        return CopyText(s->picture, size_t(wParam), lParam);
    case WM_GETTEXTLENGTH:
        return LRESULT(s->picture.size());
    case HLM_GETBKBRUSH:
        return reinterpret_cast<LRESULT>(s->background);
    case HLM_SETBKBRUSH: {
        HBRUSH old = s->background;
        s->background = reinterpret_cast<HBRUSH>(wParam);
        // Returns the old brush; a non-zero lParam also repaints.
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HLM_GETPICTURE:
        return CopyText(s->picture, size_t(wParam), lParam);
    case HLM_SETPICTURE:
        // String lists have no picture to set.
        if (IsStringType(s->cls, s->type)) return 0;
        s->picture = lParam ? reinterpret_cast<const char*>(lParam) : "";
        if (wParam) InvalidateRect(w, nullptr, TRUE);
        return 1;
    case HLM_GETFOCUSBRUSH:
        return reinterpret_cast<LRESULT>(s->focusBrush);
    case HLM_SETFOCUSBRUSH: {
        HBRUSH old = s->focusBrush;
        s->focusBrush = reinterpret_cast<HBRUSH>(wParam);
        if (lParam) InvalidateRect(w, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HLM_GETCOLOR:
        return LRESULT(wParam ? s->negative : s->positive);
    case HLM_SETCOLOR:
        (wParam ? s->negative : s->positive) = COLORREF(lParam);
        InvalidateRect(w, nullptr, TRUE);
        return 1;
    case HLM_GETITEMCLASS:
        return s->cls;
    case HLM_GETITEMTYPE:
        return s->type;
    case HLM_GETCODECLASS:
        return s->cls2;
    case HLM_GETCODETYPE:
        return s->type2;
    case HLM_GETDATALEN:
        return ValueLength(DataAt(s, int(wParam)), s->cls, s->type);
    case HLM_GETCODELEN:
        return ValueLength(CodeAt(s, int(wParam)), s->cls2, s->type2);
    case HLM_GETDATALINK:
        return reinterpret_cast<LRESULT>(s->dataLink);
    case HLM_GETCODELINK:
        return reinterpret_cast<LRESULT>(s->codeLink);
    case HLM_SETDATALINK:
    case HLM_SETCODELINK: {
        bool code = message == HLM_SETCODELINK;
        void* buffer = reinterpret_cast<void*>(lParam);
        if (code && !s->code) return 0;
        (code ? s->codeLink : s->dataLink) = buffer;
        if (buffer && wParam) {
            // With a non-zero wParam, the item whose value equals the buffer's contents becomes
            // current.
            int index = FindIn(code ? s->code : s->data, 0, buffer);
            if (index >= 0) SetCurrent(l, index);
        }
        FillLinks(l);
        return 1;
    }
    case HLM_SETLINKSIZE:
        (wParam ? s->codeLinkSize : s->dataLinkSize) = lParam > 0 ? int(lParam) : kDefaultLinkSize;
        return 1;
    case HLM_GETCOUNT:
        return n;
    case HLM_RESETCONTENT:
        return EmptyList(l);
    case HLM_DELETEITEM:
        return DeleteItem(l, int(wParam));
    case HLM_SELECTITEM:
    case HLM_SELECTITEM2:
        // lParam is the index and wParam how.
        return SelectOne(l, int(lParam), int(wParam));
    case HLM_GETDATA:
    case HLM_GETCODE: {
        bool code = message == HLM_GETCODE;
        void* v = code ? CodeAt(s, int(wParam)) : DataAt(s, int(wParam));
        if (!v || !lParam) return 0;
        // Size 0 copies a whole string, so the caller's buffer must hold it.
        CopyValue(reinterpret_cast<void*>(lParam), v, code ? s->cls2 : s->cls,
                  code ? s->type2 : s->type, 0);
        return 1;
    }
    case HLM_GETTEXT: {
        if (!DataAt(s, int(wParam))) return -1;
        // The caller's buffer is taken to hold kListTextMax characters plus the terminator.
        return CopyText(ItemText(s, int(wParam)), size_t(kListTextMax + 1), lParam);
    }
    case HLM_GETTEXTLEN:
        if (!DataAt(s, int(wParam))) return -1;
        return LRESULT(ItemText(s, int(wParam)).size());
    case HLM_SETCODE:
        return SetCode(l, int(wParam), reinterpret_cast<const void*>(lParam));
    case HLM_FINDSTRING:
    case HLM_SELECTSTRING: {
        int index = FindPrefix(s, int(wParam), reinterpret_cast<const char*>(lParam));
        if (message == HLM_SELECTSTRING && index >= 0) SetCurrent(l, index);
        return index;
    }
    case HLM_ADDITEM:
        return InsertItem(l, -1, reinterpret_cast<const void*>(lParam), nullptr);
    case HLM_INSERTITEM:
        return InsertItem(l, int(wParam), reinterpret_cast<const void*>(lParam), nullptr);
    case HLM_FINDDATA:
        return FindIn(s->data, int(wParam), reinterpret_cast<const void*>(lParam));
    case HLM_FINDCODE:
        return FindIn(s->code, int(wParam), reinterpret_cast<const void*>(lParam));
    case HLM_SELECTDATA:
        return SelectFound(l, FindIn(s->data, 0, reinterpret_cast<const void*>(lParam)),
                           int(wParam));
    case HLM_SELECTCODE:
        return SelectFound(l, FindIn(s->code, 0, reinterpret_cast<const void*>(lParam)),
                           int(wParam));
    case HLM_GETCURDATA:
    case HLM_GETCURCODE: {
        bool code = message == HLM_GETCURCODE;
        void* v = code ? CodeAt(s, s->current) : DataAt(s, s->current);
        if (!v || !lParam) return 0;
        char cls = code ? s->cls2 : s->cls, type = code ? s->type2 : s->type;
        // A string needs a positive buffer size in wParam.
        if (IsStringType(cls, type) && int(wParam) <= 0) return 0;
        CopyValue(reinterpret_cast<void*>(lParam), v, cls, type, int(wParam));
        return 1;
    }
    case HLM_RECALC:
        Layout(l);
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case HLM_GETCURSEL:
        return s->current;
    case HLM_SETCURSEL: {
        int index = int(wParam);
        // An index past the end changes nothing and gives -1. A negative one clears the current
        // item and the anchor.
        if (index >= n) return -1;
        SetCurrent(l, index < 0 ? -1 : index);
        if (index < 0) s->anchor = -1;
        if (lParam) UpdateWindow(w);
        return s->current;
    }
    case HLM_GETSEL:
        return IsSelected(l, int(wParam)) ? 1 : 0;
    case HLM_GETSELCOUNT: {
        int count = 0, first, last;
        SelectionSpan(l, &first, &last);
        HLNode* node = first <= last ? NodeAt(s, first) : nullptr;
        for (int i = first; node && i <= last; ++i, node = node->next)
            if (Flags(node) & IF_SELECTED) ++count;
        return count;
    }
    case HLM_SELITEMRANGE: {
        // The range comes from the low and high words. A range past the end is cut, and -4 means
        // nothing changed.
        int first = LOWORD(lParam), last = HIWORD(lParam);
        if (first > last) std::swap(first, last);
        last = std::min(last, n - 1);
        bool changed = false;
        HLNode* node = first < n ? NodeAt(s, first) : nullptr;
        for (int i = first; node && i <= last; ++i, node = node->next)
            if (Select(s, node, i, int(wParam))) {
                changed = true;
                RepaintItem(l, i);
            }
        return changed ? 1 : -4;
    }
    case HLM_GETSELITEMS: {
        if (!lParam) return 0;
        int* out = reinterpret_cast<int*>(lParam);
        int size = int(wParam), count = 0, first, last;
        SelectionSpan(l, &first, &last);
        HLNode* node = first <= last ? NodeAt(s, first) : nullptr;
        // wParam caps how many indexes are stored.
        for (int i = first; node && i <= last && count < size; ++i, node = node->next)
            if (Flags(node) & IF_SELECTED) out[count++] = i;
        return count;
    }
    case HLM_SETCOLUMNWIDTH:
        if (!MultiColumn(l) || int(wParam) < 1) return 0;
        s->columnWidth = int(wParam);
        s->columnWidthSet = true;
        Layout(l);
        InvalidateRect(w, nullptr, TRUE);
        return 1;
    case HLM_GETWIDTH:
        return s->columns * s->columnWidth;
    case HLM_GETITEMRECT: {
        RECT r;
        if (!ItemRect(l, int(wParam), &r)) return 0;
        if (lParam) *reinterpret_cast<RECT*>(lParam) = r;
        return 1;
    }
    case HLM_GETTOPINDEX:
        return s->top;
    case HLM_SETTOPINDEX:
        SetTop(l, int(wParam));
        return s->top;
    case HLM_SCROLL: {
        int step = MultiColumn(l) ? std::max(1, s->fullRows) : 1;
        SetTop(l, s->top + int(wParam) * step);
        return s->top;
    }
    case HLM_SETTABSTOPS: {
        int count = int(wParam);
        s->tabs.clear();
        // One tab stop comes directly in lParam; more are read from an array, up to 256.
        if (count == 1)
            s->tabs.push_back(int(lParam));
        else if (count > 1 && lParam)
            s->tabs.assign(reinterpret_cast<const int*>(lParam),
                           reinterpret_cast<const int*>(lParam) + std::min(count, 256));
        InvalidateRect(w, nullptr, TRUE);
        return 1;
    }
    case HLM_SETREDRAW:
        if (!wParam) {
            // Redraw off starts a batch. Redraw on ends it, lays out, and repaints when lParam
            // asks.
            l->header.flags |= LF_BATCH;
        } else {
            l->header.flags &= WORD(~LF_BATCH);
            Layout(l);
            if (lParam) InvalidateRect(w, nullptr, TRUE);
        }
        return 1;
    case HLM_GETFLAGS:
        return l->header.flags;
    case HLM_SETFLAGS:
        // A non-zero lParam sets the wParam bits; zero clears them.
        if (lParam)
            l->header.flags |= WORD(wParam);
        else
            l->header.flags &= WORD(~WORD(wParam));
        return 1;
    case HLM_FILLSAMPLE:
        FillSample(l);
        return 1;
    case HLM_GETLISTSTYLE:
        return LRESULT(l->header.style);
    case HLM_SHAREITEMS:
        ShareItems(l, reinterpret_cast<HWND>(wParam));
        return 1;
    }
    *flag = 1;
    return 0;
}

ListInstance* FromWindow(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    auto* l = reinterpret_cast<ListInstance*>(SendMessageA(window, HM_GETINSTANCE, 0, 0));
    // The instance must be one this library made and belong to this very window. A host's block,
    // or another window's instance, gives null.
    if (!Live(l) || !l->s || l->header.window != window) return nullptr;
    return l;
}

} // namespace

using namespace vellum;

namespace vellum {

LRESULT ListMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* useDefault,
                    void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* l = static_cast<ListInstance*>(instance);
        // Creation makes the header and state and registers the instance. A drop-down, or a list
        // with neither multiple nor extended style, is single selection. A Configure failure
        // undoes each step in reverse.
        if (message == WM_NCCREATE) {
            ControlHeader* h = CreateInstance(window, lParam, sizeof(ListInstance), flag);
            if (!h) return FALSE;
            l = reinterpret_cast<ListInstance*>(h);
            l->s = new ListState;
            LiveLists().insert(l);
            l->s->focusBrush = static_cast<HBRUSH>(GetStockObject(
                GetSysColor(COLOR_WINDOW) == RGB(255, 255, 255) ? LTGRAY_BRUSH : WHITE_BRUSH));
            if ((h->style & HLS_DROPDOWN) || !(h->style & (HLS_MULTIPLE | HLS_EXTENDED)))
                h->flags |= LF_SINGLE;
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            if (!Configure(l, cs->lpszName)) {
                LiveLists().erase(l);
                FreeStores(l->s);
                delete l->s;
                l->s = nullptr;
                DestroyInstance(window, l, flag);
                *flag = 0;
                return FALSE;
            }
            return TRUE;
        }
        if (message == WM_NCDESTROY) {
            // Only a live instance with state has it freed; the header is released in every case.
            if (Live(l) && l->s) {
                LiveLists().erase(l);
                FreeStores(l->s);
                delete l->s;
                l->s = nullptr;
            }
            DestroyInstance(window, instance, flag);
            return 0;
        }
        // A block this library did not make, or one whose state is gone, gets only default
        // handling.
        if (!Live(l) || !l->s) {
            *flag = 1;
            return 0;
        }
        return ListMsg(l, message, wParam, lParam, flag);
    });
}

} // namespace vellum

VEXPORT LRESULT VAPI HListMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return ListMessage(window, message, wParam, lParam, useDefault, instance);
}

VEXPORT LRESULT VAPI HListWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Every message goes through the shared window procedure to HListMsgHandler.
    return SharedWndProc(window, message, wParam, lParam, HListMsgHandler, 0);
}

// ---- exported item functions ------------------------------------------------------

#define LIST_OR(fail)                                                                              \
    ListInstance* l = FromWindow(list);                                                            \
    if (!l) return fail;

VEXPORT int VAPI HLInsertItemEx(HWND list, int index, const void* data, const void* code) {
    // LIST_OR returns the given failure value unless the window is a live list, and Guarded
    // returns -1 in place of a failed call.
    LIST_OR(-1);
    return Guarded([&]() -> LRESULT { return InsertItem(l, index, data, code); }, -1);
}
VEXPORT int VAPI HLAddItem(HWND list, const void* data) {
    return HLInsertItemEx(list, -1, data, nullptr);
}
VEXPORT int VAPI HLAddItemEx(HWND list, const void* data, const void* code) {
    return HLInsertItemEx(list, -1, data, code);
}
VEXPORT int VAPI HLInsertItem(HWND list, int index, const void* data) {
    return HLInsertItemEx(list, index, data, nullptr);
}
VEXPORT int VAPI HLInsertItemsEx(HWND list, int index, int count, const void* data,
                                 const void* codes) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return InsertItems(l, index, count, data, codes); }));
}
VEXPORT int VAPI HLInsertItems(HWND list, int index, int count, const void* data) {
    return HLInsertItemsEx(list, index, count, data, nullptr);
}
VEXPORT int VAPI HLAddItemsEx(HWND list, int count, const void* data, const void* codes) {
    return HLInsertItemsEx(list, -1, count, data, codes);
}
VEXPORT int VAPI HLAddItems(HWND list, int count, const void* data) {
    return HLInsertItemsEx(list, -1, count, data, nullptr);
}
VEXPORT int VAPI HLInsertStringEx(HWND list, int index, const char* text, const char* codeText) {
    LIST_OR(-1);
    return int(Guarded([&]() -> LRESULT { return InsertString(l, index, text, codeText); }, -1));
}
VEXPORT int VAPI HLDeleteItem(HWND list, int index) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return DeleteItem(l, index); }));
}
VEXPORT int VAPI HLEmptyList(HWND list) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return EmptyList(l); }));
}
VEXPORT int VAPI HLMarkItems(HWND list, int kind, int count, const void* values) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return MarkItems(l, kind, count, values) ? 1 : 0; }));
}
VEXPORT int VAPI HLDeleteItems(HWND list, int kind, int count, const void* values) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT {
        if (kind == 0) return EmptyList(l);
        if (!MarkItems(l, kind, count, values)) return 0;
        DeleteMarked(l);
        return 1;
    }));
}
VEXPORT int VAPI HLSelectItems(HWND list, int how, int kind, int count, const void* values) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return SelectItems(l, how, kind, count, values); }));
}
VEXPORT int VAPI HLSelectItem(HWND list, int index, int how) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return SelectOne(l, index, how); }));
}
VEXPORT int VAPI HLSelectData(HWND list, const void* data, int how) {
    LIST_OR(0);
    return int(
        Guarded([&]() -> LRESULT { return SelectFound(l, FindIn(l->s->data, 0, data), how); }));
}
VEXPORT int VAPI HLSelectCode(HWND list, const void* code, int how) {
    LIST_OR(0);
    return int(
        Guarded([&]() -> LRESULT { return SelectFound(l, FindIn(l->s->code, 0, code), how); }));
}
VEXPORT int VAPI HLIsSelected(HWND list, int index) {
    LIST_OR(0);
    return IsSelected(l, index) ? 1 : 0;
}
VEXPORT int VAPI HLGetItems(HWND list, int count, int what, void* out, int kind,
                            const void* kindValues) {
    LIST_OR(0);
    return int(
        Guarded([&]() -> LRESULT { return GetItems(l, count, what, out, kind, kindValues); }));
}
VEXPORT int VAPI HLFindData(HWND list, int start, const void* data) {
    LIST_OR(-1);
    return int(Guarded([&]() -> LRESULT { return FindIn(l->s->data, start, data); }, -1));
}
VEXPORT int VAPI HLFindCode(HWND list, int start, const void* code) {
    LIST_OR(-1);
    return int(Guarded([&]() -> LRESULT { return FindIn(l->s->code, start, code); }, -1));
}
VEXPORT int VAPI HLGetData(HWND list, int index, void* buffer) {
    // Goes through the window procedure, whose handler checks the instance, so no FromWindow check
    // is made here.
    return int(SendMessageA(list, HLM_GETDATA, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
}
VEXPORT int VAPI HLGetCode(HWND list, int index, void* buffer) {
    return int(SendMessageA(list, HLM_GETCODE, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
}
VEXPORT int VAPI HLSetCode(HWND list, int index, const void* code) {
    LIST_OR(0);
    return int(Guarded([&]() -> LRESULT { return SetCode(l, index, code); }));
}
VEXPORT int VAPI HLSetDataLink(HWND list, void* buffer, int select) {
    // Checks the window here, then sets the link through the message handler.
    LIST_OR(0);
    return int(
        SendMessageA(list, HLM_SETDATALINK, WPARAM(select), reinterpret_cast<LPARAM>(buffer)));
}
VEXPORT int VAPI HLSetCodeLink(HWND list, void* buffer, int select) {
    LIST_OR(0);
    return int(
        SendMessageA(list, HLM_SETCODELINK, WPARAM(select), reinterpret_cast<LPARAM>(buffer)));
}
