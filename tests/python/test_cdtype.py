"""The complex dtype cddouble: layout, construction, casts, the ufunc loops
against the scalar complex functions behind tandem.Complex128 (bit for bit),
promotion, the matrix product, pickling and printing."""
import math
import pickle
import warnings
from fractions import Fraction

import numpy as np
import pytest

import tandem
import tandem_extra as te
from tandem import Complex128, Float128
from tandem_extra import cddouble, ddouble

from dtype_support import dd

CDT = np.dtype(cddouble)


def parts(a):
    """The (N, 4) float64 parts (re.hi, re.lo, im.hi, im.lo) of a cddouble array."""
    a = np.ascontiguousarray(a, dtype=cddouble).reshape(-1)
    return a.view(np.float64).reshape(-1, 4)


def same_bits(got, want):
    """(N, 4) parts equal bit for bit, a part with a NaN high part compared by class."""
    got, want = np.asarray(got, dtype=np.float64), np.asarray(want, dtype=np.float64)
    assert got.shape == want.shape
    for p in (0, 2):
        gn, wn = np.isnan(got[:, p]), np.isnan(want[:, p])
        bad = np.flatnonzero(gn != wn)
        assert bad.size == 0, f"NaN class of part {p} differs at {bad[:5]}: {got[bad[:5]]} vs {want[bad[:5]]}"
        keep = ~wn
        gb = got[keep][:, p:p + 2].view(np.uint64)
        wb = want[keep][:, p:p + 2].view(np.uint64)
        diff = np.flatnonzero((gb != wb).any(axis=1))
        assert diff.size == 0, (f"bits of part {p} differ at {diff[:5]}: "
                                f"{got[keep][diff[:5]]} vs {want[keep][diff[:5]]}")


def quiet(test):
    """Runs a test of special values under np.errstate(all='ignore')."""
    import functools

    @functools.wraps(test)
    def run(*args, **kwargs):
        with np.errstate(all="ignore"):
            return test(*args, **kwargs)
    return run


def from_complex128(values):
    """The cddouble array holding these Complex128 values bit for bit."""
    return te.as_cddouble(np.array([te.parts(z) for z in values], dtype=np.float64).reshape(-1, 4))


def c128_parts(values):
    return np.array([te.parts(z) for z in values], dtype=np.float64).reshape(-1, 4)


# Part values (hi, lo): signed zeros, units, a third and a tenth with their
# low parts, huge and tiny ones, a subnormal, the largest double-double,
# infinities and NaN.
THIRD = te.parts(Float128(1.0) / Float128(3.0))
TENTH = te.parts(te.parse("0.1"))
PART_VALUES = [(0.0, 0.0), (-0.0, 0.0), (1.0, 0.0), (-2.5, 0.0), THIRD, (-TENTH[0], -TENTH[1]),
               (1e300, -1e283), (-3e-300, 1e-317), (5e-324, 0.0), (7.5, 2.0 ** -52),
               (1.7976931348623157e308, 9.9792015476735972e291), (math.inf, 0.0),
               (-math.inf, 0.0), (math.nan, 0.0), (0.75, -2.0 ** -56), (710.5, 0.0)]
SMALL_PARTS = [(0.0, 0.0), (-0.0, 0.0), (1.0, 0.0), THIRD, (-2.5, 0.0), (1e300, -1e283),
               (-3e-300, 1e-317), (math.inf, 0.0), (math.nan, 0.0), (-0.75, 2.0 ** -56)]


def complex_values(part_values):
    return [te.from_parts(rh, rl, ih, il) for rh, rl in part_values for ih, il in part_values]


VALUES = complex_values(PART_VALUES)          # 256 values for the unary functions
PAIR_VALUES = complex_values(SMALL_PARTS)     # 100 values, 10 000 pairs for binary ones


# ---- layout and construction --------------------------------------------------------

def test_layout_is_four_parts_and_views_invert():
    z = te.from_parts(1.0, 2.0 ** -60, -3.0, 2.0 ** -70)
    a = np.array([z, 1 + 2j], dtype=cddouble)
    assert CDT.itemsize == 32 and CDT.alignment == 8 and CDT.name == "cddouble"
    assert a.view(np.float64).tolist() == [1.0, 2.0 ** -60, -3.0, 2.0 ** -70, 1.0, 0.0, 2.0, 0.0]
    rows = np.arange(24, dtype=np.float64).reshape(2, 3, 4)
    v = te.as_cddouble(rows)
    assert v.shape == (2, 3) and np.shares_memory(v, rows)
    assert rows.view(cddouble)[..., 0].tolist() == v.tolist()
    assert np.array_equal(v.view(np.float64).reshape(2, 3, 4), rows)
    assert np.dtype("tandem_cddouble") is CDT and np.dtype("cddouble") is CDT
    assert te._dtype.cddouble is cddouble and cddouble.dtype is CDT
    assert issubclass(cddouble, np.complexfloating) and np.iscomplexobj(v) and not np.isrealobj(v)


