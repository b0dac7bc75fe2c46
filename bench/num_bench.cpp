// Bignum benchmark: the number primitives called through the primitive
// table, as compiled code calls them.  3^200000 * 7^150000 and the division
// that takes it back, (fact 20000) by repeated multiplication, and the
// decimal digits of (fact 20000) by repeated QUOTIENT by 10^9.  Prints
// milliseconds for each, from the performance counter, best of three.
#include "bench_clock.h"
#include "exec/call_lisp.h"
#include "exec/frame.h"
#include "exec/lisp_entry.h"
#include "exec/primitive_table.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <algorithm>
#include <cstdio>

using namespace lisp;

namespace {

int P_TIMES, P_QUOTIENT, P_EQUAL, P_ZEROP;

Ref call2(int prim, Ref a, Ref b) {
    const Ref args[2] = {a, b};
    return call_primitive(prim, 2, args);
}

// base^e by squaring; the partial results live in r[0] (result), r[1] (power).
Ref power(int base, int e) {
    Roots<2> r;
    r[0] = make_fixnum(1);
    r[1] = make_fixnum(base);
    for (; e; e >>= 1) {
        if (e & 1) r[0] = call2(P_TIMES, r[0], r[1]);
        if (e > 1) r[1] = call2(P_TIMES, r[1], r[1]);
    }
    return r[0];
}

uint32_t digit_count(Ref x) {
    return is_fixnum(x) ? 1 : u16_at(x, 2);
}

} // namespace

int main() {
    g.gc_space = 4 << 20;
    g.explicit_gc = -1;
    g.no_of_generations = 4;
    g.promote_after_gcs = 3;
    g.gcs_per_generation = 6;
    if (!reserve_heap(128u << 20)) {
        std::printf("no heap\n");
        return 1;
    }
    setup_heap();
    BaseContext base;
    set_stack_limits(reinterpret_cast<uint32_t>(__builtin_frame_address(0)));
    P_TIMES = find_primitive("*");
    P_QUOTIENT = find_primitive("QUOTIENT");
    P_EQUAL = find_primitive("=");
    P_ZEROP = find_primitive("ZEROP");

    // Each step is timed three times; the best time is printed.
    Roots<5> r;
    double t_pow = 1e30, t_mul = 1e30, t_div = 1e30, t_fact = 1e30, t_dec = 1e30;
    bool back = true;
    int digits = 0;
    for (int round = 0; round < 3; ++round) {
        double t = now_ms();
        r[0] = power(3, 200000);
        r[1] = power(7, 150000);
        t_pow = std::min(t_pow, now_ms() - t);
        t = now_ms();
        r[2] = call2(P_TIMES, r[0], r[1]);
        t_mul = std::min(t_mul, now_ms() - t);
        t = now_ms();
        r[3] = call2(P_QUOTIENT, r[2], r[0]);
        const Ref rem = g.mv[1];
        t_div = std::min(t_div, now_ms() - t);
        back = back && call2(P_EQUAL, r[3], r[1]) == t_sym() && rem == make_fixnum(0);

        t = now_ms();
        r[4] = make_fixnum(1);
        for (int i = 2; i <= 20000; ++i)
            r[4] = call2(P_TIMES, r[4], make_fixnum(i));
        t_fact = std::min(t_fact, now_ms() - t);

        t = now_ms();
        r[0] = r[4];
        r[1] = make_integer(1000000000);
        int groups = 0;
        int32_t last = 0;
        while (true) {
            r[0] = call2(P_QUOTIENT, r[0], r[1]);
            last = integer_value(g.mv[1]);
            ++groups;
            const Ref z = r[0];
            if (call_primitive(P_ZEROP, 1, &z) == t_sym()) break;
        }
        int top = 0;
        for (; last; last /= 10)
            ++top;
        digits = 9 * (groups - 1) + top;
        t_dec = std::min(t_dec, now_ms() - t);
    }
    std::printf("3^200000 * 7^150000: %u digits by %u digits: %.1f ms (the powers: %.1f ms)\n",
                digit_count(power(3, 200000)), digit_count(power(7, 150000)), t_mul, t_pow);
    std::printf("divided back by 3^200000: %.1f ms (%s)\n", t_div, back ? "exact" : "WRONG");
    std::printf("(fact 20000) by repeated multiplication: %u digits: %.1f ms\n", digit_count(r[4]),
                t_fact);
    std::printf("decimal digits of (fact 20000) by QUOTIENT by 10^9: %d digits: %.1f ms\n", digits,
                t_dec);
    return 0;
}
