// The library's resources, picture loading by name with its cache, and the
// decoding of picture files, good and damaged.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vellum_api.h"

namespace {

// The tests expect these values in PictureRecord::kind after a bitmap load and after an icon load.
// A failed load leaves kind at 0.
constexpr WORD kBitmap = 3, kIcon = 2;

// This is the module handle of the running executable, passed as the instance to every load. File
// paths in the later tests go through the same call, with the path in place of a resource name.
HINSTANCE Self() {
    return GetModuleHandleA(nullptr);
}

// Each named or numbered picture must load as a bitmap with the listed size. Reloading a name in
// lower case must return the very same image handle, which shows that lookup ignores case and that
// both records share one cached bitmap.
TEST(Resources, NamedBitmapsHaveTheirSizes) {
    struct Entry {
        const char* name;
        int width, height;
    } entries[] = {
        {"HC1", 13, 13},  {"HC2", 13, 13},    {"HC3", 13, 13},   {"HC4", 13, 13},  {"HC5", 13, 13},
        {"HC6", 13, 13},  {"HR1", 13, 13},    {"HR2", 13, 13},   {"HR3", 13, 13},  {"HR4", 13, 13},
        {"CB1", 13, 13},  {"CB2", 13, 13},    {"CB3", 13, 13},   {"CB4", 13, 13},  {"CB5", 13, 13},
        {"CB6", 13, 13},  {"RB1", 13, 13},    {"RB2", 13, 13},   {"RB3", 13, 13},  {"RB4", 13, 13},
        {"OK", 10, 10},   {"CANCEL", 10, 10}, {"OK1", 28, 27},   {"OK2", 28, 27},  {"CAN1", 24, 27},
        {"CAN2", 24, 27}, {"CLR", 12, 12},    {"GPUSH", 21, 12}, {"HLP1", 19, 31}, {"HLP2", 19, 31},
    };
    for (const Entry& e : entries) {
        PictureRecord p = {};
        ASSERT_EQ(V().VellumLoadPicture(Self(), e.name, &p), 1) << e.name;
        EXPECT_EQ(p.kind, kBitmap) << e.name;
        EXPECT_NE(p.palette, nullptr) << e.name; // 16 colours
        SIZE s = {};
        ASSERT_EQ(V().VellumPictureSize(&p, &s), 1);
        EXPECT_EQ(s.cx, e.width) << e.name;
        EXPECT_EQ(s.cy, e.height) << e.name;
        // Names are compared without case.
        std::string lower = e.name;
        for (char& c : lower)
            c = char(tolower(c));
        // This load happens while p is still held, so the cache hands back p's handle instead of
        // building a second bitmap.
        PictureRecord again = {};
        ASSERT_EQ(V().VellumLoadPicture(Self(), lower.c_str(), &again), 1);
        EXPECT_EQ(again.image, p.image) << e.name;
        // Neither release is forced, so the shared bitmap survives the first release and is freed
        // only by the second, as CacheCountsReferences checks.
        V().VellumReleasePicture(&again, FALSE);
        V().VellumReleasePicture(&p, FALSE);
    }
    struct Numbered {
        int id, width, height;
    } arrows[] = {{2002, 7, 9}, {2004, 7, 9}, {2003, 9, 12}, {2005, 9, 12}};
    // Numbered resources go through MAKEINTRESOURCEA, so the name argument carries an integer id
    // rather than a string pointer.
    for (const Numbered& a : arrows) {
        PictureRecord p = {};
        ASSERT_EQ(V().VellumLoadPicture(Self(), MAKEINTRESOURCEA(a.id), &p), 1) << a.id;
        SIZE s;
        V().VellumPictureSize(&p, &s);
        EXPECT_EQ(s.cx, a.width) << a.id;
        EXPECT_EQ(s.cy, a.height) << a.id;
        V().VellumReleasePicture(&p, FALSE);
    }
}

TEST(Resources, CursorsIconAndCaptions) {
    for (int id : {4301, 4302, 4303, 4304}) {
        HCURSOR c = LoadCursorA(V().module, MAKEINTRESOURCEA(id));
        ASSERT_NE(c, nullptr) << id;
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(c, &info)) << id;
        BITMAP mask;
        GetObjectA(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, 32) << id;
        // GetIconInfo on a monochrome cursor gives no colour bitmap and a mask twice as tall, with
        // the AND and XOR halves stacked. A 32 x 32 cursor therefore reports height 64 when
        // hbmColor is null and 32 otherwise.
        EXPECT_EQ(mask.bmHeight, info.hbmColor ? 32 : 64) << id;
        EXPECT_FALSE(info.fIcon) << id;
        // GetIconInfo gives the caller ownership of both bitmaps, so they are deleted on every
        // pass to avoid leaking two GDI objects per cursor.
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    }
    HICON icon =
        static_cast<HICON>(LoadImageA(V().module, MAKEINTRESOURCEA(3000), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    DestroyIcon(icon);

    // These are the expected strings for ids 1250 to 1262 in order, so the empty entry belongs to
    // id 1255.
    const char* captions[] = {"441;%s",
                              "441;%s",
                              "333w;%s;HC1:HC2:HC3:HC4",
                              "333;%s;HR1:HR2:HR3:HR2",
                              "333;%s;HC1:HC2:HC3:HC4:HC5:HC6",
                              "",
                              "441;%s",
                              "HBPush",
                              "HBPush",
                              "HBCheck",
                              "HBRadio",
                              "HB3State",
                              "HBPush"};
    for (int i = 0; i < 13; ++i) {
        char text[64] = "none";
        LoadStringA(V().module, 1250 + i, text, sizeof text);
        EXPECT_STREQ(text, captions[i]) << 1250 + i;
    }
}

// Release returns 0 while other records still hold the bitmap and 1 once it is deleted. Two loads
// of HC2 share one handle. The first release clears a.image but leaves the bitmap readable. The
// second release returns 1, after which GetObjectA fails on the old handle.
TEST(Pictures, CacheCountsReferences) {
    PictureRecord a = {}, b = {};
    ASSERT_EQ(V().VellumLoadPicture(Self(), "HC2", &a), 1);
    ASSERT_EQ(V().VellumLoadPicture(Self(), "HC2", &b), 1);
    EXPECT_EQ(a.image, b.image);
    HANDLE image = a.image;
    BITMAP info;
    EXPECT_EQ(V().VellumReleasePicture(&a, FALSE), 0);
    EXPECT_EQ(a.image, nullptr);
    EXPECT_NE(GetObjectA(image, sizeof info, &info), 0); // still held by b
    EXPECT_EQ(V().VellumReleasePicture(&b, FALSE), 1);
    EXPECT_EQ(GetObjectA(image, sizeof info, &info), 0);

    // A forced release deletes at once and forgets the entry, so that the
    // next load does not hand out the deleted bitmap.
    ASSERT_EQ(V().VellumLoadPicture(Self(), "HC3", &a), 1);
    ASSERT_EQ(V().VellumLoadPicture(Self(), "HC3", &b), 1);
    image = a.image;
    // A forced release returns 1 and deletes the bitmap even though b still refers to it.
    EXPECT_EQ(V().VellumReleasePicture(&a, TRUE), 1);
    EXPECT_EQ(GetObjectA(image, sizeof info, &info), 0);
    PictureRecord c = {};
    // After the forced release, a fresh load of the same name must build a new bitmap. GetObjectA
    // succeeding on c.image shows it is a live handle, not the deleted one.
    ASSERT_EQ(V().VellumLoadPicture(Self(), "HC3", &c), 1);
    EXPECT_NE(GetObjectA(c.image, sizeof info, &info), 0);
    V().VellumReleasePicture(&c, FALSE);

    // Failed loads return 0 and leave kind and image zero. Empty and null names fail in the same
    // way, and a forced release of a record that holds nothing returns 0.
    PictureRecord none = {};
    EXPECT_EQ(V().VellumLoadPicture(Self(), "NoSuchPicture", &none), 0);
    EXPECT_EQ(none.kind, 0);
    EXPECT_EQ(none.image, nullptr);
    EXPECT_EQ(V().VellumLoadPicture(Self(), "", &none), 0);
    EXPECT_EQ(V().VellumLoadPicture(Self(), nullptr, &none), 0);
    EXPECT_EQ(V().VellumReleasePicture(&none, TRUE), 0);
}

// Pixels of the picture that match the key RGB(0, 255, 0) are skipped, so the white background
// shows at (0, 0). Other pixels, such as the tick, are copied. With a key of 0 the same corner
// shows the picture's own green.
TEST(Pictures, TransparentColourShowsTheBackground) {
    PictureRecord p = {};
    ASSERT_EQ(V().VellumLoadPicture(Self(), "OK", &p), 1);
    // The canvas is made compatible with the screen, not with the new memory DC. A bitmap made
    // from a fresh memory DC would be monochrome, and the colour checks below would fail.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 10, 10);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all = {0, 0, 10, 10};
    // The canvas is filled white first, so pixels skipped by the key can be told apart from drawn
    // ones.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(V().VellumDrawPicture(dc, &p, 0, 0, RGB(0, 255, 0)), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4, 8), RGB(0, 128, 0)); // the tick's dark green
    EXPECT_EQ(V().VellumDrawPicture(dc, &p, 0, 0, 0), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 255, 0)); // opaque
    // The original bitmap is selected back before the canvas is deleted, because GDI does not
    // delete a bitmap while it is still selected into a DC.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    V().VellumReleasePicture(&p, FALSE);
}

// ---- Picture files ------------------------------------------------------------------

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    // Fields are written low byte first, matching BMP and ICO layout. Put32 splits the value into
    // two 16-bit halves, so 0x12345678 becomes 78 56 34 12.
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    Put16(v, at, x);
    Put16(v, at + 2, x >> 16);
}