THIRD_C = Complex128(Float128(1.0) / Float128(3.0), -Float128(1.0) / Float128(7.0))
CONSTRUCTION = [
    (1 + 2j, (1.0, 0.0, 2.0, 0.0)),
    (np.complex128(-0.0 - 1e-310j), (-0.0, 0.0, -1e-310, 0.0)),
    (np.complex64(0.1 + 0.2j), (float(np.float32(0.1)), 0.0, float(np.float32(0.2)), 0.0)),
    (2.5, (2.5, 0.0, 0.0, 0.0)),
    (-7, (-7.0, 0.0, 0.0, 0.0)),
    (2 ** 64 + 1, (2.0 ** 64, 1.0, 0.0, 0.0)),
    (True, (1.0, 0.0, 0.0, 0.0)),
    (np.int64(-2 ** 63 + 1), (-2.0 ** 63, 1.0, 0.0, 0.0)),
    (np.float32(1.5), (1.5, 0.0, 0.0, 0.0)),
    (dd(1.0, 2.0 ** -80), (1.0, 2.0 ** -80, 0.0, 0.0)),
    (Float128(1.0) / Float128(3.0), THIRD + (0.0, 0.0)),
    (THIRD_C, te.parts(THIRD_C)),
    ("0.1", TENTH + (0.0, 0.0)),
    (Fraction(1, 3), THIRD + (0.0, 0.0)),
]


@pytest.mark.parametrize("value, want", CONSTRUCTION, ids=[repr(v) for v, _ in CONSTRUCTION])
def test_construction_is_exact(value, want):
    from_scalar = cddouble(value)
    from_array = np.array([value], dtype=cddouble)
    set_item = np.zeros(2, dtype=cddouble)
    set_item[1] = value
    for got in (parts(np.array(from_scalar, dtype=cddouble)), parts(from_array), parts(set_item[1:])):
        same_bits(got, np.array([want]))


def test_two_argument_constructor_and_fills():
    z = cddouble(Float128(1.0) / Float128(3.0), "-0.1")
    same_bits(parts(np.array(z, dtype=cddouble)), np.array([THIRD + (-TENTH[0], -TENTH[1])]))
    assert parts(np.zeros(3, cddouble)).tolist() == [[0.0] * 4] * 3
    assert parts(np.ones(2, cddouble)).tolist() == [[1.0, 0.0, 0.0, 0.0]] * 2
    assert parts(np.full(2, 1 - 2j, dtype=cddouble)).tolist() == [[1.0, 0.0, -2.0, 0.0]] * 2
    assert np.empty((2, 3), dtype=cddouble).shape == (2, 3)
    with pytest.raises(TypeError):
        cddouble(object())
    for text, want in (("1+2j", (1, 0, 2, 0)), (" (-0.5-1e-3j) ", (-0.5, 0) + tuple(-p for p in te.parts(te.parse("1e-3")))), ("2.5", (2.5, 0, 0, 0)),
                       ("-j", (0, 0, -1, 0)), ("1e+5-infj", (1e5, 0, -np.inf, 0)), (b"3J", (0, 0, 3, 0)),
                       ("0.1+0.1j", TENTH + TENTH)):
        same_bits(parts(np.array(cddouble(text), dtype=cddouble)), np.array([want], dtype=np.float64))
    assert parts(np.array(["1-2j", "0.1"], dtype=cddouble)).tolist() == [[1, 0, -2, 0], list(TENTH) + [0, 0]]
    for bad in ("1+2", "", "1+2jj", "(1+2j", "j1"):
        with pytest.raises(ValueError):
            cddouble(bad)


def test_string_casts_round_trip_bit_for_bit():
    z = from_complex128(VALUES[::5])
    for width in ("U1300", "S1300"):
        text = z.astype(width)
        same_bits(parts(text.astype(cddouble)), parts(z))
    assert np.array(["1+2j", "(0.1-3j)"]).astype(cddouble).tolist() == [cddouble(1 + 2j), cddouble("0.1-3j")]
    assert (np.arange(2) * (1 + 1j)).astype(cddouble).astype("U10").tolist() == ["(0+0j)", "(1+1j)"]
    with pytest.raises(ValueError):
        np.array(["1+2", "2"]).astype(cddouble)


# ---- casts --------------------------------------------------------------------------

def test_casts_in_are_exact_and_safe():
    c = np.array([1e-310 - 0.1j, complex(-0.0, 3.0), complex(np.nan, np.inf)])
    same_bits(parts(c.astype(cddouble)),
              np.array([[1e-310, 0, -0.1, 0], [-0.0, 0, 3.0, 0], [np.nan, 0, np.inf, 0]]))
    f = np.array([0.1, -2.5], dtype=np.float32)
    assert parts(f.astype(np.complex64).astype(cddouble)).tolist() == \
        [[float(f[0]), 0, 0, 0], [float(f[1]), 0, 0, 0]]
    i = np.array([2 ** 63 - 1, -2 ** 63], dtype=np.int64)
    assert parts(i.astype(cddouble)).tolist() == [[2.0 ** 63, -1.0, 0, 0], [-2.0 ** 63, 0, 0, 0]]
    d = np.array([dd(1.0, 2.0 ** -70), dd(-0.0)], dtype=ddouble)
    same_bits(parts(d.astype(cddouble)), np.array([[1.0, 2.0 ** -70, 0, 0], [-0.0, 0, 0, 0]]))
    h = np.array([0.1, -np.inf, 6e-8], dtype=np.float16)
    assert parts(h.astype(cddouble))[:, 0].tolist() == h.astype(np.float64).tolist()
    for t in (np.bool_, np.int8, np.uint16, np.int32, np.uint64, np.float16, np.float32, np.float64,
              np.complex64, np.complex128, ddouble):
        assert np.can_cast(t, cddouble, "safe"), t
    for t in (np.complex128, np.complex64, np.float64, ddouble, np.int64):
        assert not np.can_cast(cddouble, t, "same_kind"), t
        assert np.can_cast(cddouble, t, "unsafe"), t


