#!/usr/bin/env python3
"""Writes the end-to-end scripts of floats, complex numbers and the decimal
conversions, numbers_floats.lsp and numbers_conversions.lsp, with their
expected console output, from tables of cases whose results Python computes
on its own doubles, fractions and decimals (see gen_numbers.py for TRY).

Floats are made in the scripts by REAL-FROM-STRING of Python's shortest
text (the reader keeps no float literals); the kernel prints a float with
"%f", a complex as #C(re,im).

    tests/e2e/gen_floats.py      rewrite the scripts beside this file
"""
import math
import struct
from decimal import Decimal, ROUND_HALF_EVEN, getcontext
from fractions import Fraction

import gen_numbers as gn
from gen_numbers import Err, Expr, Script, Sym, Var  # noqa: F401

getcontext().prec = 2000
INF = float("inf")


class Cpx:
    """A complex number as the kernel holds it: two rationals or two floats."""

    def __init__(self, re, im):
        self.re = re
        self.im = im


def fmt_float(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return "%f" % x


def printed(v):
    if isinstance(v, bool) or v is None:
        return gn.printed(v)
    if isinstance(v, float):
        return fmt_float(v)
    if isinstance(v, Cpx):
        return "#C(%s,%s)" % (printed(v.re), printed(v.im))
    if isinstance(v, str) and v.startswith('"'):
        return v
    return gn.printed(v)


def float_text(x):
    if math.isinf(x):
        return '"%s1e999"' % ("-" if x < 0 else "")
    return '"%s"' % repr(x)


def lisp(v):
    if isinstance(v, float) and math.isnan(v):
        return "(ssqrt -1)"
    if isinstance(v, float):
        return "(real-from-string %s)" % float_text(v)
    if isinstance(v, Cpx):
        return "(make-cpx %s %s)" % (lisp(v.re), lisp(v.im))
    return gn.lisp(v)


def listed(values):
    return "(" + "".join(printed(x) + " " for x in values) + ")"


class FScript(Script):
    def set(self, var, value):
        self.form("(set (quote %s) %s)" % (var.name, lisp(value)), printed(value))

    def call(self, fn, args, expect, fn_name=None):
        arglist = "nil"
        for a in reversed(args):
            arglist = "(cons %s %s)" % (lisp(a), arglist)
        text = "(try (quote %s) %s)" % (fn, arglist)
        if isinstance(expect, Err) and expect.code == 7:
            out = "(ERR 7 %s TRY )" % fn.upper()
        elif isinstance(expect, Err):
            out = "(ERR %d %s %s )" % (expect.code, expect.obj, (fn_name or fn).upper())
        else:
            out = listed(expect)
        self.form(text, out)


# --- the kernel's number semantics, written from the rules ---------------------


def magnitude_double(m):
    """A magnitude 16 bits at a time from the top, each step rounded."""
    digits = []
    while m:
        digits.append(m & 0xFFFFFFFF)
        m >>= 32
    r = 0.0
    for d in reversed(digits):
        r = r * 65536.0 + float(d >> 16)
        r = r * 65536.0 + float(d & 0xFFFF)
    return r


def to_double(x):
    if isinstance(x, float):
        return x
    if isinstance(x, Fraction):
        if x.denominator == 1:
            return to_double(x.numerator)
        n, d = to_double(x.numerator), to_double(x.denominator)
        if math.isinf(n) or math.isinf(d):
            a, b = abs(x.numerator), x.denominator
            drop = max(0, (max(a.bit_length(), b.bit_length()) + 31) // 32 - 31)
            n = magnitude_double(a >> (32 * drop)) * (-1 if x < 0 else 1)
            d = magnitude_double(b >> (32 * drop))
            return n / d if d else math.copysign(INF, n)
        return n / d
    m = magnitude_double(abs(x))
    return -m if x < 0 else m


def norm(q):
    if isinstance(q, Fraction) and q.denominator == 1:
        return q.numerator
    return q


def fdiv(x, y):
    if y == 0.0 and not math.isnan(x):
        neg = (x < 0) != (math.copysign(1, y) < 0)
        return -INF if neg else INF
    if math.isnan(x) or math.isnan(y):
        return float("nan")
    return x / y


def make_cpx(re, im):
    if isinstance(re, float) or isinstance(im, float):
        return Cpx(to_double(re), to_double(im))
    if im == 0:
        return re
    return Cpx(re, im)


def arith(op, a, b):
    if isinstance(a, Cpx) or isinstance(b, Cpx):
        ra, ia = (a.re, a.im) if isinstance(a, Cpx) else (a, None)
        rb, ib = (b.re, b.im) if isinstance(b, Cpx) else (b, None)
        if op in "+-":
            re = arith(op, ra, rb)
            if ia is not None and ib is not None:
                im = arith(op, ia, ib)
            elif ia is not None:
                im = ia
            else:
                im = ib if op == "+" else arith("-", 0, ib)
            return make_cpx(re, im)
        if op == "*":
            if ia is not None and ib is not None:
                re = arith("-", arith("*", ra, rb), arith("*", ia, ib))
                im = arith("+", arith("*", ia, rb), arith("*", ra, ib))
            elif ia is not None:
                re, im = arith("*", ra, rb), arith("*", ia, rb)
            else:
                re, im = arith("*", ra, rb), arith("*", ra, ib)
            return make_cpx(re, im)
        if ib is None:
            return make_cpx(arith("/", ra, rb), arith("/", ia, rb))
        conj = make_cpx(rb, arith("-", 0, ib))
        num, den = arith("*", a, conj), arith("*", b, conj)
        if isinstance(den, Cpx):
            den = den.re
        return arith("/", num, den)
    if isinstance(a, float) or isinstance(b, float):
        x, y = to_double(a), to_double(b)
        return {"+": x + y, "-": x - y, "*": x * y}[op] if op != "/" else fdiv(x, y)
    fa, fb = Fraction(a), Fraction(b)
    if op == "/":
        if fb == 0:
            return Err(36)
        return norm(fa / fb)
    return norm({"+": fa + fb, "-": fa - fb, "*": fa * fb}[op])


def compare(a, b):
    x, y = to_double(a), to_double(b)
    if isinstance(a, float) or isinstance(b, float):
        return -1 if x < y else 1 if x > y else 0
    fa, fb = Fraction(a), Fraction(b)
    return -1 if fa < fb else 1 if fa > fb else 0


def digits_of(x, n):
    """NDECODE-REAL's digits and e of |x|: exact value rounded half-even."""
    d = abs(Decimal(x))
    if d == 0:
        return "0" * n, 0
    e = d.adjusted() + 1
    q = d.scaleb(n - e).quantize(Decimal(1), rounding=ROUND_HALF_EVEN)
    if q >= Decimal(10) ** n:
        q = q / 10
        e += 1
    return str(int(q)), e


def bits(x):
    return struct.unpack("<q", struct.pack("<d", x))[0]


# --- the scripts ---------------------------------------------------------------


def floats_script():
    s = FScript("numbers_floats")
    s.note("FLOAT of every kind of real, its prototype and its errors")
    for x in [0, 7, -32768, 32768, 1 << 40, -(1 << 62) - 1, (1 << 70) + 1, Fraction(1, 3),
              Fraction(-7, 2), Fraction(1, 1 << 40)]:
        s.call("float", [x], [to_double(x)])
    big = 1 << 1100
    s.note("a ratio of two parts beyond a double keeps its value")
    s.call("float", [Fraction(big + 1, big * 3 + 7)], [to_double(Fraction(big + 1, big * 3 + 7))])
    s.call("float", [Fraction(-(big * 5 + 3), big * 2 + 1)], [-2.5])
    s.call("float", [Fraction(big * big, 3)], [INF])
    s.call("float", [Fraction(3, big * big)], [0.0])
    proto = Var("proto", 2.5)
    s.set(proto, proto.value)
    s.raw("(eq (float proto) proto)", "T")
    s.raw("(eq (float proto proto) proto)", "T")
    s.call("float", [3, proto], [3.0])
    s.call("float", [3, 4], Err(18, "4"))
    s.call("float", [Cpx(1, 2)], Err(14, "#C(1,2)"))
    s.call("float", [Sym("a")], Err(18, "A"))
    s.call("float", [], Err(7))
    s.call("float", [1, proto, proto], Err(7))

    s.note("binary steps with a float operand: the other real becomes a double")
    reals = [2.5, -0.75, 3, -32768, 1 << 40, Fraction(1, 3), Fraction(-5, 4), 1e300, 1e-300, -0.0]
    for a in reals:
        for b in reals:
            if not (isinstance(a, float) or isinstance(b, float)):
                continue
            for op in "+-*/":
                s.call(op, [a, b], [arith(op, a, b)])
    s.note("each step rounds once, to double: no rounding to a wider format first")
    for op, a, b in [("+", 1.0, 2.0 ** -53 + 2.0 ** -64), ("-", 1.0, 2.0 ** -54 + 2.0 ** -65),
                     ("*", 1.0 + 2.0 ** -52, 1.0 + 2.0 ** -12 + 2.0 ** -52)]:
        want = {"+": a + b, "-": a - b, "*": a * b}[op]
        s.raw("(eql (%s %s %s) %s)" % (op, lisp(a), lisp(b), lisp(want)), "T")
    s.note("overflow and zero divisors give infinities, never a fault")
    s.call("*", [1e300, 1e300], [INF])
    s.note("the longest printed float: -1.7976931348623157e308 takes 317 characters")
    s.call("-", [0, 1.7976931348623157e308], [-1.7976931348623157e308])
    s.call("-", [-1e308, 1e308], [-INF])
    for a, b in [(1.0, 0), (-1.0, 0.0), (0.0, 0.0), (1.0, -0.0), (-1.0, -0.0), (0.0, -0.0),
                 (1, 0.0), (Fraction(-1, 2), 0.0), (1 << 40, -0.0), (INF, 0.0)]:
        s.call("/", [a, b], [fdiv(to_double(a), to_double(b))])
    s.call("-", [INF, INF], [float("nan")])
    s.call("/", [1, 0], Err(36))
    s.call("+", [1.5, Sym("z")], Err(18, "Z"))
    s.call("*", [Sym("y"), 1.5], Err(18, "Y"))

    s.note("comparisons and = of floats with other reals, all on doubles so that")
    s.note("exactly one of <, = and > holds; an unordered pair counts as equal")
    for a, b in [(1, 1.0), (Fraction(1, 2), 0.5), (1.5, 2), (2, 1.5), (-0.0, 0.0), (1 << 53, 2.0 ** 53), ((1 << 53) + 1, 2.0 ** 53),
                 (Fraction(1, 3), 0.3333), (1e300, 1 << 900), (-INF, -(1 << 900)),
                 (float("nan"), 1.0), (1, float("nan"))]:
        c = compare(a, b)
        s.call("<", [a, b], [c < 0])
        s.call(">=", [a, b], [c >= 0])
        s.call("=", [a, b], [c == 0])
    s.call("<", [1.0, 2, 2.5, 3], [True])
    s.call("<=", [1.0, 2, 2.0, 1.5], [False])
    s.call("zerop", [-0.0], [True])
    s.call("zerop", [1e-300], [False])
    s.call("=fixnum", [2.0, 2], [True])
    s.note("EQL of floats agrees with = (a NaN is unordered, which counts as equal)")
    for a, b in [(1.5, 1.5), (0.0, -0.0), (1.5, 2.5), (1.0, 1), (INF, INF), (float("nan"), 1.5)]:
        s.call("eql", [a, b], [compare(a, b) == 0 and isinstance(b, float)])
    s.note("SYS-SXHASH agrees with EQL for 0.0 and -0.0")
    s.raw("(= (sys-sxhash (real-from-string \"0.0\")) (sys-sxhash (real-from-string \"-0.0\")))", "T")
    s.raw("(= (sys-sxhash (real-from-string \"1.0\")) (sys-sxhash (real-from-string \"-1.0\")))", "NIL")

    s.note("MAKE-CPX keeps the complex invariants")
    for re, im in [(1, 0), (1.0, 0), (1, 2.0), (1, 2), (Fraction(1, 2), -1), (0, Fraction(3, 4)),
                   (1 << 40, 0), (2.5, -0.0), (Fraction(1, 3), 0.5)]:
        s.call("make-cpx", [re, im], [make_cpx(re, im)])
    s.call("make-cpx", [Sym("q"), 0], [Sym("q")])
    s.call("make-cpx", [Sym("q"), 1.0], Err(18, "Q"))

    s.note("complex arithmetic by the rules, rational results normalised")
    c12, c3m2, ci = Cpx(1, 2), Cpx(3, -2), Cpx(0, 1)
    cf = Cpx(1.5, -0.5)
    cases = [(c12, c3m2), (ci, ci), (c12, Cpx(3, 4)), (5, c12), (c12, 5), (1, ci), (c12, Fraction(1, 2)),
             (Fraction(2, 3), c12), (cf, cf), (cf, 2), (2, cf), (cf, c12), (c12, 1.5), (Cpx(2.0, 0.0), 1),
             (Cpx(1 << 40, -(1 << 40)), Cpx(1 << 40, 1 << 40))]
    for a, b in cases:
        for op in "+-*/":
            s.call(op, [a, b], [arith(op, a, b)])
    s.call("-", [c12], [Cpx(-1, -2)])
    s.call("/", [c12], [arith("/", 1, c12)])
    s.call("=", [Cpx(1.0, 0.0), 1], [True])
    s.call("=", [c12, Cpx(1, 2)], [True])
    s.call("=", [Cpx(1.0, 2.0), c12], [True])
    s.call("zerop", [Cpx(0.0, 0.0)], [True])
    s.call("<", [c12, 1], Err(18, "#C(1,2)"))

    s.note("TRUNC-TO-INTEGER: toward zero, exact beyond 32 bits")
    for x in [-2.7, 2.7, 40000.5, -32768.9, 32767.99, 2147483647.5, -2147483648.0, 2147483648.0,
              -2147483649.0, 1e20, -1e20, 2.0 ** 100, 0.5, -0.0, 1e-300]:
        s.call("trunc-to-integer", [x], [int(x)])
    s.call("trunc-to-integer", [INF], Err(18, "inf"))
    s.call("trunc-to-integer", [float("nan")], Err(18, "nan"))
    s.call("trunc-to-integer", [3], Err(18, "3"))
    s.call("trunc-to-integer", [Fraction(1, 2)], Err(18, "1/2"))

    s.note("the transcendental functions")
    for fn, f, xs in [("ssin", math.sin, [0, 1.5, -1]), ("scos", math.cos, [0, 2.5]),
                      ("stan", math.tan, [0, 0.5]), ("sasin", math.asin, [1, -0.5]),
                      ("sacos", math.acos, [1, 0]), ("satan", math.atan, [1, -1e300]),
                      ("ln", math.log, [1, 10, Fraction(1, 2), 1 << 100]),
                      ("sexp", math.exp, [0, 1, -1000]), ("ssqrt", math.sqrt, [4, 2.25, Fraction(1, 4)])]:
        for x in xs:
            s.call(fn, [x], [f(to_double(x))])
    s.call("ln", [0], [-INF])
    s.call("ssqrt", [-1], [float("nan")])
    s.call("sasin", [2], [float("nan")])
    s.call("sexp", [1000], [INF])
    s.call("ssin", [Sym("a")], Err(18, "A"))
    s.call("ssqrt", [Cpx(1, 1)], Err(18, "#C(1,1)"))
    s.note("the exception masks are still in force")
    s.call("*", [1e300, 1e300, 1e300], [INF])
    s.call("+", [1.0, 2.0], [3.0])
    s.write()


def conversions_script():
    s = FScript("numbers_conversions")
    s.note("STRING-FROM-INTEGER: 32-bit decimal text")
    for x in [0, -5, 7, 32767, -32768, 32768, 2147483647, -2147483648, (1 << 32) - 1, (1 << 40) + 7,
              -(1 << 40) - 7]:
        v = x & 0xFFFFFFFF
        v = v - (1 << 32) if v & 0x80000000 else v
        s.call("string-from-integer", [x], ['"%d"' % v])
    s.call("string-from-integer", [1.5], Err(18, "1.500000"))
    s.call("string-from-integer", [Sym("a")], Err(18, "A"))

    s.note("NSTRING-FROM-INTEGER writes inside its string only")
    for text, x in [("abc", 12345), ("abcdefghijkl", -2147483648), ("wxyz", -7), ("", 99), ("pqrs", 0)]:
        s.form('(set (quote buf) "%s")' % text, '"%s"' % text)
        full = str(x)
        s.call("nstring-from-integer", [Expr("buf"), x], [len(full)])
        written = full[:len(text)] + text[len(full):]
        s.raw("buf", '"%s"' % written)
    s.call("nstring-from-integer", [Sym("a"), 5], Err(14, "A"))
    s.call("nstring-from-integer", [5, 5], Err(14, "5"))
    s.call("nstring-from-integer", [Expr('"xy"'), Sym("b")], Err(18, "B"))

    s.note("REAL-FROM-STRING: the nearest double")
    for text in ["1.5e3", "abc", "  -12.25xyz", "+.5", "5.", "-", "1e", "2E-3", "0.1",
                 "123456789012345678901234567890", "9007199254740993", "1e-320", "4e-324", "2e-324",
                 "1.7976931348623157e308", "-1e400", "-0", "0.000001e6"]:
        s.call("real-from-string", [Expr('"%s"' % text)], [reads(text)])
    s.note("what was read, seen through 17 digits: ties to even, subnormals, the smallest")
    for text in ["0.1", "1e-5", "123.456", "2.2250738585072014e-308", "5e-324", "4e-324", "1e-320",
                 "2.4703282292062328e-324", "9007199254740993", "9007199254740995",
                 "1.00000000000000011102230246251565404236316680908203125",
                 "1.00000000000000011102230246251565404236316680908203126"]:
        x = float(text)
        s.raw('(dummy-call (set (quote x) (real-from-string "%s")))' % text, "NIL")
        s.call("ndecode-real", [Expr('(set (quote dbuf) "..................")'), Expr("x"), 17],
               decode_values(x, 17, 18))
        exact = Fraction(text)
        if exact.numerator < 2 ** 53 and exact.denominator < 2 ** 53:
            # One correctly rounded division gives the same nearest double.
            s.raw("(eql x (/ (float %s) %s))" % (lisp(exact.numerator), lisp(exact.denominator)), "T")
    s.call("real-from-string", [5], Err(14, "5"))
    s.call("real-from-string", [Sym("s")], Err(14, "S"))

    s.note("NDECODE-REAL: digits rounded once, signs, carries, short strings")
    for x, n, room in [(1234.5, 5, 10), (-0.015, 2, 10), (9.5, 1, 4), (0.95, 1, 4), (2.5, 1, 4), (3.5, 1, 4),
                       (1e23, 17, 20), (1234.5, 5, 3), (0.1, 25, 30), (0.0, 3, 5), (-0.0, 2, 3),
                       (5e-324, 20, 24), (1.7976931348623157e308, 17, 17), (123.0, 0, 4), (123.0, -5, 4),
                       (0.5, 400, 10), (1.0 / 3, 30, 32)]:
        s.form('(set (quote dbuf) "%s")' % ("." * room), '"%s"' % ("." * room))
        s.call("ndecode-real", [Expr("dbuf"), x, n], decode_values(x, n, room))
        s.raw("dbuf", '"%s"' % decode_values(x, n, room, text=True))
    s.note("0.1 with 347 digits, and more asked than that")
    s.form("(dummy-call (set (quote dbuf) (make-simple-string 400 nil)))", "NIL")
    s.call("ndecode-real", [Expr("dbuf"), 0.1, 347], decode_values(0.1, 347, 400))
    s.raw("dbuf", '"%s"' % decode_values(0.1, 347, 400, text=True))
    s.call("ndecode-real", [Expr("dbuf"), 0.1, 2000], decode_values(0.1, 347, 400))
    s.note("infinities and NaNs have no digits")
    for x in [INF, -INF, float("nan")]:
        s.form('(set (quote dbuf) "abcd")', '"abcd"')
        s.call("ndecode-real", [Expr("dbuf"), x, 5], [-1 if x < 0 else 1, 0, 0])
        s.raw("dbuf", '""')
    s.note("other reals are decoded as their doubles; errors")
    s.call("ndecode-real", [Expr('"......"'), 1234, 4], [1, 0, 4])
    s.call("ndecode-real", [Expr('"......"'), Fraction(1, 4), 2], [1, -2, 2])
    s.call("ndecode-real", [Sym("a"), 1.5, 3], Err(14, "A"))
    s.call("ndecode-real", [Expr('"..."'), Sym("b"), 3], Err(18, "B"))
    s.call("ndecode-real", [Expr('"..."'), 1.5, Sym("c")], Err(18, "C"))
    s.write()


def reads(text):
    """REAL-FROM-STRING's value: the longest prefix that is a number."""
    import re
    m = re.match(r"\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)", text)
    if not m:
        return 0.0
    return float(m.group(1))


def decode_values(x, n, room, text=False):
    k = max(1, min(n, 347))
    digits, e = digits_of(x, k)
    shown = digits[:room]
    if text:
        return shown
    sign = -1 if math.copysign(1, x) < 0 else 1
    return [sign, e - k, len(shown)]


if __name__ == "__main__":
    floats_script()
    conversions_script()
