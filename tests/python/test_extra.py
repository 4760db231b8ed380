"""tandem_extra: parts, rows, bytes and keys keep every bit; bad input is
refused with a clear error."""
import math
import random
import struct
from decimal import Decimal

import numpy as np
import pytest

import tandem
import tandem_extra as te
from tandem import Complex128, Float128

INF = math.inf
NAN = math.nan
TINY = 5e-324  # smallest subnormal
NEG_NAN = struct.unpack("<d", bytes.fromhex("0100000000f8ffff"))[0]  # sign set, payload 1

# (hi, lo) pairs as stored, normalised or not: +-0, +-inf, NaNs, subnormals,
# an unnormalised pair (|lo| > |hi|) and a NaN low part.
SPECIAL_PAIRS = [
    (0.0, 0.0),
    (-0.0, 0.0),
    (0.0, -0.0),
    (-0.0, -0.0),
    (INF, 0.0),
    (-INF, 0.0),
    (NAN, 0.0),
    (NEG_NAN, NAN),
    (TINY, 0.0),
    (-TINY, TINY),
    (2.2250738585072014e-308, -TINY),
    (1.0, 2.0**-60),
    (1.0, 3.0),
    (1.7976931348623157e308, 9.9792015476736e291),
    (math.pi, 1.2246467991473532e-16),
]


def bits(x):
    return struct.pack("<d", x)


def same_bits(a, b):
    return [bits(v) for v in a] == [bits(v) for v in b]


def random_pairs(n, seed):
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        hi = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        lo = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        out.append((hi, lo))
    return out


ALL_PAIRS = SPECIAL_PAIRS + random_pairs(200, 13)
COMPLEX_QUADS = [p + q for p, q in zip(ALL_PAIRS, ALL_PAIRS[1:] + ALL_PAIRS[:1])]


def test_parts_of_constants_and_spec_bytes():
    assert te.parts(tandem.pi) == (3.141592653589793, 1.2246467991473532e-16)
    assert te.to_bytes(te.from_parts(1.0, 2.0**-60)).hex() == "000000000000f03f000000000000303c"
    assert te.to_bytes(te.from_parts(-0.0, 0.0)).hex() == "0000000000000080" + "00" * 8
    z = Complex128(Float128(1.5), Float128(-2.0))
    assert te.parts(z) == (1.5, 0.0, -2.0, 0.0)
    assert te.to_bytes(z) == te.to_bytes(z.real()) + te.to_bytes(z.imag())


def test_parts_round_trip_bit_for_bit():
    for p in ALL_PAIRS:
        x = te.from_parts(*p)
        assert isinstance(x, Float128)
        assert same_bits(te.parts(x), p)
    for q in COMPLEX_QUADS:
        z = te.from_parts(*q)
        assert isinstance(z, Complex128)
        assert same_bits(te.parts(z), q)


def test_bytes_round_trip_bit_for_bit():
    for p in ALL_PAIRS:
        b = te.to_bytes(te.from_parts(*p))
        assert b == bits(p[0]) + bits(p[1])
        for form in (b, bytearray(b), memoryview(b)):
            assert same_bits(te.parts(te.from_bytes(form)), p)
    for q in COMPLEX_QUADS:
        b = te.to_bytes(te.from_parts(*q))
        assert len(b) == 32
        assert same_bits(te.parts(te.from_bytes(b)), q)


def test_rows_round_trip_bit_for_bit():
    values = [te.from_parts(*p) for p in ALL_PAIRS]
    rows = te.to_rows(values)
    assert rows.shape == (len(values), 2) and rows.dtype == np.float64
    assert rows.flags.c_contiguous
    assert rows.view(np.uint64).tolist() == np.array(ALL_PAIRS).view(np.uint64).tolist()
    back = te.from_rows(rows)
    assert all(type(x) is Float128 for x in back)
    assert all(same_bits(te.parts(x), p) for x, p in zip(back, ALL_PAIRS))
    # Generators work, and strided views are read by logical row.
    assert te.to_rows(v for v in values).tobytes() == rows.tobytes()
    rev = te.from_rows(rows[::-1])
    assert all(same_bits(te.parts(x), p) for x, p in zip(rev, ALL_PAIRS[::-1]))
    wide = np.zeros((len(values), 3))
    wide[:, 1:] = rows
    assert [te.parts(x) for x in te.from_rows(wide[:, 1:])][:5] == [te.parts(x) for x in back][:5]


def test_complex_rows_round_trip_bit_for_bit():
    values = [te.from_parts(*q) for q in COMPLEX_QUADS]
    rows = te.to_rows(values)
    assert rows.shape == (len(values), 4)
    back = te.from_rows(rows)
    assert all(type(z) is Complex128 for z in back)
    assert all(same_bits(te.parts(z), q) for z, q in zip(back, COMPLEX_QUADS))


