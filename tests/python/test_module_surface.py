"""The module's whole surface: what it holds after import, in registration
order, and how every function resolves Float128, Complex128, Python float,
int and complex arguments."""
import pytest

import tandem
from tandem import Complex128, Float128

F = Float128(0.5)
C = Complex128(0.5, 0.25)

MODULE_ORDER = [
    "Float128", "Complex128",
    "exp", "log", "pow", "sin", "cos", "tan", "sinh", "cosh", "tanh", "sqrt", "abs",
    "floor", "ceil", "trunc", "round", "fmod", "atan", "atan2", "asin", "acos",
    "isnan", "isinf", "abs_sqr",
    "pi", "e", "sqrt2", "ln2",
    "add_arrays", "sub_arrays", "mul_arrays", "div_arrays",
]


def test_module_holds_exactly_the_registered_names_in_order():
    names = [n for n in vars(tandem) if not n.startswith("__")]
    assert names == MODULE_ORDER
    assert tandem.__doc__ == "tandem: 128-bit double-double arithmetic module"


def test_overload_counts():
    # 23 names carrying 30 overloads: six real/complex pairs and abs.
    doubled = {"sin", "cos", "tan", "sinh", "cosh", "tanh", "abs"}
    total = 0
    for name in MODULE_ORDER[2:25]:
        lines = getattr(tandem, name).__doc__.splitlines()
        numbered = tuple(f"{i}. {name}(" for i in range(1, 10))
        n = sum(1 for line in lines if line.startswith(numbered)) or 1
        assert n == (2 if name in doubled else 1), name
        total += n
    assert total == 30


# (function, arguments, expected result type, or TypeError)
TABLE = [
    ("exp", (F,), Float128), ("exp", (1,), TypeError), ("exp", (1.0,), TypeError),
    ("log", (F,), Float128), ("log", (0.5,), TypeError),
    ("pow", (F, F), Float128), ("pow", (2.0, 2.0), TypeError), ("pow", (F, 2), TypeError),
    ("sqrt", (F,), Float128), ("sqrt", (2.0,), TypeError), ("sqrt", (C,), TypeError),
    ("abs", (F,), Float128), ("abs", (C,), Float128), ("abs", (-2.0,), Float128),
    ("abs", (3,), Float128), ("abs", (1j,), TypeError),
    ("floor", (F,), Float128), ("floor", (1.5,), TypeError),
    ("ceil", (F,), Float128), ("ceil", (1.5,), TypeError),
    ("trunc", (F,), Float128), ("trunc", (1.5,), TypeError),
    ("round", (F,), Float128), ("round", (1.5,), TypeError),
    ("fmod", (F, F), Float128), ("fmod", (1.0, 1.0), TypeError),
    ("atan", (F,), Float128), ("atan", (1,), TypeError),
    ("atan2", (F, F), Float128), ("atan2", (1.0, 1.0), TypeError),
    ("asin", (F,), Float128), ("asin", (0.5,), TypeError),
    ("acos", (F,), Float128), ("acos", (0.5,), TypeError),
    ("isnan", (F,), bool), ("isnan", (1.0,), TypeError),
    ("isinf", (F,), bool), ("isinf", (1.0,), TypeError),
    ("abs_sqr", (C,), Float128), ("abs_sqr", (3,), Float128), ("abs_sqr", (2.5,), Float128),
    ("abs_sqr", (F,), TypeError), ("abs_sqr", (1j,), TypeError),
] + [
    row
    for name in ("sin", "cos", "tan", "sinh", "cosh", "tanh")
    for row in [
        (name, (F,), Float128), (name, (C,), Complex128), (name, (0.5,), Complex128),
        (name, (1,), Complex128), (name, (True,), Complex128), (name, (1j,), TypeError),
        (name, ("0.5",), TypeError), (name, (F, F), TypeError),
    ]
]


@pytest.mark.parametrize("name, args, want", TABLE)
def test_overload_resolution(name, args, want):
    fn = getattr(tandem, name)
    if want is TypeError:
        with pytest.raises(TypeError):
            fn(*args)
    else:
        result = fn(*args)
        assert type(result) is want
        assert all(result is not a for a in args)


@pytest.mark.parametrize("name", ["sin", "cos", "tan", "sinh", "cosh", "tanh"])
def test_number_argument_means_x_plus_0i(name):
    fn = getattr(tandem, name)
    z = fn(0.5)
    ref = fn(Complex128(0.5, 0.0))
    assert z.real() == ref.real() and z.imag() == ref.imag()
    # The real part of a function of a real argument is the real function.
    assert z.real() == fn(Float128(0.5))


def test_abs_of_python_number_is_the_modulus():
    assert tandem.abs(-2.0) == Float128(2.0)
    assert tandem.abs(Float128(-2.0)) == Float128(2.0)
    assert tandem.abs_sqr(3) == Float128(9.0)


@pytest.mark.parametrize("call", [
    lambda: tandem.sqrt(x=F), lambda: tandem.exp(x=F), lambda: tandem.sin(arg0=F),
    lambda: tandem.atan2(y=F, x=F), lambda: tandem.pow(F, exp=F),
])
def test_keywords_rejected(call):
    with pytest.raises(TypeError):
        call()


def test_constants_are_mutable_copies():
    assert type(tandem.pi) is Float128
    assert str(tandem.pi) == "3.1415926535897932384626433832795"
    assert str(tandem.e) == "2.7182818284590452353602874713526"
    assert str(tandem.ln2) == "0.6931471805599453094172321214581"
    p = tandem.pi
    saved = Float128(0.0) + tandem.pi
    try:
        p += Float128(1.0)
        assert tandem.pi == saved + Float128(1.0)
    finally:
        p -= Float128(1.0)
    assert tandem.pi == saved
