"""Float128: construction from numbers, operators, NotImplemented rules,
hashing, and the import-time version check."""
import decimal
import glob
import os
import subprocess
import sys

import pytest

import tandem
from tandem import Float128

INF = float("inf")
NAN = float("nan")


def test_module_docstring():
    assert tandem.__doc__ == "tandem: 128-bit double-double arithmetic module"


@pytest.mark.parametrize(
    "arg, same_as",
    [
        (None, 0.0),
        (True, 1.0),
        (False, 0.0),
        (2, 2.0),
        (2**53 + 1, 9007199254740992.0),  # rounded by the interpreter, low part 0
        (-2.5, -2.5),
        (decimal.Decimal("0.5"), 0.5),  # the float protocol, in the converting pass
    ],
)
def test_numeric_constructors(arg, same_as):
    x = Float128() if arg is None else Float128(arg)
    assert x == Float128(same_as)
    # Only the high part is set: subtracting it leaves an exact zero.
    assert x - Float128(same_as) == Float128()


def test_float_subclass_is_accepted():
    class F(float):
        pass

    assert Float128(F(1.25)) == Float128(1.25)


@pytest.mark.parametrize("bad", [None, 1 + 2j, 10**400, [1.0], object()])
def test_unmatched_constructor_raises_type_error(bad):
    with pytest.raises(TypeError):
        Float128(bad)


def test_init_signature_rendering():
    doc = Float128.__init__.__doc__
    assert "typing.SupportsFloat | typing.SupportsIndex" in doc


def test_arithmetic_returns_new_objects():
    a, b = Float128(1.0), Float128(3.0)
    q = a / b
    assert q is not a and q is not b
    assert q * b == Float128(1.0)  # (1/3) * 3 is exactly 1 in double-double
    assert a + b == Float128(4.0)
    assert a - b == Float128(-2.0)
    assert -a == Float128(-1.0)


def test_inplace_operators_keep_identity():
    a = Float128(1.0)
    b = a
    a += Float128(2.0)
    assert a is b and b == Float128(3.0)
    a *= Float128(4.0)
    a -= Float128(2.0)
    a /= Float128(5.0)
    assert a is b and b == Float128(2.0)
    c = a + Float128(1.0)
    assert c is not a


def test_comparisons():
    one, two = Float128(1.0), Float128(2.0)
    assert one < two and one <= two and two > one and two >= one
    assert one != two and not one == two
    assert Float128(0.0) == Float128(-0.0)
    nan = Float128(NAN)
    assert not nan == nan and nan != nan
    assert not (nan < one or nan <= one or nan > one or nan >= one)
    assert isinstance(one == two, bool)


@pytest.mark.parametrize(
    "expr",
    [
        lambda: Float128(1.0) + 1.0,
        lambda: 1.0 + Float128(1.0),
        lambda: Float128(1.0) < 2,
        lambda: Float128(1.0) * 2,
        lambda: Float128(1.0) ** Float128(2.0),
        lambda: Float128(1.0) % Float128(2.0),
        lambda: Float128(1.0) // Float128(2.0),
        lambda: abs(Float128(-1.0)),
        lambda: float(Float128(1.0)),
        lambda: int(Float128(1.0)),
        lambda: +Float128(1.0),
    ],
)
def test_unsupported_operations_raise_type_error(expr):
    with pytest.raises(TypeError):
        expr()


def test_inplace_with_wrong_type_raises():
    a = Float128(1.0)
    with pytest.raises(TypeError):
        a += 1.0


def test_equality_with_other_types_falls_back_to_identity():
    assert (Float128(1.0) == 1.0) is False
    assert (Float128(1.0) != 1.0) is True


def test_unhashable():
    for use in (hash, lambda x: {x}, lambda x: {x: 1}):
        with pytest.raises(TypeError):
            use(Float128(1.0))


def test_truth_value_is_always_true():
    assert Float128(0.0) and Float128(NAN)


def test_special_values_never_raise():
    q = Float128(1.0) / Float128(0.0)
    assert tandem.isinf(q) and q > Float128(0.0)
    assert tandem.isnan(Float128(0.0) / Float128(0.0))
    assert tandem.isinf(Float128(-1.0) / Float128(-0.0))


def test_no_instance_dict():
    with pytest.raises(AttributeError):
        Float128(1.0).foo = 1


def _other_interpreters():
    """CPython executables of another minor version found on this machine."""
    found = []
    patterns = ["/root/.pyenv/versions/3.1[2-9]*/bin/python3.1[2-9]", "/usr/bin/python3.1[2-9]",
                "/usr/local/bin/python3.1[2-9]"]
    for pat in patterns:
        found.extend(sorted(glob.glob(pat)))
    return [p for p in found if os.access(p, os.X_OK)]


def test_import_refused_by_other_python_version():
    others = _other_interpreters()
    if not others:
        pytest.skip("no CPython other than 3.11 on this machine to load the module with")
    path = tandem.__file__
    code = (
        "import importlib.machinery, importlib.util, sys\n"
        "loader = importlib.machinery.ExtensionFileLoader('tandem', sys.argv[1])\n"
        "spec = importlib.util.spec_from_file_location('tandem', sys.argv[1], loader=loader)\n"
        "try:\n"
        "    importlib.util.module_from_spec(spec)\n"
        "except ImportError as e:\n"
        "    print('IMPORTERROR', e)\n"
        "    print('VERSION', sys.version)\n"
    )
    out = subprocess.run([others[0], "-c", code, path], capture_output=True, text=True, timeout=60)
    lines = out.stdout.splitlines()
    assert lines and lines[0].startswith("IMPORTERROR"), out.stdout + out.stderr
    version = lines[1][len("VERSION "):]
    assert lines[0] == (
        "IMPORTERROR Python version mismatch: module was compiled for Python 3.11, "
        f"but the interpreter version is incompatible: {version}."
    )
