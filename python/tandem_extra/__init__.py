"""tandem_extra: exact ways in and out of tandem's Float128 and Complex128.

Importing this package registers copyreg reducers, so pickle, copy and
multiprocessing carry Float128 and Complex128 values bit for bit. A process
that pickles them must import tandem_extra; unpickling imports it by itself.
"""
import copyreg

import tandem

from ._core import (
    acosh,
    arg,
    asinh,
    atanh,
    cbrt,
    conj,
    copysign,
    exp,
    exp2,
    expm1,
    format,
    frexp,
    from_bytes,
    from_parts,
    from_rows,
    hypot,
    isfinite,
    key,
    ldexp,
    ln10,
    log,
    log1p,
    log2,
    log10,
    log10e,
    nearbyint,
    nroot,
    parts,
    polar,
    pow,
    pown,
    proj,
    remainder,
    remquo,
    repr_exact,
    scalbn,
    signbit,
    sincos,
    sinhcosh,
    sqr,
    sqrt,
    to_bytes,
    to_rows,
)
from ._dtype import as_ddouble, as_rows, ddouble, get_num_threads, set_num_threads
from ._dtype import as_cddouble, cddouble, imag, real
from ._exact import parse, to_complex128, to_float128
from . import _pickling  # noqa: F401  (the dtype's pickling without a state)
from ._ddouble_api import install as _install_ddouble_api
from ._ddouble_api import as_integer_ratio, install_xprec_casts, interp, pandas_dtype, repr_exact
from ._einsum import einsum
from ._text import format_float_positional, format_float_scientific

_install_ddouble_api()

# The complex dtype's Python side: printing, pickling, np.vdot, np.angle, einsum.
from ._complex import angle, einsum, vdot  # noqa: E402
from ._complex import install as _install_complex  # noqa: E402

_install_complex()

from . import linalg  # noqa: E402  (tandem_extra.linalg: numpy.linalg for ddouble)
from ._poly import roots  # noqa: E402  (numpy.roots in double-double)
from ._polyfit import polyfit, polyval  # noqa: E402  (numpy.polyfit/polyval in ddouble)

__all__ = [
    "parts",
    "from_parts",
    "to_rows",
    "from_rows",
    "to_bytes",
    "from_bytes",
    "to_float128",
    "to_complex128",
    "key",
    "exp",
    "log",
    "sqrt",
    "pow",
    "format",
    "parse",
    "repr_exact",
    "sqr",
    "pown",
    "nroot",
    "cbrt",
    "hypot",
    "exp2",
    "expm1",
    "log2",
    "log10",
    "log1p",
    "asinh",
    "acosh",
    "atanh",
    "sincos",
    "sinhcosh",
    "remainder",
    "remquo",
    "nearbyint",
    "ldexp",
    "frexp",
    "scalbn",
    "isfinite",
    "signbit",
    "copysign",
    "conj",
    "arg",
    "polar",
    "proj",
    "ln10",
    "log10e",
    "ddouble",
    "as_ddouble",
    "as_rows",
    "cddouble",
    "as_cddouble",
    "real",
    "imag",
    "angle",
    "vdot",
    "format_float_positional",
    "format_float_scientific",
    "interp",
    "einsum",
    "roots",
    "as_integer_ratio",
    "install_xprec_casts",
    "pandas_dtype",
    "set_num_threads",
    "get_num_threads",
    "polyfit",
    "polyval",
]


# The 16- or 32-byte form keeps every bit (NaN payloads, signed zeros,
# unnormalised pairs) under every pickle protocol, the text protocol 0 included.
def _reduce(x):
    return _pickling._rebuild, (to_bytes(x),)


copyreg.pickle(tandem.Float128, _reduce)
copyreg.pickle(tandem.Complex128, _reduce)
