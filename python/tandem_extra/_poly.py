"""Polynomials in double-double: roots (numpy.roots) on the eigenvalues of
the companion matrix, computed by tandem_extra.linalg.eigvals."""
import numpy as np

from . import linalg as _linalg
from ._linalg_base import as_cdd, asdd, is_complex

__all__ = ["roots"]


def roots(p):
    """The roots of the polynomial p[0] x^(N-1) + ... + p[N-1] (numpy.roots).

    Leading zeros are stripped, trailing zeros give zero roots, the others
    are the eigenvalues of the companion matrix (first row -p[1:]/p[0] in
    double-double, ones on the subdiagonal). The result is ddouble when
    every root is real, cddouble otherwise (and for complex coefficients);
    float64, integer and complex128 coefficients are taken exactly."""
    p = np.atleast_1d(np.asarray(p))
    if p.ndim != 1:
        raise ValueError("Input must be a rank-1 array.")
    complex_in = is_complex(p)
    p = as_cdd(p) if complex_in else asdd(p, "p")
    non_zero = np.nonzero(np.ravel(p != 0))[0]
    if len(non_zero) == 0:
        return np.zeros(0, dtype=p.dtype)
    trailing_zeros = len(p) - int(non_zero[-1]) - 1
    p = p[int(non_zero[0]):int(non_zero[-1]) + 1]
    N = len(p)
    if N > 1:
        A = np.zeros((N - 1, N - 1), dtype=p.dtype)
        if N > 2:
            A[np.arange(1, N - 1), np.arange(N - 2)] = 1
        A[0, :] = -p[1:] / p[0]
        r = _linalg.eigvals(A)
    else:
        r = np.zeros(0, dtype=p.dtype)
    return np.concatenate((r, np.zeros(trailing_zeros, dtype=r.dtype)))
