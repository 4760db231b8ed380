"""Complex128: constructors, accessors, operators, implicit conversion of
Python floats and ints, and what is deliberately absent."""
import pytest

import tandem
from tandem import Complex128, Float128


def parts(z):
    return z.real(), z.imag()


@pytest.mark.parametrize(
    "make, re, im",
    [
        (lambda: Complex128(), 0.0, 0.0),
        (lambda: Complex128(1.5, -2.0), 1.5, -2.0),
        (lambda: Complex128(1, 2), 1.0, 2.0),
        (lambda: Complex128(real=1.5), 1.5, 0.0),
        (lambda: Complex128(real=1.5, imag=-3), 1.5, -3.0),
        (lambda: Complex128(Float128(1.0), Float128(2.0)), 1.0, 2.0),
        (lambda: Complex128(Float128(1.0)), 1.0, 0.0),
        (lambda: Complex128(imag=Float128(2.0), real=Float128(1.0)), 1.0, 2.0),
    ],
)
def test_constructors(make, re, im):
    z = make()
    assert isinstance(z, Complex128)
    r, i = parts(z)
    assert isinstance(r, Float128) and isinstance(i, Float128)
    assert r == Float128(re) and i == Float128(im)


def test_float128_parts_keep_low_parts():
    third = Float128(1.0) / Float128(3.0)
    z = Complex128(third, -third)
    assert z.real() == third and z.imag() == -third
    assert z.real() != Float128(1.0 / 3.0)


@pytest.mark.parametrize(
    "args",
    [(Float128(1.0), 2.0), (1.0, Float128(2.0)), (1 + 2j,), ("1",), (None,), (1.0, 2.0, 3.0)],
)
def test_unmatched_constructor_arguments(args):
    with pytest.raises(TypeError):
        Complex128(*args)


def test_accessors_return_new_objects():
    z = Complex128(1.0, 2.0)
    r = z.real()
    r += Float128(5.0)
    assert z.real() == Float128(1.0)


def test_arithmetic():
    a, b = Complex128(1, 2), Complex128(3, -4)
    assert parts(a * b) == (Float128(11.0), Float128(2.0))
    assert parts(a + b) == (Float128(4.0), Float128(-2.0))
    assert parts(a - b) == (Float128(-2.0), Float128(6.0))
    assert parts(Complex128(1, 0) / Complex128(0, 1)) == (Float128(0.0), Float128(-1.0))


def test_inplace_keeps_identity_and_converts_numbers():
    z = Complex128(1, 2)
    alias = z
    z += 1
    assert z is alias and parts(z) == (Float128(2.0), Float128(2.0))
    z *= Complex128(0, 1)
    z -= 0.5
    z /= 2
    assert z is alias and parts(z) == (Float128(-1.25), Float128(1.0))


def test_implicit_conversion_of_floats_and_ints_only():
    assert parts(Complex128(1, 2) + 3.0) == (Float128(4.0), Float128(2.0))
    assert parts(Complex128(1, 2) * 2) == (Float128(2.0), Float128(4.0))
    for bad in (1j, Float128(1.0), "1"):
        with pytest.raises(TypeError):
            Complex128(1, 2) + bad
    with pytest.raises(TypeError):
        3.0 + Complex128(1, 2)  # no reflected operators


def test_no_comparison_unary_or_abs():
    z = Complex128(1, 2)
    assert (z == Complex128(1, 2)) is False
    assert z == z
    assert hash(z) == hash(z)  # identity hashing of a plain object
    for op in (lambda: -z, lambda: abs(z), lambda: z < z):
        with pytest.raises(TypeError):
            op()


def test_division_by_zero_gives_nan_parts():
    q = Complex128(1, 1) / Complex128(0, 0)
    assert tandem.isnan(q.real()) and tandem.isnan(q.imag())


def test_modulus_functions():
    assert tandem.abs(Complex128(3, 4)) == Float128(5.0)
    assert tandem.abs_sqr(Complex128(3, -4)) == Float128(25.0)
    assert isinstance(tandem.abs(-2.0), Float128) and tandem.abs(-2.0) == Float128(2.0)
    assert tandem.abs_sqr(3) == Float128(9.0)


@pytest.mark.parametrize(
    "z, text",
    [
        (Complex128(), "0.0000000000000000000000000000000 + 0.0000000000000000000000000000000i"),
        (Complex128(1.5, -2.0),
         "1.5000000000000000000000000000000 - 2.0000000000000000000000000000000i"),
        (Complex128(1.0, -0.0),
         "1.0000000000000000000000000000000 + 0.0000000000000000000000000000000i"),
        (Complex128(-0.0, 1.0),
         "-0.0000000000000000000000000000000 + 1.0000000000000000000000000000000i"),
        (Complex128(1, 1) / Complex128(0, 0), "nan + nani"),
    ],
)
def test_text_methods_share_one_form(z, text):
    assert z.to_string() == text
    assert str(z) == text
    assert repr(z) == text
