// Collector benchmark: builds heaps of chosen shapes and prints, from one
// run, the cost of full and generation-0 collections per MB live, the ratio
// of a full collection to a memmove of the same live bytes, and allocation
// throughput through the allocation sequence.
//
//   gc_bench [live-MB [garbage-MB]]        defaults: 8 and 8
#include "bench_clock.h"
#include "data/lists.h"
#include "exec/frame.h"
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/heap.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <windows.h>

using namespace lisp;

namespace {

Ref vector_of(uint32_t n) {
    const Ref v = allocate(4 + 4 * n);
    set_u32(v, 0, T_SIMPLE_VECTOR | (n << 16));
    for (uint32_t i = 0; i < n; ++i)
        slot(v, 4 + 4 * i) = nil();
    return v;
}

void garbage(uint32_t bytes) {
    for (uint32_t done = 0; done < bytes; done += 12)
        make_cons(nil(), nil());
}

// Live data of about `bytes` bytes in one of three shapes, interleaved with
// `garbage_ratio` bytes of garbage per live byte; the root is root word 0.
enum Shape { LIST, VECTORS, TREE };
const char* const kShapeNames[] = {"long list", "vectors of conses", "binary trees"};

Ref tree(int depth) {
    if (depth == 0) return nil();
    Roots<1> r;
    r[0] = tree(depth - 1);
    const Ref right = tree(depth - 1);
    return make_cons(r[0], right);
}

void build(Shape shape, uint32_t live, double garbage_ratio) {
    g.root_words[0] = nil();
    const uint32_t start = g.alloc_ptr;
    switch (shape) {
    case LIST:
        while (g.alloc_ptr - start < live * (1 + garbage_ratio)) {
            g.root_words[0] = make_cons(nil(), g.root_words[0]);
            garbage(static_cast<uint32_t>(12 * garbage_ratio));
        }
        break;
    case VECTORS:
        while (g.alloc_ptr - start < live * (1 + garbage_ratio)) {
            Roots<1> v;
            v[0] = vector_of(256);
            for (int i = 0; i < 256; ++i) {
                const Ref c = make_cons(nil(), nil());
                store_ref(v[0], 4 + 4 * i, c);
                garbage(static_cast<uint32_t>(12 * garbage_ratio));
            }
            g.root_words[0] = make_cons(v[0], g.root_words[0]);
        }
        break;
    case TREE:
        while (g.alloc_ptr - start < live * (1 + garbage_ratio)) {
            Roots<1> t;
            t[0] = tree(12);
            garbage(static_cast<uint32_t>(12 * 4095 * garbage_ratio));
            g.root_words[0] = make_cons(t[0], g.root_words[0]);
        }
        break;
    }
}

// The phases alone, without the entry's cursor changes, hook and limit.
double timed_phases(int selector) {
    const uint32_t fp = g.gc_saved_fp;
    g.gc_saved_fp = 0; // the benchmark's references are all in the root words
    const double t0 = now_ms();
    collect_garbage(selector);
    const double t = now_ms() - t0;
    g.gc_saved_fp = fp;
    return t;
}

double timed_collection(int selector) {
    g.next_generation = selector;
    g.requested_size = 0;
    const double t0 = now_ms();
    collector_entry();
    return now_ms() - t0;
}

} // namespace

int main(int argc, char** argv) {
    const double live_mb = argc > 1 ? atof(argv[1]) : 8;
    const double garbage_mb = argc > 2 ? atof(argv[2]) : 8;
    g.gc_space = 262144;
    g.dynamic_gc = 0, g.explicit_gc = -1;
    g.no_of_generations = 4, g.promote_after_gcs = 3, g.gcs_per_generation = 6;
    const uint32_t heap =
        static_cast<uint32_t>((live_mb + garbage_mb) * 1.5 * 1048576) + (16 << 20);
    if (!reserve_heap(heap)) {
        std::printf("cannot reserve %u bytes\n", heap);
        return 1;
    }
    setup_heap();
    BaseContext base;
    // The first collection of a process also pays for the system's first
    // cursor change; keep that out of the figures.
    timed_collection(-1);
    const uint32_t live = static_cast<uint32_t>(live_mb * 1048576);
    const double ratio = garbage_mb / live_mb;
    std::printf("heap %u MB; live %.1f MB, garbage %.1f MB per shape\n", g.heap_size >> 20, live_mb,
                garbage_mb);
    std::printf("%-20s %10s %10s %10s %8s %10s %10s\n", "shape", "full ms", "ms/MB live",
                "memmove ms", "ratio", "gen-0 ms", "phases ms");
    for (Shape shape : {LIST, VECTORS, TREE}) {
        g.gc_space = 1u << 30; // no collections while building
        set_limit(0);
        build(shape, live, ratio);
        // The garbage lies between the live objects, so everything above
        // the first dead object moves.
        const double full = timed_collection(-1);
        const uint32_t live_bytes = g.alloc_ptr - nil();
        std::vector<uint8_t> a(live_bytes), b(live_bytes);
        memset(a.data(), 1, live_bytes);
        const double m0 = now_ms();
        memmove(b.data(), a.data(), live_bytes);
        const double move = now_ms() - m0;
        // A generation-0 collection after the default window of young
        // allocation, a tenth of which survives.
        double young_total = 0, phases_total = 0;
        const int rounds = 10;
        for (int r = 0; r < 2 * rounds; ++r) {
            set_limit(0);
            for (uint32_t done = 0; done < 262144; done += 12) {
                if (done % 120 == 0)
                    g.root_words[1] = make_cons(nil(), g.root_words[1]);
                else
                    make_cons(nil(), nil());
            }
            if (r % 2)
                young_total += timed_collection(0);
            else
                phases_total += timed_phases(0);
        }
        g.root_words[1] = nil();
        std::printf("%-20s %10.2f %10.2f %10.2f %8.2f %10.3f %10.3f\n", kShapeNames[shape], full,
                    full / (live_bytes / 1048576.0), move, full / move, young_total / rounds,
                    phases_total / rounds);
        g.root_words[0] = nil();
        timed_collection(-1);
    }
    // Allocation throughput: conses through the allocation sequence, with
    // collections at the default window.
    g.gc_space = 262144;
    set_limit(0);
    const uint32_t count = 4000000;
    const double t0 = now_ms();
    for (uint32_t i = 0; i < count; ++i) {
        const Ref c = allocate(12);
        set_u32(c, 0, T_CONS);
        slot(c, 4) = nil();
        slot(c, 8) = nil();
    }
    const double t = now_ms() - t0;
    std::printf(
        "allocation: %u conses in %.1f ms: %.1f M conses/s, %.1f MB/s (collections included)\n",
        count, t, count / t / 1000.0, count * 12.0 / 1048576.0 / (t / 1000.0));
    std::printf("collection time accumulated: %u ms\n", g.gc_time_ms);
    return 0;
}
