"""Exact text: format against exact rational rounding and Python's own float
formatting, parse with float()'s syntax, repr_exact read back by value, and
to_float128(str) equal to the exact decimal reading."""
import math
import random
import struct
from decimal import Decimal
from fractions import Fraction

import pytest

import tandem
import tandem_extra as te
from tandem import Complex128, Float128
from tandem_extra import _exact

DBL_MAX = 1.7976931348623157e308


def bits(v):
    return struct.pack("<d", v)


def exact(x):
    hi, lo = te.parts(x)
    return Fraction(hi) + Fraction(lo)


def ref_e(x, d):
    """printf("%.*e") of the exact value, ties to even (Fraction rounds so)."""
    v = exact(x)
    sign = "-" if v < 0 or (v == 0 and math.copysign(1, te.parts(x)[0]) < 0) else ""
    a = abs(v)
    e = 0
    if a:
        e = len(str(a.numerator)) - len(str(a.denominator))
        while Fraction(10) ** e > a:
            e -= 1
        while Fraction(10) ** (e + 1) <= a:
            e += 1
    m = round(a / Fraction(10) ** (e - d))
    if m == 10 ** (d + 1):
        m //= 10
        e += 1
    s = str(m) if m else "0" * (d + 1)
    return f"{sign}{s[0]}{'.' + s[1:] if d else ''}e{'-' if e < 0 else '+'}{abs(e):02d}"


def ref_f(x, d):
    v = exact(x)
    sign = "-" if v < 0 or (v == 0 and math.copysign(1, te.parts(x)[0]) < 0) else ""
    s = str(round(abs(v) * 10**d)).rjust(d + 1, "0")
    return sign + (s[:-d] + "." + s[-d:] if d else s)


def random_values(n, seed):
    rng = random.Random(seed)
    for _ in range(n):
        h = rng.uniform(1, 2) * 2.0 ** rng.randint(-1070, 1020) * rng.choice((1, -1))
        # Normalised pairs: the nearest double-double of hi + lo.
        for lo in (h * rng.uniform(-1, 1) * 2.0**-53, rng.uniform(-1, 1) * 2.0 ** rng.randint(-1074, -1020)):
            yield te.to_float128(Fraction(h) + Fraction(lo))


SPECIAL = [0.0, -0.0, math.inf, -math.inf, 5e-324, -2.2250738585072014e-308, DBL_MAX, 1.0, 0.1]
SPECIAL_X = [te.from_parts(v, 0.0) for v in SPECIAL] + [
    te.from_parts(1.0, 5e-324),
    te.from_parts(-DBL_MAX, -9.9792015476736e291),
    te.from_parts(1.0, 2.0**-53),  # a tie below 1 + 2^-52
    tandem.pi,
    te.from_parts(2.0**53, 1.0),
]


def test_format_against_exact_rounding():
    rng = random.Random(3)
    for x in list(random_values(150, 1)) + [v for v in SPECIAL_X if te.isfinite(v)]:
        d = rng.randint(0, 40)
        assert te.format(x, d, "e") == ref_e(x, d)
        if abs(te.parts(x)[0]) < 1e40:
            assert te.format(x, d, "f") == ref_f(x, d)
    assert te.format(te.from_parts(2.0**53, 1.0), 40, "e").startswith("9.0071992547409930000000000000000000000000e+15")


def test_format_of_doubles_matches_python():
    rng = random.Random(4)
    values = SPECIAL + [rng.uniform(-1, 1) * 10.0 ** rng.randint(-320, 300) for _ in range(200)]
    for v in values:
        d = rng.randint(0, 30)
        for style in "efg":
            assert te.format(v, d, style) == format(v, f".{d}{style}"), (v, d, style)
    assert te.format(Float128(2.5)) == "2.5"
    assert te.format(Float128(0.5), 0, "f") == "0"  # ties to even
    assert te.format(Complex128(1.0, -2.0), 3, "e") == "(1.000e+00,-2.000e+00)"


def test_format_long_texts_fit():
    big = te.format(te.from_parts(DBL_MAX, 9.9792015476736e291), 60, "f")
    assert len(big) == 309 + 1 + 60 and big == ref_f(te.from_parts(DBL_MAX, 9.9792015476736e291), 60)
    tiny = te.format(5e-324, 1200, "f")
    assert tiny == ref_f(te.from_parts(5e-324, 0.0), 1200) and tiny.endswith("0" * 100)
    assert len(te.repr_exact(te.from_parts(-DBL_MAX, -5e-324))) == 635


