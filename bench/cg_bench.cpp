// Compiled-code benchmark: FIB and TAK written as instruction lists, made by
// %CG and called through call_function, each in two forms: with the inline
// fixnum instructions, and with the generic +, - and < primitives through
// the primitive table (when the kernel has them).  Prints milliseconds per
// call, from the performance counter, best of several rounds.
//
//   cg_bench [fib-n [rounds]]      defaults: 23 and 5
#include "bench_clock.h"
#include "exec/call_lisp.h"
#include "exec/frame.h"
#include "exec/lisp_entry.h"
#include "exec/primitive_table.h"
#include "lisp_text.h"
#include "memory/heap.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <windows.h>

using namespace lisp;
using lisp::test::read_text;
using lisp::test::symbol;

namespace {

// Reads the instruction list, turns it into code with the %CG primitive, then installs that code
// as the named symbol's function through SET-SYMBOL-FUNCTION.
void define(const char* name, const char* text) {
    const Ref list = read_text(text);
    const Ref code = call_primitive(find_primitive("%CG"), 1, &list);
    const Ref args[2] = {symbol(name), code};
    call_primitive(find_primitive("SET-SYMBOL-FUNCTION"), 2, args);
}

// The best time of `rounds` rounds of `calls` calls, in ms per call.
double best_ms(const char* name, std::initializer_list<int> numbers, int calls, int rounds,
               Ref* result) {
    // The argument array has three slots; the callers below pass either one number (fib) or three
    // (tak).
    Ref args[3];
    int n = 0;
    for (int v : numbers)
        args[n++] = make_fixnum(v);
    // Starting from 1e30 makes sure the first round's time always replaces it.
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const double start = now_ms();
        for (int i = 0; i < calls; ++i)
            *result = call_function(symbol(name), n, args);
        // The round's time is spread over its calls: for example, 10 calls taking 25 ms give 2.5
        // ms per call.
        const double per_call = (now_ms() - start) / calls;
        if (per_call < best) best = per_call;
    }
    return best;
}

const char* const kFixnumFib = R"(((75 nil fb-x fb-s) (2 1 1) fb-s
    (22 4) (84 2) (68 fb-x)
    (5 fib) (22 4) (98 1) (39) (7 1 6) (39)
    (5 fib) (22 4) (98 2) (39) (7 1 7) (78)
    fb-x (10)))";

const char* const kFixnumTak = R"(((75 nil tk-x tk-s) (2 3 3) tk-s
    (35 5) (22 4) (82) (69 tk-z)
    (5 tak)
      (5 tak) (22 4) (98 1) (39) (35 5) (35 6) (7 3 12) (39)
      (5 tak) (22 5) (98 1) (39) (35 6) (35 4) (7 3 13) (39)
      (5 tak) (22 6) (98 1) (39) (35 4) (35 5) (7 3 14) (39)
    (7 3 8) (63 tk-x)
    tk-z (22 6)
    tk-x (10)))";

const char* const kGenericFib = R"(((75 nil gf-x gf-s) (2 1 1) gf-s
    (35 4) (19 2) (< 2) (64 gf-rec) (22 4) (63 gf-x)
    gf-rec (5 gfib) (35 4) (19 1) (- 2) (39) (7 1 6) (39)
    (5 gfib) (35 4) (19 2) (- 2) (39) (7 1 7) (+ 2)
    gf-x (10)))";

const char* const kGenericTak = R"(((75 nil gt-x gt-s) (2 3 3) gt-s
    (35 5) (22 4) (< 2) (64 gt-z)
    (5 gtak)
      (5 gtak) (35 4) (19 1) (- 2) (39) (35 5) (35 6) (7 3 12) (39)
      (5 gtak) (35 5) (19 1) (- 2) (39) (35 6) (35 4) (7 3 13) (39)
      (5 gtak) (35 6) (19 1) (- 2) (39) (35 4) (35 5) (7 3 14) (39)
    (7 3 8) (63 gt-x)
    gt-z (22 6)
    gt-x (10)))";

} // namespace

int main(int argc, char** argv) {
    // A missing argument uses the default; one that is not a number reads as 0 through atoi.
    const int fib_n = argc > 1 ? std::atoi(argv[1]) : 23;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // The collector settings are placed in g before the heap is reserved and set up.
    g.gc_space = 1 << 20;
    g.explicit_gc = -1;
    g.no_of_generations = 4;
    g.promote_after_gcs = 3;
    g.gcs_per_generation = 6;
    if (!reserve_heap(32u << 20)) {
        std::printf("no heap\n");
        return 1;
    }
    setup_heap();
    BaseContext base;
    // The stack limits are taken from main's own frame address, cast to 32 bits, and set before
    // any compiled code runs.
    set_stack_limits(reinterpret_cast<uint32_t>(__builtin_frame_address(0)));

    // FIB and TAK must be installed before best_ms looks them up by symbol.
    define("FIB", kFixnumFib);
    define("TAK", kFixnumTak);
    Ref result = 0;
    // FIB makes one call per round. TAK makes ten calls per round and still reports the time for a
    // single call.
    const double fib = best_ms("FIB", {fib_n}, 1, rounds, &result);
    std::printf("fixnum fib %d = %d: %.3f ms per call\n", fib_n, fixnum_value(result), fib);
    const double tak = best_ms("TAK", {18, 12, 6}, 10, rounds, &result);
    std::printf("fixnum tak 18 12 6 = %d: %.3f ms per call\n", fixnum_value(result), tak);

    // All three primitives must be implemented for the generic forms. If any is missing, only the
    // fixnum figures are printed and the program exits with 0.
    const bool generic = primitive_implemented(find_primitive("+")) &&
                         primitive_implemented(find_primitive("-")) &&
                         primitive_implemented(find_primitive("<"));
    if (!generic) {
        std::printf("generic +, -, <: not in this kernel yet\n");
        return 0;
    }
    // The generic forms get the same arguments as the fixnum ones, so each pair of figures can be
    // compared directly.
    define("GFIB", kGenericFib);
    define("GTAK", kGenericTak);
    const double gfib = best_ms("GFIB", {fib_n}, 1, rounds, &result);
    std::printf("generic fib %d = %d: %.3f ms per call\n", fib_n, fixnum_value(result), gfib);
    const double gtak = best_ms("GTAK", {18, 12, 6}, 10, rounds, &result);
    std::printf("generic tak 18 12 6 = %d: %.3f ms per call\n", fixnum_value(result), gtak);
    return 0;
}