// A .BMP file with a 40-byte header; colours are blue, green, red triples.
std::vector<uint8_t> Bmp(int width, int height, int bits, int compression,
                         const std::vector<uint32_t>& colours, const std::vector<uint8_t>& pixels) {
    // The buffer holds the 14-byte file header, the 40-byte info header, then 4 bytes per colour.
    // Two colours give 14 + 40 + 8 = 62 bytes.
    std::vector<uint8_t> f(14 + 40 + colours.size() * 4, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The pixel offset at byte 10 is taken before the pixels are appended, so the pixels start
    // right after the colour table.
    Put32(f, 10, uint32_t(f.size()));
    Put32(f, 14, 40);
    Put32(f, 18, uint32_t(width));
    Put32(f, 22, uint32_t(height));
    Put16(f, 26, 1);
    Put16(f, 28, uint32_t(bits));
    Put32(f, 30, uint32_t(compression));
    // Byte 34 holds the pixel byte count and byte 46 the colours used. The resolution fields and
    // the important-colours field stay zero.
    Put32(f, 34, uint32_t(pixels.size()));
    Put32(f, 46, uint32_t(colours.size()));
    for (size_t i = 0; i < colours.size(); ++i)
        Put32(f, 54 + i * 4, colours[i]);
    f.insert(f.end(), pixels.begin(), pixels.end());
    // The file size at byte 2 is written last, so it counts the appended pixels.
    Put32(f, 2, uint32_t(f.size()));
    return f;
}

// The same picture with the 12-byte header and 3-byte colours.
std::vector<uint8_t> CoreBmp(int width, int height, int bits, const std::vector<uint32_t>& colours,
                             const std::vector<uint8_t>& pixels) {
    // The core layout has a 12-byte header with 16-bit width, height, planes and bits, and 3 bytes
    // per colour. Unlike Bmp, it leaves the file size at byte 2 as zero.
    std::vector<uint8_t> f(14 + 12 + colours.size() * 3, 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 10, uint32_t(f.size()));
    Put32(f, 14, 12);
    Put16(f, 18, uint32_t(width));
    Put16(f, 20, uint32_t(height));
    Put16(f, 22, 1);
    Put16(f, 24, uint32_t(bits));
    for (size_t i = 0; i < colours.size(); ++i) {
        // Only the low three bytes of each colour are kept, so 0x00FF0000 is stored as 00 00 FF.
        f[26 + i * 3] = uint8_t(colours[i]);
        f[27 + i * 3] = uint8_t(colours[i] >> 8);
        f[28 + i * 3] = uint8_t(colours[i] >> 16);
    }
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// A 16 x 16 icon file with a 4-bit image.
std::vector<uint8_t> Ico() {
    const int side = 16;
    // The image holds a 40-byte header, a 16-entry palette of 64 bytes, colour rows of 8 bytes (16
    // pixels at 4 bits each), and mask rows of 4 bytes (16 bits padded to 32). That totals 40 + 64
    // + 128 + 64 = 296 bytes.
    std::vector<uint8_t> image(40 + 16 * 4 + 8 * side + 4 * side, 0);
    Put32(image, 0, 40);
    Put32(image, 4, side);
    // The height is twice the side, because an icon image's header counts the colour and mask
    // halves together. The "icon height odd" case breaks this rule.
    Put32(image, 8, side * 2);
    Put16(image, 12, 1);
    Put16(image, 14, 4);
    Put32(image, 40 + 9 * 4, 0x00FF0000); // entry 9 red
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < 8; ++x)
            image[40 + 64 + size_t(y) * 8 + size_t(x)] = 0x99;
    // The file is a 6-byte header, one 16-byte directory entry, then the image at offset 22. Type
    // 1 and count 1 sit at bytes 2 and 4. The entry holds width, height, planes at byte 10, bits
    // at byte 12, image size at byte 14 and offset at byte 18.
    std::vector<uint8_t> f(6 + 16 + image.size(), 0);
    std::copy(image.begin(), image.end(), f.begin() + 22);
    Put16(f, 2, 1);
    Put16(f, 4, 1);
    f[6] = side;
    f[7] = side;
    Put16(f, 10, 1);
    Put16(f, 12, 4);
    Put32(f, 14, uint32_t(image.size()));
    Put32(f, 18, 22);
    return f;
}

// Each test gets a temporary folder named after the process. Write records every path, so TearDown
// can delete the files first, since RemoveDirectoryA only removes an empty folder.
class PictureFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        dir_ = std::string(temp) + "vellum-pictures-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(dir_.c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string& f : files_)
            DeleteFileA(f.c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir_ + "\\" + name;
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(h);
        files_.push_back(path);
        return path;
    }
    // Loads a file by path and reads the colour of pixel (x, y).
    COLORREF Pixel(const PictureRecord& p, int x, int y) {
        // This draws the already loaded record opaquely at the origin of a 64 x 64 canvas and
        // reads back one pixel. The canvas covers every picture used in these tests.
        HDC dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        HBITMAP canvas = CreateCompatibleBitmap(screen, 64, 64);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, canvas);
        V().VellumDrawPicture(dc, &p, 0, 0, 0);
        COLORREF c = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteObject(canvas);
        DeleteDC(dc);
        return c;
    }
    std::string dir_;
    std::vector<std::string> files_;
};