def test_casts_out_round_each_part_once():
    # Each part as ddouble -> float64 / float32 rounds it: RN(hi + lo).
    z = np.array([cddouble(dd(1.0, 2.0 ** -53), dd(-1.0, -2.0 ** -54)),
                  cddouble(dd(1.0, 2.0 ** -24 + 2.0 ** -60), dd(3.0, -2.0 ** -25))])
    got = z.astype(np.complex128)
    # RN(1 + 2^-53) ties to 1; 2^-60 is below half an ulp of 1 + 2^-24.
    assert got.real.tolist() == [1.0, 1.0 + 2.0 ** -24] and got.imag.tolist() == [-1.0, 3.0 - 2.0 ** -25]
    got64 = z.astype(np.complex64)
    # 1 + 2^-24 + 2^-60 lies above the binary32 tie 1 + 2^-24; 3 - 2^-25 is within
    # half an ulp (2^-23) of 3.
    assert got64.real.tolist() == [1.0, 1.0 + 2.0 ** -23]
    assert got64.imag.tolist() == [-1.0, 3.0]
    assert np.array(1 + 1j, dtype=cddouble).astype(np.complex128) == 1 + 1j


@pytest.mark.parametrize("target", [np.float64, np.float32, ddouble, np.int64, np.int16])
def test_casts_to_real_warn_and_keep_the_real_part(target):
    z = np.array([2.5 + 1j, -3 - 0j], dtype=cddouble)
    with pytest.warns(np.exceptions.ComplexWarning):
        got = z.astype(target)
    assert got.tolist() == np.array([2.5, -3.0]).astype(target).tolist()
    with np.errstate(all="ignore"), pytest.warns(np.exceptions.ComplexWarning):
        np.array([1j], dtype=cddouble).astype(target)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(np.exceptions.ComplexWarning):
            z.astype(target)
    x = np.zeros(2, dtype=target)
    with pytest.warns(np.exceptions.ComplexWarning):
        x[...] = z


def test_cast_to_bool_and_back_to_complex128_without_warning():
    z = np.array([0j, 1j, -0.0, 1e-320], dtype=cddouble)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert z.astype(bool).tolist() == [False, True, False, True]
        z.astype(np.complex128)
        z.astype(object)


# ---- arithmetic and functions bit for bit against tandem.Complex128 -----------------

BINARY = {
    "add": (np.add, lambda a, b: a + b),
    "subtract": (np.subtract, lambda a, b: a - b),
    "multiply": (np.multiply, lambda a, b: a * b),
    "divide": (np.divide, lambda a, b: a / b),
    "true_divide": (np.true_divide, lambda a, b: a / b),
    "power": (np.power, lambda a, b: te.pow(a, b)),
}


@pytest.mark.parametrize("name", BINARY)
@quiet
def test_binary_loops_have_the_scalar_bits(name):
    ufunc, scalar = BINARY[name]
    a = [x for x in PAIR_VALUES for _ in PAIR_VALUES]
    b = [y for _ in PAIR_VALUES for y in PAIR_VALUES]
    want = c128_parts([scalar(x, y) for x, y in zip(a, b)])
    A, B = from_complex128(a), from_complex128(b)
    same_bits(parts(ufunc(A, B)), want)
    # Strided and in place take the same element function.
    out = np.zeros(2 * len(a), dtype=cddouble)[::2]
    ufunc(A, B, out=out)
    same_bits(parts(out), want)
    A2 = A.copy()
    ufunc(A2, B, out=A2)
    same_bits(parts(A2), want)


@quiet
def test_scalar_operators_have_the_scalar_bits():
    xs = PAIR_VALUES[::7]
    for x in xs:
        for y in xs:
            sx, sy = cddouble(x), cddouble(y)
            for op in (lambda a, b: a + b, lambda a, b: a - b, lambda a, b: a * b,
                       lambda a, b: a / b):
                same_bits(parts(np.array(op(sx, sy), dtype=cddouble)), c128_parts([op(x, y)]))


