"""to_float128 and to_complex128 give the nearest double-double of the exact
value, checked against exact rational arithmetic: h is a nearest binary64 of
v (ties to even) and l a nearest binary64 of v - h."""
import math
import random
import struct
from decimal import Decimal
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import tandem_extra as te

INF = math.inf
QNAN_BITS = 0x7FF8000000000000
OVERFLOW = Fraction(2**1024 - 2**970)  # RN of anything at or past this is inf


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def is_nearest(v, x):
    """x is RN(v): no neighbour of x is nearer to v, a tie goes to the even
    neighbour, and a zero carries the sign of a nonzero v."""
    if not math.isfinite(x):
        return False
    d = abs(v - Fraction(x))
    for n in (math.nextafter(x, INF), math.nextafter(x, -INF)):
        nv = Fraction(n) if math.isfinite(n) else (1 if n > 0 else -1) * Fraction(2**1024)
        dn = abs(v - nv)
        if dn < d or (dn == d and bits(x) & 1):
            return False
    if x == 0 and v != 0 and math.copysign(1, x) != (1 if v > 0 else -1):
        return False
    return True


def check_nearest_pair(v, h, lo):
    assert is_nearest(v, h), (v, h)
    r = v - Fraction(h)
    if r == 0:
        assert bits(lo) == 0, (v, h, lo)  # an exact zero rest is +0.0
    else:
        assert is_nearest(r, lo), (v, h, lo)


def random_fractions(n, seed):
    rng = random.Random(seed)
    for _ in range(n):
        num = rng.getrandbits(rng.randint(1, 400)) * rng.choice((1, -1))
        den = rng.getrandbits(rng.randint(1, 400)) or 1
        scale = Fraction(2) ** rng.randint(-1100, 1000)
        v = Fraction(num, den) * scale
        if abs(v) < OVERFLOW:
            yield v


def random_decimals(n, seed):
    rng = random.Random(seed)
    for _ in range(n):
        digits = str(rng.getrandbits(rng.randint(1, 140)))
        yield Decimal(f"{rng.choice('+-')}{digits}e{rng.randint(-360, 280)}")


# Values where the rounding must decide a tie or cross a binade.
HARD = [
    Fraction(1) + Fraction(1, 2**53),  # h tie: to 1, rest 2^-53 exactly
    Fraction(1) + Fraction(3, 2**53),  # h tie: to 1 + 2^-51
    Fraction(1) + Fraction(1, 2**53) + Fraction(1, 2**200),
    Fraction(1) - Fraction(1, 2**54) - Fraction(1, 2**400),
    Fraction(1) + Fraction(1, 2**53) + Fraction(1, 2**106),  # l tie
    Fraction(1, 2**1075),  # half the smallest subnormal: h = +0 by ties to even
    Fraction(3, 2**1075),  # h tie between two subnormals
    -Fraction(1, 2**1075),
    Fraction(1, 3 * 2**1020),
    Fraction(1, 10**400),
    -Fraction(1, 10**400),
    OVERFLOW - 1,
    -(OVERFLOW - Fraction(1, 3)),
    Fraction(2**1023) * 3 / 2 + Fraction(1, 7),
]


@pytest.mark.parametrize("v", HARD, ids=range(len(HARD)))
def test_hard_fractions(v):
    check_nearest_pair(v, *te.parts(te.to_float128(v)))


def test_random_fractions():
    for v in random_fractions(400, 1):
        check_nearest_pair(v, *te.parts(te.to_float128(v)))


def test_random_ints():
    rng = random.Random(2)
    for _ in range(300):
        v = rng.getrandbits(rng.randint(1, 1023)) * rng.choice((1, -1))
        check_nearest_pair(Fraction(v), *te.parts(te.to_float128(v)))
    for v in (np.int64(2**63 - 1), np.uint64(2**64 - 1), np.int8(-5)):
        check_nearest_pair(Fraction(int(v)), *te.parts(te.to_float128(v)))
    assert te.parts(te.to_float128(2**53 + 1)) == (2.0**53, 1.0)
    assert te.parts(te.to_float128(True)) == (1.0, 0.0)


def test_random_decimals_and_text():
    for d in random_decimals(300, 3):
        v = Fraction(d)
        if abs(v) >= OVERFLOW:
            with pytest.raises(OverflowError):
                te.to_float128(d)
            continue
        x = te.parts(te.to_float128(d))
        check_nearest_pair(v, *x)
        assert te.parts(te.to_float128(str(d))) == x


def test_longdouble_mpf_and_numpy_floats():
    rng = random.Random(4)
    for _ in range(200):
        ld = np.longdouble(rng.uniform(-1, 1)) / np.longdouble(rng.uniform(1, 1e6)) * np.longdouble(2.0) ** rng.randint(-1000, 1000)
        check_nearest_pair(Fraction(*ld.as_integer_ratio()), *te.parts(te.to_float128(ld)))
    with mpmath.workprec(300):
        for _ in range(200):
            m = mpmath.mpf(rng.uniform(-1, 1)) / 7 * mpmath.mpf(2) ** rng.randint(-1200, 1000)
            sign, man, exp, _ = m._mpf_
            v = Fraction(man) * Fraction(2) ** exp * (-1 if sign else 1)
            if abs(v) < OVERFLOW:
                check_nearest_pair(v, *te.parts(te.to_float128(m)))
    for f in (np.float16(0.1), np.float32(1e-40), np.float64(0.1), 0.1, -5e-324):
        assert te.parts(te.to_float128(f)) == (float(f), 0.0)


