"""The ddouble dtype: registration, views, scalar conversions, casts, text
and files."""
import copy
import io
import math
import pickle
from decimal import Decimal, localcontext, ROUND_HALF_EVEN
from fractions import Fraction

import numpy as np
import pytest
import tandem
from tandem_extra import as_ddouble, as_rows, ddouble, repr_exact

from dtype_support import SPECIAL, array, assert_same_bits, dd, exact, nearest, random_values

FINITE = [x for x in SPECIAL if math.isfinite(x.hi)] + random_values(40, 1, spread=30)


@pytest.fixture(autouse=True)
def _quiet_errstate():
    # The tables here run the loops and casts on NaN, infinities, poles and
    # values beyond the range on purpose, comparing bits; the warnings those
    # raise (as float64 does) are tested in test_dtype_numpy_api.py.
    with np.errstate(all="ignore"):
        yield


# --- the dtype and its views --------------------------------------------------

def test_dtype_registration():
    d = np.dtype("ddouble")
    assert d == np.dtype(ddouble) and d.type is ddouble
    assert (d.itemsize, d.alignment) == (16, 8)
    assert issubclass(ddouble, np.generic)
    assert ddouble.__module__ == "tandem_extra"


def test_views_are_zero_copy_both_ways():
    rows = np.arange(10.0).reshape(5, 2)
    assert rows.view(ddouble).shape == (5, 1)
    a = as_ddouble(rows)
    assert a.shape == (5,) and a.dtype == ddouble and np.shares_memory(a, rows)
    back = as_rows(a)
    assert back.shape == (5, 2) and back.dtype == np.float64 and np.shares_memory(back, rows)
    a[1] = ddouble(-7)
    assert rows[1].tolist() == [-7.0, 0.0]
    back[2] = [9.0, 2.0 ** -60]
    assert (a[2].hi, a[2].lo) == (9.0, 2.0 ** -60)
    # Strided rows and a strided ddouble array keep their strides.
    wide = np.arange(24.0).reshape(4, 3, 2)
    assert np.shares_memory(as_ddouble(wide[:, ::2]), wide)
    assert as_rows(a[::2]).tolist() == rows[::2].tolist()
    assert not a.flags.owndata


@pytest.mark.parametrize("bad", [np.zeros((3, 3)), np.zeros(3), np.zeros((2, 4))[:, ::2]])
def test_as_ddouble_rejects_other_layouts(bad):
    with pytest.raises(ValueError):
        as_ddouble(bad)


def test_byte_swapped_arrays_store_what_they_read():
    # Each part of a ddouble of the other byte order is stored byte-swapped;
    # item assignment used to store native bytes, read back as 3.1e-319.
    swapped = np.dtype(ddouble).newbyteorder()
    w = np.zeros(3, dtype=swapped)
    w[0] = 1.5
    w[1] = dd(0.1, -5.551115123125783e-18)
    w[2] = np.float64(-3.0)
    native = np.array([1.5, dd(0.1, -5.551115123125783e-18), -3.0], dtype=ddouble)
    assert_same_bits(w.astype(ddouble), native)
    assert w.tolist() == native.tolist() and w[1] == native[1]
    assert w.view(np.uint8)[:8].tolist() == [63, 248, 0, 0, 0, 0, 0, 0]  # big-endian 1.5
    assert_same_bits(native.astype(swapped).astype(ddouble), native)


def test_cast_to_complex_rounds_the_real_part_once():
    # astype(complex128 / complex64): the real part is the cast to float64 /
    # float32 (same bits, signed zero, inf and NaN included), the imaginary +0.
    a = np.array([1.5, dd(0.1, -5.551115123125783e-18), -0.0, np.inf, np.nan, -1e-320],
                 dtype=ddouble)
    for ctype, rtype, utype in ((np.complex128, np.float64, np.uint64),
                                (np.complex64, np.float32, np.uint32)):
        c = a.astype(ctype)
        assert c.dtype == ctype
        assert np.array_equal(c.real.view(utype), a.astype(rtype).view(utype))
        assert not np.any(c.imag.view(utype))
    with np.errstate(over="raise"), pytest.raises(FloatingPointError):
        np.array([1e300], dtype=ddouble).astype(np.complex64)
    assert not np.can_cast(ddouble, np.complex128)  # 'unsafe', as the cast to float64


def test_views_keep_read_only():
    rows = np.zeros((2, 2))
    rows.setflags(write=False)
    assert not as_ddouble(rows).flags.writeable


# --- scalar conversions --------------------------------------------------------

@pytest.mark.parametrize("x", FINITE[::3])
def test_float128_round_trip_is_exact(x):
    f = x.to_float128()
    assert isinstance(f, tandem.Float128)
    y = ddouble(f)
    assert (y.hi, y.lo) == (x.hi, x.lo)


