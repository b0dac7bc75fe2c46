// Reading and writing the binary form of grid definitions.  All numbers are
// little-endian and unaligned; strings are a 16-bit length and that many
// characters.
#include "grid/gridfile.h"

#include <cstring>

#include "base/memory.h"

namespace vellum {

namespace {

// Accepts only the four version words the header declares; HGLoad rejects a file whose first word
// is anything else, and HGSave refuses to write any other version.
bool KnownVersion(int version) {
    return version == kGridFileVersion1 || version == kGridFileVersion2 ||
           version == kGridFileVersion3 || version == kGridFileVersion4;
}

// Versions 3 and 4 carry three more 16-bit words after the name: the units, a reserved word and
// the minimum rows. The reader and the writer both branch on this test, so the two stay in step.
bool HasUnits(int version) {
    return version == kGridFileVersion3 || version == kGridFileVersion4;
}

// Wraps the caller's reader with a failure flag that stays set. After the first failed read, every
// later read is skipped and yields zeros, so a whole record can be read and ok() tested once at
// the end.
class In {
  public:
    In(GridReader reader, void* context) : reader_(reader), context_(context) {}
    bool ok() const { return ok_; }

    void bytes(void* out, int n) {
        if (!ok_ || n == 0) return;
        // On a failed read the buffer is zeroed, so the number readers built on this return 0
        // rather than whatever the reader left behind.
        if (reader_(context_, out, n) != 0) {
            ok_ = false;
            std::memset(out, 0, size_t(n));
        }
    }
    uint8_t u8() {
        uint8_t b[1] = {};
        bytes(b, 1);
        return b[0];
    }
    uint16_t u16() {
        uint8_t b[2] = {};
        bytes(b, 2);
        // The first byte is the low one. For example, bytes 0x34 then 0x12 give 0x1234.
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        bytes(b, 4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    // A string of the given length; null once a read has failed.
    char* chars(uint16_t length) {
        if (!ok_) return nullptr;
        // One byte more than the stored characters is allocated. A failed allocation sets the same
        // failure flag as a failed read.
        char* text = static_cast<char*>(MemAlloc(size_t(length) + 1));
        if (!text) {
            ok_ = false;
            return nullptr;
        }
        bytes(text, length);
        if (!ok_) {
            MemFree(text);
            return nullptr;
        }
        return text;
    }
    // A length word followed by that many characters; an empty string still allocates.
    char* string() { return chars(u16()); }

  private:
    GridReader reader_;
    void* context_;
    bool ok_ = true;
};

// The writing twin of In. Its failure flag also stays set, so once the writer fails, nothing
// further reaches it.
class Out {
  public:
    Out(GridWriter writer, void* context) : writer_(writer), context_(context) {}
    bool ok() const { return ok_; }

    void bytes(const void* data, int n) {
        // An empty string makes no call to the writer.
        if (ok_ && n > 0 && writer_(context_, data, n) != 0) ok_ = false;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    // Takes a 32-bit value and writes only its low 16 bits. HGSave checks every length against
    // 0xFFFF first, so a length is never cut here.
    void u16(uint32_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    // The characters go out without a terminator, and a null string is written as length 0. This
    // matches what In::string expects.
    void string(const char* text) {
        size_t n = text ? std::strlen(text) : 0;
        u16(uint32_t(n));
        bytes(text, int(n));
    }

  private:
    GridWriter writer_;
    void* context_;
    bool ok_ = true;
};

// Counts a null string as 0, exactly as Out::string writes it, so HGSave's limit checks measure
// what will be written.
size_t TextLength(const char* text) {
    return text ? std::strlen(text) : 0;
}

// The name of a version-2 definition is stored with its length twice.  The
// two lengths must agree, else the header is not one this reader knows.
char* ReadName(In& in, int version) {
    uint16_t length = in.u16();
    // The second length word is read only for version 2. A mismatch gives null, and HGLoad then
    // gives up on the whole file.
    if (version == kGridFileVersion2 && in.u16() != length) return nullptr;
    return in.chars(length);
}

// One field record; null when the record is cut short (or memory is).
GridField* ReadField(In& in) {
    // The field layout is flags, width, drop height, size, five single bytes, a 32-bit value, the
    // title, and the picture, in the order HGSave writes them. Reads after a failure yield zeros
    // and null strings, so the record is always read to its end.
    uint16_t flags = in.u16();
    int16_t width = int16_t(in.u16());
    int16_t dropHeight = int16_t(in.u16());
    int16_t size = int16_t(in.u16());
    // Each declarator here is initialised in turn, so the five bytes are read in their file order.
    uint8_t cls = in.u8(), type = in.u8(), cls2 = in.u8(), type2 = in.u8(), kind = in.u8();
    uint32_t value = in.u32();
    char* title = in.string();
    char* picture = in.string();
    GridField* field = nullptr;
    if (in.ok())
        field = HGFieldCreate(title, flags, width, dropHeight, cls, type, cls2, type2, size, kind,
                              value, picture);
    // Both strings are freed whether or not a field was made, so the field must not keep these
    // pointers.
    MemFree(title);
    MemFree(picture);
    return field;
}

// A cursor into a caller's block and the number of bytes left after it.
struct MemoryReader {
    const uint8_t* at;
    size_t left;
};

int VAPI ReadMemory(void* context, void* buffer, int bytes) {
    auto* m = static_cast<MemoryReader*>(context);
    // A request for more than is left fails without copying or consuming anything. For example,
    // with 3 bytes left, a 4-byte read returns 1 and In's failure flag trips.
    if (bytes < 0 || size_t(bytes) > m->left) return 1;
    std::memcpy(buffer, m->at, size_t(bytes));
    m->at += bytes;
    m->left -= size_t(bytes);
    return 0;
}

} // namespace

// The reader state lives on this stack frame and is needed only for the HGLoad call.
GridDef* LoadGridFromMemory(const void* bytes, size_t size) {
    if (!bytes) return nullptr;
    MemoryReader m = {static_cast<const uint8_t*>(bytes), size};
    return HGLoad(ReadMemory, &m);
}

} // namespace vellum

using namespace vellum;

VEXPORT GridDef* VAPI HGLoad(GridReader reader, void* context) {
    if (!reader) return nullptr;
    In in(reader, context);
    const uint16_t version = in.u16();
    // The version is read and checked before anything else; a short or unknown header gives null.
    if (!in.ok() || !KnownVersion(version)) return nullptr;
    uint32_t flags = in.u32();
    int16_t fixedColumns = int16_t(in.u16());
    int16_t rowHeight = int16_t(in.u16());
    int16_t rowNumberWidth = int16_t(in.u16());
    int16_t titleHeight = int16_t(in.u16());
    char* name = ReadName(in, version);
    if (!name) return nullptr;
    int16_t units = 0, reserved = 0, minimumRows = 0;
    if (HasUnits(version)) {
        units = int16_t(in.u16());
        reserved = int16_t(in.u16());
        minimumRows = int16_t(in.u16());
    }
    // Version 1 files have no scroll-bar flags, so both scroll bars are switched on for them.
    if (version == kGridFileVersion1) flags |= GF_HSCROLL | GF_VSCROLL;
    // One check covers every header read, thanks to In's sticky failure flag.
    if (!in.ok()) {
        MemFree(name);
        return nullptr;
    }
    GridDef* def = HGridCreate(name, flags, units, fixedColumns, rowHeight, rowNumberWidth,
                               titleHeight, minimumRows);
    MemFree(name);
    if (!def) return nullptr;
    // The file's version and reserved word are kept on the definition, and HGSave writes the
    // reserved word back for versions 3 and 4.
    def->version = version;
    def->reserved = reserved;

    // A file that ends inside the fields still gives the fields read so far.
    const uint16_t count = in.u16();
    try {
        for (int i = 0; i < count && in.ok(); ++i) {
            GridField* field = ReadField(in);
            if (!field) break;
            // A negative result leaves the field with this function, which destroys it; the fields
            // appended so far stay.
            if (AppendField(def, field, true) < 0) {
                HGFieldDestroy(field);
                break;
            }
        }
    } catch (...) {
        // Out of memory while laying out the record: keep what was read.
    }
    return def;
}

// Returns 1 when everything was written and 0 on refusal or writer failure. The version written is
// the caller's argument, not the definition's own.
VEXPORT int VAPI HGSave(GridWriter writer, void* context, int version, GridDef* def) {
    if (!writer || !def || !KnownVersion(version)) return 0;
    // Nothing is written unless every count and length fits its 16 bits:
    // a cut length would leave a file that reads back as something else.
    const int count = FieldCount(def);
    if (count > 0xFFFF || TextLength(def->name) > 0xFFFF) return 0;
    for (int i = 0; i < count; ++i) {
        const GridField* f = FieldAt(def, i);
        // A missing field also refuses the whole save, before any byte is written.
        if (!f || TextLength(f->title) > 0xFFFF || TextLength(f->picture) > 0xFFFF) return 0;
    }
    Out out(writer, context);
    out.u16(uint32_t(version));
    out.u32(def->flags);
    out.u16(uint16_t(def->fixedColumns));
    out.u16(uint16_t(def->rowHeight));
    out.u16(uint16_t(def->rowNumberWidth));
    out.u16(uint16_t(def->titleHeight));
    // Version 2 repeats the name's length before the string, as ReadName expects.
    if (version == kGridFileVersion2) out.u16(uint32_t(TextLength(def->name)));
    out.string(def->name);
    if (HasUnits(version)) {
        out.u16(uint16_t(def->units));
        out.u16(uint16_t(def->reserved));
        out.u16(uint16_t(def->minimumRows));
    }
    out.u16(uint32_t(count));
    // The loop stops at the first writer failure, and the result is then 0.
    for (int i = 0; i < count && out.ok(); ++i) {
        const GridField* f = FieldAt(def, i);
        out.u16(f->flags);
        out.u16(uint16_t(f->width));
        out.u16(uint16_t(f->dropHeight));
        out.u16(uint16_t(f->size));
        out.u8(f->cls);
        out.u8(f->type);
        out.u8(f->cls2);
        out.u8(f->type2);
        out.u8(f->kind);
        out.u32(f->value);
        out.string(f->title);
        out.string(f->picture);
    }
    return out.ok() ? 1 : 0;
}
