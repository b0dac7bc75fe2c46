// Image files: the heap from NIL to the allocation pointer, with every
// reference stored relative to the heap base, in one file or in segments.
#include "image/image.h"
#include "exec/primitive_table.h"
#include "host/host.h"
#include "image/image_format.h"
#include "memory/collector.h"
#include "memory/heap.h"
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace lisp {

int64_t (*free_space_hook)(const char*) = nullptr;

namespace {

// The save stamp counts from here.
const DWORD kernel_start_ticks = GetTickCount();

constexpr uint32_t kSpareBytes = 16384; // free space a save leaves on the disk

// The heap of this run as the format code sees it.
image::HeapView heap_view(uint32_t end) {
    const uint32_t base = nil() - nilrel::kBelowNil;
    return image::HeapView{reinterpret_cast<uint8_t*>(base), base, end, g.heap_block + g.heap_size};
}

bool write_all(HANDLE file, const void* data, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const DWORD part = length > image::kChunk ? image::kChunk : length;
        DWORD written = 0;
        if (!WriteFile(file, p, part, &written, nullptr) || written != part) return false;
        p += part;
        length -= part;
    }
    return true;
}

// Exactly `length` bytes, or false: a file that ends early is refused.
// The data goes straight to its place in the heap in large pieces: every
// read is a trip through the system, and small ones cost more than the
// copying.
bool read_all(HANDLE file, void* data, uint32_t length) {
    constexpr uint32_t kReadPiece = 8u << 20;
    uint8_t* p = static_cast<uint8_t*>(data);
    while (length > 0) {
        const DWORD part = length > kReadPiece ? kReadPiece : length;
        DWORD got = 0;
        if (!ReadFile(file, p, part, &got, nullptr) || got != part) return false;
        p += part;
        length -= part;
    }
    return true;
}

// The folder part of a path ("." when it has none), for temporary names.
std::string folder_of(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) last = p;
    if (!last) return ".";
    std::string dir(path, static_cast<size_t>(last - path + 1));
    return dir;
}

// Writes one file of the image under a fresh temporary name beside `final`.
// Returns the temporary name, or "" (and nothing left on disk) on failure.
std::string write_segment(const char* final, const image::Header& header, uint32_t data,
                          bool single) {
    char temp[MAX_PATH];
    const std::string dir = folder_of(final);
    if (dir.size() > MAX_PATH - 14 || !GetTempFileNameA(dir.c_str(), "img", 0, temp)) return "";
    HANDLE file =
        CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temp);
        return "";
    }
    // A single file must leave more than the spare room; a segment at least
    // as much (the two rules of the format).
    const int64_t free_bytes = free_space_hook ? free_space_hook(final) : free_disk_space(final);
    const int64_t need = int64_t(header.length) + kSpareBytes;
    bool ok = free_bytes >= 0 && (single ? free_bytes > need : free_bytes >= need);
    uint8_t bytes[image::kHeaderSize];
    image::encode_header(header, bytes);
    ok = ok && write_all(file, bytes, sizeof bytes);
    ok = ok && write_all(file, reinterpret_cast<const void*>(data), header.length);
    ok = ok && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok) {
        DeleteFileA(temp);
        return "";
    }
    return temp;
}