// Each file is written, loaded by path, and checked for kind, size and the colours at two opposite
// corners. Rows are stored bottom-up unless the height is negative. In true.bmp the first stored
// row, blue then red, is the bottom, so the top-left pixel comes from the second row, green. Each
// 24-bit row of 6 bytes is padded to 8.
TEST_F(PictureFiles, GoodFilesLoad) {
    const std::vector<uint32_t> two = {0x000000FF /* blue */, 0x00FF0000 /* red */};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height;
        COLORREF topLeft, bottomRight;
    } cases[] = {
        // 24 bits, 2 x 2, bottom-up: rows (blue, red) at the bottom, (green, white) on top.
        {"true.bmp",
         Bmp(2, 2, 24, 0, {}, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0}),
         2, 2, RGB(0, 255, 0), RGB(255, 0, 0)},
        // Top-down rows.
        {"topdown.bmp",
         Bmp(2, -2, 24, 0, {}, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0}),
         2, 2, RGB(0, 0, 255), RGB(255, 255, 255)},
        // 1 bit: a blue pixel then a red one, on both rows.
        {"mono.bmp", Bmp(2, 2, 1, 0, two, {0x40, 0, 0, 0, 0x40, 0, 0, 0}), 2, 2, RGB(0, 0, 255),
         RGB(255, 0, 0)},
        // 4 bits with two colours used.
        {"four.bmp", Bmp(3, 1, 4, 0, two, {0x01, 0x00, 0, 0}), 3, 1, RGB(0, 0, 255),
         RGB(0, 0, 255)},
        // Run-length, 8 bits: bottom row 3 x red, top row absolute blue, red, blue.
        {"rle8.bmp", Bmp(3, 2, 8, 1, two, {3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1}), 3, 2,
         RGB(0, 0, 255), RGB(255, 0, 0)},
        // Run-length, 4 bits: 4 pixels alternating blue and red on one row.
        {"rle4.bmp", Bmp(4, 1, 4, 2, two, {4, 0x01, 0, 1}), 4, 1, RGB(0, 0, 255), RGB(255, 0, 0)},
        // The 12-byte header.
        {"core.bmp", CoreBmp(2, 1, 1, two, {0x40, 0, 0, 0}), 2, 1, RGB(0, 0, 255), RGB(255, 0, 0)},
    };
    // In rle8.bmp, the pair 3, 1 draws three pixels of index 1, red. Then 0, 0 ends the row, 0, 3
    // starts three absolute indices padded to an even count, and 0, 1 ends the picture.
    for (const Case& c : cases) {
        std::string path = Write(c.name, c.bytes);
        PictureRecord p = {};
        ASSERT_EQ(V().VellumLoadPicture(Self(), path.c_str(), &p), 1) << c.name;
        EXPECT_EQ(p.kind, kBitmap) << c.name;
        SIZE s;
        V().VellumPictureSize(&p, &s);
        EXPECT_EQ(s.cx, c.width) << c.name;
        EXPECT_EQ(s.cy, c.height) << c.name;
        EXPECT_EQ(Pixel(p, 0, 0), c.topLeft) << c.name;
        EXPECT_EQ(Pixel(p, c.width - 1, c.height - 1), c.bottomRight) << c.name;
        V().VellumReleasePicture(&p, FALSE);
    }
    // ".BMP" is added to a name without extension; ".ICO" is tried after it.
    std::string base = Write("noext.BMP", cases[0].bytes);
    base.resize(base.size() - 4);
    PictureRecord p = {};
    ASSERT_EQ(V().VellumLoadPicture(Self(), base.c_str(), &p), 1);
    EXPECT_EQ(p.kind, kBitmap);
    V().VellumReleasePicture(&p, FALSE);

    std::string icon = Write("mark.ICO", Ico());
    icon.resize(icon.size() - 4);
    ASSERT_EQ(V().VellumLoadPicture(Self(), icon.c_str(), &p), 1);
    EXPECT_EQ(p.kind, kIcon);
    SIZE s;
    V().VellumPictureSize(&p, &s);
    // The size reported is the system icon width, not the 16 pixels stored in the file.
    EXPECT_EQ(s.cx, GetSystemMetrics(SM_CXICON));
    V().VellumReleasePicture(&p, FALSE);
}