def test_float128_refuses_a_ddouble():
    with pytest.raises(TypeError):
        tandem.Float128(ddouble("0.1"))
    with pytest.raises(TypeError):
        tandem.exp(ddouble(1))
    with pytest.raises(TypeError):  # the Complex128 overload must not take it either
        tandem.sin(ddouble(1))
    with pytest.raises(TypeError):
        tandem.Complex128(ddouble(1))
    assert tandem.Float128(1.5) == tandem.Float128(np.float64(1.5))


@pytest.mark.parametrize("x", FINITE)
def test_float_rounds_the_exact_value_once(x):
    assert float(x) == float(exact(x))


@pytest.mark.parametrize("x", FINITE)
def test_str_has_32_correctly_rounded_digits(x):
    with localcontext() as ctx:
        ctx.prec, ctx.rounding = 32, ROUND_HALF_EVEN
        want = +(Decimal(x.hi) + Decimal(x.lo)) if exact(x) else Decimal(0)
    assert Decimal(str(x)) == want


def _reads_back(text, x):
    y = ddouble(text)
    return (y.hi, y.lo) == nearest(exact(x))


@pytest.mark.parametrize("x", FINITE)
def test_repr_exact_is_the_shortest_round_trip(x):
    text = repr_exact(x)
    assert _reads_back(text, x)
    if exact(x) == 0:
        return
    digits = len(Decimal(text).normalize().as_tuple().digits)
    if digits > 1:
        # No text with one digit fewer reads back: neither neighbour does.
        with localcontext() as ctx:
            ctx.prec = digits - 1
            v = Decimal(x.hi) + Decimal(x.lo)
            for rounding in ("ROUND_FLOOR", "ROUND_CEILING"):
                ctx.rounding = rounding
                assert not _reads_back(str(+v), x)


@pytest.mark.parametrize("x, text", [(dd(0.1), "0.1000000000000000055511151231257827021181583404541015625"),
                                     (dd(1e22), "1e+22"), (dd(-0.0), "-0"), (dd(0.0), "0"),
                                     (dd(math.inf), "inf"), (dd(-math.inf), "-inf"),
                                     (dd(math.nan), "nan"), (dd(-math.nan), "nan"), (dd(-1.0, 1.0), "-0"),
                                     (dd(1.0, 2.0 ** -80), "1.0000000000000000000000008271806125530277"),
                                     # Exactly ...611.75: of the two equally near texts that read
                                     # back, the one with the even last digit.
                                     (dd(float.fromhex("0x1.afe38a19fdf27p+148"),
                                         float.fromhex("0x1.91174ee52e3afp+50")),
                                      "601965166436819466000570603805272898171877611.8")])
def test_repr_exact_table(x, text):
    assert repr_exact(x) == text


def significant_digits(text):
    mantissa = text.lstrip("-").split("e")[0].replace(".", "")
    return len(mantissa.strip("0"))


@pytest.mark.parametrize("x", FINITE)
def test_repr_is_readable_and_reads_back_within_2_to_the_minus_106(x):
    text = repr(x)
    assert significant_digits(text) <= 34
    if significant_digits(repr_exact(x)) <= 34:
        assert text == repr_exact(x)
    else:
        y = ddouble(text)
        assert abs(exact(y) - exact(x)) <= Fraction(abs(exact(x))) / 2 ** 106


@pytest.mark.parametrize("x, text", [(dd(0.1), "0.1000000000000000055511151231257827"),
                                     (ddouble("0.1"), "0.1"), (dd(1e22), "1e+22"), (dd(-0.0), "-0"),
                                     (dd(math.inf), "inf"), (dd(math.nan), "nan"), (dd(-1.0, 1.0), "-0"),
                                     (dd(1.0, 2.0 ** -80), "1.000000000000000000000000827180613"),
                                     (ddouble(1) / ddouble(3), "0.333333333333333333333333333333332"),
                                     (dd(2.0 ** -1074), "5e-324"),
                                     (dd(1e300), "1.00000000000000005250476025520442e+300")])
def test_repr_table(x, text):
    assert repr(x) == text


@pytest.mark.parametrize("x, spec, text", [
    (dd(0.1), ".30f", "0.100000000000000005551115123126"),
    (ddouble("0.1"), ".30f", "0.100000000000000000000000000000"),
    (dd(2.0 ** -80), ".20e", "8.27180612553027674871e-25"),  # 8.27...8714|0869...e-25
    (dd(1.0, 2.0 ** -80), ".24f", "1.000000000000000000000001"),  # 1 + 8.27e-25
    (ddouble(-2.5), ">+12.3f", "      -2.500"),
    (ddouble(2 ** 70), ",.0f", "1,180,591,620,717,411,303,424"),
    (dd(math.inf), ".3f", "inf"), (dd(math.nan), "", "nan"), (ddouble("0.1"), "", "0.1"),
])
def test_format_uses_the_exact_value(x, spec, text):
    assert format(x, spec) == text