def test_rows_meet_the_array_functions():
    a = te.to_rows([tandem.pi, tandem.e])
    total = te.from_rows(tandem.add_arrays(a, a))
    assert [te.parts(x) for x in total] == [te.parts(tandem.pi + tandem.pi), te.parts(tandem.e + tandem.e)]


@pytest.mark.parametrize(
    "rows, expected",
    [
        (np.zeros((0, 2)), []),
        ([[1.0, 2.0**-60]], [(1.0, 2.0**-60)]),
        ([[1, 0]], [(1.0, 0.0)]),
        (np.array([[0.1, 0]], dtype=np.float32), [(float(np.float32(0.1)), 0.0)]),
        (np.array([[2**53, 1]], dtype=np.int64), [(2.0**53, 1.0)]),
    ],
    ids=["empty", "list", "int list", "float32", "int64 exact"],
)
def test_from_rows_accepts_exact_dtypes(rows, expected):
    assert [te.parts(x) for x in te.from_rows(rows)] == expected


def test_to_rows_of_nothing():
    assert te.to_rows([]).shape == (0, 2)


def test_key_matches_equality():
    zero_keys = {te.key(te.from_parts(*p)) for p in [(0.0, 0.0), (-0.0, 0.0), (0.0, -0.0), (-0.0, -0.0)]}
    assert zero_keys == {(0.0, 0.0)}
    assert all(bits(v) == bits(0.0) for v in zero_keys.pop())
    # Equal normalised values share a key; different ones do not.
    rng = random.Random(5)
    for _ in range(200):
        a = Float128(rng.uniform(-10, 10)) / Float128(rng.uniform(1, 10))
        b = te.from_parts(*te.parts(a))
        c = a + Float128(2.0**-100)
        assert (a == b) == (te.key(a) == te.key(b)) is True
        assert (a == c) == (te.key(a) == te.key(c)) is False
    d = {te.key(tandem.pi): "pi"}
    assert d[te.key(te.to_float128("3.141592653589793238462643383279502884"))] == "pi"
    assert te.key(Complex128(-0.0, 1.0)) == (0.0, 0.0, 1.0, 0.0)
    assert hash(te.key(tandem.pi)) == hash(te.key(te.from_parts(*te.parts(tandem.pi))))
    with pytest.raises(TypeError):
        hash(tandem.pi)


def test_functions_match_tandem_and_take_numbers_exactly():
    x = Float128(2.0) / Float128(3.0)
    for name in ("exp", "log", "sqrt"):
        assert te.parts(getattr(te, name)(x)) == te.parts(getattr(tandem, name)(x))
    assert te.parts(te.pow(x, tandem.pi)) == te.parts(tandem.pow(x, tandem.pi))
    assert te.parts(te.sqrt(2.0)) == te.parts(tandem.sqrt(Float128(2.0)))
    big = 2**53 + 1
    assert te.parts(te.sqrt(big)) == te.parts(tandem.sqrt(te.to_float128(big)))
    assert te.parts(te.pow(2, 0.5)) == te.parts(tandem.pow(Float128(2.0), Float128(0.5)))