UNARY = {
    "negative": (np.negative, lambda z: -z if False else te.from_parts(*(-p for p in te.parts(z)))),
    "positive": (np.positive, lambda z: z),
    "conjugate": (np.conjugate, te.conj),
    "square": (np.square, lambda z: z * z),
    "reciprocal": (np.reciprocal, lambda z: Complex128(1.0, 0.0) / z),
    "exp": (np.exp, te.exp),
    "log": (np.log, te.log),
    "sqrt": (np.sqrt, te.sqrt),
    "sin": (np.sin, tandem.sin),
    "cos": (np.cos, tandem.cos),
    "tan": (np.tan, tandem.tan),
    "sinh": (np.sinh, tandem.sinh),
    "cosh": (np.cosh, tandem.cosh),
    "tanh": (np.tanh, tandem.tanh),
}


@pytest.mark.parametrize("name", UNARY)
@quiet
def test_unary_loops_have_the_scalar_bits(name):
    ufunc, scalar = UNARY[name]
    want = c128_parts([scalar(z) for z in VALUES])
    same_bits(parts(ufunc(from_complex128(VALUES))), want)
    strided = np.repeat(from_complex128(VALUES), 2)[::2]
    same_bits(parts(ufunc(strided)), want)


@quiet
def test_absolute_and_angle_are_ddouble_with_the_scalar_bits():
    z = from_complex128(VALUES)
    for got, scalar in ((np.absolute(z), tandem.abs), (te.angle(z), te.arg), (np.angle(z), te.arg),
                        (np.abs(z), tandem.abs)):
        assert got.dtype == ddouble
        want = np.array([te.parts(scalar(v)) for v in VALUES])
        g = te.as_rows(np.ascontiguousarray(got))
        same_bits(np.hstack([g, g]), np.hstack([want, want]))
    deg = te.angle(np.array([1j, complex(-1.0, -0.0)], dtype=cddouble), deg=True)
    assert deg.dtype == ddouble
    assert abs(float(deg[0] - ddouble(90))) < 1e-29 and abs(float(deg[1] + ddouble(180))) < 1e-29
    assert np.angle(np.array([1j, complex(-1.0, -0.0)])).tolist() == [math.pi / 2, -math.pi]  # NumPy's own


@quiet
def test_absolute_across_the_scaling_borders():
    # The block path (row kernels) inside [2^-484, 2^511), the scalar
    # function outside: random parts with exponents around both borders.
    rng = np.random.default_rng(12)
    n = 3000
    e = rng.choice([-490, -484, -483, -300, 0, 300, 510, 511, 512], size=(n, 2)) + rng.integers(-3, 3, (n, 2))
    hi = rng.uniform(1, 2, (n, 2)) * np.ldexp(1.0, e) * rng.choice([-1, 1], (n, 2))
    lo = hi * 2.0 ** -54 * rng.uniform(-1, 1, (n, 2))
    rows = np.stack([hi[:, 0], lo[:, 0], hi[:, 1], lo[:, 1]], axis=1)
    z = te.as_cddouble(np.ascontiguousarray(rows))
    want = np.array([te.parts(tandem.abs(te.from_parts(*r))) for r in rows])
    for got in (np.abs(z), np.abs(z[::-1])[::-1]):
        g = te.as_rows(np.ascontiguousarray(got))
        same_bits(np.hstack([g, g]), np.hstack([want, want]))


@quiet
def test_power_with_a_real_exponent_takes_the_real_overload():
    z = from_complex128(PAIR_VALUES)
    for e in (ddouble(2), ddouble("0.5"), ddouble(-3)):
        want = c128_parts([te.pow(v, e.to_float128()) for v in PAIR_VALUES])
        same_bits(parts(np.power(z, np.array(e, dtype=ddouble))), want)
    want = c128_parts([te.pow(v, Float128(3.0)) for v in PAIR_VALUES])
    same_bits(parts(z ** 3), want)
    # NumPy's own shortcut of ndarray.__pow__: ** 2 is np.square.
    same_bits(parts(z ** 2), parts(np.square(z)))


def test_predicates_and_equality():
    z = from_complex128(VALUES)
    re = np.array([te.parts(v)[0] for v in VALUES])
    im = np.array([te.parts(v)[2] for v in VALUES])
    assert np.array_equal(np.isnan(z), np.isnan(re) | np.isnan(im))
    assert np.array_equal(np.isinf(z), np.isinf(re) | np.isinf(im))
    assert np.array_equal(np.isfinite(z), np.isfinite(re) & np.isfinite(im))
    w = np.roll(z, 1)
    want = (z.real == w.real) & (z.imag == w.imag)  # ddouble's ==, part by part
    assert want.sum() > 10 and (~want).sum() > 10
    assert np.array_equal(z == w, want) and np.array_equal(z != w, ~want)
    assert np.array_equal(z == z, ~np.isnan(z))
    assert (np.array([-0.0 + 0j], dtype=cddouble) == np.array([0j], dtype=cddouble)).all()


ERRSTATE = {
    "1 / 0 (NaN parts)": (lambda z: z[0] / z[2], "invalid"),
    "log 0": (lambda z: np.log(z[2]), "divide"),
    "reciprocal 0": (lambda z: np.reciprocal(z[2]), "invalid"),
    "0 ** -1.5": (lambda z: z[2] ** np.array(ddouble(-1.5)), "divide"),
    "exp(1000 + i)": (lambda z: np.exp(z[1] * 1000), "overflow"),
    "huge * 10": (lambda z: z[3] * 10, "overflow"),
    "huge * huge (inf - inf)": (lambda z: z[3] * z[3], "invalid"),
    "abs(huge)": (lambda z: np.abs(z[3]), "overflow"),
    "abs(huge) operator": (lambda z: abs(z[3]), "overflow"),
    "inf * 0 (NaN part)": (lambda z: z[4] * z[2], "invalid"),
}


