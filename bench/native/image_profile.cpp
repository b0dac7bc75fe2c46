// Native timing of the loader's checking and relocation over a saved image
// file (one file, as image_bench -keep leaves it), without Wine, so that a
// profiler can look at it.  Prints the best time of the check and of a plain
// copy of the same bytes.
//
//   g++ -O2 -I kernel bench/native/image_profile.cpp kernel/image/image_format.cpp
//   image_profile FILE [rounds]
#include "image/image_format.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace lisp;
using namespace lisp::image;

namespace {
double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: image_profile FILE [rounds]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 2;
    std::vector<uint8_t> file;
    uint8_t buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    Header h;
    if (!decode_header(file.data(), file.size(), &h) || !first_header_ok(h) ||
        h.length > file.size() - kHeaderSize) {
        std::fprintf(stderr, "not an image of this kernel\n");
        return 2;
    }
    const uint32_t base = 0x00DB0000;
    std::vector<uint8_t> block(nilrel::kBelowNil + h.length + 0x10000);
    std::vector<uint8_t> starts(h.length / 32 + 1);
    const HeapView view{block.data(), base, base + nilrel::kBelowNil + h.length,
                        base + static_cast<uint32_t>(block.size())};
    const Expectation nil_symbol{view.nil(), T_SYMBOL};
    double check = 1e9, copy = 1e9, relative = 1e9, absolute = 1e9;
    for (int i = 0; i < rounds; ++i) {
        double t0 = now_ms();
        std::memcpy(block.data() + nilrel::kBelowNil, file.data() + kHeaderSize, h.length);
        copy = std::min(copy, now_ms() - t0);
        t0 = now_ms();
        if (!check_and_relocate(view, starts.data(), &nil_symbol, 1)) {
            std::fprintf(stderr, "the image was refused\n");
            return 1;
        }
        check = std::min(check, now_ms() - t0);
        // The two conversions of a save.
        t0 = now_ms();
        to_relative(view);
        relative = std::min(relative, now_ms() - t0);
        t0 = now_ms();
        to_absolute(view);
        absolute = std::min(absolute, now_ms() - t0);
    }
    const double mb = h.length / 1048576.0;
    std::printf("data %.1f MB: check and relocate %.2f ms (%.0f MB/s), copy %.2f ms (%.0f MB/s)\n",
                mb, check, mb / check * 1000, copy, mb / copy * 1000);
    std::printf("save conversions: to relative %.2f ms, to absolute %.2f ms\n", relative, absolute);
    return 0;
}
