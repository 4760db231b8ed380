"""Operands, checks and errors shared by tandem_extra.linalg (real matrices)
and its complex branches (_zlinalg): the numpy.linalg messages in one place."""
import numpy as np
from numpy.linalg import LinAlgError

from ._dtype import as_ddouble, cddouble, ddouble

#: The relative rounding unit of the factorizations' error bounds, 2^-104;
#: the default tolerances (matrix_rank, pinv, lstsq) use it as NumPy uses the
#: machine epsilon of float64.
eps = 2.0**-104

_DD, _CDD = np.dtype(ddouble), np.dtype(cddouble)


def is_complex(x):
    """complex128/complex64 or cddouble (of either byte order)."""
    dt = getattr(x, "dtype", None)
    if dt is None:
        dt = np.asarray(x).dtype
    return dt.kind == "c" or dt.type is _CDD.type


def any_complex(*xs):
    return any(is_complex(x) for x in xs)


def asdd(a, name="a"):
    """a as a native ddouble array: exact from float64/float32/float16/integers/bool."""
    a = np.asarray(a)
    if a.dtype == _DD:
        return a
    if a.dtype.type is _DD.type:
        return a.astype(_DD)  # byte-swapped ddouble: to the native order
    if is_complex(a):
        raise TypeError("tandem_extra.linalg: %s is complex (%s) where a real value is needed"
                        % (name, a.dtype))
    if a.dtype.kind in "biuf" or a.dtype == object:
        return a.astype(_DD)
    raise TypeError("tandem_extra.linalg: %s of dtype %s is not a real matrix" % (name, a.dtype))


def as_cdd(a):
    """a as a native cddouble array (exact from complex128/complex64 and from every
    real type that ddouble takes exactly)."""
    a = np.asarray(a)
    if a.dtype == _CDD:
        return a
    if a.dtype.kind == "c" or a.dtype.type is _CDD.type:
        return a.astype(_CDD)
    return asdd(a).astype(_CDD)


def square(a):
    at_least_2d(a)
    if a.shape[-1] != a.shape[-2]:
        raise LinAlgError("Last 2 dimensions of the array must be square")


def at_least_2d(a):
    if a.ndim < 2:
        raise LinAlgError(
            "%d-dimensional array given. Array must be at least two-dimensional" % a.ndim)


def check(info, what):
    """The errors of a factorization's info codes (-2 no memory, -1 no convergence)."""
    if np.any(info == -2):
        raise MemoryError("tandem_extra.linalg: out of memory")
    if np.any(info == -1):
        raise LinAlgError(what + " did not converge")


def dd_from_pairs(p, shape):
    """The ddouble array of shape `shape` on the float64 pairs p (..., 2)."""
    if p.size == 0:  # empty arrays may carry any strides
        return np.zeros(shape, dtype=_DD)
    return as_ddouble(np.ascontiguousarray(p)).reshape(shape)


def cdd_from_quads(q, shape):
    """The cddouble array of shape `shape` on the float64 quadruples q (..., 4)."""
    q = np.ascontiguousarray(q, dtype=np.float64).reshape(tuple(shape) + (4,))
    if q.size == 0:
        return np.zeros(shape, dtype=_CDD)
    return q.view(_CDD)[..., 0]


def default_rtol(m, n):
    return max(m, n) * eps
