/*
 * Loads bitmaps and icons by name and shares them through a reference-counted, singly linked
 * cache. Load looks in the cache first. It then tries the caller's module, the library's own
 * module and, for string names only, .BMP and .ICO files, whose bytes go through the dibparse
 * decoders before GDI objects are made. Each successful load either adds a count to an existing
 * entry or appends a new one. VellumReleasePicture removes a count and deletes the images when the
 * count reaches zero or on force; the size and draw functions use only the record they are given.
 */
#include "core/picture.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/dibparse.h"

namespace {

// Allocated with GlobalAlloc with room for the name after the struct; count is the number of loads
// not yet released.
struct CacheEntry {
    CacheEntry* next;
    HINSTANCE owner; // 0 for pictures read from files
    WORD kind;
    HANDLE image;
    HPALETTE palette;
    int count;
    char name[1]; // the name follows, as given
};

CacheEntry* g_cache;

// Integer resource IDs become "#" and the number, so they can be compared with lstrcmpiA like
// names; a string name "#12" therefore matches ID 12.
std::string NameKey(const char* name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<UINT_PTR>(name));
    return name;
}

// Builds a logical palette from the normal-form table. The entries are stored blue, green, red, so
// they are reordered into PALETTEENTRY's red, green, blue. A picture without a table gets no
// palette.
HPALETTE PaletteOf(const vellum::DecodedDib& dib) {
    if (dib.colours == 0) return nullptr;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * size_t(dib.colours));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(dib.colours);
    for (int i = 0; i < dib.colours; ++i) {
        const BYTE* q = dib.info.data() + 40 + i * 4;
        lp->palPalEntry[i] = {q[2], q[1], q[0], 0};
    }
    return CreatePalette(lp);
}

// The palette is realised in the screen DC so that the device bitmap's colours map to it. It is
// kept in the record for drawing, and deleted if the bitmap cannot be made.
bool MakeDib(const vellum::DecodedDib& dib, PictureRecord& out) {
    HDC screen = GetDC(nullptr);
    HPALETTE palette = PaletteOf(dib);
    HPALETTE old = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
    if (palette) RealizePalette(screen);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.info.data());
    HBITMAP bitmap =
        CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, dib.bits.data(), info, DIB_RGB_COLORS);
    if (old) SelectPalette(screen, old, FALSE);
    ReleaseDC(nullptr, screen);
    if (!bitmap) {
        if (palette) DeleteObject(palette);
        return false;
    }
    out.kind = PK_DIB;
    out.image = bitmap;
    out.palette = palette;
    return true;
}

bool BitmapResource(HINSTANCE instance, const char* name, PictureRecord& out) {
    // Bitmap resource data is a packed DIB with no file header.
    HRSRC found = FindResourceA(instance, name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    if (!found) return false;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    vellum::DecodedDib dib;
    if (data && vellum::DecodePackedDib(static_cast<const uint8_t*>(data),
                                        SizeofResource(instance, found), dib))
        return MakeDib(dib, out);
    return false;
}

bool IconResource(HINSTANCE instance, const char* name, PictureRecord& out) {
    // The group must exist before LoadIconA is called; LoadIconA loads the system icon size.
    if (!FindResourceA(instance, name, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */)) return false;
    HICON icon = LoadIconA(instance, name);
    if (!icon) return false;
    out.kind = PK_ICON;
    out.image = icon;
    out.palette = nullptr;
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    // Files above the pixel limit plus 4096 bytes, allowing for headers and a table, are refused
    // before any read. An empty file reads as success and is then rejected by the decoder.
    bool ok = high == 0 && size != INVALID_FILE_SIZE && size <= vellum::kMaxPictureBytes + 4096;
    if (ok) {
        bytes.resize(size);
        DWORD got = 0;
        ok = size == 0 || (ReadFile(file, bytes.data(), size, &got, nullptr) && got == size);
    }
    CloseHandle(file);
    return ok;
}

bool HasExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    // A dot counts only when no path separator follows it, so "a.b\\pic" has no extension.
    return dot && !std::strpbrk(dot, "\\/");
}

bool BitmapFile(const char* name, PictureRecord& out) {
    std::string path = name;
    if (!HasExtension(name)) path += ".BMP";
    std::vector<uint8_t> bytes;
    vellum::DecodedDib dib;
    return ReadWholeFile(path, bytes) && vellum::DecodeBmpFile(bytes.data(), bytes.size(), dib) &&
           MakeDib(dib, out);
}

