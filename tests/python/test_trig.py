"""Module functions of the trigonometric family: sin, cos, tan, atan, atan2,
asin, acos on Float128 values. Accuracy against mpmath in units of 2^-106
relative; special values by value and by the sign of zeros."""
import mpmath
import pytest

import tandem
from tandem import Float128

INF = float("inf")
NAN = float("nan")
ULP106 = mpmath.mpf(2) ** -106

mpmath.mp.prec = 300


def exact(x):
    """The value hi + lo of a Float128, read as a sum of binary64 values: each
    step takes the leading digits of what is left, so the text form never
    limits the precision."""
    total = mpmath.mpf(0)
    for _ in range(3):
        approx = float(mpmath.mpf(str(x)))
        total += approx
        x = x - Float128(approx)
    return total + mpmath.mpf(str(x))


def rel_err_units(got, ref):
    return float(abs(exact(got) - ref) / abs(ref) / ULP106)


def is_negative_zero(x):
    return x == Float128(0.0) and Float128(1.0) / x < Float128(0.0)


def is_positive_zero(x):
    return x == Float128(0.0) and Float128(1.0) / x > Float128(0.0)


HALF_PI = tandem.pi / Float128(2.0)  # exact: both parts halved


def test_registration_order():
    names = [n for n in tandem.__dict__ if not n.startswith("_")]
    order = ["sin", "cos", "tan", "sqrt", "abs", "atan", "atan2", "asin", "acos", "isnan", "isinf"]
    positions = [names.index(n) for n in order]
    assert positions == sorted(positions)


@pytest.mark.parametrize(
    "fn, ref, arg",
    [
        (tandem.sin, mpmath.sin, 0.5),
        (tandem.sin, mpmath.sin, -7.25),
        (tandem.sin, mpmath.sin, 1e17),  # large: reduced in fixed point
        (tandem.cos, mpmath.cos, 1.0),
        (tandem.cos, mpmath.cos, 3.0),
        (tandem.cos, mpmath.cos, 9e18),
        (tandem.tan, mpmath.tan, 0.7),
        (tandem.tan, mpmath.tan, -2.0),
        (tandem.atan, mpmath.atan, 0.5),
        (tandem.atan, mpmath.atan, -3.0),
        (tandem.atan, mpmath.atan, 1e-20),
        (tandem.asin, mpmath.asin, 0.3),
        (tandem.asin, mpmath.asin, -0.9),
        (tandem.acos, mpmath.acos, 0.25),
        (tandem.acos, mpmath.acos, -0.7),
    ],
)
def test_accuracy_against_mpmath(fn, ref, arg):
    got = fn(Float128(arg))
    assert type(got) is Float128
    assert rel_err_units(got, ref(mpmath.mpf(arg))) <= 8


@pytest.mark.parametrize("y, x", [(3.0, 4.0), (1.0, -1.0), (-1.0, -1.0), (-2.0, 0.5), (1e-10, -5.0)])
def test_atan2_in_all_quadrants(y, x):
    got = tandem.atan2(Float128(y), Float128(x))
    assert rel_err_units(got, mpmath.atan2(mpmath.mpf(y), mpmath.mpf(x))) <= 8


def test_double_double_arguments_keep_their_low_part():
    third = Float128(1.0) / Float128(3.0)
    assert rel_err_units(tandem.sin(third), mpmath.sin(exact(third))) <= 8
    assert rel_err_units(tandem.atan(third), mpmath.atan(exact(third))) <= 8


@pytest.mark.parametrize("fn", [tandem.sin, tandem.cos, tandem.tan, tandem.atan, tandem.asin, tandem.acos])
@pytest.mark.parametrize("arg", [NAN, INF, -INF])
def test_special_arguments(fn, arg):
    got = fn(Float128(arg))
    if fn is tandem.atan and arg != arg:
        assert tandem.isnan(got)
    elif fn is tandem.atan:
        assert got == (HALF_PI if arg > 0 else -HALF_PI)
    else:
        assert tandem.isnan(got)


def test_exact_results():
    assert tandem.sin(HALF_PI) == Float128(1.0)
    assert tandem.cos(tandem.pi) == Float128(-1.0)
    assert tandem.atan(Float128(1e300)) == HALF_PI
    assert tandem.asin(Float128(-1.0)) == -HALF_PI
    assert tandem.acos(Float128(-1.0)) == tandem.pi
    assert tandem.acos(Float128(-0.0)) == HALF_PI
    assert tandem.asin(Float128(1e-300)) == Float128(1e-300)
    assert tandem.tan(HALF_PI) == Float128(-INF)


@pytest.mark.parametrize("fn", [tandem.sin, tandem.tan, tandem.atan, tandem.asin])
def test_sign_of_zero_is_not_kept(fn):
    assert is_positive_zero(fn(Float128(-0.0)))


@pytest.mark.parametrize(
    "y, x, want",
    [
        (0.0, 0.0, "+0"),
        (-0.0, 0.0, "-0"),
        (0.0, -0.0, "pi"),
        (-0.0, -0.0, "-pi"),
        (-0.0, 1.0, "+0"),
        (-0.0, -1.0, "pi"),
        (-2.0, 0.0, "-pi/2"),
        (INF, -3.0, "pi/2"),
        (-5.0, -INF, "-pi"),
    ],
)
def test_atan2_signed_zeros_and_infinities(y, x, want):
    got = tandem.atan2(Float128(y), Float128(x))
    expected = {"pi": tandem.pi, "-pi": -tandem.pi, "pi/2": HALF_PI, "-pi/2": -HALF_PI}
    if want == "+0":
        assert is_positive_zero(got)
    elif want == "-0":
        assert is_negative_zero(got)
    else:
        assert got == expected[want]


@pytest.mark.parametrize("arg", [1.5, -1.0000000000000002])
def test_asin_acos_outside_the_domain(arg):
    assert tandem.isnan(tandem.asin(Float128(arg)))
    assert tandem.isnan(tandem.acos(Float128(arg)))


def test_beyond_one_only_through_the_low_part():
    above = Float128(1.0) + Float128(1e-20)
    below = Float128(1.0) - Float128(1e-17)
    assert tandem.isnan(tandem.asin(above))
    assert not tandem.isnan(tandem.acos(below))
    # 1 - x^2 is formed from a double-double square that leaves out the
    # product of the low parts (1e-34 here, against 2e-17): about 2^-58.
    got, ref = exact(tandem.acos(below)), mpmath.acos(exact(below))
    assert abs(got - ref) / ref < mpmath.mpf(2) ** -56


@pytest.mark.parametrize(
    "call",
    [
        lambda: tandem.atan(1.0),
        lambda: tandem.atan2(1.0, 1.0),
        lambda: tandem.atan2(Float128(1.0), 1.0),
        lambda: tandem.asin(0.5),
        lambda: tandem.acos(1),
        lambda: tandem.sin(1j),
        lambda: tandem.cos("1"),
        lambda: tandem.atan(Float128(1.0), Float128(2.0)),
    ],
)
def test_non_float128_arguments_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("fn", [tandem.sin, tandem.atan, tandem.acos])
def test_keyword_arguments_are_rejected(fn):
    with pytest.raises(TypeError):
        fn(x=Float128(0.5))


def test_results_are_new_objects():
    x = Float128(0.0)
    y = tandem.atan(x)
    assert y is not x and y == x
    y += Float128(1.0)
    assert x == Float128(0.0)