@pytest.mark.parametrize("x", FINITE)
def test_hash_agrees_with_fraction(x):
    assert hash(x) == hash(exact(x))


def test_hash_agrees_with_int_and_float():
    assert hash(ddouble(-1)) == hash(-1) == -2
    assert hash(ddouble(2 ** 80 + 1)) == hash(2 ** 80 + 1)
    assert hash(ddouble(math.inf)) == hash(math.inf)
    assert {ddouble(0.5): 1}[ddouble("0.5")] == 1


@pytest.mark.parametrize("x", SPECIAL + random_values(5, 2))
def test_pickle_and_copy_keep_bits(x):
    for y in (pickle.loads(pickle.dumps(x)), copy.copy(x), copy.deepcopy(x)):
        assert type(y) is ddouble
        assert np.array([x.hi, x.lo]).tobytes() == np.array([y.hi, y.lo]).tobytes()
    a = array([x, x])
    assert_same_bits(pickle.loads(pickle.dumps(a)), a)


@pytest.mark.parametrize("value, parts", [
    (2 ** 53 + 1, (2.0 ** 53, 1.0)),
    (-(2 ** 63), (-(2.0 ** 63), 0.0)),
    (2 ** 64 - 1, (2.0 ** 64, -1.0)),
    (10 ** 30, nearest(Fraction(10 ** 30))),
    (True, (1.0, 0.0)),
    (np.int64(2 ** 62 + 3), (2.0 ** 62, 3.0)),
    (np.uint64(2 ** 64 - 1), (2.0 ** 64, -1.0)),
    (np.float32(0.1), (float(np.float32(0.1)), 0.0)),
    (np.float16(-6e-8), (float(np.float16(-6e-8)), 0.0)),
    (Fraction(1, 3), nearest(Fraction(1, 3))),
    (Decimal("0.1"), nearest(Fraction(1, 10))),
    (np.longdouble(1) / 3, nearest(Fraction(*(np.longdouble(1) / 3).as_integer_ratio()))),
    ("0.1", nearest(Fraction(1, 10))),
    (" -1_000.5e-2 ", (-10.005, nearest(Fraction(-10005, 1000))[1])),
    (b"2.5", (2.5, 0.0)),
    ("-inf", (-math.inf, 0.0)),
])
def test_constructor_is_exact(value, parts):
    x = ddouble(value)
    assert (x.hi, x.lo) == parts


@pytest.mark.parametrize("text, parts", [
    ("1e-400", (0.0, 0.0)), ("-1e-400", (-0.0, -0.0)), ("-0", (-0.0, 0.0)),
    ("-1e400", (-math.inf, 0.0)), ("-nan", (math.nan, 0.0)),
    ("-1." + "0" * 400 + "1", (-1.0, -0.0)), ("1." + "0" * 400 + "1", (1.0, 0.0)),
    (" \u0661.5e\u0660 ", (1.5, 0.0)), (b"-2.5e-1_0", (-2.5e-10, nearest(Fraction(-25, 10 ** 11))[1])),
])
def test_text_reads_with_the_signs_of_zero_parts(text, parts):
    # Out of range as float() does: +-inf, or zeros of the value's sign in
    # both parts; a low part that rounds to zero keeps the sign of the rest.
    got = np.array([ddouble(text)])
    assert_same_bits(got, np.array([dd(*parts)]))


@pytest.mark.parametrize("bad, error", [("1.2.3", ValueError), ("", ValueError), ("0x10", ValueError),
                                        (1 + 2j, TypeError), (np.complex128(1), TypeError),
                                        (object(), TypeError), (10 ** 400, OverflowError)])
def test_constructor_rejects(bad, error):
    with pytest.raises(error):
        ddouble(bad)


def test_int_truncates_exactly():
    assert int(ddouble(2 ** 80 + 1)) == 2 ** 80 + 1
    assert int(dd(-2.5)) == -2 and int(dd(3.0, -2.0 ** -60)) == 2
    with pytest.raises(ValueError):
        int(dd(math.nan))
    with pytest.raises(OverflowError):
        int(dd(math.inf))


# --- casts ---------------------------------------------------------------------

INTS = {t: [np.iinfo(t).min, np.iinfo(t).max, 0, 1] for t in
        (np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64)}


