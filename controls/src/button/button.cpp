// The push button, check box and radio button class "HButt".
//
// The whole configuration comes from the caption: layout digits, the
// storage type of a check box, the text, the pictures and the sound.  The
// instance block keeps the shared header; everything with a destructor lives
// in a ButtonState that the block points to, so that the block stays a
// zero-filled global allocation that hosts may inspect.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/control.h"
#include "core/helpers.h"
#include "core/picture.h"
#include "data/typeddata.h"

// Declared ahead because GrayTextProc forwards the drawing of greyed text to it.
VEXPORT BOOL VAPI HBDrawText(HDC dc, HWND button);

namespace {

// Messages of the class.
constexpr UINT HBM_GETPICTUREPOS = WM_USER + 30, HBM_SETPICTUREPOS = WM_USER + 50;
constexpr UINT HBM_GETPICTURE = WM_USER + 31, HBM_GETPICTURECOUNT = WM_USER + 32;
constexpr UINT HBM_GETTRANSPARENT = WM_USER + 33, HBM_SETTRANSPARENT = WM_USER + 52;
constexpr UINT HBM_GETARRANGE = WM_USER + 34, HBM_SETARRANGE = WM_USER + 53;
constexpr UINT HBM_GETSOUND = WM_USER + 35, HBM_SETSOUND = WM_USER + 54;
constexpr UINT HBM_GETTEXTPOS = WM_USER + 36, HBM_SETTEXTPOS = WM_USER + 55;
constexpr UINT HBM_GETKIND = WM_USER + 39, HBM_SETPICTURE = WM_USER + 51;
constexpr UINT HBM_GETVALUE = WM_USER + 56, HBM_SETVALUE = WM_USER + 57;
constexpr UINT HBM_GETVALUELINK = WM_USER + 58, HBM_SETVALUELINK = WM_USER + 59;
constexpr UINT HBM_GETVALUESIZE = WM_USER + 60, HBM_GETSTATECOUNT = WM_USER + 61;
constexpr UINT HBM_ISGROUPEND = WM_USER + 62, HBM_SETPICTURECOUNT = WM_USER + 63;
// HBM_CLICK clicks like BM_CLICK but lets BN_CLICKED through (see ProgrammaticClick).
constexpr UINT HBM_GETPALETTE = WM_USER + 64, HBM_CLICK = WM_USER + 99;
constexpr UINT HBM_GETBKBRUSH = WM_USER + 100, HBM_SETBKBRUSH = WM_USER + 101;
constexpr UINT HBM_GETTEXTCOLOR = WM_USER + 106, HBM_SETTEXTCOLOR = WM_USER + 107;

// Kinds (style & 0x000F) and style bits.
enum Kind { K_PUSH = 0, K_DEFPUSH = 1, K_CHECK = 2, K_RADIO = 3, K_3STATE = 4, K_RADIOPUSH = 6 };
// Style bits above the kind nibble; BS_PRESSEDPICS doubles the state count, BS_AUTO lets clicks
// change the state.
constexpr DWORD BS_DIRECT = 0x0010, BS_STATICFACE = 0x0080, BS_OWNER = 0x0100;
constexpr DWORD BS_PRESSEDPICS = 0x0400, BS_AUTO = 0x0800, BS_NOFACE = 0x1000;
constexpr DWORD BS_ETCHED = 0x2000, BS_SQUARE = 0x4000;

// Instance flags besides the common ones.
constexpr WORD BF_KEYPRESS = 0x0001, BF_PRESSED = 0x0004, BF_FOCUSRECT = 0x0010;
// BF_POSITIONS makes a radio button's value its 1-based place in its group instead of its id;
// BF_NOVALUE shows the shared no-value look until a state is set.
constexpr WORD BF_POSITIONS = 0x0040, BF_NOVALUE = 0x4000;
constexpr WORD BF_TRACKING = 0x0100; // the mouse is captured by a press

// DrawPushButton flags.
constexpr int DPB_DISABLED = 0x01, DPB_DEFAULT = 0x02, DPB_PRESSED = 0x04, DPB_SQUARE = 0x40,
              DPB_CONTENTS = 0x80;

// Pictures, and sizes of the caption parts, are bounded so that a caption
// cannot make the control allocate without limit.
constexpr int kMaxPictures = 64;

// One picture slot; only a cached record is released by the control, so an image the host installs
// through HBM_SETPICTURE stays the host's to free.
struct Picture {
    PictureRecord record{};
    bool cached = false; // loaded by name through the cache (else the host's)
    std::string name;
};

// Everything a button owns; created with new at WM_NCCREATE, deleted in FreeButton, and reached
// only through ButtonInstance::s.
struct ButtonState {
    std::string text; // caption text, "^" already turned into line breaks
    // Text returned by WM_GETTEXT and WM_GETTEXTLENGTH, with '^' kept as written.
    std::string rawText;
    COLORREF textColour = GetSysColor(COLOR_BTNTEXT);
    COLORREF transparent = RGB(0, 255, 0);
    HBRUSH background = nullptr;
    // Layout digits 0 to 8: textPos and picturePos pick a cell of a 3 by 3 grid (see Cell),
    // arrange decides how text and picture share one cell.
    int textPos = 4, picturePos = 4, arrange = 1;
    // Storage type of a check box's value, sized by GetDataSize under 'b'; 'w' unless the caption
    // gives another that ValidType accepts.
    char storageType = 'w';
    std::vector<Picture> pictures;
    // Host variable that WriteLink updates after state changes; radio partners linked through
    // HBM_SETVALUELINK share it.
    void* link = nullptr;
    // Sound: a resource (type 400) of the creating module, or a file name.
    HGLOBAL soundResource = nullptr;
    std::string soundFile;
    bool soundAsync = false;
    HINSTANCE creator = nullptr;
    // Rectangle of the last greyed text, read back by HBDrawText.
    RECT textRect{};
};

// The per-window block: a ControlHeader, the raw state, the state count and the pointer to
// ButtonState, padded to 64 bytes.
struct ButtonInstance {
    ControlHeader header;
    // Raw state index, the logical state times StateStep, kept below stateCount by SetState and
    // ApplyCaption.
    WORD state;
    WORD stateCount;
    ButtonState* s;
    BYTE reserved[64 - sizeof(ControlHeader) - 4 - sizeof(void*)];
};
static_assert(sizeof(ButtonInstance) == 64, "the button block keeps its size");

using vellum::Notify;

// The kind is the low four bits of the style; values with no enumerator, such as 5, count as a
// single-state button.
int Kind(const ButtonInstance* b) {
    return int(b->header.style & 0x000F);
}
bool IsRadio(const ButtonInstance* b) {
    return Kind(b) == K_RADIO || Kind(b) == K_RADIOPUSH;
}
bool IsCheck(const ButtonInstance* b) {
    return Kind(b) == K_CHECK || Kind(b) == K_3STATE;
}

// States by kind: check boxes and radio buttons 2, three-state boxes 3, push
// buttons 1; doubled when every state has a pressed picture.  Pictures beyond
// that are looks (pressed pictures), never extra states.
WORD CountStates(const ButtonInstance* b) {
    // Example: a three-state box with BS_PRESSEDPICS has 3 * 2 = 6 raw states.
    int n = Kind(b) == K_3STATE ? 3 : (IsCheck(b) || IsRadio(b)) ? 2 : 1;
    if (b->header.style & BS_PRESSEDPICS) n *= 2;
    return WORD(n);
}

// Raw states per logical state; dividing the raw state by it gives the logical check value.
int StateStep(const ButtonInstance* b) {
    return (b->header.style & BS_PRESSEDPICS) ? 2 : 1;
}

// Returns null for any window not of class "HButt", so the group code can walk arbitrary siblings.
ButtonInstance* FromWindow(HWND w) {
    char name[16];
    if (!w || !GetClassNameA(w, name, sizeof name) || lstrcmpiA(name, "HButt") != 0) return nullptr;
    // The instance pointer lives at window-long offset 4, the same 4 that HButtWnd passes to
    // SharedWndProc.
    return reinterpret_cast<ButtonInstance*>(GetWindowLongPtrA(w, 4));
}

// ---- sounds ------------------------------------------------------------

typedef BOOL(WINAPI* SndPlaySound)(const char*, UINT);
// Loaded at most once per process by LoadSoundPlayer; while null, every button stays silent.
SndPlaySound g_play;
bool g_playLoaded;

// The flag is set before any attempt, so a missing library or a system older than 3.10 is not
// probed again.
void LoadSoundPlayer() {
    if (g_playLoaded) return;
    g_playLoaded = true;
    DWORD v = GetVersion();
    int major = LOBYTE(LOWORD(v)), minor = HIBYTE(LOWORD(v));
    if (major < 3 || (major == 3 && minor < 10)) return;
    if (HMODULE m = LoadLibraryA("WinMM.DLL"))
        g_play = reinterpret_cast<SndPlaySound>(
            reinterpret_cast<void*>(GetProcAddress(m, "sndPlaySoundA")));
}

void FreeSound(ButtonState* s) {
    if (s->soundResource) FreeResource(s->soundResource);
    s->soundResource = nullptr;
    s->soundFile.clear();
    s->soundAsync = false;
}

void SetSoundName(ButtonState* s, const std::string& spec) {
    FreeSound(s);
    std::string name = spec;
    // A leading "%a" asks for asynchronous play and is stripped before the lookup.
    if (name.compare(0, 2, "%a") == 0) {
        s->soundAsync = true;
        name.erase(0, 2);
    }
    if (name.empty()) return;
    LoadSoundPlayer();
    // A type-400 resource of the creating module is preferred; only when none loads does the name
    // become a file name.
    HINSTANCE from = s->creator ? s->creator : GetModuleHandleA(nullptr);
    if (HRSRC r = FindResourceA(from, name.c_str(), MAKEINTRESOURCEA(400))) {
        s->soundResource = LoadResource(from, r);
        if (s->soundResource) return;
    }
    size_t slash = name.find_last_of("\\/:");
    size_t dot = name.find_last_of('.');
    // A name whose last path part has no dot gets ".WAV": "chime" becomes "chime.WAV", and
    // "snd.d/chime" too because its dot lies before the last slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".WAV";
    s->soundFile = name;
}

void PlaySoundOf(ButtonState* s) {
    if (!g_play) return;
    const UINT SND_ASYNC_ = 0x0001, SND_MEMORY_ = 0x0004, SND_NODEFAULT_ = 0x0002;
    // A resource plays from its locked bytes with SND_MEMORY, otherwise the file name is played;
    // SND_NODEFAULT keeps a missing sound silent.
    if (s->soundResource) {
        if (const void* data = LockResource(s->soundResource))
            g_play(static_cast<const char*>(data),
                   SND_MEMORY_ | SND_NODEFAULT_ | (s->soundAsync ? SND_ASYNC_ : 0));
    } else if (!s->soundFile.empty()) {
        g_play(s->soundFile.c_str(), SND_NODEFAULT_ | (s->soundAsync ? SND_ASYNC_ : 0));
    }
}

// ---- pictures -----------------------------------------------------------

// The no-value look: "HC5" normal and pressed, kept while any button lives.
PictureRecord g_noValue[2];
// Number of live buttons; the first creation loads g_noValue and the last FreeButton releases it.
int g_buttons;

void ReleasePicture(Picture& p) {
    // Only pictures loaded by name through the cache are released; a host-set image is only
    // forgotten.
    if (p.cached) VellumReleasePicture(&p.record, FALSE);
    p.record = PictureRecord{};
    p.cached = false;
}

// An empty name leaves the slot empty; cached is set only when VellumLoadPicture succeeds, which
// is how ParseFullCaption detects failures.
void LoadPictureByName(ButtonState* s, Picture& p) {
    if (p.name.empty()) return;
    if (VellumLoadPicture(s->creator, p.name.c_str(), &p.record)) p.cached = true;
}

void ReleaseAllPictures(ButtonState* s) {
    for (Picture& p : s->pictures)
        ReleasePicture(p);
    s->pictures.clear();
}

// ---- captions -------------------------------------------------------------

// Splits at unescaped separators; the escape character is kept so that the
// parts can be split again.  Works on any length.
std::vector<std::string> SplitKeepEscapes(const std::string& text, char separator) {
    // Starts with one empty part, so an empty text still yields parts[0] and each separator adds
    // one part. Example with ';': "a\;b;c" gives "a\;b" and "c".
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash takes the next character with it, so an escaped separator never splits; a
        // backslash as the last character is kept as plain text.
        if (c == '\\' && i + 1 < text.size()) {
            parts.back() += c;
            parts.back() += text[++i];
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// Removes the escapes; "^" becomes a line break when lineBreaks is set.
std::string Unescape(const std::string& text, bool lineBreaks) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // A backslash at the very end is dropped; any other takes the next character
            // literally, so "\^" stays a caret.
            if (i + 1 < text.size()) out += text[++i];
        } else if (c == '^' && lineBreaks) {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string LoadString(int id) {
    char buffer[256];
    int n = LoadStringA(vellum::ModuleInstance(), UINT(id), buffer, sizeof buffer);
    // A failed or empty load gives an empty string.
    return std::string(buffer, n > 0 ? size_t(n) : 0);
}

// The default caption of a kind, with caption standing for "%s".
std::string DefaultCaption(int kind, const char* caption) {
    // Example: a check box uses template 1252 and, without a caption, default text 1259; a
    // radio-push button uses slot 6, template 1256 and text 1262.
    int slot = kind == K_RADIOPUSH ? 6 : kind;
    // Kind 5, kinds above 6 and negative kinds have no default, which ApplyCaption turns into the
    // "441;" layout.
    if (slot < 0 || slot > 6 || slot == 5) return std::string();
    std::string templ = LoadString(1250 + slot);
    std::string text = caption ? caption : LoadString(1257 + (slot == 6 ? 5 : slot));
    size_t at = templ.find("%s");
    // Only the first "%s" is replaced; a template without one is used unchanged and the caption is
    // dropped.
    if (at == std::string::npos) return templ;
    return templ.substr(0, at) + text + templ.substr(at + 2);
}

void ApplyCaption(ButtonInstance* b, const char* caption);

void ParseFullCaption(ButtonInstance* b, const std::string& caption) {
    ButtonState* s = b->s;
    size_t i = 0;
    int digits[3] = {4, 4, 1};
    // Up to three leading digits set text cell, picture cell and arrangement, each clamped to 8.
    // Example: "359;Go" gives text cell 3, picture cell 5 and arrange 8.
    for (int d = 0; d < 3 && i < caption.size() && caption[i] >= '0' && caption[i] <= '9'; ++d)
        digits[d] = caption[i++] - '0';
    s->textPos = digits[0] > 8 ? 8 : digits[0];
    s->picturePos = digits[1] > 8 ? 8 : digits[1];
    s->arrange = digits[2] > 8 ? 8 : digits[2];
    s->storageType = 'w';
    // One character right after the digits may name a check box's storage type; for other kinds or
    // unaccepted types it is ignored.
    if (i < caption.size() && caption[i] != ';') {
        if (IsCheck(b) && ValidType('b', caption[i])) s->storageType = caption[i];
        // Anything else up to the first ";" is not part of the layout.
    }
    // Everything before the first ';' after the digits is layout, so a caption without ';' has no
    // text, no pictures and no sound.
    size_t semi = caption.find(';', i);
    std::string rest = semi == std::string::npos ? std::string() : caption.substr(semi + 1);
    // Colour groups may stand anywhere after the first ";".
    uint32_t first = 0, second = 0;
    // SplitColourGroups works on a writable zero-terminated buffer; rest is then reread up to the
    // buffer's first zero.
    std::vector<char> work(rest.begin(), rest.end());
    work.push_back(0);
    int found = SplitColourGroups(work.data(), &first, &second);
    rest = work.data();
    // Bit 1 of the result takes the first colour as text colour, bit 2 the second as transparent
    // colour; missing ones fall back to the defaults on every parse.
    s->textColour = (found & 1) ? COLORREF(first) : GetSysColor(COLOR_BTNTEXT);
    s->transparent = (found & 2) ? COLORREF(second) : RGB(0, 255, 0);
    // Remaining parts: text, then picture names separated by ':', then the sound; further parts
    // are ignored.
    std::vector<std::string> parts = SplitKeepEscapes(rest, ';');
    s->rawText = Unescape(parts[0], false);
    s->text = Unescape(parts[0], true);
    // Old pictures are released first, so a new caption replaces the whole list, and indices count
    // only the pictures that loaded.
    ReleaseAllPictures(s);
    if (parts.size() > 1 && !parts[1].empty()) {
        for (const std::string& name : SplitKeepEscapes(parts[1], ':')) {
            // At most kMaxPictures names are tried; later ones are ignored.
            if (int(s->pictures.size()) >= kMaxPictures) break;
            Picture p;
            p.name = Unescape(name, false);
            LoadPictureByName(s, p);
            // Pictures that cannot be loaded are left out.
            if (p.cached) s->pictures.push_back(p);
        }
    }
    // A caption without a third part removes any sound, including one set through HBM_SETSOUND.
    if (parts.size() > 2)
        SetSoundName(s, Unescape(parts[2], false));
    else
        FreeSound(s);
}

void ApplyCaption(ButtonInstance* b, const char* caption) {
    std::string text = caption ? caption : "";
    // A caption that does not start with a digit is text only: it fills the kind's default
    // template, or gets the layout "441;" when the kind has none. Example: "Save" on kind 5
    // becomes "441;Save".
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        std::string def = DefaultCaption(Kind(b), text.c_str());
        text = def.empty() ? "441;" + text : def;
    }
    ParseFullCaption(b, text);
    b->stateCount = CountStates(b);
    // A kind change can shrink the count, so the old state wraps into range.
    if (b->stateCount) b->state = WORD(b->state % b->stateCount);
}

// ---- radio groups -----------------------------------------------------------

// The radio buttons of the group that w belongs to, in dialog order: the
// group begins at the nearest sibling at or before w with WS_GROUP (or the
// first sibling) and ends before the next one with WS_GROUP.
std::vector<HWND> RadioGroup(HWND w) {
    std::vector<HWND> group;
    // A window without a parent, or not found among its parent's children, forms a group of its
    // own.
    HWND parent = GetParent(w);
    if (!parent) {
        group.push_back(w);
        return group;
    }
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != w)
        ++at;
    if (at == siblings.size()) {
        group.push_back(w);
        return group;
    }
    size_t start = at;
    // Walk back to the nearest WS_GROUP sibling, stopping at the first child. Example: siblings A
    // (WS_GROUP), B, C (WS_GROUP); from B the group is A and B, ending before C.
    while (start > 0 && !(GetWindowLongA(siblings[start], GWL_STYLE) & WS_GROUP))
        --start;
    for (size_t i = start; i < siblings.size(); ++i) {
        if (i > start && (GetWindowLongA(siblings[i], GWL_STYLE) & WS_GROUP)) break;
        ButtonInstance* other = FromWindow(siblings[i]);
        // Only HButt radio buttons count, so other controls in the range are skipped and do not
        // shift positions.
        if (other && IsRadio(other)) group.push_back(siblings[i]);
    }
    return group;
}

// The 1-based place of w in its group, or 0 when w is not one of the group's radio buttons.
int GroupPosition(HWND w) {
    std::vector<HWND> g = RadioGroup(w);
    for (size_t i = 0; i < g.size(); ++i)
        if (g[i] == w) return int(i) + 1;
    return 0;
}

// With BF_POSITIONS the second radio button of its group stores 2; otherwise the value is the low
// word of its id.
int RadioValue(ButtonInstance* b) {
    return (b->header.flags & BF_POSITIONS) ? GroupPosition(b->header.window)
                                            : int(LOWORD(b->header.id));
}

// ---- state ----------------------------------------------------------------

int StorageSize(ButtonInstance* b) {
    // Radio buttons always store two bytes; other kinds use the size GetDataSize gives their
    // storage type, and a size of zero or less means nothing is stored.
    return IsRadio(b) ? 2 : GetDataSize('b', b->s->storageType);
}

void StoreInteger(void* out, int size, int value) {
    uint32_t v = uint32_t(value);
    // At most four bytes of the value are written; bytes past four are zeroed.
    std::memcpy(out, &v, size_t(size > 4 ? 4 : size));
    if (size > 4) std::memset(static_cast<char*>(out) + 4, 0, size_t(size - 4));
}

// Reads at most four bytes and masks one- and two-byte values.
int LoadInteger(const void* in, int size) {
    uint32_t v = 0;
    std::memcpy(&v, in, size_t(size > 4 ? 4 : size));
    if (size == 1) v &= 0xFF;
    if (size == 2) v &= 0xFFFF;
    return int(v);
}

// Writes the state to the value link.  A radio button writes only when it
// is checked: its unchecked partners share the link and must not clear the
// value that the checked one stored.
void WriteLink(ButtonInstance* b) {
    if (!b->s->link) return;
    // Example: with BS_PRESSEDPICS, raw state 2 is logical 1.
    int logical = b->state / StateStep(b);
    if (IsRadio(b)) {
        if (logical) StoreInteger(b->s->link, 2, RadioValue(b));
    } else if (int size = StorageSize(b); size > 0) {
        StoreInteger(b->s->link, size, logical);
    }
}

void Repaint(ButtonInstance* b) {
    InvalidateRect(b->header.window, nullptr, FALSE);
}

// Sets the logical state; returns true when it changed.
bool SetState(ButtonInstance* b, int logical, bool writeLink = true) {
    // Example: a three-state box with pressed pictures has count 6 and step 2, so logical 2 gives
    // raw 4, and logical -1 gives -2, wrapped to 4.
    int count = b->stateCount ? b->stateCount : 1;
    int raw = (logical * StateStep(b)) % count;
    if (raw < 0) raw += count;
    // Leaving the no-value look counts as a change even when the raw state stays, but only a raw
    // change marks the control modified.
    bool changed = raw != b->state || (b->header.flags & BF_NOVALUE);
    b->header.flags &= WORD(~BF_NOVALUE);
    if (raw != b->state) b->header.flags |= HF_MODIFIED;
    b->state = WORD(raw);
    if (writeLink) WriteLink(b);
    Repaint(b);
    // A checked automatic radio button takes over the group's tab stop and
    // unchecks the others.
    if (IsRadio(b) && raw && (b->header.style & BS_AUTO)) {
        bool hadStop = false;
        // Partners are unchecked directly: their links are not written and no notification is sent
        // for them.
        for (HWND other : RadioGroup(b->header.window)) {
            if (other == b->header.window) continue;
            LONG st = GetWindowLongA(other, GWL_STYLE);
            if (st & WS_TABSTOP) {
                hadStop = true;
                SetWindowLongA(other, GWL_STYLE, st & ~WS_TABSTOP);
            }
            if (ButtonInstance* o = FromWindow(other); o && o->state) {
                o->state = 0;
                o->header.flags |= HF_MODIFIED;
                Repaint(o);
            }
        }
        // The tab stop moves here only when a partner held it.
        if (hadStop)
            SetWindowLongA(b->header.window, GWL_STYLE,
                           GetWindowLongA(b->header.window, GWL_STYLE) | WS_TABSTOP);
    }
    return changed;
}

// The action of a click; notify says whether BN_CLICKED may be sent.
void ClickAction(ButtonInstance* b, bool notify) {
    HWND self = b->header.window;
    bool send = true;
    if ((b->header.style & BS_AUTO) && (IsCheck(b) || IsRadio(b))) {
        // An automatic radio button always checks; a check box advances 0, 1, 0 and a three-state
        // box 0, 1, 2, 0.
        int logical = IsRadio(b) ? 1 : b->state / StateStep(b) + 1;
        int states = b->stateCount / StateStep(b);
        if (IsCheck(b) && states) logical %= states;
        // Re-checking a checked radio button makes SetState return false, so no BN_CLICKED is
        // sent.
        send = SetState(b, logical);
    } else if (IsRadio(b) && !(b->header.style & BS_AUTO)) {
        send = true; // the host decides what a click on a manual radio button means
    }
    // The notification is skipped when the window is gone.
    if (notify && send && IsWindow(self)) Notify(&b->header, BN_CLICKED);
}

// ---- drawing ----------------------------------------------------------------

const PictureRecord* PictureFor(ButtonInstance* b, bool pressed) {
    // Without a value every button shows the shared "HC5" look, slot 1 while pressed.
    if (b->header.flags & BF_NOVALUE) return &g_noValue[pressed ? 1 : 0];
    const auto& pics = b->s->pictures;
    if (pics.empty()) return nullptr;
    int step = StateStep(b);
    int logical = b->state / step;
    int states = b->stateCount / step;
    // The picture of the current raw state, clamped to the last picture when there are fewer.
    size_t index = size_t(b->state);
    if (pressed && states > 1) {
        // While pressed: the next state's pressed picture, when there is one.
        int next = (logical + 1) % states;
        // With pressed pictures the next state's pressed picture is used (unchecked check box:
        // next 1, index 3); otherwise pressed pictures follow the state pictures (index states +
        // next, also 3).
        size_t p = step == 2 ? size_t(next * 2 + 1) : size_t(states + next);
        if (p < pics.size()) index = p;
    }
    // pics is not empty here, so the clamp lands on a real picture.
    if (index >= pics.size()) index = pics.size() - 1;
    return &pics[index].record;
}

RECT Cell(const RECT& r, int digit, int w, int h) {
    // Digits 0 to 8 read row by row over a 3 by 3 grid: 0 top-left, 4 centred, 8 bottom-right.
    int col = digit % 3, row = digit / 3;
    int x = col == 0 ? r.left : col == 1 ? (r.left + r.right - w) / 2 : r.right - w;
    int y = row == 0 ? r.top : row == 1 ? (r.top + r.bottom - h) / 2 : r.bottom - h;
    RECT out = {x, y, x + w, y + h};
    return out;
}

BOOL CALLBACK GrayTextProc(HDC dc, LPARAM data, int);

void DrawTextPart(ButtonInstance* b, HDC dc, const RECT& r, UINT format, COLORREF colour,
                  bool disabled) {
    RECT rr = r;
    SetTextColor(dc, colour);
    if (disabled) {
        // GrayStringA calls GrayTextProc, which draws through HBDrawText from this rectangle, so
        // it must be stored first.
        b->s->textRect = rr;
        GrayStringA(dc, nullptr, GrayTextProc, reinterpret_cast<LPARAM>(b->header.window), 0,
                    rr.left, rr.top, rr.right - rr.left, rr.bottom - rr.top);
    } else {
        DrawTextA(dc, b->s->text.c_str(), int(b->s->text.size()), &rr, format);
    }
}

void Paint(ButtonInstance* b, HDC target, const RECT& client) {
    ButtonState* s = b->s;
    HWND w = b->header.window;
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) return;
    // Unless BS_DIRECT is set, drawing goes to a memory bitmap that is copied to the window at the
    // end.
    bool direct = (b->header.style & BS_DIRECT) != 0;
    HDC dc = target;
    HDC mem = nullptr;
    HBITMAP canvas = nullptr;
    HGDIOBJ oldCanvas = nullptr;
    if (!direct) {
        mem = CreateCompatibleDC(target);
        canvas = CreateCompatibleBitmap(target, width, height);
        oldCanvas = SelectObject(mem, canvas);
        dc = mem;
    }
    bool pressed = (b->header.flags & BF_PRESSED) != 0;
    bool focused = GetFocus() == w;
    // 1. Owner drawing.
    if (b->header.style & BS_OWNER) {
        // Owner drawing gets the window context, not the memory one, and itemData points at the
        // raw state.
        DRAWITEMSTRUCT di = {};
        di.CtlType = ODT_BUTTON;
        di.CtlID = LOWORD(b->header.id);
        di.itemAction = ODA_SELECT | ODA_FOCUS;
        di.itemState = (focused ? ODS_FOCUS : 0) | (pressed ? ODS_SELECTED : 0);
        di.hwndItem = w;
        di.hDC = target;
        di.rcItem = client;
        di.itemData = reinterpret_cast<ULONG_PTR>(&b->state);
        HGDIOBJ oldFont = b->header.font ? SelectObject(target, b->header.font) : nullptr;
        LRESULT drawn = b->header.notify
                            ? SendMessageA(b->header.notify, WM_DRAWITEM, LOWORD(b->header.id),
                                           reinterpret_cast<LPARAM>(&di))
                            : 0;
        if (oldFont) SelectObject(target, oldFont);
        // A handled WM_DRAWITEM, or a window destroyed while handling it, ends painting; otherwise
        // the control draws itself as usual.
        if (drawn || !IsWindow(w)) {
            if (mem) {
                SelectObject(mem, oldCanvas);
                DeleteObject(canvas);
                DeleteDC(mem);
            }
            return;
        }
    }
    // 2. The face.
    RECT content = client;
    bool noFace = (b->header.style & BS_NOFACE) != 0;
    if (noFace) {
        // In direct mode a faceless button draws nothing beneath its contents.
        if (!direct) {
            HBRUSH brush =
                s->background ? s->background : vellum::ControlBrush(&b->header, dc, CK_BUTTON);
            if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
            FillRect(dc, &client, brush);
        }
    } else {
        bool staticFace = (b->header.style & BS_STATICFACE) != 0;
        int flags = DPB_CONTENTS;
        if (Kind(b) == K_DEFPUSH) flags |= DPB_DEFAULT;
        if (b->header.style & BS_SQUARE) flags |= DPB_SQUARE;
        // A checked check box or radio button keeps the pressed face.
        bool down = pressed || ((IsCheck(b) || IsRadio(b)) && b->state / StateStep(b) != 0);
        if (down) flags |= DPB_PRESSED;
        RECT r = {0, 0, width - 1, height - 1};
        DrawPushButton(w, dc, &r, staticFace ? 1 : 2, flags, nullptr, nullptr, nullptr, 0);
        // The contents use r as DrawPushButton leaves it, widened back by the pixel taken off each
        // far edge before the call.
        content = r;
        content.right += 1;
        content.bottom += 1;
    }
    // Two pixels of horizontal and one of vertical margin.
    InflateRect(&content, -2, -1);
    // 3 and 4. The picture and the text, placed by the layout digits.
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, b->header.font ? static_cast<HGDIOBJ>(b->header.font)
                                                      : GetStockObject(DEFAULT_GUI_FONT));
    const PictureRecord* picture = PictureFor(b, pressed);
    SIZE ps = {0, 0};
    if (picture && picture->image) VellumPictureSize(picture, &ps);
    bool multi = s->text.find('\n') != std::string::npos;
    UINT format = multi ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
    RECT measure = content;
    int tw = 0, th = 0;
    if (!s->text.empty()) {
        DrawTextA(dc, s->text.c_str(), int(s->text.size()), &measure,
                  (multi ? DT_WORDBREAK : DT_SINGLELINE) | DT_CALCRECT);
        tw = measure.right - measure.left;
        th = measure.bottom - measure.top;
        // Width left for text beside a picture and its 5-pixel gap; wider text is clipped to it,
        // or to 0.
        int cw = content.right - content.left - (ps.cx ? ps.cx + 5 : 0);
        if (tw > cw) tw = cw > 0 ? cw : 0;
    }
    RECT textRect, picRect;
    // Text and picture in the same cell form one block. Example: text 40 by 16 and a 32 by 32
    // picture with arrange 3 make a 77 by 32 block, picture left, text right.
    if (s->textPos == s->picturePos && ps.cx) {
        bool horizontal = s->arrange == 3 || s->arrange == 5;
        int bw = horizontal ? tw + 5 + ps.cx : (tw > ps.cx ? tw : ps.cx);
        int bh = horizontal ? (th > ps.cy ? th : ps.cy) : th + 5 + ps.cy;
        if (s->text.empty()) bw = ps.cx, bh = ps.cy;
        RECT block = Cell(content, s->textPos, bw, bh);
        // With no text the block is just the picture.
        if (s->text.empty()) {
            picRect = block;
            SetRectEmpty(&textRect);
        } else if (s->arrange == 5) {
            textRect = {block.left, block.top, block.left + tw, block.bottom};
            // Arrange 5: text on the left, picture on the right.
            picRect = {block.right - ps.cx, (block.top + block.bottom - ps.cy) / 2, 0, 0};
        } else if (s->arrange == 1 || s->arrange == 7) {
            // Arrange 1 puts the picture above the text, 7 below it.
            bool above = s->arrange == 1;
            int px = (block.left + block.right - ps.cx) / 2;
            picRect = {px, above ? block.top : block.bottom - ps.cy, 0, 0};
            textRect = {(block.left + block.right - tw) / 2,
                        above ? block.top + ps.cy + 5 : block.top, 0, 0};
            textRect.right = textRect.left + tw;
            textRect.bottom = textRect.top + th;
        } else {
            // Every other arrangement puts the picture left and the text right.
            picRect = {block.left, (block.top + block.bottom - ps.cy) / 2, 0, 0};
            textRect = {block.right - tw, block.top, block.right, block.bottom};
        }
    } else {
        textRect = Cell(content, s->textPos, tw, th);
        picRect = Cell(content, s->picturePos, ps.cx, ps.cy);
    }
    // Only the left and top of picRect are used.
    if (picture && picture->image && ps.cx)
        VellumDrawPicture(dc, picture, picRect.left, picRect.top, s->transparent);
    if (!s->text.empty() && textRect.right > textRect.left) {
        if (!multi) {
            // Single-line text spans the content height so that DT_VCENTER centres it.
            textRect.top = content.top;
            textRect.bottom = content.bottom;
        }
        // Pressed text shifts one pixel right and down.
        if (pressed) OffsetRect(&textRect, 1, 1);
        bool disabled = (GetWindowLongA(w, GWL_STYLE) & WS_DISABLED) != 0;
        // The etched look draws a white copy one pixel down and right beneath the coloured text.
        if (b->header.style & BS_ETCHED) {
            RECT etched = textRect;
            OffsetRect(&etched, 1, 1);
            DrawTextPart(b, dc, etched, format, RGB(255, 255, 255), disabled);
        }
        DrawTextPart(b, dc, textRect, format, s->textColour, disabled);
        // 5. The focus rectangle round the text.
        b->header.flags &= WORD(~BF_FOCUSRECT);
        if (focused && !(b->header.style & BS_STATICFACE)) {
            RECT f = textRect;
            InflateRect(&f, 1, 0);
            DrawFocusRect(dc, &f);
            b->header.flags |= BF_FOCUSRECT;
        }
    }
    SelectObject(dc, oldFont);
    if (mem) {
        BitBlt(target, 0, 0, width, height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, oldCanvas);
        DeleteObject(canvas);
        DeleteDC(mem);
    }
}