@pytest.mark.parametrize("name", ERRSTATE)
def test_floating_point_warnings_follow_errstate(name):
    z = np.array([1 + 1j, 1 + 0.001j, 0j, 1.7e308 + 1.7e308j, complex(np.inf, 0)], dtype=cddouble)
    f, kind = ERRSTATE[name]
    # Scalars (the operators' direct path) and arrays alike.
    key = {"overflow": "over"}.get(kind, kind)
    with np.errstate(all="ignore", **{key: "raise"}):
        with pytest.raises(FloatingPointError, match=kind if kind != "divide" else "divide by zero"):
            f(z)
    with np.errstate(all="ignore"):
        f(z)
    with np.errstate(all="ignore", **{key: "raise"}):
        with pytest.raises(FloatingPointError):
            f([z[k:k + 1] for k in range(len(z))])
    # NaN and infinite operands stay silent, as in NumPy.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        nan = np.array([complex(np.nan, 1), complex(1, np.nan)], dtype=cddouble)
        nan + nan, nan * nan, np.exp(nan), np.abs(nan), 1 + 1j == nan


@pytest.mark.parametrize("op", ["less", "less_equal", "greater", "greater_equal", "maximum", "minimum"])
def test_ordering_is_refused(op):
    z = np.array([1j, 2], dtype=cddouble)
    with pytest.raises(TypeError, match="no order"):
        getattr(np, op)(z, z)


def test_reductions():
    vals = [1 + 2j, Complex128(Float128(1.0) / Float128(3.0), Float128(-0.5)), -4j, 2.5]
    z = np.array(vals, dtype=cddouble)
    cvals = [v if isinstance(v, Complex128) else Complex128(v.real, v.imag) if isinstance(v, complex)
             else Complex128(v, 0.0) for v in vals]
    acc = Complex128()
    prod = Complex128(1.0, 0.0)
    for v in cvals:
        acc = acc + v
        prod = prod * v
    same_bits(parts(np.array(z.sum(), dtype=cddouble)), c128_parts([acc]))
    same_bits(parts(np.array(np.add.reduce(z), dtype=cddouble)), c128_parts([acc]))
    same_bits(parts(np.array(z.prod(), dtype=cddouble)), c128_parts([prod]))
    mean = z.mean()
    assert isinstance(mean, cddouble)
    same_bits(parts(np.array(mean, dtype=cddouble)), c128_parts([acc / Complex128(4.0, 0.0)]))
    m = z.reshape(2, 2)
    assert m.sum(axis=0).dtype == CDT and m.sum(axis=1).shape == (2,)
    # Long reductions and accumulations (the block loop of multiply must not
    # take them) are sequential.
    long_vals = [Complex128(Float128(1.0) + Float128(1.0) / Float128(float(k + 3)), Float128(0.01 * k))
                 for k in range(300)]
    zl = from_complex128(long_vals)
    acc, prod, accs, prods = Complex128(), Complex128(1.0, 0.0), [], []
    for v in long_vals:
        acc, prod = acc + v, prod * v
        accs.append(acc)
        prods.append(prod)
    same_bits(parts(np.array(zl.prod(), dtype=cddouble)), c128_parts([prod]))
    same_bits(parts(np.array(zl.sum(), dtype=cddouble)), c128_parts([acc]))
    same_bits(parts(np.multiply.accumulate(zl)), c128_parts(prods))
    same_bits(parts(np.cumsum(zl)), c128_parts(accs))
    same_bits(parts(np.cumprod(zl[::-1])[-1:]), parts(np.array(np.prod(zl[::-1]), dtype=cddouble)))


# ---- promotion ----------------------------------------------------------------------

PROMOTIONS = {
    "ddouble + 1j": lambda a, z: a + 1j,
    "ddouble * (1+2j)": lambda a, z: a * (1 + 2j),
    "1j * ddouble": lambda a, z: 1j * a,
    "ddouble + complex128 array": lambda a, z: a + np.array([1j, 2 - 1j]),
    "complex64 array - ddouble": lambda a, z: np.array([1j, 2], dtype=np.complex64) - a,
    "np.add(ddouble, cddouble)": lambda a, z: np.add(a, z),
    "cddouble + ddouble": lambda a, z: z + a,
    "cddouble + float64": lambda a, z: z + np.array([0.5, 0.25]),
    "cddouble / 3": lambda a, z: z / 3,
    "float scalar - cddouble": lambda a, z: 1.5 - z,
    "complex128 scalar * cddouble": lambda a, z: np.complex128(1j) * z,
    "ddouble scalar + 1j": lambda a, z: a[0] + 1j,
    "ddouble ** 1j": lambda a, z: a ** (0 + 1j),
    "ddouble == 1j": lambda a, z: a == 1j,
}