BAD_CALLS = [
    # (call, exception)
    (lambda: te.parts(1.0), TypeError),
    (lambda: te.parts("1"), TypeError),
    (lambda: te.from_parts(1.0), TypeError),
    (lambda: te.from_parts(1.0, 2.0, 3.0), TypeError),
    (lambda: te.from_parts(1 + 2j, 0.0), TypeError),
    (lambda: te.from_parts(np.complex128(1), 0.0), TypeError),
    (lambda: te.from_parts(Decimal("0.1"), 0.0), TypeError),
    (lambda: te.from_parts(np.longdouble(1), 0.0), TypeError),
    (lambda: te.from_parts("1", 0.0), TypeError),
    (lambda: te.from_parts(2**53 + 1, 0.0), ValueError),
    (lambda: te.from_parts(10**400, 0.0), ValueError),
    (lambda: te.to_rows([1.0]), TypeError),
    (lambda: te.to_rows([tandem.pi, Complex128()]), TypeError),
    (lambda: te.to_rows([Complex128(), tandem.pi]), TypeError),
    (lambda: te.to_rows(5), TypeError),
    (lambda: te.from_rows(np.zeros((2, 3))), ValueError),
    (lambda: te.from_rows(np.zeros(4)), ValueError),
    (lambda: te.from_rows(np.zeros((2, 2, 2))), ValueError),
    (lambda: te.from_rows(np.zeros((2, 2), dtype=np.complex128)), TypeError),
    (lambda: te.from_rows(np.zeros((2, 2), dtype=np.longdouble)), TypeError),
    (lambda: te.from_rows(np.array([[2**53 + 1, 0]], dtype=np.int64)), ValueError),
    (lambda: te.from_rows([["1", "0"]]), TypeError),
    (lambda: te.from_rows(None), TypeError),
    (lambda: te.to_bytes(1.0), TypeError),
    (lambda: te.from_bytes(b"\0" * 15), ValueError),
    (lambda: te.from_bytes(b"\0" * 17), ValueError),
    (lambda: te.from_bytes("\0" * 16), TypeError),
    (lambda: te.from_bytes(16), TypeError),
    (lambda: te.key(1.0), TypeError),
    (lambda: te.to_float128(None), TypeError),
    (lambda: te.to_float128(1j), TypeError),
    (lambda: te.to_float128(np.complex64(1)), TypeError),
    (lambda: te.to_float128(Complex128()), TypeError),
    (lambda: te.to_float128([1.0]), TypeError),
    (lambda: te.to_float128(b"1.5"), TypeError),
    (lambda: te.to_float128(2**1024), OverflowError),
    (lambda: te.to_float128(-(2**1024)), OverflowError),
    (lambda: te.to_float128(Decimal("1e400")), OverflowError),
    (lambda: te.to_float128(Decimal("sNaN")), ValueError),
    (lambda: te.to_float128(np.longdouble("1e400")), OverflowError),
    (lambda: te.to_float128("1.5x"), ValueError),
    (lambda: te.to_float128("0x10"), ValueError),
    (lambda: te.to_float128("nan(1)"), ValueError),
    (lambda: te.to_float128("sNaN"), ValueError),
    (lambda: te.to_float128(""), ValueError),
    (lambda: te.to_float128("1e400"), OverflowError),
    (lambda: te.to_complex128(object()), TypeError),
    (lambda: te.to_complex128("1+2j"), ValueError),
    (lambda: te.to_complex128(Decimal("1e400")), OverflowError),
    (lambda: te.parts(1), TypeError),
    (lambda: te.exp("1"), TypeError),
    (lambda: te.exp(1j), TypeError),
    (lambda: te.exp(np.complex128(1)), TypeError),
    (lambda: te.exp(Decimal(1)), TypeError),
    (lambda: te.sqrt(2**2000), OverflowError),
    (lambda: te.pow(Float128(2.0)), TypeError),
    (lambda: te.pow(2.0, Complex128()), TypeError),
    (lambda: te.pow(1j, 2.0), TypeError),
    (lambda: te.sqr("2"), TypeError),
    (lambda: te.cbrt(Complex128()), TypeError),
    (lambda: te.pown(2.0, 1.5), TypeError),
    (lambda: te.pown(2.0, 2**40), TypeError),
    (lambda: te.nroot(2.0, "3"), TypeError),
    (lambda: te.ldexp(1.0, None), TypeError),
    (lambda: te.scalbn(Decimal(1), 1), TypeError),
    (lambda: te.hypot(1.0), TypeError),
    (lambda: te.sincos(1j), TypeError),
    (lambda: te.remquo(1.0, Complex128()), TypeError),
    (lambda: te.frexp(2**2000), OverflowError),
    (lambda: te.isfinite(None), TypeError),
    (lambda: te.copysign(1.0, "-"), TypeError),
    (lambda: te.conj(1.0), TypeError),
    (lambda: te.arg(1j), TypeError),
    (lambda: te.proj(2.0), TypeError),
    (lambda: te.polar(Complex128(), 0.0), TypeError),
    (lambda: te.format(tandem.pi, 5, "x"), ValueError),
    (lambda: te.format(tandem.pi, 5, "E"), ValueError),
    (lambda: te.format(tandem.pi, -1), ValueError),
    (lambda: te.format(tandem.pi, 10**9), ValueError),
    (lambda: te.format(tandem.pi, 5.0), TypeError),
    (lambda: te.format("1.5"), TypeError),
    (lambda: te.repr_exact("1.5"), TypeError),
    (lambda: te.repr_exact(1j), TypeError),
    (lambda: te.parse(b"1.5"), TypeError),
    (lambda: te.parse(1.5), TypeError),
    (lambda: te.parse("1.5 x"), ValueError),
    (lambda: te.parse("0x1p3"), ValueError),
]


@pytest.mark.parametrize("call, error", BAD_CALLS, ids=range(len(BAD_CALLS)))
def test_bad_input_raises(call, error):
    with pytest.raises(error):
        call()