void PressLook(ButtonInstance* b, bool pressed) {
    // Repaints, and paints at once, only when the pressed flag really changes, so the look shows
    // before any click action that follows.
    WORD before = b->header.flags;
    if (pressed)
        b->header.flags |= BF_PRESSED;
    else
        b->header.flags &= WORD(~BF_PRESSED);
    if (before != b->header.flags) {
        Repaint(b);
        UpdateWindow(b->header.window);
    }
}

// BM_SETSTATE, BM_CLICK and HBM_CLICK: pressed, sound, the click, released.
void ProgrammaticClick(ButtonInstance* b, bool notify) {
    HWND self = b->header.window;
    PressLook(b, true);
    PlaySoundOf(b->s);
    ClickAction(b, notify);
    // ClickAction may end in the window's destruction; the look is released only while the window
    // still holds this instance.
    if (IsWindow(self) && FromWindow(self) == b) PressLook(b, false);
}

bool Inside(HWND w, LPARAM lParam) {
    RECT r;
    GetClientRect(w, &r);
    // Coordinates are signed, so a captured pointer left of or above the client area counts as
    // outside.
    POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    return PtInRect(&r, p) != 0;
}

void FreeButton(ButtonInstance* b) {
    // A second call does nothing once the state is gone.
    if (!b->s) return;
    ReleaseAllPictures(b->s);
    FreeSound(b->s);
    delete b->s;
    b->s = nullptr;
    // The last button releases the shared no-value looks; the next creation loads them again.
    if (--g_buttons == 0) {
        VellumReleasePicture(&g_noValue[0], FALSE);
        VellumReleasePicture(&g_noValue[1], FALSE);
        g_noValue[0] = g_noValue[1] = PictureRecord{};
    }
}

LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer) {
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0) return 0;
    // Copies at most size - 1 characters and terminates: "Hello" into 5 bytes gives "Hell" and
    // returns 4.
    size_t n = text.size() < size - 1 ? text.size() : size_t(size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

// The messages that act on a live instance.
LRESULT ButtonMessage(ButtonInstance* b, UINT message, WPARAM wParam, LPARAM lParam, int* flag) {
    ButtonState* s = b->s;
    HWND w = b->header.window;
    // The old numbering of the button messages.
    if (message >= WM_USER && message <= WM_USER + 4) message = BM_GETCHECK + (message - WM_USER);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT client;
        GetClientRect(w, &client);
        Paint(b, dc, client);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the background erased without drawing; all drawing is left to Paint.
        return 1;
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // A digit-led text reparses the whole configuration; other text replaces only the caption,
        // keeping layout, pictures and sound.
        if (text && *text >= '0' && *text <= '9') {
            ApplyCaption(b, text);
        } else {
            s->rawText = text ? text : "";
            s->text = Unescape(s->rawText, true);
        }
        Repaint(b);
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyOut(s->rawText, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return LRESULT(s->rawText.size());
    case WM_ENABLE:
    case WM_SIZE:
        Repaint(b);
        *flag = 1;
        return 0;
    case WM_SETFOCUS:
        if (b->header.style & BS_STATICFACE) return 0;
        Repaint(b);
        return 0;
    case WM_KILLFOCUS:
        // A space press in progress is abandoned without a click when the focus leaves.
        if (b->header.flags & BF_KEYPRESS) {
            b->header.flags &= WORD(~BF_KEYPRESS);
            PressLook(b, false);
        }
        Repaint(b);
        return 0;
    case WM_GETDLGCODE: {
        int kind = Kind(b);
        bool radio = IsRadio(b);
        // A static-face button that is not a radio button acts as static text to the dialog
        // manager; automatic radio buttons also take the arrow keys.
        if ((b->header.style & BS_STATICFACE) && !radio) return DLGC_STATIC;
        if (kind == K_PUSH) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (kind == K_DEFPUSH) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (radio)
            return DLGC_BUTTON | DLGC_RADIOBUTTON |
                   ((b->header.style & BS_AUTO) ? DLGC_WANTARROWS : 0);
        return DLGC_BUTTON;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Setting the focus can run code that destroys the window, so the instance is checked
        // again before capturing.
        if (!(b->header.style & BS_STATICFACE) && GetFocus() != w) SetFocus(w);
        if (!IsWindow(w) || FromWindow(w) != b) return 0;
        SetCapture(w);
        b->header.flags |= BF_TRACKING;
        PressLook(b, true);
        PlaySoundOf(s);
        // A double click also starts a press and tracks like a single one.
        if (message == WM_LBUTTONDBLCLK) Notify(&b->header, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        // While captured, the pressed look follows whether the pointer is inside.
        if (b->header.flags & BF_TRACKING) PressLook(b, Inside(w, lParam));
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
        if (!(b->header.flags & BF_TRACKING)) return 0;
        // Cleared first, so the WM_CAPTURECHANGED that ReleaseCapture sends returns early; a
        // capture lost otherwise ends the press without a click.
        b->header.flags &= WORD(~BF_TRACKING);
        bool click = message == WM_LBUTTONUP && Inside(w, lParam);
        PressLook(b, false);
        if (message == WM_LBUTTONUP && GetCapture() == w) ReleaseCapture();
        if (click && IsWindow(w) && FromWindow(w) == b) ClickAction(b, true);
        return 0;
    }
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_SPACE:
            // Auto-repeat (bit 30 set) and a press already held are ignored; the click comes on
            // key release.
            if (!(b->header.flags & BF_KEYPRESS) && !(lParam & 0x40000000)) {
                b->header.flags |= BF_KEYPRESS;
                PressLook(b, true);
                PlaySoundOf(s);
            }
            return 0;
        case VK_RETURN:
            // Enter clicks at once, through HBM_CLICK, with notification.
            SendMessageA(w, HBM_CLICK, 0, 0);
            return 0;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (!IsRadio(b)) break;
            std::vector<HWND> group = RadioGroup(w);
            size_t at = 0;
            while (at < group.size() && group[at] != w)
                ++at;
            // A group of one, or a window missing from its group, does nothing.
            if (group.size() < 2 || at == group.size()) return 0;
            bool back = wParam == VK_LEFT || wParam == VK_UP;
            // Moves cyclically: in a group of three, Up from the first goes to the third.
            size_t to = back ? (at + group.size() - 1) % group.size() : (at + 1) % group.size();
            HWND target = group[to];
            SetFocus(target);
            if (ButtonInstance* t = FromWindow(target)) {
                // Only an unchecked target is checked: an automatic one by a click, a manual one
                // by SetState followed by its own BN_CLICKED.
                if (!t->state) {
                    if (t->header.style & BS_AUTO)
                        ClickAction(t, true);
                    else if (SetState(t, 1))
                        Notify(&t->header, BN_CLICKED);
                }
            }
            return 0;
        }
        }
        *flag = 1;
        return 0;
    case WM_KEYUP:
        // The click happens only if the space press began on this button.
        if (wParam == VK_SPACE && (b->header.flags & BF_KEYPRESS)) {
            b->header.flags &= WORD(~BF_KEYPRESS);
            PressLook(b, false);
            ClickAction(b, true);
            return 0;
        }
        *flag = 1;
        return 0;
    case BM_GETCHECK:
        // The logical check state, not the raw index.
        return b->state / StateStep(b);
    case BM_SETCHECK: {
        bool changed = SetState(b, int(wParam));
        int logical = b->state / StateStep(b);
        // Notified only when the state changed (and a radio button only when
        // it became checked), as for a click.
        if (lParam && changed && (!IsRadio(b) || logical)) Notify(&b->header, BN_CLICKED);
        return 0;
    }
    case BM_GETSTATE:
        return (b->header.flags & BF_PRESSED) ? 1 : 0;
    case BM_SETSTATE:
        // A nonzero wParam performs a whole click without notification; zero only releases the
        // look.
        if (wParam)
            ProgrammaticClick(b, false);
        else
            PressLook(b, false);
        return 0;
    case BM_SETSTYLE:
        if (b->header.style & BS_STATICFACE) return 0;
        {
            // Only the kind bits change, in the instance and in the window style, and the state
            // wraps into the new count.
            int kind = int(wParam & 0x000F);
            b->header.style = (b->header.style & ~DWORD(0x000F)) | DWORD(kind);
            SetWindowLongA(w, GWL_STYLE, (GetWindowLongA(w, GWL_STYLE) & ~0x000F) | kind);
            b->stateCount = CountStates(b);
            b->state = WORD(b->state % b->stateCount);
            if (lParam) Repaint(b);
        }
        return 0;
    case BM_CLICK:
        ProgrammaticClick(b, false);
        return 0;
    case HBM_CLICK:
        ProgrammaticClick(b, true);
        return 0;
    case HM_SETSTYLE:
        // The common meaning: the style word; the state count follows the kind.
        b->header.style = DWORD(lParam);
        b->stateCount = CountStates(b);
        b->state = WORD(b->state % b->stateCount);
        Repaint(b);
        return 1;
    case HBM_GETPICTUREPOS:
        return s->picturePos;
    case HBM_SETPICTUREPOS:
        // Cell and arrange values above 8 are refused with 0.
        if (wParam > 8) return 0;
        s->picturePos = int(wParam);
        Repaint(b);
        return 1;
    case HBM_GETTEXTPOS:
        return s->textPos;
    case HBM_SETTEXTPOS:
        if (wParam > 8) return 0;
        s->textPos = int(wParam);
        Repaint(b);
        return 1;
    case HBM_GETARRANGE:
        return s->arrange;
    case HBM_SETARRANGE:
        if (wParam > 8) return 0;
        s->arrange = int(wParam);
        Repaint(b);
        return 1;
    case HBM_GETPICTURE:
        return wParam < s->pictures.size()
                   ? reinterpret_cast<LRESULT>(s->pictures[wParam].record.image)
                   : 0;
    case HBM_GETPALETTE:
        return wParam < s->pictures.size()
                   ? reinterpret_cast<LRESULT>(s->pictures[wParam].record.palette)
                   : 0;
    case HBM_GETPICTURECOUNT:
        return LRESULT(s->pictures.size());
    case HBM_SETPICTURECOUNT: {
        int count = int(wParam);
        // Counts below 0 or above kMaxPictures change nothing and return the current count.
        if (count < 0 || count > kMaxPictures) return LRESULT(s->pictures.size());
        while (int(s->pictures.size()) > count) {
            ReleasePicture(s->pictures.back());
            s->pictures.pop_back();
        }
        // Growing adds empty slots with no image, which Paint skips.
        s->pictures.resize(size_t(count));
        Repaint(b);
        return count;
    }
    case HBM_SETPICTURE: {
        // The low word of wParam is the slot, the high word the kind of a host image given in
        // lParam.
        size_t index = LOWORD(wParam);
        // An index beyond the pictures changes nothing.
        if (index >= s->pictures.size()) return 0;
        Picture& p = s->pictures[index];
        HANDLE old = p.record.image;
        bool freed = false;
        if (p.cached) freed = VellumReleasePicture(&p.record, FALSE) != 0;
        p.record = PictureRecord{};
        p.cached = false;
        if (lParam) {
            p.record.kind = HIWORD(wParam);
            p.record.image = reinterpret_cast<HANDLE>(lParam);
        } else {
            // A zero lParam reloads the slot by the name it already had.
            LoadPictureByName(s, p);
        }
        Repaint(b);
        // The old handle goes back to the caller only when the cache did not free it.
        return freed ? 0 : reinterpret_cast<LRESULT>(old);
    }
    case HBM_GETTRANSPARENT:
        return LRESULT(s->transparent);
    case HBM_SETTRANSPARENT:
        s->transparent = COLORREF(lParam);
        Repaint(b);
        return 1;
    case HBM_GETTEXTCOLOR:
        return LRESULT(s->textColour);
    case HBM_SETTEXTCOLOR:
        s->textColour = COLORREF(lParam);
        Repaint(b);
        return 1;
    case HBM_GETBKBRUSH:
        return reinterpret_cast<LRESULT>(s->background);
    case HBM_SETBKBRUSH:
        s->background = reinterpret_cast<HBRUSH>(wParam);
        Repaint(b);
        return 1;
    case HBM_GETSOUND:
        // A resource handle is returned as such; otherwise the file name is copied and its length
        // returned.
        if (s->soundResource) return reinterpret_cast<LRESULT>(s->soundResource);
        return CopyOut(s->soundFile, wParam, lParam);
    case HBM_SETSOUND: {
        HGLOBAL old = s->soundResource;
        s->soundResource = nullptr; // handed back to the caller
        s->soundFile.clear();
        s->soundAsync = false;
        // A nonzero wParam is a resource handle played from memory; otherwise lParam may name a
        // sound as in a caption, "%a" included.
        if (wParam) {
            LoadSoundPlayer();
            s->soundResource = reinterpret_cast<HGLOBAL>(wParam);
        } else if (const char* name = reinterpret_cast<const char*>(lParam)) {
            SetSoundName(s, name);
        }
        return reinterpret_cast<LRESULT>(old);
    }
    case HBM_GETKIND:
        return Kind(b);
    case HBM_GETSTATECOUNT:
        return b->stateCount;
    case HBM_GETVALUESIZE:
        return StorageSize(b);
    case HBM_ISGROUPEND: {
        if (!IsRadio(b)) return 0;
        std::vector<HWND> g = RadioGroup(w);
        // True only for the last radio button of its group.
        return !g.empty() && g.back() == w ? 1 : 0;
    }
    case HBM_GETVALUE: {
        void* out = reinterpret_cast<void*>(lParam);
        if (!out) return -1;
        int logical = b->state / StateStep(b);
        if (IsRadio(b)) {
            // A radio button writes its value when checked and 0 otherwise, always two bytes; the
            // result is the byte count written, or -1.
            StoreInteger(out, 2, logical ? RadioValue(b) : 0);
            return 2;
        }
        int size = StorageSize(b);
        if (size <= 0) return -1;
        StoreInteger(out, size, logical);
        return size;
    }
    case HBM_SETVALUE:
    case HBM_SETVALUELINK: {
        const void* in = reinterpret_cast<const void*>(lParam);
        bool link = message == HBM_SETVALUELINK;
        // wParam chooses positions (nonzero) or ids as a radio button's value.
        if (IsRadio(b)) {
            if (wParam)
                b->header.flags |= BF_POSITIONS;
            else
                b->header.flags &= WORD(~BF_POSITIONS);
        }
        auto apply = [&](ButtonInstance* t) {
            if (link) t->s->link = const_cast<void*>(in);
            // A null pointer with HBM_SETVALUE shows the no-value look; with HBM_SETVALUELINK it
            // only unlinks.
            if (!in) {
                if (!link) {
                    t->header.flags |= BF_NOVALUE;
                    t->header.flags &= WORD(~HF_MODIFIED);
                    Repaint(t);
                }
                return;
            }
            int logical;
            if (IsRadio(t)) {
                // A radio button checks itself when the stored value equals its own. Example: with
                // positions set, value 2 checks the second button of the group.
                logical = LoadInteger(in, 2) == RadioValue(t) ? 1 : 0;
            } else {
                int size = StorageSize(t);
                int v = size > 0 ? LoadInteger(in, size) : 0;
                // A three-state box reads 2 as indeterminate; any other nonzero value means
                // checked.
                logical = Kind(t) == K_3STATE && v == 2 ? 2 : v != 0 ? 1 : 0;
            }
            // The state follows the variable; nothing is written back to it.
            SetState(t, logical, false);
            t->header.flags &= WORD(~HF_MODIFIED);
        };
        // Linking a radio button links its whole group to the one variable.
        if (IsRadio(b) && link) {
            for (HWND member : RadioGroup(w)) {
                ButtonInstance* t = FromWindow(member);
                if (!t || !t->s) continue;
                if (wParam)
                    t->header.flags |= BF_POSITIONS;
                else
                    t->header.flags &= WORD(~BF_POSITIONS);
                apply(t);
            }
        } else {
            apply(b);
        }
        return 1;
    }
    case HBM_GETVALUELINK:
        return reinterpret_cast<LRESULT>(s->link);
    }
    *flag = 1;
    return 0;
}

