// A laid-out heap for tests that need one: the defaults of the configuration
// file, reserved and set up once per test program.
#pragma once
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
    return std::string(reinterpret_cast<const char*>(name + str::kData), u16_at(name, str::kLength));
}

} // namespace lisp::test
