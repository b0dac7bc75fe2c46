#!/usr/bin/env python3
"""Writes the end-to-end scripts of the number primitives, numbers_*.lsp, and
their expected console output, numbers_*.out, from tables of cases whose
expected results Python computes on its own integers.

Each case calls a primitive through TRY (made with %CG in the script's
preamble), which returns the list of the values, or (ERR code object
function) when the primitive raised a kernel error.  Big operands are built
with arithmetic from literals the reader keeps whole (below 2^30).

    tests/e2e/gen_numbers.py      rewrite the scripts beside this file
"""
import os
import random
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "scripts")

PREAMBLE = """(dummy-call (quote (numbers: TRY returns the values as a list, or (ERR code object function))))
(set (quote *in-try*) nil)
(dummy-call (set-symbol-function (quote try) (%cg (quote (
  (75 nil try-x try-s) (2 2 2) try-s
  (19 t) (39) (123 *in-try* 6)
  (19 try-tag) (8 try-body) (77)
  try-x (43 *in-try* 7) (10)
  (75 try-body tb-x tb-s) tb-s (36 1 4) (23 1 5) (apply 2) tb-x (48) (10))))))
(dummy-call (set-symbol-function (quote sys-error) (%cg (quote (
  (75 nil se-x se-s) (2 3 3) se-s
  (42 *in-try*) (64 se-report)
  (21 err) (35 4) (35 5) (35 6) (74 5) (125) (21 try-tag) (92)
  se-report (35 4) (35 5) (22 6) (report-system-error)
  se-x (10))))))
"""


class Sym:
    """A symbol argument (a non-number), written quoted."""

    def __init__(self, name):
        self.name = name


class Expr:
    """Lisp text used as it stands (evaluated)."""

    def __init__(self, text, value=None):
        self.text = text
        self.value = value


class Var:
    """The value of a variable set earlier in the script (one object)."""

    def __init__(self, name, value):
        self.name = name
        self.value = value


class Err:
    def __init__(self, code, obj="NIL"):
        self.code = code
        self.obj = obj


def lisp(v):
    """Lisp text that evaluates to the number v (int or Fraction)."""
    if isinstance(v, Sym):
        return "(quote %s)" % v.name
    if isinstance(v, Var):
        return "(symbol-value (quote %s))" % v.name
    if isinstance(v, Expr):
        return v.text
    if isinstance(v, Fraction):
        if v.denominator == 1:
            return lisp(v.numerator)
        return "(make-rat %s %s)" % (lisp(v.numerator), lisp(v.denominator))
    if -(1 << 30) < v < (1 << 30):
        return str(v)
    neg = v < 0
    m = -v if neg else v
    digits = []
    while m:
        digits.append(m & ((1 << 30) - 1))
        m >>= 30
    text = str(digits[-1])
    for d in reversed(digits[:-1]):
        text = "(+ (* %s 1073741824) %d)" % (text, d)
    return "(- %s)" % text if neg else text


def printed(v):
    """The kernel printer's text for a value."""
    if v is True:
        return "T"
    if v is None or v is False:
        return "NIL"
    if isinstance(v, Sym):
        return v.name.upper()
    if isinstance(v, str):
        return v
    if isinstance(v, Fraction):
        if v.denominator == 1:
            return printed(v.numerator)
        return "%s/%s" % (printed(v.numerator), printed(v.denominator))
    if -32768 <= v <= 32767:
        return str(v)
    n = 1
    while not (-(1 << (32 * n - 1)) <= v < (1 << (32 * n - 1))):
        n += 1
    u = v & ((1 << (32 * n)) - 1)
    return "#x" + "".join("%08X" % ((u >> (32 * i)) & 0xFFFFFFFF) for i in reversed(range(n)))


def listed(values):
    return "(" + "".join(printed(x) + " " for x in values) + ")"


