// Image benchmark: builds a heap of about the chosen size (conses, vectors
// and strings), then prints from one run the time to save it, to load it
// back, and to read the same file with plain ReadFile calls (the bandwidth
// an image load cannot beat), with the ratios.
//
//   image_bench [-keep FILE] [MB [rounds]]        defaults: 16 and 5
//
// With -keep the image is saved as FILE and left there, so that another
// program (cat, the native profile of the loader) can read the same bytes.
#include "bench_clock.h"
#include "data/lists.h"
#include "exec/frame.h"
#include "image/image.h"
#include "memory/heap.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

using namespace lisp;

namespace {

// About `bytes` of live data hanging off root word 0: a list whose elements
// are small vectors of conses and strings, as a program's heap might be.
void build(uint32_t bytes) {
    g.root_words[0] = nil();
    const uint32_t start = g.alloc_ptr;
    uint32_t n = 0;
    while (g.alloc_ptr - start < bytes) {
        const Ref v = allocate(4 + 4 * 8);
        set_u32(v, 0, T_SIMPLE_VECTOR | (8u << 16));
        for (uint32_t i = 0; i < 8; ++i)
            slot(v, 4 + 4 * i) = nil();
        Roots<1> r;
        r[0] = v;
        for (uint32_t i = 0; i < 8; ++i) {
            const Ref c = make_cons(make_fixnum(static_cast<int32_t>(n++ & 0x3FFF)), r[0]);
            slot(r[0], 4 + 4 * i) = c;
        }
        g.root_words[0] = make_cons(r[0], g.root_words[0]);
    }
}

double read_whole_file(const std::string& path, std::vector<char>& buffer) {
    const double t0 = now_ms();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0;
    while (ReadFile(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
        ;
    CloseHandle(h);
    return now_ms() - t0;
}

} // namespace

int main(int argc, char** argv) {
    const char* keep = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "-keep") == 0) {
        keep = argv[2];
        argc -= 2, argv += 2;
    }
    const double mb = argc > 1 ? atof(argv[1]) : 16;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    g.gc_space = 1u << 30; // no collections while building
    g.dynamic_gc = 0, g.explicit_gc = -1;
    g.no_of_generations = 4, g.promote_after_gcs = 3, g.gcs_per_generation = 6;
    const uint32_t heap = static_cast<uint32_t>(mb * 2 * 1048576) + (16 << 20);
    if (!reserve_heap(heap)) {
        std::printf("cannot reserve %u bytes\n", heap);
        return 1;
    }
    setup_heap();
    BaseContext base;
    set_limit(0);
    build(static_cast<uint32_t>(mb * 1048576));

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = keep ? std::string(keep) : std::string(temp) + "image_bench.img";
    std::vector<char> buffer(1 << 20);
    double save = 1e9, load = 1e9, read = 1e9;
    for (int i = 0; i < rounds; ++i) {
        double t0 = now_ms();
        if (save_image(path.c_str(), 0) != 0) {
            std::printf("the save failed\n");
            return 1;
        }
        save = std::min(save, now_ms() - t0);
        read = std::min(read, read_whole_file(path, buffer));
        t0 = now_ms();
        if (load_image(path.c_str()) != 0) {
            std::printf("the load failed\n");
            return 1;
        }
        load = std::min(load, now_ms() - t0);
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes);
    const double file_mb = attributes.nFileSizeLow / 1048576.0;
    std::printf("image of %.1f MB, best of %d rounds\n", file_mb, rounds);
    std::printf("save  %8.1f ms  %7.1f MB/s\n", save, file_mb / save * 1000);
    std::printf("load  %8.1f ms  %7.1f MB/s\n", load, file_mb / load * 1000);
    std::printf("read  %8.1f ms  %7.1f MB/s  (ReadFile of the same file, in this process)\n", read,
                file_mb / read * 1000);
    std::printf("load bandwidth / read bandwidth: %.2f\n", read / load);
    if (!keep) DeleteFileA(path.c_str());
    return 0;
}