def test_repr_exact_reads_back_by_value():
    for x in list(random_values(300, 2)) + SPECIAL_X:
        text = te.repr_exact(x)
        y = te.parse(text)
        assert y == x or (te.isfinite(x) is False and te.parts(y)[0] == te.parts(x)[0]), text
        assert float(text) == te.parts(x)[0]
    assert te.repr_exact(0.1) == "0.1000000000000000055511151231257827021181583404541015625"
    assert te.repr_exact(tandem.pi) == "3.1415926535897932384626433832795"
    assert te.repr_exact(Float128(1e16)) == "1e+16"
    assert te.repr_exact(math.nan) == "nan" and te.repr_exact(-math.inf) == "-inf"
    z = Complex128(tandem.pi, Float128(-0.0))
    assert te.repr_exact(z) == "(3.1415926535897932384626433832795,-0)"


ACCEPTED = ["1", " +1.5\n", "-0.0", "1_000.000_1", "\u0661\u0662", ".5", "5.", "1E5", "1e-5",
            "inf", "-Infinity", "+iNf", "nan", "-NaN", "\t 0.1e+0_1 "]


@pytest.mark.parametrize("text", ACCEPTED)
def test_parse_accepts_what_float_accepts(text):
    x = te.parse(text)
    assert te.parts(x)[0] == float(text) or (math.isnan(float(text)) and te.parts(x)[0] != te.parts(x)[0])
    if math.isfinite(float(text)):
        assert exact(x) == exact(te.to_float128(Decimal(text.strip().replace("_", "").replace("\u0661\u0662", "12"))))


REJECTED = ["", " ", "1.5x", "0x10", "nan(1)", "1__0", "_1", "1_", "1e", "++1", "1 0", "in f", "1.5j", "sNaN"]


@pytest.mark.parametrize("text", REJECTED)
def test_parse_rejects_what_float_rejects(text):
    with pytest.raises(ValueError):
        te.parse(text)


def test_parse_out_of_range_follows_float():
    assert [bits(v) for v in te.parts(te.parse("1e400"))] == [bits(math.inf), bits(0.0)]
    assert [bits(v) for v in te.parts(te.parse("-1e400"))] == [bits(-math.inf), bits(0.0)]
    assert [bits(v) for v in te.parts(te.parse("1e-400"))] == [bits(0.0), bits(0.0)]
    assert [bits(v) for v in te.parts(te.parse("-1e-400"))] == [bits(-0.0), bits(0.0)]


# Texts whose to_float128 must equal the exact decimal reading bit for bit.
TEXT_TABLE = [
    "0.1", "-0.1", "1e23", "1.0e290", "9007199254740993", "3.141592653589793238462643383279502884197",
    "2.2250738585072011e-308", "4.9406564584124654e-324", "2.4703282292062327e-324",
    "1.7976931348623158e308", "1e-330", "-1e-400", "0." + "9" * 400, "-0." + "9" * 400,
    "1." + "0" * 400 + "1", "123456789012345678901234567890123456789e-50", "-0", "0e999",
]


@pytest.mark.parametrize("text", TEXT_TABLE, ids=range(len(TEXT_TABLE)))
def test_to_float128_text_equals_exact_decimal_reading(text):
    want = _exact._decimal_pair(Decimal(text))
    assert [bits(v) for v in te.parts(te.to_float128(text))] == [bits(v) for v in want]
    assert te.parse(text) == te.to_float128(text)


def test_random_decimal_texts_against_fractions():
    rng = random.Random(9)
    for _ in range(300):
        text = f"{rng.choice('-+')}{rng.getrandbits(rng.randint(1, 200))}e{rng.randint(-360, 300)}"
        v = Fraction(Decimal(text))
        if abs(v) >= Fraction(2**1024 - 2**970):
            assert te.parts(te.parse(text))[0] in (math.inf, -math.inf)
            continue
        hi, lo = te.parts(te.parse(text))
        assert hi == float(v) and lo == float(v - Fraction(hi))