// Puts the written files in place of the older ones.  Each older file is
// first moved aside, so that a rename that fails part of the way through a
// set of segments can put the whole older set back.
bool replace_files(const std::vector<std::string>& temps, const std::vector<std::string>& finals) {
    std::vector<std::string> asides(temps.size());
    size_t done = 0;
    bool ok = true;
    for (; done < temps.size(); ++done) {
        const char* final = finals[done].c_str();
        const DWORD attributes = GetFileAttributesA(final);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // A folder of that name is never replaced by an image.
            char aside[MAX_PATH];
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                !GetTempFileNameA(folder_of(final).c_str(), "old", 0, aside)) {
                ok = false;
                break;
            }
            if (!MoveFileExA(final, aside, MOVEFILE_REPLACE_EXISTING)) {
                DeleteFileA(aside);
                ok = false;
                break;
            }
            asides[done] = aside;
        }
        if (!MoveFileExA(temps[done].c_str(), final, MOVEFILE_WRITE_THROUGH)) {
            ok = false;
            break;
        }
    }
    for (size_t i = 0; i < temps.size(); ++i) {
        if (asides[i].empty()) continue;
        if (ok) {
            DeleteFileA(asides[i].c_str());
            continue;
        }
        if (i < done) DeleteFileA(finals[i].c_str()); // the new file that took its place
        MoveFileExA(asides[i].c_str(), finals[i].c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    if (!ok)
        for (size_t i = 0; i < done; ++i)
            if (asides[i].empty()) DeleteFileA(finals[i].c_str()); // new, with nothing before
    return ok;
}

// The files of one save, all written before any of them replaces an older
// one.
int write_image(const char* path, uint32_t segment_bytes, uint32_t stamp) {
    const uint32_t length = g.alloc_ptr - nil();
    const bool single = segment_bytes == 0;
    const uint32_t count = single ? 1 : image::segment_count(length, segment_bytes);
    if (count > image::kMaxSegments) return -1;
    std::vector<std::string> finals, temps;
    bool ok = true;
    for (uint32_t k = 1; k <= count && ok; ++k) {
        char name[MAX_PATH];
        if (k == 1) {
            ok = std::strlen(path) < sizeof name;
            if (ok) std::strcpy(name, path);
        } else {
            ok = image::segment_name(path, k, name, sizeof name);
        }
        if (!ok) break;
        const uint32_t start = single ? 0 : (k - 1) * segment_bytes;
        image::Header header = image::new_header(stamp);
        header.segment = k;
        header.count = count;
        header.length = single || length - start < segment_bytes ? length - start : segment_bytes;
        const std::string temp = write_segment(name, header, nil() + start, single);
        ok = !temp.empty();
        if (ok) {
            finals.push_back(name);
            temps.push_back(temp);
        }
    }
    if (ok) ok = replace_files(temps, finals);
    for (const std::string& temp : temps)
        DeleteFileA(temp.c_str()); // those renamed into place are gone from here
    return ok ? 0 : -1;
}

// Opens a file of the image for reading.
HANDLE open_for_reading(const char* name) {
    return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads the data of one file at the load point after its header was
// accepted: it must fit in the room left and the file must hold it.
bool read_segment_data(HANDLE file, const image::Header& header, uint32_t* load_point) {
    const uint32_t room = g.heap_end - *load_point;
    if (header.length == 0 || header.length > room) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < int64_t(image::kHeaderSize) + header.length)
        return false;
    if (!read_all(file, reinterpret_cast<void*>(*load_point), header.length)) return false;
    *load_point += header.length;
    return true;
}

bool read_header(HANDLE file, image::Header* header) {
    uint8_t bytes[image::kHeaderSize];
    return read_all(file, bytes, sizeof bytes) && image::decode_header(bytes, sizeof bytes, header);
}

// Everything below NIL, the words that pointed into the old heap, and the
// collector's state: as heap set-up leaves them.
void reset_after_load() {
    const uint32_t nil_address = nil();
    init_kernel_tables();
    std::memcpy(reinterpret_cast<void*>(nil_address + nilrel::kPrimitiveTable),
                kernel_primitive_table, sizeof kernel_primitive_table);
    std::memcpy(reinterpret_cast<void*>(nil_address + nilrel::kSupportTable), kernel_support_table,
                sizeof kernel_support_table);
    std::memset(reinterpret_cast<void*>(g.char_zero), T_CHARACTER, 256);
    std::memset(reinterpret_cast<void*>(g.fixnum_zero), T_FIXNUM, 0x10000);
    set_u32(nil_address, nilrel::kCatchChain, 0);
    slot(nil_address, nilrel::kClosureEnv) = nil_address;
    g.root_words[0] = g.root_words[1] = nil_address;
    g.key_count = 0;
    g.mv_count = 0;
    g.allow_other_keys = nil_address;
    // No remembered word of the old heap may survive, above the new
    // allocation pointer included.
    std::memset(reinterpret_cast<void*>(g.root_bit_table), 0, (g.heap_size + 31) / 32);
    set_limit(0);
    g.condemned_start = nil_address;
    generation_reset();
}

int load_files(const char* path) {
    HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) return -1;
    image::Header first;
    uint32_t load_point = nil();
    bool ok = read_header(file, &first) && image::first_header_ok(first) && first.count >= 1 &&
              first.count <= image::kMaxSegments && read_segment_data(file, first, &load_point);
    CloseHandle(file);
    for (uint32_t k = 2; ok && k <= first.count; ++k) {
        char name[MAX_PATH];
        if (!image::segment_name(path, k, name, sizeof name)) return -2;
        file = open_for_reading(name);
        if (file == INVALID_HANDLE_VALUE) return -2;
        image::Header header;
        ok = read_header(file, &header) && image::continuation_header_ok(header, first, k) &&
             read_segment_data(file, header, &load_point);
        CloseHandle(file);
    }
    if (!ok || load_point - nil() < g.static_end - nil()) return -2;

    // The objects the kernel's globals name must be where they were.
    image::Expectation expected[kStaticSymbolCount + 3];
    for (int i = 0; i < kStaticSymbolCount; ++i)
        expected[i] = {g.sym[i], T_SYMBOL};
    expected[kStaticSymbolCount] = {g.undefined_function, T_CODE};
    expected[kStaticSymbolCount + 1] = {g.fixed_trampoline, T_CODE};
    expected[kStaticSymbolCount + 2] = {g.variable_trampoline, T_CODE};
    // The root-bit table serves as the scratch map of object starts: it has
    // a bit for every word of the object area, and is cleared afterwards (by
    // the reset below when the heap is taken).
    const bool sound = image::check_and_relocate(heap_view(load_point),
                                                 reinterpret_cast<uint8_t*>(g.root_bit_table),
                                                 expected, sizeof expected / sizeof expected[0]);
    if (!sound) {
        std::memset(reinterpret_cast<void*>(g.root_bit_table), 0, (g.heap_size + 31) / 32);
        return -2;
    }
    g.alloc_ptr = load_point;
    reset_after_load();
    return 0;
}

} // namespace

