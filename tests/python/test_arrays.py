"""add_arrays, sub_arrays, mul_arrays, div_arrays: row-wise double-double
arithmetic on (N, 2) float64 arrays whose rows are (high, low) pairs."""
import math
import struct
import tracemalloc

import numpy as np
import pytest

import tandem
from tandem import Float128

INF = math.inf
NAN = math.nan
DBL_MAX = 1.7976931348623157e308

FUNCS = {
    "add": tandem.add_arrays,
    "sub": tandem.sub_arrays,
    "mul": tandem.mul_arrays,
    "div": tandem.div_arrays,
}
FLOAT128_OPS = {
    "add": lambda x, y: x + y,
    "sub": lambda x, y: x - y,
    "mul": lambda x, y: x * y,
    "div": lambda x, y: x / y,
}


def bits(a):
    """The uint64 bit patterns of a float64 array (signed zeros and NaN
    payloads compared exactly)."""
    return np.ascontiguousarray(a, dtype=np.float64).view(np.uint64)


def b64(x):
    """The bit pattern of one float."""
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def rows(*pairs):
    return np.array(pairs, dtype=np.float64).reshape(-1, 2)


def random_rows(rng, n, emin=-30, emax=30):
    """Normalised pairs: high part with a random significand and exponent,
    low part below half an ulp of it, so that high + low rounds to high."""
    hi = np.ldexp(rng.uniform(1.0, 2.0, n), rng.integers(emin, emax + 1, n))
    hi *= rng.choice([-1.0, 1.0], n)
    lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-54
    return np.stack([hi, lo], axis=1)


# ---------------------------------------------------------------------------
# Interface
# ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "name, text",
    [
        ("add", "element-wise addition of (N, 2) arrays"),
        ("sub", "element-wise subtraction of (N, 2) arrays"),
        ("mul", "element-wise multiplication of (N, 2) arrays"),
        ("div", "element-wise division of (N, 2) arrays"),
    ],
)
def test_docstring_and_signature(name, text):
    doc = FUNCS[name].__doc__
    assert doc.startswith(f"{name}_arrays(")
    assert doc.strip().endswith("\n\n" + text)


def test_arguments_are_positional_only():
    a = rows(1.0, 0.0)
    with pytest.raises(TypeError):
        tandem.add_arrays(a=a, b=a)
    with pytest.raises(TypeError):
        tandem.add_arrays(a)
    with pytest.raises(TypeError):
        tandem.add_arrays(a, a, a)


def test_result_is_a_fresh_c_contiguous_float64_array():
    a, b = rows(1.0, 0.0, 2.0, 0.0), rows(3.0, 0.0, 4.0, 0.0)
    a_before, b_before = a.copy(), b.copy()
    r = tandem.add_arrays(a, b)
    assert r.dtype == np.float64 and r.shape == (2, 2)
    assert r.flags.c_contiguous and r.flags.owndata and r.flags.writeable
    assert not np.shares_memory(r, a) and not np.shares_memory(r, b)
    np.testing.assert_array_equal(a, a_before)
    np.testing.assert_array_equal(b, b_before)


@pytest.mark.parametrize("name", FUNCS)
def test_empty_input_gives_empty_result(name):
    r = FUNCS[name](np.zeros((0, 2)), np.zeros((0, 2)))
    assert r.shape == (0, 2) and r.dtype == np.float64


# ---------------------------------------------------------------------------
# Shapes and argument conversion
# ---------------------------------------------------------------------------

GOOD = np.zeros((3, 2))
BAD_SHAPES = [
    np.zeros((3, 3)),
    np.zeros(6),
    np.zeros((3, 2, 1)),
    np.zeros((3, 1)),
    np.zeros((2, 3)),
    np.float64(1.0),  # zero-dimensional
    5,
    [[1.0, 2.0, 3.0]],
]


@pytest.mark.parametrize("name", FUNCS)
@pytest.mark.parametrize("bad", BAD_SHAPES, ids=lambda x: f"shape{np.shape(x)}")
def test_wrong_shape_is_reported_first_on_either_argument(name, bad):
    # Whatever the other argument is, and before the lengths are compared.
    other = np.zeros((7, 2))
    for a, b in [(bad, GOOD), (GOOD, bad), (bad, other), (other, bad), (bad, bad)]:
        with pytest.raises(RuntimeError) as info:
            FUNCS[name](a, b)
        assert str(info.value) == "Inputs must have shape (N, 2)"


