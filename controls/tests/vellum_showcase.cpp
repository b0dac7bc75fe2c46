// Shows the library's pictures, cursors, icon, borders and push-button faces
// in one window, and its controls in their states in another, for a person
// to try them or for a screenshot.
//
//   vellum_showcase [SECONDS]             shows the pictures (default 30 s)
//   vellum_showcase --controls [SECONDS] [--drop | --droplist]
//                                         shows live controls (default 300 s),
//                                         with --drop the combo box with an
//                                         edit field dropped down, with
//                                         --droplist the drop-down list
//   vellum_showcase --save FILE           paints the pictures into FILE (.bmp)
#include <cstdlib>
#include <string>

#include "vellum_api.h"

namespace {

// Loads the VELLUM32 module, stores each export's address in the matching field of V(), and then
// shows the library's drawing in one of three ways chosen by the command line. In picture mode
// Proc calls Paint on each WM_PAINT, and with --save, Save calls the same Paint on an off-screen
// bitmap with no window. With --controls the window's procedure is swapped to ControlsProc and
// BuildControls fills the window with library controls. Timer 1 closes the window in both window
// modes; timer 2 is set only with --drop or --droplist and opens the combo chosen through g_drop
// and g_dropWhich.
const char* const kNames[] = {"HC1",  "HC2",  "HC3", "HC4",   "HC5",  "HC6",    "HR1", "HR2",
                              "HR3",  "HR4",  "CB1", "CB2",   "CB3",  "CB4",    "CB5", "CB6",
                              "RB1",  "RB2",  "RB3", "RB4",   "OK",   "CANCEL", "OK1", "OK2",
                              "CAN1", "CAN2", "CLR", "GPUSH", "HLP1", "HLP2"};

// The transparent mode keeps the text from painting a box over what lies behind it, and it stays
// set in dc after the call.
void Label(HDC dc, int x, int y, const char* text) {
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, x, y, text, lstrlenA(text));
}

