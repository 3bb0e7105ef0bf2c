"""Typst integers and the calc module through the reader: values shown with repr."""
import json
import math
import pathlib
import random
import sys

import pytest
import zurezor
import growth
from trees import BUDGET, budget_or

# The integer oracle of the case generator: big operands are checked against Python's int.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
from gen_typst_integer_cases import BASE, limb_count, trunc_divmod  # noqa: E402

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

MAX_LIMBS = 2500


def _text(inlines):
    out = []
    for i in inlines:
        if i["t"] == "Str":
            out.append(i["c"])
        elif i["t"] == "Space":
            out.append(" ")
        elif i["t"] in ("SoftBreak", "LineBreak"):
            out.append("\n")
        else:
            out.append("<%s>" % i["t"])
    return "".join(out)


def paragraphs(source):
    """The text of every paragraph of the document."""
    blocks = json.loads(zurezor.convert("typst", "json", source))["blocks"]
    return [_text(b["c"]) for b in blocks if b["t"] in ("Para", "Plain")]


def shown(markup):
    return "\n\n".join(paragraphs(markup))


def repr_of(expression):
    return shown("#repr(%s)" % expression)


def many(expressions):
    """repr of each expression, one paragraph each, in one document."""
    got = paragraphs("\n\n".join("#repr(%s)" % e for e in expressions))
    assert len(got) == len(expressions), got
    return got


def lit(v):
    """An integer as a Typst operand (negative ones in parentheses)."""
    return "(%d)" % v if v < 0 else str(v)


CASES = [
    # exact path first
    ("calc.pow(2, 10)", "1024"),
    ("type(calc.pow(2, 10))", '"int"'),
    ("calc.pow(-2, 3)", "-8"),
    ("calc.pow(0, 1000000)", "0"),
    ("calc.pow(7, 0)", "1"),
    ("calc.pow(10, 30)", "1" + "0" * 30),
    ("calc.quo(-7, 2)", "-3"),
    ("calc.rem(-7, 2)", "-1"),
    ("calc.quo(7, -2)", "-3"),
    ("calc.rem(7, -2)", "1"),
    ("calc.quo(-7, -2)", "3"),
    ("calc.rem(-7, -2)", "-1"),
    ("calc.floor(5)", "5"),
    ("calc.round(7, digits: 2)", "7"),
    ("calc.fact(20)", "2432902008176640000"),
    ("calc.fact(21)", "51090942171709440000"),
    ("calc.fact(-3)", "1"),
    ("calc.fact(0)", "1"),
    ("calc.binom(5, 2)", "10"),
    ("calc.binom(5, 7)", "0"),
    ("calc.binom(100, 50)", "100891344545564193334812497256"),
    ("calc.perm(5, 2)", "20"),
    ("calc.perm(5, -1)", "0"),
    ("calc.perm(1048576, 3)", "1152918206074060800"),
    ("calc.gcd(12, 18)", "6"),
    ("calc.gcd(-12, 0)", "12"),
    ("calc.lcm(0, 0)", "0"),
    ("calc.lcm(4, 6)", "12"),
    ("calc.clamp(5, 0, 3)", "3"),
    ("calc.clamp(-1, 0)", "0"),
    ("calc.abs(-5)", "5"),
    ("calc.even(0)", "true"),
    ("calc.odd(-3)", "true"),
    ("calc.even(1000000001)", "false"),
    ("calc.fract(5)", "0"),
    ("calc.max(3, 1, 2)", "3"),
    ("calc.min(1000000000000000000000, 999999999999999999999)", "999999999999999999999"),
    # float path
    ("calc.pow(2, -1)", "0.5"),
    ("calc.pow(2.0, 3)", "8.0"),
    ("type(calc.pow(2, 2501))", '"float"'),
    ("calc.pow(2, 2501) > 1e300", "true"),
    ("type(calc.rem(7, 0))", '"none"'),
    ("type(calc.quo(7.0, 0))", '"none"'),
    ("calc.rem(7.5, 2)", "1.5"),
    ("calc.rem(-7.5, 2)", "-1.5"),
    ("calc.quo(7.5, 2)", "3"),
    ("calc.floor(2.7)", "2"),
    ("type(calc.floor(2.7))", '"int"'),
    ("calc.floor(-2.5)", "-3"),
    ("calc.ceil(2.1)", "3"),
    ("calc.trunc(-2.7)", "-2"),
    ("calc.fract(2.5)", "0.5"),
    ("calc.round(2.5)", "2"),
    ("calc.round(3.5)", "4"),
    ("calc.round(3.14159, digits: 2)", "3.14"),
    ("calc.round(0.125, digits: 2)", "0.12"),
    ("calc.fact(20.0)", "2432902008176640000"),
    ("type(calc.fact(21.0))", '"none"'),
    ("calc.gcd(7.5, 2.5)", "2"),
    ("type(calc.gcd(7.5, 2.5))", '"int"'),
    ("calc.lcm(4.0, 6)", "12"),
    ("calc.binom(5.0, 2)", "10"),
    ("calc.perm(5.0, 7)", "0"),
    ("calc.min(3, 1.5, 2)", "1.5"),
    ("calc.max(1, 1.0)", "1"),
    ("type(calc.max(1, 1.0))", '"int"'),
    ('calc.min("a", 2)', "2"),
    ('type(calc.min("a"))', '"none"'),
    ("calc.max(2pt, 5cm)", "5.0cm"),
    ("calc.clamp(2.5, 0, 1)", "1.0"),
    ("calc.sin(90deg)", "0.8939966636005579"),
    ("calc.cos(1)", "0.5403023058681398"),
    ("calc.asin(1)", "1.5707963267948966deg"),
    ("calc.atan2(1, 1)", "0.7853981633974483deg"),
    ("calc.log(100)", "2.0"),
    ("calc.log(8, base: 2)", "3.0"),
    ("calc.norm(3, 4)", "5.0"),
    ("calc.abs(-2.5)", "2.5"),
    ("calc.sqrt(16)", "4.0"),
    ("calc.exp(0)", "1.0"),
    ("calc.ln(1)", "0.0"),
    ("calc.even(4.0)", "true"),
    ("type(calc.quo(7))", '"none"'),
    ("type(calc.sqrt())", '"none"'),
    ('type(calc.sqrt("4"))', '"none"'),
    ("type(calc.nosuch(1))", '"none"'),
    # constants
    ("calc.pi", "3.141592653589793"),
    ("calc.tau", "6.283185307179586"),
    ("calc.e", "2.718281828459045"),
    ("type(calc.inf)", '"string"'),
    # ranges
    ("range(5)", "(0, 1, 2, 3, 4)"),
    ("range(2, 5)", "(2, 3, 4)"),
    ("range(5, 0, step: -2)", "(5, 3, 1)"),
    ("range(0, 10, 3)", "(0, 3, 6, 9)"),
    ("range(0, 5, step: 0)", "()"),
    ("range(2.5)", "()"),
    ("range(-2)", "()"),
    ("range(0, 100000000).len()", "1048576"),
    # integers
    ("999999999 + 1", "1000000000"),
    ("5 + -5", "0"),
    ("-3 - -3", "0"),
    ("1000000000 * 1000000000", "1000000000000000000"),
    ("-9223372036854775808 - 1", "-9223372036854775809"),
]