@pytest.mark.parametrize("name", FUNCS)
def test_lengths_must_match(name):
    with pytest.raises(RuntimeError) as info:
        FUNCS[name](np.zeros((3, 2)), np.zeros((4, 2)))
    assert str(info.value) == "Input shapes must match"
    with pytest.raises(RuntimeError, match=r"^Input shapes must match$"):
        FUNCS[name](np.zeros((0, 2)), [[1.0, 0.0]])


def test_no_result_is_allocated_before_the_checks_pass():
    n = 500_000  # a result would take 8 MB
    a, b = np.zeros((n, 2)), np.zeros((n + 1, 2))
    c = np.zeros((n, 3))
    tracemalloc.start()
    try:
        base = tracemalloc.get_traced_memory()[0]
        tracemalloc.reset_peak()
        for x, y in [(a, b), (a, c)]:
            with pytest.raises(RuntimeError):
                tandem.mul_arrays(x, y)
        peak = tracemalloc.get_traced_memory()[1] - base
    finally:
        tracemalloc.stop()
    assert peak < 100_000


@pytest.mark.parametrize(
    "bad",
    ["abc", object(), [[1.0, 0.0], [2.0]], [["a", "b"]], {"x": 1}],
    ids=["str", "object", "ragged", "strings", "dict"],
)
def test_unconvertible_arguments_raise_type_error(bad):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        tandem.add_arrays(bad, GOOD)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        tandem.div_arrays(GOOD, bad)


@pytest.mark.parametrize(
    "convert",
    [
        lambda x: x.tolist(),
        lambda x: x.astype(np.int64),
        lambda x: x.astype(np.int32),
        lambda x: x.astype(np.float32),
        lambda x: x.astype(">f8"),  # non-native byte order
        lambda x: [tuple(r) for r in x.tolist()],
    ],
    ids=["nested-list", "int64", "int32", "float32", "big-endian", "list-of-tuples"],
)
@pytest.mark.parametrize("name", FUNCS)
def test_inputs_are_cast_to_float64(convert, name):
    a = np.array([[1.0, 0.0], [2.0, 0.0], [-7.0, 0.0], [3.0, 0.0]])
    b = np.array([[3.0, 0.0], [5.0, 0.0], [2.0, 0.0], [-0.5, 0.0]])
    ca, cb = convert(a), convert(b)
    # The cast is NumPy's own: compare with the float64 arrays it makes.
    want = FUNCS[name](np.asarray(ca, dtype=np.float64), np.asarray(cb, dtype=np.float64))
    np.testing.assert_array_equal(bits(FUNCS[name](ca, cb)), bits(want))
    mixed = FUNCS[name](ca, np.asarray(cb, dtype=np.float64))
    np.testing.assert_array_equal(bits(mixed), bits(want))


def test_nested_lists_and_integer_arrays_are_accepted():
    r = tandem.add_arrays([[1, 0], [2, 0]], np.array([[1, 0], [2, 0]], dtype=np.int64))
    assert r.dtype == np.float64
    np.testing.assert_array_equal(r, [[2.0, 0.0], [4.0, 0.0]])


def test_float32_values_are_converted_exactly():
    # float32(0.1) is a different number from 0.1; its float64 image is exact.
    a = np.array([[0.1, 0.0]], dtype=np.float32)
    r = tandem.mul_arrays(a, [[3, 0]])
    want = tandem.mul_arrays([[float(np.float32(0.1)), 0.0]], [[3.0, 0.0]])
    np.testing.assert_array_equal(bits(r), bits(want))
    assert r[0, 0] != 0.30000000000000004


def test_large_integers_round_like_numpy():
    r = tandem.add_arrays(np.array([[2**53 + 1, 0]], dtype=np.int64), [[0, 0]])
    assert r[0, 0] == 9007199254740992.0 and r[0, 1] == 0.0


# ---------------------------------------------------------------------------
# Layouts: rows by logical index
# ---------------------------------------------------------------------------


def _views(base):
    """(description, view) pairs: every view has the rows of `base` (N, 2)."""
    n = base.shape[0]
    wide = np.zeros((n, 5))
    wide[:, 1:3] = base
    spaced = np.zeros((3 * n, 2))
    spaced[::3] = base
    rev = base[::-1].copy()
    swapped = base[:, ::-1].copy()
    raw = bytearray(base.nbytes + 1)
    unaligned = np.frombuffer(raw, dtype=np.float64, offset=1, count=2 * n).reshape(n, 2)
    unaligned[...] = base
    return [
        ("transposed (2, N)", np.ascontiguousarray(base.T).T),
        ("Fortran order", np.asfortranarray(base)),
        ("reversed", rev[::-1]),
        ("column slice", wide[:, 1:3]),
        ("every third row", spaced[::3]),
        ("reversed columns", swapped[:, ::-1]),
        ("unaligned", unaligned),
        ("read-only", np.frombuffer(base.tobytes(), dtype=np.float64).reshape(n, 2)),
    ]