// Lays out each item left to right, using x and y as a pen position and wrapping to new rows, with
// each label drawn 14 pixels above its item. w is only handed on to DrawPushButton and is null
// when Save calls this. The variable-width stock font is selected for the labels and put back at
// the end.
void Paint(HWND w, HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    // Pictures, drawn with green as the transparent colour.
    int x = 10, y = 10;
    // Pictures are looked up by name in the executable's own resources; one that fails to load
    // takes no space, so the next one moves into its place.
    for (const char* name : kNames) {
        PictureRecord p = {};
        if (V().VellumLoadPicture(GetModuleHandleA(nullptr), name, &p)) {
            SIZE s;
            V().VellumPictureSize(&p, &s);
            V().VellumDrawPicture(dc, &p, x, y + 14, RGB(0, 255, 0));
            Label(dc, x, y, name);
            // The step is the picture's width, at least 40, plus an 8-pixel gap: a 16-pixel
            // picture moves x on by 48 and a 100-pixel one by 108.
            x += (s.cx > 40 ? s.cx : 40) + 8;
            V().VellumReleasePicture(&p, FALSE);
        }
        // Past 560 the row wraps; the 56-pixel row height holds the 14-pixel label and the picture
        // below it.
        if (x > 560) {
            x = 10;
            y += 56;
        }
    }
    y += 60;
    x = 10;
    for (int id : {2002, 2004, 2003, 2005}) {
        PictureRecord p = {};
        // Numbered pictures are loaded with no module handle; x moves on by 44 even when a load
        // fails, so each number keeps its fixed slot.
        if (V().VellumLoadPicture(nullptr, MAKEINTRESOURCEA(id), &p)) {
            V().VellumDrawPicture(dc, &p, x, y + 14, RGB(0, 255, 0));
            Label(dc, x, y, std::to_string(id).c_str());
            V().VellumReleasePicture(&p, FALSE);
        }
        x += 44;
    }
    for (int id : {4301, 4302, 4303, 4304}) {
        // Cursors come from the library module and are drawn at 32 by 32 on a grey square, so both
        // their white and their black parts show.
        HCURSOR c = LoadCursorA(V().module, MAKEINTRESOURCEA(id));
        RECT back = {x, y + 14, x + 32, y + 46};
        FillRect(dc, &back, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        DrawIconEx(dc, x, y + 14, c, 32, 32, 0, nullptr, DI_NORMAL);
        Label(dc, x, y, std::to_string(id).c_str());
        x += 48;
    }
    HICON icon =
        static_cast<HICON>(LoadImageA(V().module, MAKEINTRESOURCEA(3000), IMAGE_ICON, 32, 32, 0));
    DrawIconEx(dc, x, y + 14, icon, 32, 32, 0, nullptr, DI_NORMAL);
    Label(dc, x, y, "3000");

    // Borders of every kind, filled with white.
    y += 70;
    x = 10;
    // With its last argument TRUE, Draw3DBorder fills the inside of the frame with the brush
    // selected in the DC, so white is selected for the five kinds and the old brush is put back
    // afterwards.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (int kind = 0; kind <= 4; ++kind) {
        RECT r = {x, y + 14, x + 60, y + 44};
        V().Draw3DBorder(dc, &r, kind, TRUE);
        Label(dc, x, y, ("kind " + std::to_string(kind)).c_str());
        x += 75;
    }
    SelectObject(dc, oldBrush);

    // Push-button faces.
    y += 60;
    x = 10;
    // Each face pairs a label with the depth and flag bits passed to DrawPushButton. Going by the
    // labels, 0x02 marks the default button, 0x04 pressed, 0x40 square corners, 0x20 etched, 0x01
    // disabled and 0x10 right-aligned text, and a "^" in a caption starts a second line.
    struct Face {
        const char* label;
        int depth, flags;
        const char* caption;
    } faces[] = {
        {"plain", 2, 0, "Push"},          {"default", 2, 0x02, "Default"},
        {"pressed", 2, 0x04, "Pressed"},  {"square", 1, 0x40, "Square"},
        {"etched", 2, 0x20, "Etched"},    {"disabled", 2, 0x01 | 0x20, "Disabled"},
        {"two lines", 2, 0, "Two^lines"}, {"right", 2, 0x10, "Right"},
    };
    HFONT font = static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    for (const Face& f : faces) {
        RECT r = {x, y + 14, x + 74, y + 50};
        V().DrawPushButton(w, dc, &r, f.depth, f.flags, f.caption, font, nullptr, 0);
        Label(dc, x, y, f.label);
        x += 84;
        // Faces are 74 wide at an 84-pixel pitch. Starting from 10, the eighth face moves x from
        // 598 to 682, which is past 600, so the picture button after the loop starts a new row at
        // x = 10.
        if (x > 600) {
            x = 10;
            y += 60;
        }
    }
    PictureRecord ok = {};
    V().VellumLoadPicture(nullptr, "OK1", &ok);
    RECT r = {x, y + 14, x + 74, y + 50};
    // No caption is given; green, the transparent colour used throughout, lets the face show
    // through the picture.
    V().DrawPushButton(w, dc, &r, 2, 0, nullptr, nullptr, static_cast<HBITMAP>(ok.image),
                       RGB(0, 255, 0));
    Label(dc, x, y, "picture");
    V().VellumReleasePicture(&ok, FALSE);
    SelectObject(dc, oldFont);
}