class Script:
    def __init__(self, name):
        self.name = name
        self.forms = []
        self.outputs = []
        self.form(PREAMBLE.strip().split("\n")[0], "NIL")
        # The rest of the preamble: set, then two definitions.
        self.lines = PREAMBLE.strip().split("\n")[1:]

    def form(self, text, out):
        self.forms.append(text)
        self.outputs.append(out)

    def note(self, text):
        self.form("(dummy-call (quote (%s)))" % text, "NIL")

    def set(self, var, value):
        self.form("(set (quote %s) %s)" % (var.name, lisp(value)), printed(value))

    def call(self, fn, args, expect, fn_name=None):
        """TRY of fn on args; expect is a list of values or an Err."""
        arglist = "nil"
        for a in reversed(args):
            arglist = "(cons %s %s)" % (lisp(a), arglist)
        # The reader takes a name that starts with a digit for a number.
        fn_text = '(sys-intern "%s")' % fn.upper() if fn[0].isdigit() else "(quote %s)" % fn
        text = "(try %s %s)" % (fn_text, arglist)
        if isinstance(expect, Err) and expect.code == 7:
            # A wrong argument count names the called function and its caller.
            out = "(ERR 7 %s TRY )" % fn.upper()
        elif isinstance(expect, Err):
            out = "(ERR %d %s %s )" % (expect.code, expect.obj, (fn_name or fn).upper())
        else:
            out = listed(expect)
        self.form(text, out)

    def raw(self, text, out):
        self.form(text, out)

    def write(self):
        body = [self.forms[0]] + self.lines + self.forms[1:]
        outs = [self.outputs[0], printed(None), "NIL", "NIL"] + self.outputs[1:]
        # The preamble's set and two set-symbol-functions: SET prints NIL,
        # DUMMY-CALL prints NIL.
        with open(os.path.join(OUT, self.name + ".lsp"), "w") as f:
            f.write("\n".join(body) + "\n(exit-to-shell)\n")
        with open(os.path.join(OUT, self.name + ".out"), "w") as f:
            f.write("\n> \n" + "\n> \n".join(outs) + "\n> ")


# --- reference semantics ------------------------------------------------------