TEST_F(PictureFiles, DamagedFilesAreNotFound) {
    const std::vector<uint32_t> two = {0xFF, 0xFF0000};
    // The good file is a 2 x 2, 24-bit picture with two 8-byte padded rows, 70 bytes in all. Each
    // damaged case below changes one field at its Bmp offset or cuts the buffer.
    const std::vector<uint8_t> good = Bmp(2, 2, 24, 0, {}, std::vector<uint8_t>(16, 0x7F));
    // f is taken by value, so every case patches its own copy and good stays intact.
    auto with = [](std::vector<uint8_t> f, size_t at, uint32_t value, int bytes) {
        if (bytes == 2)
            Put16(f, at, value);
        else
            Put32(f, at, value);
        return f;
    };
    auto cut = [](std::vector<uint8_t> f, size_t size) {
        f.resize(size);
        return f;
    };
    std::vector<uint8_t> bigIcon = Ico();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic", with(good, 0, 'X', 2)},
        {"short header", cut(good, 20)},
        {"header size 64", with(good, 14, 64, 4)},
        {"header size 0", with(good, 14, 0, 4)},
        {"width 0", with(good, 18, 0, 4)},
        {"negative width", with(good, 18, 0xFFFFFFFE, 4)},
        {"absurd width", with(good, 18, 0x7FFFFFFF, 4)},
        {"absurd height", with(good, 22, 0x40000000, 4)},
        {"absurd negative height", with(good, 22, 0x80000000, 4)},
        {"height 0", with(good, 22, 0, 4)},
        {"two planes", with(good, 26, 2, 2)},
        {"16 bits", with(good, 28, 16, 2)},
        {"32 bits", with(good, 28, 32, 2)},
        {"0 bits", with(good, 28, 0, 2)},
        {"bit fields", with(good, 30, 3, 4)},
        {"run-length 8 on 24 bits", with(good, 30, 1, 4)},
        {"short pixels", cut(good, good.size() - 1)},
        {"offset past the end", with(good, 10, 100000, 4)},
        {"offset inside the header", with(good, 10, 20, 4)},
        {"too many colours", with(Bmp(2, 2, 8, 0, two, std::vector<uint8_t>(8, 0)), 46, 300, 4)},
        {"colours past the end", with(Bmp(2, 1, 8, 0, two, {0, 1, 0, 0}), 46, 200, 4)},
        {"run past the row", Bmp(3, 1, 8, 1, two, {9, 1, 0, 1})},
        {"run past the picture", Bmp(3, 1, 8, 1, two, {0, 0, 0, 0, 3, 1})},
        {"delta past the picture", Bmp(3, 1, 8, 1, two, {0, 2, 200, 0, 1, 1})},
        {"absolute run past the data", Bmp(3, 1, 8, 1, two, {0, 3, 1})},
        {"run-length top-down", with(Bmp(3, 1, 8, 1, two, {3, 1, 0, 1}), 22, 0xFFFFFFFF, 4)},
        {"icon count 0", with(Ico(), 4, 0, 2)},
        {"icon entry past the end", with(Ico(), 18, 100000, 4)},
        {"icon bytes past the end", with(Ico(), 14, 100000, 4)},
        {"icon image header", with(Ico(), 22, 12, 4)},
        {"icon height odd", with(Ico(), 22 + 8, 33, 4)},
        {"icon image too short", with(Ico(), 14, 60, 4)},
        {"icon type", with(Ico(), 2, 7, 2)},
    };
    for (const Case& c : cases) {
        // Names beginning with "icon" get ".ico" and the rest ".bmp". The case index, &c - cases,
        // keeps every file name unique within the folder.
        bool icon = std::strncmp(c.name, "icon", 4) == 0;
        std::string path = Write(
            std::string("bad") + std::to_string(&c - cases) + (icon ? ".ico" : ".bmp"), c.bytes);
        PictureRecord p = {};
        // Every damaged file must fail and leave the record as zero as it started, with no image
        // and kind 0.
        EXPECT_EQ(V().VellumLoadPicture(Self(), path.c_str(), &p), 0) << c.name;
        EXPECT_EQ(p.image, nullptr) << c.name;
        EXPECT_EQ(p.kind, 0) << c.name;
    }
}

} // namespace

VELLUM_TEST_MAIN()