@pytest.mark.parametrize("name", PROMOTIONS)
def test_promotion_gives_cddouble(name):
    a = np.array([dd(1.0, 2.0 ** -60), dd(-3.0)], dtype=ddouble)
    z = np.array([1 + 1j, -2j], dtype=cddouble)
    r = PROMOTIONS[name](a, z)
    want = np.bool_ if name.endswith("== 1j") else cddouble
    assert np.asarray(r).dtype.type is want


def test_promoted_values_are_the_complex_operation_exactly():
    a = np.array([dd(1.0, 2.0 ** -60), dd(-3.0)], dtype=ddouble)
    same_bits(parts(a + 1j), np.array([[1.0, 2.0 ** -60, 1.0, 0.0], [-3.0, 0.0, 1.0, 0.0]]))
    want = [Complex128(te.from_parts(1.0, 2.0 ** -60), Float128(0.0)) * Complex128(1.0, 2.0),
            Complex128(-3.0, 0.0) * Complex128(1.0, 2.0)]
    same_bits(parts(a * (1 + 2j)), c128_parts(want))
    assert np.result_type(ddouble, cddouble) == CDT
    assert np.result_type(np.complex128, cddouble) == CDT
    assert np.result_type(np.float64, cddouble) == CDT
    # ddouble's own operations are untouched.
    assert (a + 1.5).dtype == ddouble and (a * a).dtype == ddouble


# ---- real, imag -----------------------------------------------------------------------

def test_real_and_imag_are_ddouble_views():
    z = np.array([1 + 2j, -3 - 4j, 0.5j], dtype=cddouble)
    for get_re, get_im in ((lambda a: a.real, lambda a: a.imag), (np.real, np.imag),
                           (te.real, te.imag)):
        re, im = get_re(z), get_im(z)
        assert re.dtype == ddouble and im.dtype == ddouble
        assert re.tolist() == [ddouble(1), ddouble(-3), ddouble(0)]
        assert im.tolist() == [ddouble(2), ddouble(-4), ddouble(0.5)]
        assert np.shares_memory(re, z) and np.shares_memory(im, z)
    z.imag[0] = 7
    z.real = np.array([dd(1.0, 2.0 ** -70)] * 3, dtype=ddouble)
    assert parts(z)[0].tolist() == [1.0, 2.0 ** -70, 7.0, 0.0]
    s = z[1]
    assert isinstance(s.real, ddouble) and s.imag == ddouble(-4)
    assert np.real(s) == s.real and np.imag(s) == ddouble(-4)
    assert np.iscomplex(z).tolist() == [True, True, True] and not np.isreal(z).any()
    # Every other dtype keeps NumPy's own attributes.
    c = np.array([1 + 2j])
    assert c.real.dtype == np.float64 and c.imag.tolist() == [2.0]
    d = np.array([1.5], dtype=ddouble)
    assert d.real is d and d.imag.tolist() == [ddouble(0)]
    r = np.arange(3.0)
    assert r.real is r and np.imag(r).tolist() == [0.0] * 3
    with pytest.raises(TypeError):
        r.imag = 1


def test_var_and_std_through_the_parts():
    z = np.array([1 + 1j, 2 - 1j, -1 + 3j], dtype=cddouble)
    v = np.var(z)
    assert isinstance(v, ddouble)
    c = np.array([1 + 1j, 2 - 1j, -1 + 3j])
    assert abs(float(v) - np.var(c)) < 1e-15


# ---- matrix products --------------------------------------------------------------------

def exact_product(a, b):
    """The exact complex matrix product of small integer-valued cddouble matrices."""
    ca = np.array(a.tolist(), dtype=object)
    cb = np.array(b.tolist(), dtype=object)
    to = np.vectorize(lambda z: complex(z), otypes=[object])
    return np.array(to(ca) @ to(cb), dtype=np.complex128)


def test_matmul_is_exact_on_integers_and_matches_dot():
    rng = np.random.default_rng(5)
    shapes = [((3, 4), (4, 2)), ((2, 1, 4, 5), (3, 5, 3)), ((1, 1), (1, 1)), ((4, 0), (0, 2))]
    for sa, sb in shapes:
        a = (rng.integers(-9, 9, sa) + 1j * rng.integers(-9, 9, sa)).astype(cddouble)
        b = (rng.integers(-9, 9, sb) + 1j * rng.integers(-9, 9, sb)).astype(cddouble)
        got = a @ b
        assert got.dtype == CDT
        want = (a.astype(np.complex128) @ b.astype(np.complex128))
        assert np.array_equal(got.astype(np.complex128), want)
    a = (rng.standard_normal((5, 7)) + 1j * rng.standard_normal((5, 7))).astype(cddouble) / 3
    b = (rng.standard_normal((7, 4)) + 1j * rng.standard_normal((7, 4))).astype(cddouble) / 7
    same_bits(parts(np.dot(a, b)), parts(a @ b))
    same_bits(parts(np.matmul(a[:, ::2].T.copy().T, b[::2])), parts(a[:, ::2] @ b[::2]))
    same_bits(parts(np.inner(a, b.T)), parts(a @ b))
    # Transposed and reversed views go to the kernel as strides.
    same_bits(parts(b.T @ a.T), parts((a @ b).T.copy()))
    same_bits(parts(a[::-1] @ b), parts((a @ b)[::-1].copy()))