// Serves picture mode: it paints through Paint, and any timer destroys the window, whose
// WM_DESTROY posts the quit that ends main's message loop.
LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        Paint(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_TIMER:
        DestroyWindow(w);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// With --drop or --droplist, a combo box takes the focus once the window is
// up and shows its list dropped down (a combo closes its list when it loses
// the focus, so it cannot share the screen with the focused edit field).
HWND g_drop[2];
// Index into g_drop: 0 for the customers combo (--drop), 1 for the dates list (--droplist), and -1
// when neither is asked for.
int g_dropWhich = -1;

// The owner-drawn list of colours: a swatch of each colour beside its name.
constexpr int kColoursId = 52;

// Looks up a colour by exact, case-sensitive name among the six in the owner-drawn list; any other
// name gives black.
COLORREF ColourNamed(const char* name) {
    struct Named {
        const char* name;
        COLORREF colour;
    } const colours[] = {{"Crimson", RGB(220, 20, 60)},   {"Saffron", RGB(244, 196, 48)},
                         {"Jade", RGB(0, 168, 107)},      {"Cobalt", RGB(0, 71, 171)},
                         {"Heather", RGB(182, 152, 200)}, {"Slate", RGB(112, 128, 144)}};
    for (const Named& c : colours)
        if (lstrcmpA(c.name, name) == 0) return c.colour;
    return RGB(0, 0, 0);
}

// Paints one row of the owner-drawn colour list, reading the item's data as its name. An item
// number of -1, which Windows sends for an empty list, draws nothing. The row body is painted only
// when the action includes ODA_SELECT, and in the highlight colours when the row is selected.
void DrawColourItem(const DRAWITEMSTRUCT* d) {
    if (int(d->itemID) < 0) return;
    const char* name = reinterpret_cast<const char*>(d->itemData);
    RECT r = d->rcItem;
    if (d->itemAction & ODA_SELECT) {
        bool selected = d->itemState & ODS_SELECTED;
        FillRect(d->hDC, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // The swatch is 24 pixels wide and inset by 3. With the 20-pixel rows set in ControlsProc
        // it is 14 tall, and the name starts at 34, clear of it.
        RECT swatch = {r.left + 3, r.top + 3, r.left + 27, r.bottom - 3};
        HBRUSH b = CreateSolidBrush(ColourNamed(name));
        FillRect(d->hDC, &swatch, b);
        DeleteObject(b);
        FrameRect(d->hDC, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkMode(d->hDC, TRANSPARENT);
        SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = {r.left + 34, r.top, r.right, r.bottom};
        DrawTextA(d->hDC, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    // DrawFocusRect inverts pixels, so a later focus action that draws it again removes it.
    if ((d->itemAction & ODA_FOCUS) || (d->itemState & ODS_FOCUS)) DrawFocusRect(d->hDC, &r);
}

// Window procedure for controls mode. The controls paint themselves, so it handles only the timers
// and the measuring and drawing of the colour list, and passes everything else to DefWindowProcA.
LRESULT CALLBACK ControlsProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_TIMER:
        if (wp == 2) {
            // Timer 2 is killed before it acts, so the list opens once. main sets it only when
            // g_dropWhich is 0 or 1, so the index is in range.
            KillTimer(w, 2);
            SetFocus(g_drop[g_dropWhich]);
            SendMessageA(g_drop[g_dropWhich], CB_SHOWDROPDOWN, 1, 0);
            return 0;
        }
        if (wp == 1) DestroyWindow(w);
        return 0;
    case WM_MEASUREITEM:
        // Only the colour list is measured and drawn here; requests from other controls fall
        // through to DefWindowProcA.
        if (wp == kColoursId) {
            reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 20;
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (wp == kColoursId) {
            DrawColourItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

// Paints into a bitmap of the window's client size and writes it as a file.
int Save(const char* path) {
    // The image is a fixed 704 by 520, whatever the window's size. A positive biHeight makes the
    // DIB bottom-up, which is the row order a .bmp file uses, so the bits are written out as they
    // are.
    const int width = 704, height = 520;
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, width, height};
    // The button-face fill matches the window class background; Paint gets no window handle here.
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    Paint(nullptr, dc);
    // GdiFlush makes sure batched drawing has reached the section's bits before they are written.
    GdiFlush();
    // Rows are padded to a multiple of 4 bytes. Here 704 × 3 = 2112 is already one, so imageBytes
    // = 2112 × 520 = 1098240; a width of 701 would give 2103, rounded up to 2104.
    const DWORD rowBytes = ((width * 3 + 3) / 4) * 4, imageBytes = rowBytes * height;
    BITMAPFILEHEADER f = {};
    // 0x4D42 is the standard BMP signature. At 24 bits there is no colour table, so the pixels
    // start right after the two headers.
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof h;
    f.bfSize = f.bfOffBits + imageBytes;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, &f, sizeof f, &written, nullptr);
    WriteFile(file, &h, sizeof h, &written, nullptr);
    WriteFile(file, bits, imageBytes, &written, nullptr);
    CloseHandle(file);
    // The bitmap is selected out before it is deleted, because GDI does not delete a bitmap that
    // is still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}

// Creates a visible child, passing the id through the menu argument as Windows does for child
// windows, and gives it the default GUI font; lParam 0 in WM_SETFONT asks for no redraw.
HWND Control(HWND parent, const char* cls, const char* text, DWORD style, int id, int x, int y,
             int w, int h) {
    HWND c =
        CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleA(nullptr), nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    return c;
}

// A heading is a library static with style 0x0040, the style the "Left aligned" static uses, 16
// pixels tall and with id 0.
void Heading(HWND parent, const char* text, int x, int y) {
    Control(parent, "HStat", text, 0x0040, 0, x, y, 200, 16);
}

// Buttons, edit fields, statics and a toolbar in their typical states.
void BuildControls(HWND w) {
    constexpr DWORD kAuto = 0x0800;
    HINSTANCE me = GetModuleHandleA(nullptr);
    V().HToolCreate(me, "SHOWBAR", w, w, 0, 900, 0, 0);
    int x = 10, y = 40;
    Heading(w, "[navy]Buttons", x, y);
    y += 20;
    // Going by the captions, the low style value picks the button kind: 0 push, 1 default, 2 check
    // box, 4 three-state, 3 radio and 6 tab.
    Control(w, "HButt", "Push", 0, 1, x, y, 90, 26);
    Control(w, "HButt", "Default", 1, 2, x + 100, y, 90, 26);
    y += 32;
    HWND check = Control(w, "HButt", "Check box", 2 | kAuto, 3, x, y, 190, 22);
    SendMessageA(check, BM_SETCHECK, 1, 0);
    y += 26;
    HWND three = Control(w, "HButt", "Three-state", 4 | kAuto, 4, x, y, 190, 22);
    // A check value of 2 is the standard indeterminate state of a three-state button.
    SendMessageA(three, BM_SETCHECK, 2, 0);
    y += 26;
    HWND none = Control(w, "HButt", "No value yet", 2 | kAuto, 5, x, y, 190, 22);
    SendMessageA(none, WM_USER + 57, 0, 0);
    y += 26;
    // It is static so that the address handed to the first radio button below stays valid after
    // BuildControls returns.
    static short choice = 2;
    // WS_GROUP here starts the radio group, and WS_GROUP on the etched button after it ends the
    // group, so the three radio buttons form one group.
    HWND r1 = Control(w, "HButt", "First", 3 | kAuto | WS_GROUP, 6, x, y, 190, 22);
    Control(w, "HButt", "Second", 3 | kAuto, 7, x, y + 24, 190, 22);
    Control(w, "HButt", "Third", 3 | kAuto, 8, x, y + 48, 190, 22);
    SendMessageA(r1, WM_USER + 59, 1, reinterpret_cast<LPARAM>(&choice));
    y += 76;
    Control(w, "HButt", "[maroon]Etched^two lines", 0x2000 | WS_GROUP, 9, x, y, 90, 40);
    Control(w, "HButt", "Disabled", WS_DISABLED | 0x2000, 10, x + 100, y, 90, 40);
    y += 46;
    Control(w, "HButt", "443;OK;OK1", 0, 11, x, y, 90, 40);
    Control(w, "HButt", "441;Square", 0x4000, 12, x + 100, y, 90, 40);
    y += 46;
    HWND tab = Control(w, "HButt", "Tab one", 6 | kAuto | WS_GROUP, 13, x, y, 90, 26);
    Control(w, "HButt", "Tab two", 6 | kAuto, 14, x + 100, y, 90, 26);
    SendMessageA(tab, BM_SETCHECK, 1, 0);

    x = 220;
    y = 40;
    Heading(w, "[navy]Edit fields", x, y);
    y += 20;
    // Each caption holds a format followed by the starting text. Every field also gets WS_BORDER
    // and 0x0200, and the ids run from 20 to 26 in table order, 30 pixels apart.
    struct Field {
        const char* caption;
        DWORD style;
    } fields[] = {
        {"%ssHello, world", 0x0080},
        {"%nd[black;red]#,##0.00", 0x0002},
        {"%dl", 0},
        {"%ms(###) ###-####", 0},
        {"%bwYes;No", 0},
        {"%sssecret", 0x0020},
        {"%nd0.00;(0.00);no value", 0x0002},
    };
    HWND edits[7];
    int i = 0;
    for (const Field& f : fields) {
        edits[i] =
            Control(w, "HEdit", f.caption, f.style | WS_BORDER | 0x0200, 20 + i, x, y, 200, 24);
        ++i;
        y += 30;
    }
    double negative = -1234.5;
    // WM_USER + 41 takes a pointer whose type follows the field's format: a double for the number
    // field, an int such as 19940504 for the date, a digit string for the mask, a short for the
    // yes/no field and null for the last number field. The first and sixth fields keep their
    // caption text.
    SendMessageA(edits[1], WM_USER + 41, 0, reinterpret_cast<LPARAM>(&negative));
    int date = 19940504;
    SendMessageA(edits[2], WM_USER + 41, 0, reinterpret_cast<LPARAM>(&date));
    SendMessageA(edits[3], WM_USER + 41, 0, reinterpret_cast<LPARAM>("5551234"));
    short yes = 1;
    SendMessageA(edits[4], WM_USER + 41, 0, reinterpret_cast<LPARAM>(&yes));
    SendMessageA(edits[6], WM_USER + 41, 0, 0);
    char type = 0;
    // Takes the first letter of "TtlsiqDQ", in that order, that ValidType accepts for 'k', and
    // builds the clock field's format from "%k", that letter and the pattern.
    for (char t : std::string("TtlsiqDQ"))
        if (!type && V().ValidType('k', t)) type = t;
    std::string clock = std::string("%k") + type + "hh:mm:ss";
    Control(w, "HEdit", clock.c_str(), WS_BORDER | 0x0001, 27, x, y, 200, 24);
    y += 30;
    // Created last and given the focus so that its selection shows. EM_SETSEL takes a start and an
    // end that is not included, so 9 and 13 select four characters. In the drop modes, timer 2
    // later moves the focus to a combo.
    HWND focused =
        Control(w, "HEdit", "%ssFocused, part selected", WS_BORDER | 0x0080, 28, x, y, 200, 24);
    SetFocus(focused);
    SendMessageA(focused, EM_SETSEL, 9, 13);

    x = 440;
    y = 40;
    Heading(w, "[navy]Static texts", x, y);
    y += 20;
    Control(w, "HStat", "Left aligned", 0x0040, 0, x, y, 200, 20);
    Control(w, "HStat", "Centred", 0, 0, x, y + 22, 200, 20);
    Control(w, "HStat", "Right aligned", 0x0080, 0, x, y + 44, 200, 20);
    y += 70;
    Control(w, "HStat", "Status text, sunken", 1 | 0x0010 | 0x0040, 0, x, y, 200, 22);
    y += 28;
    Control(w, "HStat", "Raised with a border", 1 | 0x0010 | 0x0080 | WS_BORDER, 0, x, y, 200, 22);
    y += 28;
    Control(w, "HStat", "[white];[0,0,128];Colour groups", 1 | 0x0020, 0, x, y, 200, 24);
    y += 30;
    Control(w, "HStat", "Etched text^on two lines", 0x0100 | 0x0040, 0, x, y, 200, 34);
    y += 40;
    Control(w, "HStat", "", 3, 0, x, y, 40, 40);
    Control(w, "HStat", "HLP2", 3, 0, x + 50, y, 40, 40);
    Control(w, "HStat", "", 5 | 0x0010, 0, x + 110, y, 10, 40);
    y += 50;
    Control(w, "HStat", "", 4 | 0x0010, 0, x, y, 200, 10);

    x = 660;
    y = 40;
    Heading(w, "[navy]Lists and combo boxes", x, y);
    y += 20;
    // Amounts with the customer codes they belong to; negative ones in red.
    HWND list = Control(w, "HList", "%nd%ss[black;red]#,##0.00", 0x0800 | WS_BORDER | WS_VSCROLL,
                        40, x, y, 260, 130);
    struct Row {
        double amount;
        const char* code;
    } rows[] = {{1250.5, "C-100"},   {-310.25, "C-104"}, {89.99, "C-102"}, {15000, "C-101"},
                {-42, "C-103"},      {7.5, "C-105"},     {640, "C-106"},   {2.25, "C-107"},
                {-1999.95, "C-108"}, {333.33, "C-109"}};
    // Each row passes a pointer to its amount, with the code as the second value.
    for (const Row& r : rows)
        V().HLAddItemEx(list, &r.amount, r.code);
    SendMessageA(list, WM_USER + 215, 1, MAKELONG(2, 3));
    // WM_USER + 211 is the message named kSetCurSel further down; here it picks row 3.
    SendMessageA(list, WM_USER + 211, 3, 0);
    y += 140;
    // A drop-down combo of customers with their numbers as codes, opened.
    HWND customers = Control(w, "HComb", "%ss%nl", 0x0001 | 0x0008, 41, x, y, 260, 24);
    struct Customer {
        const char* name;
        int number;
    } people[] = {{"Ashby & Sons", 100},    {"Brightwater Ltd", 101}, {"Carrow Mills", 102},
                  {"Dunmore Trading", 103}, {"Elsworth Farms", 104},  {"Fenwick Supplies", 105}};
    for (const Customer& c : people)
        V().HCAddItemEx(customers, c.name, &c.number);
    // Index 2 selects the third customer.
    SendMessageA(customers, CB_SETCURSEL, 2, 0);
    y += 34;
    // A drop-down list of dates (the field is a one-line list).
    HWND dates = Control(w, "HComb", "%dl", 0x0001, 42, x, y, 260, 24);
    // Each date is added through the address of the loop variable d.
    for (int d : {19940504, 19991231, 20000101, 20260704})
        V().HCAddItemEx(dates, &d, nullptr);
    SendMessageA(dates, CB_SETCURSEL, 1, 0);
    y += 34;
    // A simple combo: the list always shows below the field.
    HWND simple = Control(w, "HComb", "%ss", 0x0008, 43, x, y, 260, 120);
    for (const char* t : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"})
        SendMessageA(simple, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessageA(simple, CB_SETCURSEL, 2, 0);
    // The order must match main's mapping: --drop gives index 0 and --droplist index 1.
    g_drop[0] = customers;
    g_drop[1] = dates;

    // Along the bottom: a list in columns with a sunken border, an
    // owner-drawn list, a list with tab stops, and a disabled combo box.
    x = 10;
    // This row starts at a fixed y rather than following y down from the columns above.
    y = 410;
    Heading(w, "[navy]More lists", x, y);
    y += 20;
    // Raw message numbers relative to WM_USER, like the others in this file, given names for the
    // lists below.
    constexpr UINT kSetCurSel = WM_USER + 211, kSetTabStops = WM_USER + 234;
    HWND months = Control(w, "HList", "", 0x0200 | 0x0010 | WS_HSCROLL | 0x0100, 50, x, y, 200, 92);
    for (const char* m : {"January", "February", "March", "April", "May", "June", "July", "August",
                          "September", "October", "November", "December"})
        V().HLAddItem(months, m);
    SendMessageA(months, kSetCurSel, 4, 0);
    // The id kColoursId is what lets ControlsProc's WM_MEASUREITEM and WM_DRAWITEM handlers find
    // this list. The names added are string literals, which last for the whole run, and
    // DrawColourItem reads each item's data as its name.
    HWND colours = Control(w, "HList", "", 0x0040 | WS_BORDER | WS_VSCROLL | 0x0100, kColoursId,
                           x + 215, y, 200, 92);
    for (const char* c : {"Crimson", "Saffron", "Jade", "Cobalt", "Heather", "Slate"})
        V().HLAddItem(colours, c);
    SendMessageA(colours, kSetCurSel, 2, 0);
    HWND tabbed = Control(w, "HList", "", 0x0080 | WS_BORDER | 0x0100, 53, x + 430, y, 210, 56);
    // Two tab stops split each row into three columns: item, quantity and price.
    int stops[] = {90, 140};
    SendMessageA(tabbed, kSetTabStops, 2, reinterpret_cast<LPARAM>(stops));
    for (const char* t : {"Pens\t12\t1.20", "Paper\t500\t4.75", "Ink\t3\t18.00"})
        V().HLAddItem(tabbed, t);
    HWND disabled =
        Control(w, "HComb", "%ss", 0x0001 | 0x0008 | WS_DISABLED, 54, x + 430, y + 64, 210, 24);
    SendMessageA(disabled, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Not available"));
    // The disabled combo still has an item selected, so it shows text while greyed.
    SendMessageA(disabled, CB_SETCURSEL, 0, 0);
}

} // namespace

int main(int argc, char** argv) {
    V().module = LoadLibraryA("VELLUM32.dll");
    // Returns 1 when the library cannot be loaded.
    if (!V().module) return 1;
// VELLUM_EXPORTS applies BIND to each export name, storing the address that GetProcAddress finds
// in the field of V() with the same name and type; a name that is not found leaves its field null.
#define BIND(name, ...)                                                                            \
    V().name = reinterpret_cast<VellumApi::name##_t>(                                              \
        reinterpret_cast<void*>(GetProcAddress(V().module, #name)));
    VELLUM_EXPORTS(BIND)
#undef BIND
    if (argc > 2 && std::string(argv[1]) == "--save") return Save(argv[2]);
    bool controls = argc > 1 && std::string(argv[1]) == "--controls";
    // Dropping "--controls" puts the seconds at argv[1] and the drop flag at argv[2] in both
    // modes.
    if (controls) {
        --argc;
        ++argv;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    // A system colour index plus one is the Windows way to name that colour's brush in a window
    // class.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "VellumShowcase";
    RegisterClassA(&wc);
    // In controls mode, WS_CLIPCHILDREN keeps the host window's own painting off its children.
    HWND w = CreateWindowA("VellumShowcase",
                           controls ? "VELLUM32 controls" : "VELLUM32 pictures and faces",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE | (controls ? WS_CLIPCHILDREN : 0), 0,
                           0, 940, 560, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (controls) {
        // The controls paint themselves; the window only hosts them.
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlsProc));
        BuildControls(w);
        // The drop flag is read only after the seconds: "--controls 60 --drop" becomes argc 3,
        // with argv[1] "60" and argv[2] "--drop".
        std::string drop = argc > 2 ? argv[2] : "";
        g_dropWhich = drop == "--drop" ? 0 : drop == "--droplist" ? 1 : -1;
        // Half a second gives the window time to appear before the combo takes the focus and drops
        // its list down.
        if (g_dropWhich >= 0) SetTimer(w, 2, 500, nullptr);
    }
    // Timer 1 ends the run: "vellum_showcase 5" gives 5000 ms; with no count it is 30 s, or 300 s
    // for controls.
    SetTimer(w, 1, UINT((argc > 1 ? std::atoi(argv[1]) : controls ? 300 : 30) * 1000), nullptr);
    MSG msg;
    // GetMessageA returns 0 on WM_QUIT and -1 on error, and either one ends the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