@pytest.mark.parametrize("name", FUNCS)
def test_strided_views_give_the_rows_of_their_contiguous_copy(name):
    rng = np.random.default_rng(3)
    n = 1001
    a = random_rows(rng, n)
    b = random_rows(rng, n)
    a[::97] = [INF, 0.0]  # special rows interleaved
    b[::89] = [0.0, 0.0]
    want = bits(FUNCS[name](a, b))
    for (what, va), (_, vb) in zip(_views(a), _views(b)):
        np.testing.assert_array_equal(bits(va), bits(a), err_msg=what)
        for x, y in [(va, b), (a, vb), (va, vb)]:
            np.testing.assert_array_equal(bits(FUNCS[name](x, y)), want, err_msg=what)


def test_reversed_view_gives_rows_in_logical_order():
    a = rows(1.0, 0.0, 2.0, 0.0, 3.0, 0.0)
    b = rows(10.0, 0.0, 20.0, 0.0, 30.0, 0.0)
    r = tandem.add_arrays(a[::-1], b)
    np.testing.assert_array_equal(r, rows(13.0, 0.0, 22.0, 0.0, 31.0, 0.0))


def test_broadcast_row():
    a = np.broadcast_to(np.array([1.0, 0.0]), (5, 2))
    r = tandem.div_arrays(a, rows(*([3.0, 0.0] * 5)))
    assert (bits(r) == np.array([0x3FD5555555555555, 0x3C75555555555555], dtype=np.uint64)).all()


# ---------------------------------------------------------------------------
# Known rows
# ---------------------------------------------------------------------------

QNAN_BITS = 0x7FF8000000000000
THIRD_HI, THIRD_LO = float.fromhex("0x1.5555555555555p-2"), float.fromhex("0x1.5555555555555p-56")
GOLDEN = [
    # op, a row, b row, expected (hi, lo) bit patterns
    ("add", (1.0, 1e-20), (1.0, 0.0), (b64(2.0), b64(1e-20))),
    ("sub", (1.0, 0.0), (1.0, 0.0), (b64(0.0), b64(0.0))),
    ("add", (-0.0, 0.0), (-0.0, 0.0), (b64(0.0), b64(0.0))),  # -0 + -0 is +0
    ("add", (0.1, 0.0), (0.2, 0.0), (0x3FD3333333333334, 0xBC80000000000000)),
    ("mul", (0.1, 0.0), (0.1, 0.0), (0x3F847AE147AE147C, 0xBC2EB851EB851EB8)),
    ("div", (1.0, 0.0), (3.0, 0.0), (0x3FD5555555555555, 0x3C75555555555555)),
    ("mul", (THIRD_HI, THIRD_LO), (3.0, 0.0), (b64(1.0), b64(0.0))),  # (1/3) * 3 is exactly 1
    ("add", (DBL_MAX, 0.0), (DBL_MAX, 0.0), (b64(INF), b64(0.0))),
    ("mul", (-0.0, 0.0), (5.0, 0.0), (b64(0.0), b64(0.0))),
    ("mul", (1.5e300, 0.0), (0.5, 0.0), (b64(7.5e299), b64(0.0))),  # split guard
    ("mul", (1e-200, 0.0), (1e-200, 0.0), (b64(0.0), b64(0.0))),
    ("mul", (DBL_MAX, 0.0), (1.0, 1e-16), (b64(INF), b64(0.0))),
    ("div", (1.0, 0.0), (0.0, 0.0), (b64(INF), b64(0.0))),
    ("div", (-1.0, 0.0), (0.0, 0.0), (b64(-INF), b64(0.0))),
    ("div", (1.0, 0.0), (-0.0, -0.0), (b64(-INF), b64(0.0))),
    ("div", (0.0, 0.0), (0.0, 0.0), (QNAN_BITS, b64(0.0))),
    ("div", (-0.0, -0.0), (-0.0, 0.0), (QNAN_BITS, b64(0.0))),
    ("div", (-1.0, 0.0), (INF, 0.0), (b64(-0.0), b64(0.0))),
    ("div", (1.0, 0.0), (-INF, 0.0), (b64(-0.0), b64(0.0))),
    ("div", (INF, 0.0), (INF, 0.0), (QNAN_BITS, b64(0.0))),
    ("div", (NAN, 0.0), (-INF, 0.0), (QNAN_BITS, b64(0.0))),
    ("div", (-INF, 0.0), (3.0, 0.0), (b64(-INF), b64(0.0))),
    ("div", (1e300, 0.0), (1e-10, 0.0), (b64(INF), b64(0.0))),
    ("div", (DBL_MAX, 0.0), (1.0, 0.0), (b64(DBL_MAX), b64(0.0))),
]