@pytest.mark.parametrize("expression,expected", CASES, ids=[c[0] for c in CASES])
def test_calc_cases(expression, expected):
    # A none argument is dropped, so none results are checked through their type.
    assert repr_of(expression) == expected


def test_factorial_at_the_limb_limit():
    # 6639! has 2,490 limbs; 6640! would pass 2,500 and falls to the 64-bit float factorial.
    got = many(["calc.fact(6639)", "type(calc.fact(6640))", "type(calc.fact(4294967295))", "type(calc.fact(100000))"])
    assert got[0] == str(math.factorial(6639))
    assert got[1:] == ['"none"'] * 3


def test_powers_at_the_limb_limit():
    got = many(["calc.pow(2, 2500)", "type(calc.pow(1000000000, 1250))", "type(calc.pow(1000000000, 1251))"])
    assert got == [str(2**2500), '"int"', '"float"']


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_big_operands_against_python(seed):
    rng = random.Random(seed)

    def operand(n):
        v = rng.randrange(BASE ** (n - 1), BASE**n)
        return -v if rng.random() < 0.5 else v

    def cases(halves):
        """Expressions and their values for operands of `halves` halves of the sizes below."""
        exprs, want = [], []
        for na, nb in [(2500, 2500), (2500, 1250), (2500, 1), (1250, 1249), (40, 3), (3, 40)]:
            a, b = operand(max(1, na * halves // 2)), operand(max(1, nb * halves // 2))
            q, r = trunc_divmod(a, b)
            exprs += ["calc.quo(%s, %s)" % (lit(a), lit(b)), "calc.rem(%s, %s)" % (lit(a), lit(b)),
                      "calc.gcd(%s, %s)" % (lit(a), lit(b))]
            want += [str(q), str(r), str(math.gcd(a, b))]
            if na + nb <= MAX_LIMBS:
                exprs.append("%s * %s" % (lit(a), lit(b)))
                want.append(str(a * b))
        return exprs, want

    # Division and gcd take time quadratic in the operands' size: twice the size is judged.
    half, full = cases(1), cases(2)
    got = growth.scaled(lambda k: (half, full)[k - 1][0], many, 1, factor=2)
    exprs, want = full
    for e, g, w in zip(exprs, got, want):
        assert g == w, e[:60]


def test_gcd_with_a_large_common_factor():
    rng = random.Random(7)
    c = rng.randrange(BASE**999, BASE**1000)
    a = rng.randrange(BASE**1499, BASE**1500) * c
    b = rng.randrange(BASE**1499, BASE**1500) * c
    assert repr_of("calc.gcd(%d, %d)" % (a, b)) == str(math.gcd(a, b))
    assert repr_of("calc.lcm(%d, %d)" % (c, c + 1)) == str(c * (c + 1))


def test_gcd_of_full_size_operands_is_quick():
    rng = random.Random(11)
    a = rng.randrange(BASE**2499, BASE**2500)
    b = rng.randrange(BASE**2499, BASE**2500)
    half = rng.randrange(BASE**1249, BASE**1250), rng.randrange(BASE**1249, BASE**1250)
    # The gcd takes time quadratic in the operands' size: twice the size costs about four times.
    sources = {1: "#repr(calc.gcd(%d, %d))" % half, 2: "#repr(calc.gcd(%d, %d))" % (a, b)}
    assert growth.scaled(sources.get, shown, 1, factor=2) == str(math.gcd(a, b))


def repeated(source):
    """The source n times over, for inputs of a fixed size at the limits of the arithmetic."""
    return lambda n: (source + "\n\n") * n


# (name, source of size n, n): read at n and 4n, each must take about linear time.
HOSTILE = [
    ("5 MB literal divided", lambda n: "#let a = " + "7" * n + "\n#calc.quo(a, 7) #calc.rem(a, 7) #(a / 7)", 1_250_000),
    ("5 MB literals gcd", lambda n: "#calc.gcd(" + "9" * n + ", " + "8" * n + ")", 625_000),
    ("5 MB literal gcd small", lambda n: "#calc.gcd(" + "6" * n + ", 12)", 1_250_000),
    ("fact at its limits", repeated("#calc.fact(4294967295) #calc.fact(9223372036854775807) #calc.fact(1e308)"), 1),
    ("perm at its limits",
     repeated("#calc.perm(1048576, 1048576) #calc.perm(4294967295, 4294967295) #calc.perm(1e300, 1e300)"), 1),
    ("binom at its limits",
     repeated("#calc.binom(4294967295, 2147483648) #calc.binom(1048576, 524288) #calc.binom(1e300, 1e300)"), 1),
    ("binom of a full-size integer", repeated("#calc.binom(" + "9" * 22_000 + ", 1048576)"), 1),
    ("lcm doubling", lambda n: "#let x = " + "7" * 20_000 + "\n#for i in range(%d) { x = calc.lcm(x, x + 1) }\n#x" % n, 10),
    ("range of huge integers", repeated("#range(-" + "9" * 22_000 + ", " + "9" * 22_000 + ").len()"), 1),
    ("pow chain", repeated("#calc.pow(calc.pow(calc.pow(10, 100), 25), 1000)"), 1),
]


@pytest.mark.parametrize("name,make,n", HOSTILE, ids=[h[0] for h in HOSTILE])
def test_hostile_inputs_end_quickly(name, make, n):
    out = growth.scaled(make, lambda source: budget_or(zurezor.convert)("typst", "json", source), n)
    assert out == BUDGET or json.loads(out)["blocks"] is not None


# Expressions where this reader and the Typst compiler agree (integer quotients of negative
# operands, rounding of ties and results past 64 bits differ on purpose and stay out).
OUTSIDE = [
    "calc.gcd(12, 18)", "calc.gcd(-12, 18)", "calc.gcd(0, 0)", "calc.lcm(4, 6)", "calc.lcm(0, 0)",
    "calc.lcm(-4, 6)", "calc.binom(10, 3)", "calc.binom(5, 7)", "calc.perm(5, 2)", "calc.perm(5, 7)",
    "calc.fact(20)", "calc.fact(0)", "calc.pow(2, 10)", "calc.pow(-3, 5)", "calc.pow(2, 62)",
    "calc.rem(-7, 2)", "calc.rem(7, -2)", "calc.quo(7, 2)", "calc.abs(-5)", "calc.even(4)", "calc.odd(-3)",
    "calc.min(3, 1, 2)", "calc.max(3, 1, 2)", "calc.clamp(5, 0, 3)", "calc.floor(2.7)", "calc.ceil(2.1)",
    "calc.trunc(-2.7)", "calc.rem(7.5, 2)", "calc.pow(2, -1)", "calc.fract(5)", "calc.round(7)",
    "range(5)", "range(2, 5)", "range(5, 0, step: -2)", "range(0, 10, step: 3)",
]


def test_against_the_typst_compiler(tmp_path):
    try:
        import typst
    except ImportError:
        pytest.skip("typst (PyPI) not installed")
    empty = tmp_path / "empty.typ"
    empty.write_text("")
    got = many(OUTSIDE)
    for expression, mine in zip(OUTSIDE, got):
        theirs = json.loads(typst.eval(str(empty), "repr(%s)" % expression))
        assert mine == theirs, expression