int64_t free_disk_space(const char* path) {
    char root[4] = {0, ':', '\\', 0};
    const bool has_drive =
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':';
    if (has_drive) root[0] = path[0];
    DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(has_drive ? root : nullptr, &sectors, &bytes, &free_clusters, &clusters))
        return -1;
    // 64 bits: with 4 GB free a 32-bit count wraps to almost nothing.
    return int64_t(free_clusters) * sectors * bytes;
}

bool lisp_string_to_path(Ref name, char* out, size_t size) {
    const char* text = reinterpret_cast<const char*>(name + str::kData);
    const size_t length = strnlen(text, u16_at(name, str::kLength));
    if (length >= size) return false;
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

int save_image(const char* path, int32_t kilobytes) {
    // Segment sizes whose byte count does not fit in 32 bits would wrap,
    // 4 GB to a single file among them.
    if (kilobytes < 0 || uint32_t(kilobytes) > 0xFFFFFFFFu / 1024) return -1;
    host::set_operation_cursor(1);
    const uint32_t stamp = GetTickCount() - kernel_start_ticks;
    const image::HeapView view = heap_view(g.alloc_ptr);
    // Between these two conversions nothing may run that reads the heap:
    // only files are written.
    image::to_relative(view);
    const int result = write_image(path, uint32_t(kilobytes) * 1024, stamp);
    image::to_absolute(view);
    host::set_operation_cursor(0);
    return result;
}

int load_image(const char* path) {
    host::set_operation_cursor(2);
    const int result = load_files(path);
    host::set_operation_cursor(0);
    return result;
}

bool image_check(const char* path) {
    HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    image::Header header;
    const bool ok = read_header(file, &header) && image::is_our_image(header);
    CloseHandle(file);
    return ok;
}

} // namespace lisp