bool IconFile(const char* name, PictureRecord& out) {
    std::string path = name;
    if (!HasExtension(name)) path += ".ICO";
    std::vector<uint8_t> bytes;
    size_t offset, length;
    const int side = GetSystemMetrics(SM_CXICON);
    if (!ReadWholeFile(path, bytes) ||
        !vellum::FindIconImage(bytes.data(), bytes.size(), side, offset, length))
        return false;
    // The icon is created at the system icon size from the image FindIconImage chose.
    HICON icon = CreateIconFromResourceEx(bytes.data() + offset, DWORD(length), TRUE, 0x00030000,
                                          side, GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    if (!icon) return false;
    out.kind = PK_ICON;
    out.image = icon;
    out.palette = nullptr;
    return true;
}

// Icons are destroyed with DestroyIcon and bitmaps with DeleteObject; the palette is deleted
// separately.
void DeleteImages(WORD kind, HANDLE image, HPALETTE palette) {
    if (kind == PK_ICON)
        DestroyIcon(static_cast<HICON>(image));
    else if (image)
        DeleteObject(image);
    if (palette) DeleteObject(palette);
}

int Load(HINSTANCE instance, const char* name, PictureRecord& out) {
    const HINSTANCE library = vellum::ModuleInstance();
    const std::string key = NameKey(name);
    // A cache hit needs a case-insensitive key match and an owner that is the caller's module, the
    // library or null; file pictures therefore match any module. A hit shares the cached handles
    // and adds one to the count.
    for (CacheEntry* e = g_cache; e; e = e->next) {
        if ((e->owner == instance || e->owner == library || e->owner == nullptr) &&
            lstrcmpiA(e->name, key.c_str()) == 0) {
            out = {e->kind, e->image, e->palette};
            ++e->count;
            return 1;
        }
    }
    PictureRecord loaded = {};
    HINSTANCE owner = nullptr;
    // Search order is the caller's module, then the library, then files; integer IDs are never
    // tried as files.
    if (BitmapResource(instance, name, loaded) || IconResource(instance, name, loaded))
        owner = instance;
    else if (BitmapResource(library, name, loaded) || IconResource(library, name, loaded))
        owner = library;
    else if (IS_INTRESOURCE(name) || !(BitmapFile(name, loaded) || IconFile(name, loaded)))
        return 0;
    // sizeof(CacheEntry) already includes name[1], so key.size() more bytes hold the key and its
    // terminator.
    auto* e = static_cast<CacheEntry*>(GlobalAlloc(GPTR, sizeof(CacheEntry) + key.size()));
    if (!e) {
        DeleteImages(loaded.kind, loaded.image, loaded.palette);
        return 0;
    }
    std::memcpy(e->name, key.c_str(), key.size() + 1);
    e->owner = owner;
    e->kind = loaded.kind;
    e->image = loaded.image;
    e->palette = loaded.palette;
    e->count = 1;
    // New entries are appended at the tail, so older entries are found first.
    CacheEntry** tail = &g_cache;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
    out = loaded;
    return 1;
}

} // namespace

VEXPORT int VAPI VellumLoadPicture(HINSTANCE instance, const char* name, PictureRecord* picture) {
    if (!picture) return 0;
    *picture = {};
    if (!name || (!IS_INTRESOURCE(name) && !*name)) return 0;
    return int(vellum::Guarded([&]() -> LRESULT { return Load(instance, name, *picture); }));
}

// The cache entry is found by image handle. When its count reaches zero, or on force, the entry is
// unlinked and the images are deleted. A picture missing from the cache is deleted only when
// forced. The record is always cleared, and 1 is returned only when images were deleted.
VEXPORT int VAPI VellumReleasePicture(PictureRecord* picture, BOOL force) {
    if (!picture || !picture->image) return 0;
    int deleted = 0;
    for (CacheEntry** link = &g_cache; *link; link = &(*link)->next) {
        CacheEntry* e = *link;
        if (e->image != picture->image) continue;
        // A forced release also forgets the entry: it would otherwise hand
        // the deleted images to the next caller.
        if (--e->count <= 0 || force) {
            *link = e->next;
            GlobalFree(e);
            force = TRUE;
        }
        break;
    }
    if (force) {
        DeleteImages(picture->kind, picture->image, picture->palette);
        deleted = 1;
    }
    *picture = {};
    return deleted;
}

VEXPORT int VAPI VellumPictureSize(const PictureRecord* picture, SIZE* size) {
    if (!picture || !size || !picture->image) return 0;
    // Icons report the system icon size, not the size of the loaded image.
    if (picture->kind == PK_ICON) {
        size->cx = GetSystemMetrics(SM_CXICON);
        size->cy = GetSystemMetrics(SM_CYICON);
        return 1;
    }
    BITMAP info = {};
    if (!GetObjectA(picture->image, sizeof info, &info)) return 0;
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
    return 1;
}

VEXPORT int VAPI VellumDrawPicture(HDC dc, const PictureRecord* picture, int x, int y,
                                   COLORREF transparent) {
    if (!dc || !picture || !picture->image) return 0;
    // Icons are drawn with DrawIcon, and transparent is ignored for them.
    if (picture->kind == PK_ICON) return DrawIcon(dc, x, y, static_cast<HICON>(picture->image));
    SIZE size;
    if (!VellumPictureSize(picture, &size)) return 0;
    HPALETTE oldPalette = nullptr;
    // The palette is selected as a background palette and realised before the copy.
    if (picture->kind == PK_DIB && picture->palette) {
        oldPalette = SelectPalette(dc, picture->palette, TRUE);
        RealizePalette(dc);
    }
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, picture->image);
    // A transparent value of 0 means a plain copy, so black can never be the transparent colour.
    BOOL ok = transparent ? GdiTransparentBlt(dc, x, y, size.cx, size.cy, src, 0, 0, size.cx,
                                              size.cy, transparent)
                          : BitBlt(dc, x, y, size.cx, size.cy, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
    return ok ? 1 : 0;
}