def test_matmul_against_the_exact_product_and_thread_counts():
    # Random double-double parts: every element within a few units of
    # 2^-106 (|A| |B|)_ij of the exact complex product (rationals).
    rng = np.random.default_rng(8)
    def rand(shape):
        hi = rng.standard_normal(shape + (2,))
        lo = hi * 2.0 ** -54 * rng.uniform(-1, 1, shape + (2,))
        p = np.stack([hi[..., 0], lo[..., 0], hi[..., 1], lo[..., 1]], axis=-1)
        return te.as_cddouble(np.ascontiguousarray(p))
    a, b = rand((6, 40)), rand((40, 5))
    got = a @ b
    ex = lambda p: (Fraction(p[0]) + Fraction(p[1]), Fraction(p[2]) + Fraction(p[3]))
    pa = parts(a).reshape(6, 40, 4)
    pb = parts(b).reshape(40, 5, 4)
    pg = parts(got).reshape(6, 5, 4)
    for i in range(6):
        for j in range(5):
            re = im = Fraction(0)
            bound = Fraction(0)
            for k in range(40):
                (ar, ai), (br, bi) = ex(pa[i, k]), ex(pb[k, j])
                re += ar * br - ai * bi
                im += ar * bi + ai * br
                bound += (abs(ar) + abs(ai)) * (abs(br) + abs(bi))
            gr, gi = ex(pg[i, j])
            assert abs(gr - re) <= 4 * bound * Fraction(1, 2 ** 106)
            assert abs(gi - im) <= 4 * bound * Fraction(1, 2 ** 106)
    threads = te.get_num_threads()
    big_a, big_b = rand((2, 160, 180)), rand((180, 160))  # above the threading threshold
    try:
        te.set_num_threads(1)
        one = big_a @ big_b
        te.set_num_threads(4)
        same_bits(parts(big_a @ big_b), parts(one))
    finally:
        te.set_num_threads(threads)


def test_matmul_with_ddouble_and_complex128():
    a = np.array([[1, 2], [3, 4]], dtype=ddouble)
    z = np.array([[1j, 0], [0, 1j]], dtype=cddouble)
    assert (a @ z).dtype == CDT and (z @ a).dtype == CDT
    assert (a @ z).astype(np.complex128).tolist() == [[1j, 2j], [3j, 4j]]
    assert (np.array([[1j]]) @ np.array([[2]], dtype=ddouble)).dtype == CDT


@pytest.mark.skipif(not hasattr(np, "matvec"), reason="NumPy without vecdot / matvec / vecmat")
def test_vector_gufuncs_conjugate_as_numpy_does():
    rng = np.random.default_rng(4)
    c = rng.integers(-9, 9, (2, 3, 4)) + 1j * rng.integers(-9, 9, (2, 3, 4))
    v = rng.integers(-9, 9, 4) + 1j * rng.integers(-9, 9, 4)
    u = rng.integers(-9, 9, 3) + 1j * rng.integers(-9, 9, 3)
    z, zv, zu = c.astype(cddouble), v.astype(cddouble), u.astype(cddouble)
    for got, want in ((np.vecdot(z, zv), np.vecdot(c, v)), (np.matvec(z, zv), np.matvec(c, v)),
                      (np.vecmat(zu, z), np.vecmat(u, c)), (np.vecdot(z[0, ::-1], zv), np.vecdot(c[0, ::-1], v))):
        assert got.dtype == CDT and np.array_equal(got.astype(np.complex128), want)
    assert np.vecdot(np.arange(4, dtype=ddouble), v).dtype == CDT


def test_vdot_conjugates_the_first_operand():
    a = np.array([[1 + 2j, 3j], [-1, 2 - 1j]], dtype=cddouble)
    b = np.array([[2 - 1j, 1], [1j, 4]], dtype=cddouble)
    want = np.vdot(a.astype(np.complex128), b.astype(np.complex128))
    assert complex(np.vdot(a, b)) == want and complex(te.vdot(a, b)) == want
    assert complex(np.vdot(a, a)) == (1 + 4 + 9 + 1 + 4 + 1)
    assert np.vdot([1, 2], [3, 4]) == 11  # other operands: NumPy's


# ---- pickling and printing ---------------------------------------------------------------

def test_pickle_round_trips_bit_for_bit():
    z = from_complex128(VALUES[:40]).reshape(5, 8)
    for proto in range(pickle.HIGHEST_PROTOCOL + 1):
        back = pickle.loads(pickle.dumps(z, protocol=proto))
        assert back.dtype is CDT
        same_bits(parts(back), parts(z))
        s = pickle.loads(pickle.dumps(z[1, 3], protocol=proto))
        assert isinstance(s, cddouble)
        same_bits(parts(np.array(s, dtype=cddouble)), parts(z[1, 3:4]))
    assert pickle.loads(pickle.dumps(CDT)) is CDT
    assert b"tandem_extra" in pickle.dumps(CDT)