def trunc_div(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


def gcd_rec(a, b):
    while b != 0:
        a, b = b, trunc_div(a, b)[1]
    return a


def wrap16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def fix_div(a, b, mode):
    q, r = trunc_div(a, b)
    if mode in ("floor", "round") and r != 0 and (r < 0) != (b < 0):
        q, r = q - 1, r + b
    if mode == "ceiling" and r != 0 and (r < 0) == (b < 0):
        q, r = q + 1, r - b
    if mode == "round" and (abs(2 * r) > abs(b) or (abs(2 * r) == abs(b) and q % 2)):
        q, r = q + 1, r - b
    return q, r


P = [1 << k for k in (15, 16, 31, 32, 63, 64, 95, 96)]
EDGES = sorted(set([0, 1, -1, 2, -2, 32767, -32768, 32768, -32769, 65535, 65536]
                   + P + [-p for p in P] + [p - 1 for p in P] + [-p - 1 for p in P]
                   + [p + 1 for p in P]))


def integers_script():
    s = Script("numbers_integers")
    rng = random.Random(7)
    s.note("binary steps at the fixnum, digit and sign-digit boundaries")
    pairs = [(a, b) for a in EDGES for b in EDGES if rng.random() < 0.03]
    pairs += [(32767, 1), (-32768, -1), (-32768, -32768), (65536, 65536), (0x7FFFFFFF, 1),
              (-0x80000000, -1), (1 << 31, -(1 << 31)), (-(1 << 63), -1)]
    for a, b in pairs:
        s.call("+", [a, b], [a + b])
        s.call("-", [a, b], [a - b])
        s.call("*", [a, b], [a * b])
    s.note("random operands of up to six digits")
    for _ in range(20):
        a = rng.getrandbits(rng.randint(1, 190)) * rng.choice([1, -1])
        b = rng.getrandbits(rng.randint(1, 190)) * rng.choice([1, -1])
        s.call("+", [a, b], [a + b])
        s.call("-", [a, b], [a - b])
        s.call("*", [a, b], [a * b])
        if b:
            s.call("quotient", [a, b], list(trunc_div(a, b)))
            n = a * b + a % abs(b)
            s.call("quotient", [n, b], list(trunc_div(n, b)))

    s.note("variable arity: order of the steps, no and one argument")
    s.call("+", [], [0])
    s.call("*", [], [1])
    s.call("+", [Sym("a")], [Sym("a")])
    s.call("*", [Sym("b")], [Sym("b")])
    s.call("+", [1, 2, 3, 1 << 40, -(1 << 40)], [6])
    s.call("*", [-1, 1 << 31, 1 << 31, -2], [1 << 63])
    s.call("-", [5], [-5])
    s.call("-", [-32768], [32768])
    s.call("-", [1 << 31], [-(1 << 31)])
    s.call("-", [-(1 << 31)], [1 << 31])
    s.call("-", [10, 1, 2, 3], [4])
    s.call("-", [], Err(7))
    s.call("+", [Sym("a"), 1, Sym("b")], Err(18, "B"))
    s.call("+", [1, Sym("x")], Err(18, "X"))
    s.call("-", [Sym("p"), Sym("q")], Err(18, "P"))
    s.call("*", [1 << 40, Sym("s")], Err(18, "S"))
    s.call("+", [1, 2, 3, Sym("last")], Err(18, "LAST"))

    s.note("1+ and 1- normalise back to fixnums")
    for x in [32767, 32768, -32768, -32769, 0, -1, (1 << 31) - 1, 1 << 31, -(1 << 31), (1 << 32) - 1]:
        s.call("1+", [x], [x + 1])
        s.call("1-", [x], [x - 1])
    s.call("1+", [Sym("c")], Err(18, "C"))

    s.note("squaring a negative bignum through one object")
    neg = Var("neg-big", -(1 << 70) - 12345)
    s.set(neg, neg.value)
    s.call("*", [neg, neg], [neg.value * neg.value])
    s.call("*", [neg, neg, neg], [neg.value ** 3])
    s.raw("(symbol-value (quote neg-big))", printed(neg.value))

    s.note("quotient: signs, remainders and the most negative dividends")
    for a, b in [(-7, 2), (7, -2), (-7, -2), (7, 2), (-32768, -1), (-32768, 32768),
                 (-(1 << 31), 1 << 31), (-(1 << 63), 1 << 63), (-(1 << 63), 1 << 31),
                 (-(1 << 95), 1 << 95), (-(1 << 95), 1 << 32), (1 << 40, 3), (-(1 << 40), 3),
                 (5, 1 << 40), (1 << 40, 1 << 41), (-(1 << 40), -1), (-(1 << 63), -1),
                 ((1 << 64) - 1, (1 << 32) - 1), (1 << 96, (1 << 64) + 1), (12345, -(1 << 31))]:
        s.call("quotient", [a, b], list(trunc_div(a, b)))
    s.call("quotient", [1, 0], Err(36))
    s.call("quotient", [1 << 40, 0], Err(36))
    s.call("quotient", [Sym("n"), Sym("d")], Err(18, "N"))
    s.call("quotient", [3, Sym("d")], Err(18, "D"))
    s.call("quotient", [make_ratio_marker(), 2], Err(18, "1/2"))

    s.note("long divisions: divisors and quotients of more than sixty digits")
    s.raw("(dummy-call (set (quote y) 1234567))", "NIL")
    y = 1234567
    for k in range(10):
        s.raw("(dummy-call (set (quote y) (* y y)))", "NIL")
        y = y * y
        if k == 6:
            s.raw("(dummy-call (set (quote ydiv) y))", "NIL")
            ydiv = y
    for a, b in [(Expr("(+ y 12345)", y + 12345), Expr("(- ydiv 99)", ydiv - 99)),
                 (Expr("(- 0 y 7)", -y - 7), Expr("ydiv", ydiv)),
                 (Expr("(* y 3)", y * 3), Expr("(- 0 ydiv)", -ydiv)),
                 (Expr("(* ydiv ydiv ydiv)", ydiv ** 3), Expr("ydiv", ydiv))]:
        s.call("quotient", [a, b], list(trunc_div(a.value, b.value)))

    s.note("rational quotients")
    for a, b in [(6, 4), (6, -3), (3, -6), (-4, -6), (1 << 40, 6), (7, 1 << 33), (0, 5), (10, 5)]:
        s.call("/", [a, b], [Fraction(a, b)])
        s.call("make-rat", [a, b], [Fraction(a, b)])
    s.call("/", [2], [Fraction(1, 2)])
    s.call("/", [-1], [-1])
    s.call("/", [12, 2, 3], [2])
    s.call("/", [1, 0], Err(36))
    s.call("/", [], Err(7))
    s.call("/", [Sym("z")], Err(18, "Z"))
    half, third = Fraction(1, 2), Fraction(1, 3)
    s.call("+", [half, third], [half + third])
    s.call("-", [half, half], [0])
    s.call("*", [Fraction(2, 3), Fraction(3, 2)], [1])
    s.call("/", [half, third], [Fraction(3, 2)])
    s.call("+", [Fraction(1 << 40, 3), 1], [Fraction(1 << 40, 3) + 1])
    s.call("/", [half, 0], Err(36))

    s.note("gcd with the signs its recursion gives")
    for a, b in [(12, 18), (-12, 18), (12, -18), (-12, -18), (0, 5), (5, 0), (-5, 0), (0, 0),
                 (1 << 64, 1 << 40), (3 ** 40, 3 ** 25 * 7), (-(3 ** 40), 2 ** 70),
                 (-(1 << 31), 1 << 31)]:
        s.call("%gcd", [a, b], [gcd_rec(a, b)])
    s.call("%gcd", [Sym("g"), 1], Err(18, "G"))
    s.write()


def make_ratio_marker():
    return Fraction(1, 2)


def compare_script():
    s = Script("numbers_compare")
    rel = {"<": lambda x, y: x < y, ">": lambda x, y: x > y,
           "<=": lambda x, y: x <= y, ">=": lambda x, y: x >= y}
    values = [-(1 << 64), -(1 << 32), -32769, -32768, -1, 0, Fraction(1, 2), 1, 32767, 32768,
              1 << 31, 1 << 32, Fraction((1 << 40) + 1, 1 << 39), 1 << 64]
    s.note("every relation across fixnums, bignums and ratios")
    for op, f in rel.items():
        for x in values:
            for y in values:
                if (values.index(x) + values.index(y)) % 3 == 0:
                    s.call(op, [x, y], [f(x, y)])
    s.note("chains: the pairs from the last backwards")
    s.call("<", [1, 2, 2], [False])
    s.call("<=", [1, 2, 2], [True])
    s.call("<", [1, 2, 1 << 40, 1 << 41], [True])
    s.call(">", [1 << 41, 1 << 40, -(1 << 40)], [True])
    s.call("<", [Sym("a")], [True])
    s.call("<", [], Err(7))
    s.call("<", [Sym("x"), 1, 0], [False])
    s.call("<", [1, 0, Sym("y")], Err(18, "Y"))
    s.call("<", [Sym("x"), 1], Err(18, "X"))
    s.note("numeric equality")
    big = Var("big-a", (1 << 50) + 3)
    s.set(big, big.value)
    s.call("=", [1, 1], [True])
    s.call("=", [1, 2], [False])
    s.call("=", [big, (1 << 50) + 3], [True])
    s.call("=", [32768, 32767], [False])
    s.call("=", [Fraction(1, 2), Fraction(2, 4)], [True])
    s.call("=", [Fraction(1, 2), 1], [False])
    s.call("=", [5, 5, 5, 5], [True])
    s.call("=", [5, 6, Sym("x"), 5], [False])
    s.call("=", [5, 5, Sym("x"), 5], Err(18, "X"))
    s.call("=", [1, 2, Sym("z")], Err(18, "Z"))
    s.call("=", [Sym("w")], Err(18, "W"))
    s.call("=", [7], [True])
    s.call("=", [], Err(7))
    s.call("=fixnum", [3, 3], [True])
    s.call("=fixnum", [big, (1 << 50) + 3], [False])
    s.call("=fixnum", [big, big], [True])
    s.call("=fixnum", [Fraction(1, 2), 1], [False])
    s.call("=fixnum", [Sym("k"), 1], Err(18, "K"))
    s.call("zerop", [0], [True])
    s.call("zerop", [1], [False])
    s.call("zerop", [1 << 40], [False])
    s.call("zerop", [Fraction(1, 2)], [False])
    s.call("zerop", [Sym("q")], Err(18, "Q"))
    s.write()


def fixnum_script():
    s = Script("numbers_fixnums")
    s.note("fixnum-only operations wrap within 16 bits")
    for x in [32767, -32768, 0, -1, 5]:
        s.call("i1+", [x], [wrap16(x + 1)])
        s.call("i1-", [x], [wrap16(x - 1)])
        s.call("ilognot", [x], [wrap16(~x)])
        s.call("iplusp", [x], [x > 0])
        s.call("izerop", [x], [x == 0])
        s.call("iminusp", [x], [x < 0])
    for a, b in [(1, 2), (2, 2), (-32768, 32767), (3, -2)]:
        s.call("i<", [a, b], [a < b])
        s.call("i>", [a, b], [a > b])
        s.call("i<=", [a, b], [a <= b])
        s.call("i>=", [a, b], [a >= b])
    s.call("i+", [], [0])
    s.call("i+", [32767, 1], [-32768])
    s.call("i+", [30000, 30000, 30000], [wrap16(90000)])
    s.call("i*", [], [1])
    s.call("i*", [300, 300, 3], [wrap16(wrap16(90000) * 3)])
    s.call("ilogand", [], [-1])
    s.call("ilogand", [0x0F0F, 0x00FF, -1], [0x000F])
    s.call("ilogior", [], [0])
    s.call("ilogior", [0x0F00, 0x00F0, 1], [0x0FF1])
    s.call("ilogxor", [], [0])
    s.call("ilogxor", [0x0FF0, 0x00FF], [0x0F0F])
    s.call("i-", [5], [-5])
    s.call("i-", [-32768], [-32768])
    s.call("i-", [10, 30000, 30000], [wrap16(10 - wrap16(60000))])
    s.call("i-", [], Err(7))
    s.call("i/", [1], [0])
    s.call("i/", [100, 7], list(trunc_div(100, 7)))
    s.call("i/", [-100, 3, 2], list(trunc_div(-100, 6)))
    s.call("i/", [-32768, -1], [32768, 0])
    s.call("i/", [5, 256, 256], Err(36))
    s.call("i/", [], Err(7))
    s.note("the division family")
    for a, b in [(-7, 2), (7, -2), (7, 2), (-7, -2), (5, 2), (-5, 2), (6, 4), (-32768, -1),
                 (-32768, 3), (32767, -32768), (0, 5)]:
        for mode in ("truncate", "floor", "ceiling", "round"):
            s.call("i" + mode, [a, b], list(fix_div(a, b, mode)))
        s.call("imod", [a, b], [fix_div(a, b, "floor")[1]])
        s.call("irem", [a, b], [fix_div(a, b, "truncate")[1]])
    for op in ("itruncate", "ifloor", "iceiling", "iround", "imod", "irem"):
        s.call(op, [3, 0], Err(36))
    s.note("SFA shifts a 16-bit pattern")
    for x, n in [(1, 15), (-8, -2), (1, 16), (-1, -20), (0x1234, 4), (-32768, -15), (3, 0)]:
        want = wrap16(x << n) if n >= 0 else x >> min(-n, 15)
        s.call("sfa", [x, n], [want])
    s.write()


def bignum_script():
    s = Script("numbers_bignums")
    s.note("MAKE-BIGNUM counts halves of digits")
    s.raw("(size-of-object (make-bignum 5))", "16")
    s.raw("(size-of-object (make-bignum 0))", "4")
    s.raw("(size-of-object (make-bignum -1))", "4")
    s.call("make-bignum", [-3], Err(31))
    s.call("make-bignum", [1 << 20], Err(18, printed(1 << 20)))
    s.note("BSL and BSR into destinations made for them")
    for src, sh in [(1, 40), (-1, 40), (-5, 33), (0x12345678, 4), (-(1 << 40) + 7, 63), (1 << 31, 1),
                    (-(1 << 31), 31), (32767, 1)]:
        n = 1 if -32768 <= src <= 32767 else (src.bit_length() + 32) // 32
        s.call("bsl", [src, sh, Expr("(make-bignum %d)" % (2 * (n + sh // 32 + 1)))], [src << sh])
    for src, sh in [(1 << 40, 8), (-(1 << 40), 8), (-(1 << 70) - 1, 33), ((1 << 64) - 1, 32),
                    (-1, 100), (1 << 90, 90), (-3, 1)]:
        n = (src.bit_length() + 32) // 32
        s.call("bsr", [src, sh, Expr("(make-bignum %d)" % (2 * n))], [src >> sh])
    s.note("refused: negative shifts, short destinations")
    s.call("bsl", [1, -1, Expr("(make-bignum 4)")], Err(31))
    s.call("bsr", [1 << 40, -3, Expr("(make-bignum 4)")], Err(31))
    s.call("bsl", [1 << 40, 40, Expr("(make-bignum 4)")], Err(31))
    s.call("bsr", [1 << 90, 1, Expr("(make-bignum 2)")], Err(31))
    s.call("bsl", [1, 1, 5], Err(18, "5"))
    s.note("SBL normalises in place")
    s.raw("(sbl (bsl 1 3 (make-bignum 8)))", "8")
    s.raw("(size-of-object (sbl (bsl 1 40 (make-bignum 8))))", "12")
    s.raw("(sbl (make-bignum 6))", "0")
    s.note("the static 32768 cannot be changed")
    s.raw("(set (quote k32768) (itruncate -32768 -1))", printed(32768))
    s.call("bsl", [1, 3, Expr("k32768")], Err(14, printed(32768)))
    s.call("bsr", [1, 3, Expr("k32768")], Err(14, printed(32768)))
    s.call("sbl", [Expr("k32768")], [32768])
    s.raw("k32768", printed(32768))
    s.raw("(=fixnum k32768 (ifloor -32768 -1))", "T")
    s.call("+", [Expr("k32768"), -1], [32767])
    s.raw("(size-of-object (bsl 1 k32768 (make-bignum 2052)))", printed(4 + 4 * 1025))
    s.call("=", [Expr("k32768"), 32768], [True])
    s.note("a result past 65,535 digits")
    s.raw("(dummy-call (set (quote huge) (bsl 1 (* 32 16000) (make-bignum 32004))))", "NIL")
    s.raw("(size-of-object huge)", printed(4 + 4 * 16001))
    s.raw("(dummy-call (set (quote huge3) (* huge huge huge)))", "NIL")
    s.raw("(size-of-object huge3)", printed(4 + 4 * 48001))
    s.call("*", [Expr("huge3"), Expr("huge3")], Err(31))
    s.call("*", [Expr("huge3"), Expr("(- huge3)")], Err(31))
    s.call("*", [Expr("huge"), Expr("huge"), Expr("huge"), Expr("huge"), Expr("huge")], Err(31))
    s.write()


if __name__ == "__main__":
    integers_script()
    compare_script()
    fixnum_script()
    bignum_script()