BOOL CALLBACK GrayTextProc(HDC dc, LPARAM data, int) {
    return HBDrawText(dc, reinterpret_cast<HWND>(data));
}

} // namespace

using namespace vellum;

VEXPORT int VAPI LoadDefTypeText(int kind, char* buffer, int size, const char* caption) {
    return int(Guarded([&]() -> LRESULT {
        // Returns 0 when the kind has no default, the needed length when no buffer is given, and
        // otherwise the copied length after truncation.
        std::string text = DefaultCaption(kind, caption);
        if (text.empty()) return 0;
        if (!buffer || size <= 0) return LRESULT(text.size());
        return CopyOut(text, WPARAM(size), reinterpret_cast<LPARAM>(buffer));
    }));
}

VEXPORT BOOL VAPI HBDrawText(HDC dc, HWND button) {
    return BOOL(Guarded([&]() -> LRESULT {
        ButtonInstance* b = FromWindow(button);
        if (!dc || !b || !b->s) return FALSE;
        // GrayString draws into a memory context at the origin.
        RECT r = b->s->textRect;
        // GrayStringA hands over a memory context with the text at its origin, so the stored
        // rectangle is moved there.
        OffsetRect(&r, -r.left, -r.top);
        HGDIOBJ old = SelectObject(dc, b->header.font ? static_cast<HGDIOBJ>(b->header.font)
                                                      : GetStockObject(DEFAULT_GUI_FONT));
        bool multi = b->s->text.find('\n') != std::string::npos;
        DrawTextA(dc, b->s->text.c_str(), int(b->s->text.size()), &r,
                  multi ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
        SelectObject(dc, old);
        return TRUE;
    }));
}

VEXPORT LRESULT VAPI HButtMsgHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     int* useDefault, void* instance) {
    return HandlerEntry(message, useDefault, [&](int* flag) -> LRESULT {
        auto* b = static_cast<ButtonInstance*>(instance);
        if (message == WM_NCCREATE) {
            // The block is created first; the state and the shared looks follow before the caption
            // is parsed.
            ControlHeader* h = CreateInstance(window, lParam, sizeof(ButtonInstance), flag);
            if (!h) return FALSE;
            b = reinterpret_cast<ButtonInstance*>(h);
            const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            b->s = new ButtonState;
            b->s->creator = cs->hInstance;
            // The first button loads the shared "HC5" look into both slots, normal and pressed.
            if (g_buttons++ == 0) {
                VellumLoadPicture(ModuleInstance(), "HC5", &g_noValue[0]);
                VellumLoadPicture(ModuleInstance(), "HC5", &g_noValue[1]);
            }
            // A static button never takes the focus.
            if (b->header.style & BS_STATICFACE)
                SetWindowLongA(window, GWL_STYLE,
                               GetWindowLongA(window, GWL_STYLE) & ~LONG(WS_TABSTOP));
            // The creation caption goes through ApplyCaption, so a text without layout digits gets
            // the kind's default caption.
            ApplyCaption(b, cs->lpszName);
            return TRUE;
        }
        if (message == WM_NCDESTROY) {
            // The state is freed before the block it hangs from.
            if (b) FreeButton(b);
            DestroyInstance(window, instance, flag);
            return 0;
        }
        if (!b || !b->s) {
            *flag = 1;
            return 0;
        }
        return ButtonMessage(b, message, wParam, lParam, flag);
    });
}

VEXPORT LRESULT VAPI HButtWnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The 4 is the window-long offset where FromWindow finds the instance.
    return SharedWndProc(window, message, wParam, lParam, HButtMsgHandler, 4);
}
