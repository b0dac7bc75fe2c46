// Data-primitive benchmark: calls per second through the primitive table of
// CONS, CAR, EQL (on a list and a symbol, which the assembly entry settles,
// and on two bignums, which it leaves to C++) and MEMBERQ over a 100-element list (an
// item that is absent, so the whole list is walked), each through its
// assembly entry and through the generic C++ glue (the table entry pointed
// at the C++ body).  Both are timed in the same run, best of several rounds.
//
//   data_bench [calls [rounds]]      defaults: 200000 and 5
#include "bench_clock.h"
#include "exec/primitive_table.h"
#include "lisp_call.h"
#include "lisp_text.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace lisp;

#define PRIM(index, body, arity)
#define ASM_SUPPORT(index, label)
extern "C" {
#define ASM_PRIM(index, label, arity)
#define FALLBACK(body, arity) void body##_entry();
#include "data/prims.def"
#undef ASM_PRIM
#undef FALLBACK
}
#undef PRIM
#undef ASM_SUPPORT

namespace {

uint32_t& table_slot(int index) {
    return *reinterpret_cast<uint32_t*>(nil() + nilrel::kPrimitiveTable + 4 * index);
}

// Calls per second of the caller stub, best of `rounds`.
double best_rate(test::Caller caller, int calls, int rounds) {
    double best = 0;
    uint32_t flags;
    for (int r = 0; r < rounds; ++r) {
        const double start = now_ms();
        for (int i = 0; i < calls; ++i)
            caller(&flags);
        const double ms = now_ms() - start;
        const double rate = ms > 0 ? calls * 1000.0 / ms : 0;
        if (rate > best) best = rate;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    g.gc_space = 262144;
    g.dynamic_gc = 0;
    g.explicit_gc = -1;
    g.no_of_generations = 4;
    g.promote_after_gcs = 3;
    g.gcs_per_generation = 6;
    if (!reserve_heap(64u << 20)) return 1;
    setup_heap();
    BaseContext context;
    // No collection may run until the CONS row, the last: the other rows'
    // stubs hold their arguments as immediates.
    set_limit(8 << 20);
    // The list and the item, kept where the collector would update them.
    std::string text = "(";
    for (int i = 0; i < 100; ++i)
        text += std::to_string(i) + " ";
    text += ")";
    g.root_words[0] = test::read_text(text);
    g.root_words[1] = test::read_text("absent");
    struct Row {
        const char* name;
        const char* label;
        void (*fallback)();
        std::vector<Ref> args;
    };
    const Ref big1 = make_one_digit_bignum(100000), big2 = make_one_digit_bignum(100000);
    const Row rows[] = {
        {"CAR", "CAR", prim_first_entry, {g.root_words[0]}},
        {"EQL", "EQL/list", prim_eql_entry, {g.root_words[0], g.root_words[1]}},
        {"EQL", "EQL/bignum", prim_eql_entry, {big1, big2}},
        {"MEMBERQ", "MEMBERQ", prim_memberq_entry, {g.root_words[1], g.root_words[0]}},
        {"CONS", "CONS", prim_cons_entry, {make_fixnum(1), make_fixnum(2)}},
    };
    std::printf("data primitives, calls per second through the table (best of %d rounds of %d "
                "calls; under Wine, emulated when the machine runs 32-bit code in a VM)\n",
                rounds, calls);
    std::printf("%-10s %16s %16s %8s\n", "primitive", "assembly entry", "C++ glue", "ratio");
    for (const Row& row : rows) {
        const int index = find_primitive(row.name);
        const test::Caller fast_caller = test::build_caller(index, row.args);
        const double fast = best_rate(fast_caller, calls, rounds);
        const uint32_t saved = table_slot(index);
        table_slot(index) = reinterpret_cast<uint32_t>(row.fallback);
        const double glue = best_rate(fast_caller, calls, rounds);
        table_slot(index) = saved;
        std::printf("%-10s %16.0f %16.0f %8.2f\n", row.label, fast, glue,
                    glue > 0 ? fast / glue : 0);
    }
    return 0;
}
