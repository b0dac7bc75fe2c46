// A laid-out heap for tests that need one: the defaults of the configuration
// file, reserved and set up once per test program.
#pragma once
#include "memory/barrier.h"
#include "memory/collector.h"
#include "memory/heap.h"
#include <gtest/gtest.h>

namespace lisp::test {

inline void ensure_heap(uint32_t heap_mb = 16) {
    static bool ready = false;
    if (ready) return;
    g.gc_space = 262144;
    g.dynamic_gc = 0;
    g.explicit_gc = -1;
    g.no_of_generations = 4;
    g.promote_after_gcs = 3;
    g.gcs_per_generation = 6;
    ASSERT_TRUE(reserve_heap(heap_mb * 1048576u));
    setup_heap();
    ready = true;
}

inline Ref make_string(const char* text) {
    const uint32_t n = static_cast<uint32_t>(strlen(text));
    const Ref s = allocate(5 + n);
    set_u8(s, 0, T_SIMPLE_STRING);
    set_u8(s, 1, 0);
    set_u16(s, str::kLength, static_cast<uint16_t>(n));
    memcpy(reinterpret_cast<void*>(s + str::kData), text, n + 1);
    return s;
}

inline std::string symbol_name(Ref s) {
    const Ref name = s + sym::kName;
    return std::string(reinterpret_cast<const char*>(name + str::kData),
                       u16_at(name, str::kLength));
}

// A test's roots: a simple vector in the first root word, which the test
// makes; its slots survive collections.
inline Ref roots() {
    return g.root_words[0];
}
inline Ref root(int i) {
    return slot(roots(), 4 + 4 * i);
}
inline void set_root(int i, Ref v) {
    store_ref(roots(), 4 + 4 * i, v);
}

// A collection through the collector entry, as an allocation would run it.
inline void collect(int selector) {
    g.next_generation = selector;
    g.requested_size = 0;
    collector_entry();
}

} // namespace lisp::test
