#!/usr/bin/env python3
"""Writes tests/cpp/data/typst_integer_cases.txt: big-integer cases checked against Python's int.

Each operand is named by (seed, limb count, kind, sign) and rebuilt in the C++ test by the same
64-bit LCG, so the file stays small even for operands of 2,500 limbs. A result is written as its
decimal text when short, else as "#<length>:<sha1 of the text>".

Line forms (fields separated by single spaces):
  add|sub|mul|divmod|gcd|cmp  <operand a> <operand b>  <results...>
  pow <operand a> <exponent>  <result or "none">
  fact <n>  <result or "none">
An operand is "seed:limbs:kind:sign" (kind 0 random limbs, 1 limbs from a set of edge values,
2 one top limb and zeros below; sign "+" or "-").

Run: python3 tools/gen_typst_integer_cases.py > tests/cpp/data/typst_integer_cases.txt
"""
import hashlib
import random
import sys

BASE = 10**9
MASK = (1 << 64) - 1
EDGE = [0, 1, 2, 499_999_999, 500_000_000, 999_999_998, 999_999_999]
MAX_LIMBS = 2500


def lcg(state):
    return (state * 6364136223846793005 + 1442695040888963407) & MASK


def operand(seed, limbs, kind, sign):
    state = seed
    digits = []
    for i in range(limbs):
        state = lcg(state)
        if kind == 0:
            limb = (state >> 32) % BASE
        elif kind == 1:
            limb = EDGE[(state >> 32) % len(EDGE)]
        else:
            limb = 0
        if i == limbs - 1:
            if kind == 2:
                limb = (state >> 32) % BASE
            if limb == 0:
                limb = 1
        digits.append(limb)
    value = 0
    for limb in reversed(digits):
        value = value * BASE + limb
    return -value if sign == "-" else value


def show(v):
    t = str(v)
    if len(t) <= 120:
        return t
    return "#%d:%s" % (len(t), hashlib.sha1(t.encode()).hexdigest())


def trunc_divmod(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


def limb_count(v):
    n = 0
    v = abs(v)
    while v:
        v //= BASE
        n += 1
    return n


def main():
    sys.set_int_max_str_digits(0)
    rng = random.Random(20261216)
    out = []

    def spec(limbs):
        seed = rng.getrandbits(64)
        kind = rng.choice([0, 0, 1, 2]) if limbs > 1 else 0
        sign = rng.choice("+-")
        return "%d:%d:%d:%s" % (seed, limbs, kind, sign), operand(seed, limbs, kind, sign)

    small = [1, 1, 2, 2, 3, 4, 5, 8, 13, 40]
    for op in ["add", "sub", "mul", "divmod", "gcd", "cmp"]:
        for _ in range(60):
            na = rng.choice(small)
            nb = rng.choice(small)
            sa, a = spec(na)
            sb, b = spec(nb)
            if op == "cmp" and rng.random() < 0.3:
                sb, b = sa, a
            if op == "add":
                res = [show(a + b)]
            elif op == "sub":
                res = [show(a - b)]
            elif op == "mul":
                res = [show(a * b)]
            elif op == "divmod":
                q, r = trunc_divmod(a, b)
                res = [show(q), show(r)]
            elif op == "gcd":
                import math
                res = [show(math.gcd(a, b))]
            else:
                res = [str((a > b) - (a < b))]
            out.append(" ".join([op, sa, sb] + res))
    # Large operands, up to the limb limit.
    import math
    for na, nb in [(300, 150), (2500, 1250), (2500, 2500), (2500, 2499), (2500, 1), (2500, 2), (1250, 1250)]:
        sa, a = spec(na)
        sb, b = spec(nb)
        q, r = trunc_divmod(a, b)
        out.append(" ".join(["divmod", sa, sb, show(q), show(r)]))
        out.append(" ".join(["mul", sa, sb, show(a * b)]))
        out.append(" ".join(["add", sa, sb, show(a + b)]))
    for na, nb in [(2500, 2500), (2500, 2500), (2500, 1800)]:
        sa, a = spec(na)
        sb, b = spec(nb)
        out.append(" ".join(["gcd", sa, sb, show(math.gcd(a, b))]))
    # A big common factor, so that the divisor is not trivially small.
    sa, a = spec(1200)
    sb, b = spec(1200)
    sc, c = spec(100)
    out.append(" ".join(["gcdmul", sa, sb, sc, show(math.gcd(a * c, b * c))]))
    # Powers and factorials at and around the limit.
    for base, e in [(2, 10), (2, 2500), (2, 2501), (-3, 101), (10**9, 1250), (10**9, 1251), (0, 1000000), (7, 0), (-1, 4294967295), (123456789123, 1000)]:
        sb_ = "%d" % base
        r = base ** e if limb_count(base) * e <= MAX_LIMBS else None
        out.append(" ".join(["pow", sb_, str(e), "none" if r is None else show(r)]))
    for n in [0, 1, 2, 20, 21, 100, 1000, 5000]:
        f = 1
        ok = True
        for k in range(2, n + 1):
            if limb_count(f) + limb_count(k) > MAX_LIMBS:
                ok = False
                break
            f *= k
        out.append(" ".join(["fact", str(n), show(f) if ok else "none"]))
    # The smallest factorial that the limit refuses, and the largest it allows.
    f = 1
    k = 1
    while True:
        if limb_count(f) + limb_count(k + 1) > MAX_LIMBS:
            break
        k += 1
        f *= k
    out.append(" ".join(["fact", str(k), show(f)]))
    out.append(" ".join(["fact", str(k + 1), "none"]))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
