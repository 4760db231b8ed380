"""tandem_extra: exact ways in and out of tandem's Float128 and Complex128.

Importing this package registers copyreg reducers, so pickle, copy and
multiprocessing carry Float128 and Complex128 values bit for bit. A process
that pickles them must import tandem_extra; unpickling imports it by itself.
"""
import copyreg

import tandem

from ._core import exp, from_bytes, from_parts, from_rows, key, log, parts, pow, sqrt, to_bytes, to_rows
from ._dtype import as_ddouble, as_rows, ddouble
from ._exact import to_complex128, to_float128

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
    "ddouble",
    "as_ddouble",
    "as_rows",
]


# The 16- or 32-byte form keeps every bit (NaN payloads, signed zeros,
# unnormalised pairs) under every pickle protocol, the text protocol 0 included.
def _reduce(x):
    return from_bytes, (to_bytes(x),)


copyreg.pickle(tandem.Float128, _reduce)
copyreg.pickle(tandem.Complex128, _reduce)