@pytest.mark.parametrize("op, a, b, want", GOLDEN, ids=[f"{g[0]}{g[1]}{g[2]}" for g in GOLDEN])
def test_golden_rows(op, a, b, want):
    # Each case alone, and as row 5 of 11 among ordinary rows (inside a
    # vector step).
    ra = rows(*([2.0, 0.0] * 5 + list(a) + [2.0, 0.0] * 5))
    rb = rows(*([3.0, 0.0] * 5 + list(b) + [3.0, 0.0] * 5))
    for r in (FUNCS[op]([a], [b])[0], FUNCS[op](ra, rb)[5]):
        got = bits(r)
        assert (int(got[0]), int(got[1])) == want


def test_nan_from_general_arithmetic_fills_both_parts():
    r = tandem.add_arrays([[INF, 0.0], [1.0, 0.0]], [[-INF, 0.0], [NAN, 0.0]])
    assert np.isnan(r).all()
    r = tandem.mul_arrays([[INF, 0.0]], [[0.0, 0.0]])
    assert np.isnan(r).all()
    r = tandem.div_arrays([[1.0, 0.0]], [[NAN, 0.0]])
    assert np.isnan(r).all()


# ---------------------------------------------------------------------------
# Every row against Float128 arithmetic
# ---------------------------------------------------------------------------

SPECIAL = [0.0, -0.0, INF, -INF, NAN, DBL_MAX, -DBL_MAX, 1e300, 6.7e299, 5e-324, -1e-310, 1.0]


def _float128(hi, lo):
    """The Float128 holding (hi, lo): exact when hi + lo rounds to hi (the
    two-sum then returns the pair unchanged), or when lo is zero."""
    if lo == 0.0:
        return Float128(hi)
    assert hi + lo == hi
    return Float128(hi) + Float128(lo)


@pytest.mark.parametrize("name", FUNCS)
def test_random_rows_match_float128_arithmetic(name):
    rng = np.random.default_rng({"add": 1, "sub": 2, "mul": 3, "div": 4}[name])
    n = 4000
    a = random_rows(rng, n, -300, 300)
    b = random_rows(rng, n, -300, 300)
    # Special values as high parts with a zero low part, and zero divisors.
    for x in (a, b):
        pick = rng.random(n) < 0.1
        x[pick, 0] = rng.choice(SPECIAL, pick.sum())
        x[pick, 1] = 0.0
    b[rng.random(n) < 0.02] = [0.0, 0.0]
    out = FUNCS[name](a, b)
    op = FLOAT128_OPS[name]
    compared = 0
    for (ah, al), (bh, bl), (rh, rl) in zip(a.tolist(), b.tolist(), out.tolist()):
        want = op(_float128(ah, al), _float128(bh, bl))
        if math.isnan(rh):
            assert tandem.isnan(want), (ah, al, bh, bl)
        elif math.isinf(rh):
            assert want == Float128(rh) and rl == 0.0, (ah, al, bh, bl)
        elif rh + rl == rh:  # the row is exactly representable as a Float128
            assert want == _float128(rh, rl), (ah, al, bh, bl, rh, rl)
            compared += 1
    assert compared > 0.8 * n


# ---------------------------------------------------------------------------
# Memory
# ---------------------------------------------------------------------------


@pytest.mark.parametrize("name", FUNCS)
def test_contiguous_inputs_are_not_copied(name):
    n = 200_000
    a = np.ones((n, 2))
    b = np.full((n, 2), 3.0)
    tracemalloc.start()
    try:
        base = tracemalloc.get_traced_memory()[0]
        tracemalloc.reset_peak()
        r = FUNCS[name](a, b)
        peak = tracemalloc.get_traced_memory()[1] - base
    finally:
        tracemalloc.stop()
    # The result array (3.2 MB) and a few small Python objects, nothing else.
    assert r.nbytes <= peak < r.nbytes + 16_384