def test_exact_inputs_all_agree():
    with mpmath.workprec(400):
        assert te.parts(te.to_float128(mpmath.mpf(1) / 3)) == te.parts(te.to_float128(Fraction(1, 3)))
    tenth = te.parts(te.to_float128(Fraction(1, 10)))
    assert te.parts(te.to_float128(Decimal("0.1"))) == tenth
    assert te.parts(te.to_float128("0.1")) == tenth
    assert te.parts(te.to_float128(" +0_0.1_0\n")) == tenth
    assert te.parts(te.to_float128("\u0660.\u0661")) == tenth  # Arabic-Indic digits, as float() reads them
    assert tenth != (0.1, 0.0)


SPECIALS = [
    (math.inf, (INF, 0.0)),
    (-math.inf, (-INF, 0.0)),
    (np.float32("-inf"), (-INF, 0.0)),
    (np.longdouble("inf"), (INF, 0.0)),
    (Decimal("-Infinity"), (-INF, 0.0)),
    (mpmath.mpf("-inf"), (-INF, 0.0)),
    ("-InFiNiTy", (-INF, 0.0)),
    (-0.0, (-0.0, 0.0)),
    (np.float32(-0.0), (-0.0, 0.0)),
    (np.longdouble("-0.0"), (-0.0, 0.0)),
    (Decimal("-0E+5"), (-0.0, 0.0)),
    ("-0.0", (-0.0, 0.0)),
    (0, (0.0, 0.0)),
    (Fraction(0), (0.0, 0.0)),
    (mpmath.mpf(0), (0.0, 0.0)),
]
NANS = [
    math.nan,
    -math.nan,
    struct.unpack("<d", struct.pack("<Q", 0xFFF0000000000001))[0],
    np.float32("nan"),
    np.longdouble("nan"),
    Decimal("-NaN"),
    Decimal("NaN123"),
    mpmath.mpf("nan"),
    "nan",
    "-NaN",
]


@pytest.mark.parametrize("value, expected", SPECIALS, ids=[repr(s[0]) for s in SPECIALS])
def test_specials_keep_sign_with_positive_zero_low_part(value, expected):
    got = te.parts(te.to_float128(value))
    assert [bits(v) for v in got] == [bits(v) for v in expected]


@pytest.mark.parametrize("value", NANS, ids=[repr(n) for n in NANS])
def test_every_nan_becomes_the_quiet_nan(value):
    h, lo = te.parts(te.to_float128(value))
    assert bits(h) == QNAN_BITS and bits(lo) == 0


COMPLEX_INPUTS = [
    (1 + 2j, (1.0, 0.0, 2.0, 0.0)),
    (np.complex64(0.1 - 0.5j), (float(np.float32(0.1)), 0.0, -0.5, 0.0)),
    (np.complex128(complex(-0.0, math.inf)), (-0.0, 0.0, INF, 0.0)),
    (Fraction(1, 3), te.parts(te.to_float128(Fraction(1, 3))) + (0.0, 0.0)),
    (7, (7.0, 0.0, 0.0, 0.0)),
    ("0.1", te.parts(te.to_float128(Fraction(1, 10))) + (0.0, 0.0)),
]


@pytest.mark.parametrize("value, expected", COMPLEX_INPUTS, ids=[repr(c[0]) for c in COMPLEX_INPUTS])
def test_to_complex128(value, expected):
    assert [bits(v) for v in te.parts(te.to_complex128(value))] == [bits(v) for v in expected]


def test_to_complex128_of_exact_complex_sources():
    z = np.clongdouble(1 + 2j) / np.clongdouble(3)
    got = te.parts(te.to_complex128(z))
    check_nearest_pair(Fraction(*z.real.as_integer_ratio()), *got[:2])
    check_nearest_pair(Fraction(*z.imag.as_integer_ratio()), *got[2:])
    with mpmath.workprec(300):
        m = mpmath.mpc(1, 2) / 3
        got = te.parts(te.to_complex128(m))
        assert got[:2] == te.parts(te.to_float128(m.real))
        assert got[2:] == te.parts(te.to_float128(m.imag))


def test_own_values_pass_unchanged():
    x = te.from_parts(1.0, 3.0)  # unnormalised, kept as it is
    assert te.parts(te.to_float128(x)) == (1.0, 3.0)
    assert te.to_float128(x) is not x
    assert te.parts(te.to_complex128(x)) == (1.0, 3.0, 0.0, 0.0)
    z = te.from_parts(1.0, 3.0, -0.0, -0.0)
    assert [bits(v) for v in te.parts(te.to_complex128(z))] == [bits(v) for v in (1.0, 3.0, -0.0, -0.0)]