def test_pickled_dtype_state_cannot_change_the_layout():
    state = CDT.__reduce__()[2]
    CDT.__setstate__(state)
    bad = (state[0], state[1], state[2], state[3], state[4], 16, state[6], state[7])
    with pytest.raises(ValueError, match="32 bytes"):
        CDT.__setstate__(bad)
    assert CDT.itemsize == 32


def test_printing():
    s = cddouble(Float128(1.0) / Float128(3.0), -0.5)
    third = ddouble(Float128(1.0) / Float128(3.0))
    assert repr(s) == "(" + repr(third) + "-0.5j)" and str(s) == "(" + str(third) + "-0.5j)"
    assert repr(cddouble(1j)) == "(0+1j)" and repr(cddouble(complex(-0.0, -0.0))) == "(-0-0j)"
    assert repr(cddouble(complex(math.nan, math.inf))) == "(nan+infj)"
    # Values a binary64 holds print as NumPy prints complex128.
    for c in ([1 + 2j, -0.5j, 1e-3], [1e-5 + 1j, 3], [complex(np.nan, -np.inf), 2.5 - 1e10j], [1j]):
        c = np.array(c)
        assert str(c.astype(cddouble)) == str(c)
    a = np.array([1 + 2j, s, complex(np.nan, -np.inf)], dtype=cddouble)
    assert repr(a[:1]) == "array(['(1+2j)'], dtype=cddouble)" and "'" + repr(s) + "'" in repr(a)
    back = eval(repr(a), {"array": np.array, "cddouble": cddouble})
    assert back.dtype == CDT and repr(back) == repr(a)
    assert np.array_repr(a[:1]) == repr(a[:1])
    with np.printoptions(precision=20):
        assert str(np.array([s])) == "[0.33333333333333333333-0.5j]"
    assert format(s, ".3f") == "0.333-0.500j"
    assert complex(s) == complex(1 / 3, -0.5)
    with pytest.raises(TypeError):
        float(s)
    assert hash(cddouble(2.5)) == hash(2.5) and hash(cddouble(1 + 2j)) == hash(1 + 2j)


# ---- the rest of NumPy ------------------------------------------------------------------

def test_einsum_expands_into_real_einsums():
    rng = np.random.default_rng(9)
    a = rng.integers(-5, 5, (3, 4)) + 1j * rng.integers(-5, 5, (3, 4))
    b = rng.integers(-5, 5, (4, 2)) + 1j * rng.integers(-5, 5, (4, 2))
    c = rng.integers(-5, 5, 2) + 0.5j
    A, B = a.astype(cddouble), b.astype(cddouble)
    for got in (np.einsum("ij,jk", A, B), te.einsum("ij,jk", A, B)):
        assert got.dtype == CDT and np.array_equal(got.astype(np.complex128), a @ b)
    assert np.array_equal(te.einsum("ij,jk,k->i", A, b, c).astype(np.complex128),
                          np.einsum("ij,jk,k->i", a, b, c))
    assert complex(np.einsum("ii", A[:, :3])) == np.trace(a[:, :3])
    assert np.einsum("ij,jk", A.real, B.real).dtype == ddouble  # ddouble's einsum unchanged
    assert np.einsum("i,i", a[0], a[0]) == np.einsum.__wrapped__("i,i", a[0], a[0])


def test_sorting_concatenation_finfo():
    z = np.array([2 + 1j, complex(np.nan, 0), 1 - 1j, 1 - 2j, -0.5j], dtype=cddouble)
    assert np.sort(z).astype(np.complex128)[:4].tolist() == [-0.5j, 1 - 2j, 1 - 1j, 2 + 1j]
    assert np.isnan(np.sort(z)[4])
    assert np.concatenate([z[:1], np.array([1j])]).dtype == CDT
    assert np.concatenate([z[:1], np.array([1.5], dtype=ddouble)]).dtype == CDT
    assert np.finfo(cddouble) is np.finfo(ddouble)
    w = np.array([1 + 1e-40j, 2], dtype=cddouble)
    assert np.real_if_close(w).dtype == ddouble and np.real_if_close(z).dtype == CDT
    assert np.array([1j, 2], dtype=cddouble).tolist() == [cddouble(1j), cddouble(2)]
    with pytest.raises(TypeError):
        np.argmax(z)


def test_byte_swapped_arrays():
    w = np.zeros(3, dtype=CDT.newbyteorder())
    w[0] = 1 + 2j
    w[1:] = np.array([dd(1.0, 2.0 ** -60), -3], dtype=ddouble)
    native = w.astype(CDT)
    assert parts(native).tolist() == [[1, 0, 2, 0], [1, 2.0 ** -60, 0, 0], [-3, 0, 0, 0]]
    assert w[0] == cddouble(1 + 2j) and str(w) == str(native)
    assert w.real.astype(ddouble).tolist() == native.real.tolist()
    same_bits(parts(np.exp(w)), parts(np.exp(native)))
    back = pickle.loads(pickle.dumps(w))
    assert back.astype(CDT).tolist() == native.tolist()
