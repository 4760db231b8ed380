"""Values with an imaginary part never pass where tandem takes a binary64.

NumPy's complex scalars and arrays convert to float by dropping the imaginary
part with only a warning; every binary64 parameter of the module (the two
constructors, the implicit conversion into Complex128 behind the operators and
module functions, and the four array functions) refuses them instead."""
import operator
import os
import subprocess
import sys

import numpy as np
import pytest

import tandem
from tandem import Complex128, Float128

COMPLEX_VALUES = {
    "complex": 1 + 2j,
    "np.complex64": np.complex64(1 + 2j),
    "np.complex128": np.complex128(1 + 2j),
    "np.clongdouble": np.clongdouble(1 + 2j),
    "0-d complex array": np.array(1 + 2j),
}

# Each entry places the value v where a binary64 (or a Complex128 through the
# implicit conversion) is expected.
CALLS = {
    "Float128(v)": lambda v: Float128(v),
    "Complex128(v)": lambda v: Complex128(v),
    "Complex128(1, v)": lambda v: Complex128(1.0, v),
    "Complex128(real=v)": lambda v: Complex128(real=v),
    "Complex128 + v": lambda v: Complex128(1.0, 0.0) + v,
    "Complex128 /= v": lambda v: operator.itruediv(Complex128(1.0, 0.0), v),
    "abs(v)": lambda v: tandem.abs(v),
    "sin(v)": lambda v: tandem.sin(v),
    "tanh(v)": lambda v: tandem.tanh(v),
    "abs_sqr(v)": lambda v: tandem.abs_sqr(v),
}


@pytest.mark.parametrize("value", COMPLEX_VALUES.values(), ids=COMPLEX_VALUES.keys())
@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_scalar_with_imaginary_part_is_refused(call, value):
    with pytest.raises(TypeError):
        call(value)


def test_operator_returns_not_implemented():
    # The operator itself declines; Python then raises its own TypeError.
    assert Complex128(1.0, 0.0).__add__(np.complex128(1j)) is NotImplemented


COMPLEX_ROWS = {
    "complex128 array": np.array([[1 + 2j, 0]]),
    "complex64 array": np.array([[1 + 2j, 0]], dtype=np.complex64),
    "list of np.complex128": [[np.complex128(1 + 2j), 0.0]],
    "list of np.complex64": [[np.complex64(1 + 2j), 0.0]],
    "list of complex": [[1 + 2j, 0.0]],
    "object array": np.array([[np.complex128(1 + 2j), 0.0]], dtype=object),
}
ARRAY_FUNCS = [tandem.add_arrays, tandem.sub_arrays, tandem.mul_arrays, tandem.div_arrays]


@pytest.mark.parametrize("rows", COMPLEX_ROWS.values(), ids=COMPLEX_ROWS.keys())
@pytest.mark.parametrize("func", ARRAY_FUNCS, ids=lambda f: f.__name__)
def test_complex_rows_are_refused_in_either_position(func, rows):
    one = np.array([[1.0, 0.0]])
    with pytest.raises(TypeError):
        func(rows, one)
    with pytest.raises(TypeError):
        func(one, rows)


# Real values still take the same paths as before the narrowing.
REAL_CASES = [
    (lambda: Float128(np.float32(0.5)), (0.5, 0.0)),
    (lambda: Float128(np.float64(2.5)), (2.5, 0.0)),
    (lambda: Float128(np.int64(-3)), (-3.0, 0.0)),
    (lambda: Complex128(np.float64(1.5), 2).imag(), (2.0, 0.0)),
    (lambda: (Complex128(1.0, 2.0) + 3).real(), (4.0, 0.0)),
    (lambda: tandem.abs(-2.0), (2.0, 0.0)),
    (lambda: tandem.abs_sqr(np.float64(3.0)), (9.0, 0.0)),
]


@pytest.mark.parametrize("make, expected", REAL_CASES)
def test_real_values_still_convert(make, expected):
    assert make() == Float128(expected[0])


@pytest.mark.parametrize(
    "rows",
    [[[1, 0]], np.array([[1, 0]], dtype=np.int32), np.array([[1.0, 0.0]], dtype=object)],
    ids=["list", "int32 array", "object array of floats"],
)
def test_real_rows_still_cast(rows):
    assert tandem.add_arrays(rows, [[1.0, 0.0]]).tolist() == [[2.0, 0.0]]


def test_signatures_unchanged():
    assert "arg0: typing.SupportsFloat | typing.SupportsIndex" in Float128.__init__.__doc__
    assert (
        "real: typing.SupportsFloat | typing.SupportsIndex, "
        "imag: typing.SupportsFloat | typing.SupportsIndex = 0.0" in Complex128.__init__.__doc__
    )
    assert tandem.add_arrays.__doc__.startswith(
        "add_arrays(arg0: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], "
        "arg1: typing.Annotated[numpy.typing.ArrayLike, numpy.float64])"
    )


def test_numpy_loaded_after_first_use_is_still_checked():
    # The NumPy types are looked up once NumPy is loaded, never imported by tandem.
    code = (
        "import sys, tandem\n"
        "tandem.Float128(1.5)\n"
        "assert 'numpy' not in sys.modules\n"
        "import numpy\n"
        "try:\n"
        "    tandem.Float128(numpy.complex64(1j))\n"
        "except TypeError:\n"
        "    print('refused')\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env)
    assert out.stdout == "refused\n", out.stderr
