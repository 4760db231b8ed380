"""tandem_extra's functions: the bits of the C++ functions they forward to,
checked on golden pairs of the C++ tests and on identities that hold bit for
bit; floats and ints are taken exactly."""
import math
import random
import struct

import pytest

import tandem
import tandem_extra as te
from tandem import Complex128, Float128

H = float.fromhex
THIRD = te.from_parts(H("0x1.5555555555555p-2"), H("0x1.5555555555555p-56"))
NEG_PI = te.from_parts(-H("0x1.921fb54442d18p+1"), -H("0x1.1a62633145c07p-53"))


def bits(v):
    return struct.pack("<d", v)


def same(a, b):
    return [bits(v) for v in te.parts(a)] == [bits(v) for v in te.parts(b)]


# (name, arguments, expected parts), the same cases as the C++ golden tables.
GOLDEN = [
    ("sqr", (THIRD,), ("0x1.c71c71c71c71cp-4", "0x1.c71c71c71c71cp-58")),
    ("pown", (THIRD, 5), ("0x1.0db20a88f4696p-8", "-0x1.9cf8a021b6416p-62")),
    ("pown", (NEG_PI, -3), ("-0x1.08345eb45d77ep-5", "-0x1.7d4709571a717p-61")),
    ("pown", (2.0, -1074), ("0x0.0000000000001p-1022", "0x0p+0")),
    ("nroot", (2.0, 3), ("0x1.428a2f98d728bp+0", "-0x1.ddc22548ea41dp-56")),
    ("nroot", (10, 10), ("0x1.4248ef8fc2604p+0", "-0x1.48b1da8baeda2p-54")),
    ("exp2", (THIRD,), ("0x1.428a2f98d728bp+0", "-0x1.ddc22548ea418p-56")),
    ("exp2", (1024,), ("inf", "0x0p+0")),
    ("expm1", (H("-0x1.3333333333333p-2"),), ("-0x1.0966f2c7907f6p-2", "-0x1.0a730392f0d98p-59")),
    ("expm1", (1,), ("0x1.b7e151628aed3p+0", "-0x1.655023a9dfd8ap-54")),
]


@pytest.mark.parametrize("name, args, expected", GOLDEN, ids=[f"{g[0]}{i}" for i, g in enumerate(GOLDEN)])
def test_golden_bits(name, args, expected):
    got = getattr(te, name)(*args)
    assert [bits(v) for v in te.parts(got)] == [bits(H(e)) for e in expected]


COMPLEX_GOLDEN = [
    ("exp", ("-0x1.b22e6f740151p+0", "0x1.57cf9170d6d4p-54", "-0x1.4457da83354fap+0", "0x1.24c06f1c380dp-55")),
    ("log", ("0x1.eb33cce10e03bp-1", "-0x1.2e5334f01d0bcp-55", "-0x1.4782cbabc8157p+0", "0x1.91771472caddp-55")),
    ("sqrt", ("0x1.4bd155451692p+0", "0x1.b04177b6da01ep-54", "-0x1.edc3dce9135e3p-1", "0x1.7c08c15e6035p-57")),
]


@pytest.mark.parametrize("name, expected", COMPLEX_GOLDEN, ids=[g[0] for g in COMPLEX_GOLDEN])
def test_complex_golden_bits(name, expected):
    got = te.parts(getattr(te, name)(Complex128(0.75, -2.5)))
    assert [bits(v) for v in got] == [bits(H(e)) for e in expected]


def sample():
    rng = random.Random(11)
    out = [te.to_float128(0.5), te.to_float128(-3), THIRD, NEG_PI, tandem.pi, te.from_parts(-0.0, 0.0)]
    for _ in range(40):
        out.append(Float128(rng.uniform(-30, 30)) / Float128(rng.uniform(1, 7)))
    return out


def test_identities_that_hold_bit_for_bit():
    for x in sample():
        s, c = te.sincos(x)
        assert same(s, tandem.sin(x)) and same(c, tandem.cos(x))
        sh, ch = te.sinhcosh(x)
        assert same(sh, tandem.sinh(x)) and same(ch, tandem.cosh(x))
        assert same(te.sqr(x), x * x)
        for name in ("exp", "log", "sqrt"):
            assert same(getattr(te, name)(x), getattr(tandem, name)(x))
        assert same(te.pow(x, THIRD), tandem.pow(x, THIRD))
        assert same(te.scalbn(x, -7), te.ldexp(x, -7))
        m, e = te.frexp(x)
        assert same(te.ldexp(m, e), x)
        assert te.isfinite(x) and te.signbit(x) == (te.parts(x)[0] < 0 or str(te.parts(x)[0]) == "-0.0")
        assert same(te.copysign(x, -1.0), -x if not te.signbit(x) else x)
        r, q = te.remquo(x, tandem.pi)
        assert same(r, te.remainder(x, tandem.pi)) and isinstance(q, int)
        assert same(te.polar(x, THIRD), Complex128(x * te.sincos(THIRD)[1], x * te.sincos(THIRD)[0]))


def test_real_arguments_are_exact_and_complex_overloads_follow():
    big = 2**60 + 1
    assert same(te.cbrt(big), te.cbrt(te.to_float128(big)))
    assert same(te.hypot(3, 4.0), Float128(5.0))
    assert same(te.nearbyint(2.5), Float128(2.0)) and same(te.nearbyint(-3.5), Float128(-4.0))
    assert te.frexp(8) == (te.frexp(8)[0], 4) and same(te.frexp(8)[0], Float128(0.5))
    assert isinstance(te.exp(1.0), Float128) and isinstance(te.exp(Complex128(1.0, 0.0)), Complex128)
    z = Complex128(0.0, 1.0)
    assert te.parts(te.conj(z)) == (0.0, 0.0, -1.0, -0.0)
    assert same(te.arg(Complex128(-1.0, -0.0)), -tandem.pi)
    assert te.parts(te.proj(Complex128(1.0, -math.inf))) == (math.inf, 0.0, -0.0, 0.0)
    # pow: a Complex128 exponent and a real exponent are different overloads.
    w = Complex128(0.5, 0.0)
    assert te.parts(te.pow(z, 0.0)) == (1.0, 0.0, 0.0, 0.0)
    assert te.parts(te.pow(Complex128(0.0, 0.0), -1.0))[0] == math.inf
    assert isinstance(te.pow(z, w), Complex128) and isinstance(te.pow(z, 0.5), Complex128)
    assert te.parts(te.ln10) == (H("0x1.26bb1bbb55516p+1"), H("-0x1.f48ad494ea3e9p-53"))
    assert te.parts(te.log10e) == (H("0x1.bcb7b1526e50ep-2"), H("0x1.95355baaafad3p-57"))