@pytest.mark.parametrize("dtype, values", list(INTS.items()) + [
    (np.bool_, [True, False]),
    (np.float16, [65504.0, -6e-8, -0.0, np.inf, 0.1]),
    (np.float32, [3.4028235e38, 1e-45, -0.1, np.inf]),
    (np.float64, [5e-324, -1.7976931348623157e308, 0.1, -0.0, np.inf]),
])
def test_casts_into_ddouble_are_exact_and_safe(dtype, values):
    assert np.can_cast(dtype, ddouble, "safe")
    assert np.result_type(dtype, ddouble) == np.dtype(ddouble)
    src = np.array(values, dtype=dtype)
    got = src.astype(ddouble)
    for v, x in zip(src, got):
        want = int(v) if src.dtype.kind in "biu" else float(v)
        y = ddouble(want)
        assert np.array([x.hi, x.lo]).tobytes() == np.array([y.hi, y.lo]).tobytes()
        if math.isfinite(want):
            assert exact(x) == Fraction(want)


def test_result_type_with_python_scalars():
    for v in (0.5, 3, True, 2 ** 70):
        assert np.result_type(ddouble, v) == np.dtype(ddouble)
    assert (array([1]) + 0.5).dtype == ddouble


def test_casts_out_are_never_safe():
    for t in (np.float64, np.float32, np.int64):
        assert not np.can_cast(ddouble, t, "safe")
        assert not np.can_cast(ddouble, t, "same_kind")
        assert np.can_cast(ddouble, t, "unsafe")


@pytest.mark.parametrize("x", FINITE)
def test_cast_to_float64_rounds_once(x):
    assert array([x]).astype(np.float64)[0] == float(exact(x))


@pytest.mark.parametrize("x, want", [
    # 1 + 2^-24 is halfway between two binary32 neighbours; the low part decides.
    (dd(1.0 + 2.0 ** -24, 2.0 ** -80), 1.0 + 2.0 ** -23),
    (dd(1.0 + 2.0 ** -24, -2.0 ** -80), 1.0),
    (dd(1.0 + 2.0 ** -24), 1.0),
    (dd(1.0 + 3 * 2.0 ** -24), 1.0 + 2.0 ** -22),
    (dd(-0.1), float(np.float32(-0.1))),
    (dd(3.5e38), math.inf), (dd(-math.inf), -math.inf),
])
def test_cast_to_float32_rounds_once(x, want):
    assert float(array([x]).astype(np.float32)[0]) == want


@pytest.mark.parametrize("x, want", [
    (dd(-2.5), -2), (dd(2.0 ** 63, -1.0), 2 ** 63 - 1), (dd(2.0 ** 63), 2 ** 63 - 1),
    (dd(-(2.0 ** 63), 1.0), -(2 ** 63) + 1), (dd(1e300), 2 ** 63 - 1), (dd(-math.inf), -(2 ** 63)),
    (dd(math.nan), -(2 ** 63)), (dd(3.0, -2.0 ** -60), 2), (dd(1.0, 1e300), 2 ** 63 - 1),
])
def test_cast_to_int64_truncates_and_saturates(x, want):
    assert int(array([x]).astype(np.int64)[0]) == want


def test_cast_to_narrow_and_unsigned_integers_saturate():
    a = array([dd(300.0), dd(-5.0), dd(math.nan), dd(2.0 ** 64, -1.0)])
    assert a.astype(np.int8).tolist() == [127, -5, 0, 127]
    assert a.astype(np.uint8).tolist() == [255, 0, 0, 255]
    assert a.astype(np.uint64).tolist() == [300, 0, 2 ** 63, 2 ** 64 - 1]  # NaN: as float64
    assert a.astype(bool).tolist() == [True, True, True, True]


def test_text_casts_round_trip():
    a = array(FINITE + [dd(math.inf), dd(-math.inf)])
    text = a.astype("U400")
    assert text[0] == repr_exact(a[0])
    assert_same_bits(text.astype(ddouble), a)
    assert_same_bits(a.astype("S400").astype(ddouble), a)
    with pytest.raises(ValueError):
        np.array(["1", "x"]).astype(ddouble)


# --- files ---------------------------------------------------------------------

def test_save_load_as_void_records():
    a = array(SPECIAL + random_values(20, 3))
    f = io.BytesIO()
    np.save(f, a)
    f.seek(0)
    b = np.load(f)
    assert b.dtype == np.dtype("V16")
    assert_same_bits(b.view(ddouble), a)


def test_savetxt_loadtxt_round_trip():
    a = array(FINITE + random_values(20, 4, spread=300))
    f = io.StringIO()
    # The exact text: the shortest round-trip text of every element.
    np.savetxt(f, a.astype("U640"), fmt="%s")
    f.seek(0)
    b = np.loadtxt(f, dtype=ddouble)
    assert_same_bits(b, a)


# --- dask ------------------------------------------------------------------------

def test_dask_blockwise():
    da = pytest.importorskip("dask.array")
    x = array(random_values(64, 5))
    d = da.from_array(x, chunks=16)
    got = (d * d + x[0]).map_blocks(np.sqrt, dtype=ddouble).compute(scheduler="threads")
    assert_same_bits(got, np.sqrt(x * x + x[0]))
