"""polyfit and polyval in double-double: numpy.polyfit and numpy.polyval for ddouble.

numpy.polyfit and numpy.polyval convert a ddouble array to float64 (polyfit
through numpy.linalg.lstsq, which has no ddouble loop; polyval through the
float64 result array it starts from), so a fit that needs more than 53 bits
silently loses them. These keep every step in double-double: the fit solves
the column-scaled Vandermonde least-squares problem by tandem_extra.linalg.lstsq
(an SVD in double-double), the evaluation is Horner's rule in ddouble.
"""
import warnings

import numpy as np

from . import linalg as _linalg
from ._dtype import ddouble

__all__ = ["polyfit", "polyval"]


def _exact(a, name):
    """a as a ddouble array, exact from float64, float32, integers and bool."""
    a = np.asarray(a)
    if a.dtype == ddouble:
        return a
    if a.dtype.kind == "c":
        raise TypeError("tandem_extra.%s: complex input is not supported" % name)
    if a.dtype.kind in "biuf" or a.dtype == object:
        return a.astype(ddouble)
    raise TypeError("tandem_extra.%s: input of dtype %s is not real" % (name, a.dtype))


def polyval(p, x):
    """p[0] * x**(N-1) + ... + p[N-1] by Horner's rule in double-double (numpy.polyval).

    p is 1-D, or N-D with the coefficients along the first axis (each p[i]
    broadcast against x); x is any array or scalar. ddouble result. Each step
    is one double-double multiply and one add, so the error is Horner's bound
    with the unit 2^-104 in place of float64's 2^-52: about
    (2N) 2^-104 * sum |p_i| |x|^(N-1-i), relative to the value when there is no
    cancellation; near a root of a polynomial with large coefficients the
    absolute error is still that bound, 2^51 times smaller than float64's.
    """
    p = _exact(p, "polyval")
    x = _exact(x, "polyval")
    y = np.zeros(np.broadcast_shapes(x.shape, p.shape[1:]) if p.ndim else x.shape, dtype=ddouble)
    for pv in p:
        y = y * x + pv
    return y[()] if y.ndim == 0 else y


def polyfit(x, y, deg, rcond=None, full=False, w=None, cov=False):
    """Least-squares polynomial fit of degree deg (numpy.polyfit), in double-double.

    Same arguments, checks, warnings and return values as numpy.polyfit: the
    Vandermonde matrix (times w) has its columns scaled to unit 2-norm, as
    NumPy does, and the scaled problem goes to tandem_extra.linalg.lstsq; the
    coefficients are highest power first. The default rcond is
    len(x) * 2^-104 (NumPy's is len(x) * float64 eps): singular values at or
    below rcond times the largest are dropped, with numpy.exceptions.RankWarning
    unless full. With full=True returns (p, residuals, rank, singular_values,
    rcond); with cov=True (or 'unscaled') returns (p, V), V the covariance of
    the coefficients, scaled by residuals / (len(x) - deg - 1) unless
    cov='unscaled'.

    The fit's error is that of a backward stable least-squares solve: about
    kappa * 2^-104 relative in the coefficients, kappa the condition number of
    the scaled Vandermonde matrix (plus kappa^2 * 2^-104 times the relative
    residual when the data are not fitted exactly); NumPy's float64 fit has
    2^-52 in place of 2^-104.
    """
    order = int(deg) + 1
    x = _exact(x, "polyfit")
    y = _exact(y, "polyfit")
    if deg < 0:
        raise ValueError("expected deg >= 0")
    if x.ndim != 1:
        raise TypeError("expected 1D vector for x")
    if x.size == 0:
        raise TypeError("expected non-empty vector for x")
    if y.ndim < 1 or y.ndim > 2:
        raise TypeError("expected 1D or 2D array for y")
    if x.shape[0] != y.shape[0]:
        raise TypeError("expected x and y to have same length")
    if rcond is None:
        rcond = len(x) * _linalg.eps
    # The Vandermonde matrix, highest power first; each power is one rounded
    # double-double product of the previous one.
    lhs = np.empty((len(x), order), dtype=ddouble)
    if order:
        lhs[:, -1] = ddouble(1)
        for j in range(order - 2, -1, -1):
            lhs[:, j] = lhs[:, j + 1] * x
    rhs = y
    if w is not None:
        w = _exact(w, "polyfit")
        if w.ndim != 1:
            raise TypeError("expected a 1-d array for weights")
        if w.shape[0] != y.shape[0]:
            raise TypeError("expected w and y to have the same length")
        lhs = lhs * w[:, None]
        rhs = rhs * (w[:, None] if rhs.ndim == 2 else w)
    # Unit columns take the powers' spread of magnitudes out of the condition
    # number (a zero column is left as it is: its singular value is zero).
    scale = np.sqrt(np.sum(lhs * lhs, axis=0))
    scale = np.where(scale == 0, ddouble(1), scale).astype(ddouble)
    lhs = lhs / scale
    c, resids, rank, s = _linalg.lstsq(lhs, rhs, rcond)
    c = (c.T / scale).T
    if rank != order and not full:
        warnings.warn("Polyfit may be poorly conditioned", np.exceptions.RankWarning, stacklevel=2)
    if full:
        return c, resids, rank, s, rcond
    if cov:
        vbase = _linalg.inv(np.matmul(lhs.T, lhs))
        vbase = vbase / np.multiply.outer(scale, scale)
        if cov == "unscaled":
            fac = ddouble(1)
        else:
            if len(x) <= order:
                raise ValueError("the number of data points must exceed order "
                                 "to scale the covariance matrix")
            fac = resids / ddouble(len(x) - order)
        if y.ndim == 1:
            return c, vbase * fac
        return c, vbase[:, :, None] * fac
    return c
