"""tandem_extra.linalg: numpy.linalg for ddouble arrays.

The names, signatures, broadcasting over stacked matrices (..., M, N), return
shapes and errors (numpy.linalg.LinAlgError) of numpy.linalg, computed in
double-double by the factorizations of tandem_linalg.h (recursive LU with
partial pivoting, Cholesky, blocked Householder QR, tridiagonal QL for the
symmetric eigenproblem, Francis double-shift QR for the nonsymmetric one,
bidiagonal QR for the SVD). ddouble in, ddouble out; float64, float32 and integer input is
converted exactly (integers beyond 2^106 are rounded once). Results depend
only on the operands and shapes, never on the thread count.

Complex matrices (the dtype cddouble; complex128 and complex64 converted
exactly) go to the complex factorizations of tandem_linalg_complex.h
(_zlinalg.py) and, for eig/eigvals, to tandem_zgeev: complex results are
cddouble; eigenvalues of Hermitian matrices, singular values and norms are
ddouble. eig/eigvals of a real matrix return ddouble when every eigenvalue
is real and cddouble otherwise, as numpy.linalg does.
"""
import operator

import numpy as np
from numpy.linalg import LinAlgError

from . import _zlinalg as _z
from ._linalg_base import any_complex, as_cdd, cdd_from_quads, is_complex
from ._linalg_base import eps  # noqa: F401  (linalg.eps, the unit of the default tolerances)
from ._linalg_base import asdd as _asdd
from ._linalg_base import at_least_2d as _at_least_2d
from ._linalg_base import check as _check
from ._linalg_base import dd_from_pairs as _dd
from ._linalg_base import default_rtol as _default_rtol
from ._linalg_base import square as _square
from ._dtype import (
    _linalg_geev,
    _linalg_geqrf,
    _linalg_gesv,
    _linalg_gesvd,
    _linalg_getrf,
    _linalg_getrs,
    _linalg_orgqr,
    _linalg_potrf,
    _linalg_syev,
    _linalg_zgeev,
    as_rows,
    ddouble,
)

try:  # the result types of numpy.linalg (NumPy 2)
    from numpy.linalg._linalg import EigResult, EighResult, QRResult, SlogdetResult, SVDResult
except ImportError:  # pragma: no cover
    from collections import namedtuple

    EigResult = namedtuple("EigResult", "eigenvalues eigenvectors")
    EighResult = namedtuple("EighResult", "eigenvalues eigenvectors")
    QRResult = namedtuple("QRResult", "Q R")
    SlogdetResult = namedtuple("SlogdetResult", "sign logabsdet")
    SVDResult = namedtuple("SVDResult", "U S Vh")

__all__ = [
    "LinAlgError", "solve", "inv", "det", "slogdet", "cholesky", "qr", "eigh", "eigvalsh",
    "svd", "svdvals", "lstsq", "pinv", "matrix_rank", "norm", "cond", "matrix_power",
    "multi_dot", "eig", "eigvals",
]



# --- conversion and batching ------------------------------------------------

def _pairs(a):
    """A fresh C-contiguous float64 copy of ddouble a (..., m, n), shaped (B, m, n, 2)."""
    m, n = a.shape[-2:]
    batch = int(np.prod(a.shape[:-2], dtype=np.int64))
    return np.array(as_rows(a), dtype=np.float64, order="C", copy=True).reshape(batch, m, n, 2)


def _zeros(shape):
    return np.zeros(tuple(shape) + (2,), dtype=np.float64)


# --- LU: solve, inv, det, slogdet --------------------------------------------

def _lu(a):
    p = _pairs(a)
    n = a.shape[-1]
    ipiv = np.zeros((p.shape[0], n), dtype=np.int64)
    info = _linalg_getrf(p, ipiv)
    return p, ipiv, info


def solve(a, b):
    """Solution of a @ x = b (numpy.linalg.solve); b is (M,) or (..., M, K).

    A binary64 LU of the high parts of a, refined by residuals in
    double-double (tandem_gesv); columns where the refinement does not
    converge (cond(a) near 2^50 and beyond, NaN or infinite entries) are
    solved by the double-double LU.
    """
    if any_complex(a, b):
        return _z.solve(a, b)
    a = _asdd(a)
    b = _asdd(b, "b")
    _square(a)
    vector = b.ndim == 1
    if vector:
        b = b[:, None]
    if b.shape[-2] != a.shape[-1]:
        raise ValueError(
            "solve: Input operand 1 has a mismatch in its core dimension 0 "
            "(size %d is different from %d)" % (b.shape[-2], a.shape[-1]))
    batch = np.broadcast_shapes(a.shape[:-2], b.shape[:-2])
    n, k = a.shape[-1], b.shape[-1]
    a = np.broadcast_to(a, batch + (n, n))
    b = np.broadcast_to(b, batch + (n, k))
    x = _pairs(b)
    # a is only read: its pairs without a copy when they are contiguous.
    count = int(np.prod(batch, dtype=np.int64))
    pa = np.ascontiguousarray(as_rows(a), dtype=np.float64).reshape(count, n, n, 2)
    info, _, _ = _linalg_gesv(pa, x)
    _check(info, "solve")
    if np.any(info > 0):
        raise LinAlgError("Singular matrix")
    x = _dd(x, batch + (n, k))
    return x[..., 0] if vector else x


def inv(a):
    """Inverse of the square matrices a (numpy.linalg.inv)."""
    if is_complex(a):
        return _z.inv(a)
    a = _asdd(a)
    _square(a)
    n = a.shape[-1]
    lu, ipiv, info = _lu(a)
    if np.any(info > 0):
        raise LinAlgError("Singular matrix")
    x = np.zeros(lu.shape, dtype=np.float64)
    x[:, np.arange(n), np.arange(n), 0] = 1.0
    _linalg_getrs(lu, ipiv, x)
    return _dd(x, a.shape)


def _lu_diag_sign(a):
    a = _asdd(a)
    _square(a)
    n = a.shape[-1]
    lu, ipiv, _ = _lu(a)
    diag = _dd(lu[:, np.arange(n), np.arange(n), :].copy(), a.shape[:-2] + (n,))
    swaps = np.count_nonzero(ipiv != np.arange(n), axis=-1).reshape(a.shape[:-2])
    sign = np.where(swaps % 2 == 1, -1, 1)
    return diag, sign


def det(a):
    """Determinant (numpy.linalg.det): the product of U's diagonal, in order."""
    if is_complex(a):
        return _z.det(a)
    diag, sign = _lu_diag_sign(a)
    # As LAPACK's determinant: no floating-point warnings from the product of
    # the pivots (an infinite or NaN pivot times zero is simply NaN).
    with np.errstate(all="ignore"):
        d = np.multiply.reduce(diag, axis=-1) if diag.shape[-1] else np.ones(diag.shape[:-1], ddouble)
        return d * sign.astype(ddouble)


def slogdet(a):
    """Sign and log|det| (numpy.linalg.slogdet); no overflow for large n."""
    if is_complex(a):
        return _z.slogdet(a)
    diag, sign = _lu_diag_sign(a)
    neg = np.count_nonzero(diag < 0, axis=-1)
    zero = np.any(diag == 0, axis=-1)
    nan = np.any(np.isnan(diag), axis=-1)
    s = np.where(neg % 2 == 1, -sign, sign).astype(ddouble)
    # A zero pivot's log(0) = -inf is the answer, not a fault: no warning, as
    # numpy.linalg.slogdet gives none.
    with np.errstate(all="ignore"):
        logabs = np.add.reduce(np.log(np.abs(diag)), axis=-1) if diag.shape[-1] else \
            np.zeros(diag.shape[:-1], ddouble)
    s = np.where(zero, ddouble(0), s)
    s = np.where(nan, ddouble(np.nan), s).astype(ddouble)
    logabs = np.where(zero & ~nan, ddouble(-np.inf), logabs).astype(ddouble)
    if s.ndim == 0:
        s, logabs = s[()], logabs[()]
    return SlogdetResult(s, logabs)


# --- Cholesky ------------------------------------------------------------------

def cholesky(a, /, *, upper=False):
    """Cholesky factor L (lower, a = L L^T) or with upper=True U = L^T (numpy.linalg.cholesky)."""
    if is_complex(a):
        return _z.cholesky(a, upper)
    a = _asdd(a)
    _square(a)
    p = _pairs(a)
    info = _linalg_potrf(p)
    if np.any(info > 0):
        raise LinAlgError("Matrix is not positive definite")
    l = np.where(np.tri(a.shape[-1], dtype=bool), _dd(p, a.shape), ddouble(0)).astype(ddouble)
    return np.swapaxes(l, -1, -2).copy() if upper else l


# --- QR ------------------------------------------------------------------------

def qr(a, mode="reduced"):
    """Householder QR (numpy.linalg.qr): modes 'reduced', 'complete', 'r', 'raw'."""
    if is_complex(a):
        return _z.qr(a, mode)
    if mode not in ("reduced", "complete", "r", "raw"):
        raise ValueError("Unrecognized mode '%s'" % mode)
    a = _asdd(a)
    _at_least_2d(a)
    m, n = a.shape[-2:]
    k = min(m, n)
    batch = a.shape[:-2]
    f = _pairs(a)
    tau = _zeros((f.shape[0], k))
    _check(_linalg_geqrf(f, tau), "QR")
    if mode == "raw":
        h = np.swapaxes(_dd(f, a.shape), -1, -2)
        return h, _dd(tau, batch + (k,))
    rows = m if mode == "complete" else k
    r = _dd(f[:, :rows, :, :].copy(), batch + (rows, n))
    r = np.where(np.tri(rows, n, -1, dtype=bool), ddouble(0), r).astype(ddouble)
    if mode == "r":
        return r
    cols = m if mode == "complete" else k
    q = _zeros((f.shape[0], m, cols))
    q[:, :, :k] = f[:, :, :k]
    _check(_linalg_orgqr(q, tau), "QR")
    return QRResult(_dd(q, batch + (m, cols)), r)


# --- symmetric eigenproblem ----------------------------------------------------

def _syev(a, UPLO, vectors):
    a = _asdd(a)
    _square(a)
    if UPLO not in ("L", "U"):
        raise ValueError("UPLO argument must be 'L' or 'U'")
    if UPLO == "U":
        a = np.swapaxes(a, -1, -2)  # the upper triangle read as the lower
    n = a.shape[-1]
    p = _pairs(a)
    w = _zeros((p.shape[0], n))
    _check(_linalg_syev(p, w, vectors), "Eigenvalues")
    return _dd(w, a.shape[:-1]), _dd(p, a.shape)


def eigh(a, UPLO="L"):
    """Eigenvalues (ascending) and eigenvectors of symmetric matrices (numpy.linalg.eigh)."""
    if is_complex(a):
        return _z.eigh(a, UPLO)
    w, v = _syev(a, UPLO, True)
    return EighResult(w, v)


def eigvalsh(a, UPLO="L"):
    """Eigenvalues (ascending) of symmetric matrices (numpy.linalg.eigvalsh)."""
    if is_complex(a):
        return _z.eigvalsh(a, UPLO)
    return _syev(a, UPLO, False)[0]


def _geev(a, vectors):
    """(w, v or None) of numpy.linalg.eig for stacked square matrices."""
    a = np.asarray(a)
    _square(a)
    n = a.shape[-1]
    if is_complex(a):
        q = np.array(np.ascontiguousarray(as_cdd(a)).view(np.float64), order="C", copy=True)
        q = q.reshape((-1, n, n, 4))
        w = np.zeros((q.shape[0], n, 4))
        vr = np.zeros_like(q) if vectors else None
        _check(_linalg_zgeev(q, w, vr), "Eigenvalues")
        return (cdd_from_quads(w, a.shape[:-1]),
                cdd_from_quads(vr, a.shape) if vectors else None)
    a = _asdd(a)
    p = _pairs(a)
    wr = _zeros((p.shape[0], n))
    wi = _zeros((p.shape[0], n))
    vr = np.zeros_like(p) if vectors else None
    _check(_linalg_geev(p, wr, wi, vr), "Eigenvalues")
    if np.all(wi[..., 0] == 0.0):
        # NumPy's rule: real results when every imaginary part is zero.
        return _dd(wr, a.shape[:-1]), (_dd(vr, a.shape) if vectors else None)
    w = np.concatenate([wr, wi], axis=-1)
    if not vectors:
        return cdd_from_quads(w, a.shape[:-1]), None
    # A pair (j, j+1) holds the real part of the vector of w_j (positive
    # imaginary part) in column j and its imaginary part in column j+1; the
    # vector of w_j+1 is the conjugate (a negated pair: exact).
    re = vr.copy()
    im = np.zeros_like(vr)
    b, j = np.nonzero(wi[..., 0] > 0.0)
    re[b, :, j + 1] = vr[b, :, j]
    im[b, :, j] = vr[b, :, j + 1]
    im[b, :, j + 1] = -vr[b, :, j + 1]
    return cdd_from_quads(w, a.shape[:-1]), cdd_from_quads(np.concatenate([re, im], axis=-1), a.shape)


def eig(a):
    """Eigenvalues and right eigenvectors of square matrices (numpy.linalg.eig).

    Real input gives ddouble results when every eigenvalue is real and
    cddouble otherwise (a pair of conjugate eigenvalues adjacent, positive
    imaginary part first); complex input gives cddouble. Column v[..., :, i]
    is the eigenvector of w[..., i], of unit 2-norm with its component of
    largest modulus real (LAPACK's convention). The order of the eigenvalues
    is that of the Schur form, as in NumPy; it need not equal NumPy's.
    NaN or infinite entries give NaN results (not an error)."""
    w, v = _geev(a, True)
    return EigResult(w, v)


def eigvals(a):
    """Eigenvalues of square matrices (numpy.linalg.eigvals); types as eig."""
    return _geev(a, False)[0]


# --- SVD -----------------------------------------------------------------------

def _complete(x, ncols):
    """(B, m, c) pairs with orthonormal columns -> (B, m, ncols) with
    orthonormal columns: the columns of x kept, the rest from the complete Q
    of a Householder QR of x (orthogonal to them)."""
    b, m, c = x.shape[:3]
    f = x.copy()
    tau = _zeros((b, min(m, c)))
    _linalg_geqrf(f, tau)
    q = _zeros((b, m, ncols))
    kk = min(m, c)
    q[:, :, :kk] = f[:, :, :kk]
    _linalg_orgqr(q, tau)
    keep = np.any(x[..., 0] != 0, axis=1)  # (b, c): nonzero columns of x
    for j in range(c):
        q[keep[:, j], :, j] = x[keep[:, j], :, j]
    return q


def _gesvd(a, compute_uv, full_matrices):
    a = _asdd(a)
    _at_least_2d(a)
    m, n = a.shape[-2:]
    k = min(m, n)
    batch = a.shape[:-2]
    p = _pairs(a)
    nb = p.shape[0]
    s = _zeros((nb, k))
    if not compute_uv:
        _check(_linalg_gesvd(p, s, None, None), "SVD")
        return _dd(s, batch + (k,))
    u = _zeros((nb, m, k))
    vt = _zeros((nb, k, n))
    _check(_linalg_gesvd(p, s, u, vt), "SVD")
    ucols = m if full_matrices else k
    vrows = n if full_matrices else k
    finite = np.all(np.isfinite(s[..., 0]), axis=-1)  # (nb,): NaN factors otherwise
    if ucols > k:
        full = np.full((nb, m, ucols, 2), np.nan)
        full[finite] = _complete(u[finite], ucols)
        u = full
    if vrows > k:
        full = np.full((nb, vrows, n, 2), np.nan)
        vtt = np.ascontiguousarray(np.swapaxes(vt[finite], 1, 2))
        full[finite] = np.swapaxes(_complete(vtt, vrows), 1, 2)
        vt = full
    return SVDResult(_dd(u, batch + (m, ucols)), _dd(s, batch + (k,)),
                     _dd(vt, batch + (vrows, n)))


def svd(a, full_matrices=True, compute_uv=True, hermitian=False):
    """Singular value decomposition (numpy.linalg.svd); singular values decreasing.
    hermitian is accepted and ignored (the general algorithm is used)."""
    if is_complex(a):
        return _z.svd(a, full_matrices, compute_uv)
    return _gesvd(a, compute_uv, full_matrices)


def svdvals(x, /):
    """Singular values in decreasing order (numpy.linalg.svdvals)."""
    if is_complex(x):
        return _z.svdvals(x)
    return _gesvd(x, False, False)


# --- built on the SVD ----------------------------------------------------------

def _operand(a, name="a"):
    """ddouble for real input, cddouble for complex input (both exact)."""
    return as_cdd(a) if is_complex(a) else _asdd(a, name)


def _operands(*xs):
    """All as cddouble when any is complex, else all as ddouble."""
    if any_complex(*xs):
        return [as_cdd(x) for x in xs]
    return [_asdd(x) for x in xs]


def _ct(x):
    """The (conjugate) transpose of the last two axes."""
    x = np.swapaxes(x, -1, -2)
    return x if x.dtype == ddouble else np.conj(x)


def _abs2_sum(x, axis):
    """sum |x|^2 along axis: x*x, or re*re + im*im (no square root)."""
    if x.dtype == ddouble:
        return np.sum(x * x, axis=axis)
    re, im = x.real, x.imag
    return np.sum(re * re + im * im, axis=axis)


def _thin_svd(a):
    """(U, S, Vh) of the thin SVD of a real or complex a."""
    if a.dtype == ddouble:
        return _gesvd(a, True, False)
    return _z.gesvd(a, True, False)


def pinv(a, rcond=None, hermitian=False, *, rtol=None):
    """Pseudo-inverse from the SVD (numpy.linalg.pinv); singular values at or below
    rtol * max(s) are dropped; the default rtol is max(M, N) * 2^-104."""
    a = _operand(a)
    _at_least_2d(a)
    m, n = a.shape[-2:]
    if rcond is not None and rtol is not None:
        raise ValueError("`rtol` and `rcond` can't be both set.")
    cut = rcond if rcond is not None else rtol
    if cut is None:
        cut = _default_rtol(m, n)
    if a.size == 0:
        return np.zeros(a.shape[:-2] + (n, m), dtype=a.dtype)
    u, s, vt = _thin_svd(a)
    cut = np.asarray(_asdd(cut))[..., None] * np.max(s, axis=-1, keepdims=True)
    big = s > cut
    sinv = np.where(big, ddouble(1) / np.where(big, s, ddouble(1)), ddouble(0)).astype(ddouble)
    return np.matmul(_ct(vt) * sinv[..., None, :], _ct(u))


def matrix_rank(A, tol=None, hermitian=False, *, rtol=None):
    """Number of singular values above tol (numpy.linalg.matrix_rank); the default
    tolerance is max(s) * max(M, N) * 2^-104."""
    A = _operand(A)
    if A.ndim < 2:
        return int(not np.all(A == 0))
    s = svdvals(A)
    if tol is None:
        r = rtol if rtol is not None else _default_rtol(*A.shape[-2:])
        tol = np.max(s, axis=-1, keepdims=True) * _asdd(r) if s.shape[-1] else 0
    else:
        tol = np.asarray(_asdd(tol))[..., None]
    return np.count_nonzero(s > tol, axis=-1)


def lstsq(a, b, rcond=None):
    """Least-squares solution (numpy.linalg.lstsq): returns (x, residuals, rank, s).
    Computed from the SVD; singular values at or below rcond * max(s) are dropped
    (default rcond: max(M, N) * 2^-104)."""
    a, b = _operands(a, b)
    if a.ndim != 2:
        raise LinAlgError("%d-dimensional array given. Array must be two-dimensional" % a.ndim)
    vector = b.ndim == 1
    if vector:
        b = b[:, None]
    if b.ndim != 2:
        raise LinAlgError("%d-dimensional array given. Array must be one or two-dimensional"
                          % b.ndim)
    m, n = a.shape
    if b.shape[0] != m:
        raise LinAlgError("Incompatible dimensions")
    if rcond is None:
        rcond = _default_rtol(m, n)
    k = b.shape[1]
    if m == 0 or n == 0:
        x = np.zeros((n, k), dtype=a.dtype)
        s = np.zeros((0,), dtype=ddouble)
        resid = _abs2_sum(b, 0) if m > n else np.zeros((0,), dtype=ddouble)
        rank = 0
    else:
        u, s, vt = _thin_svd(a)
        big = s > ddouble(rcond) * s[0]
        rank = int(np.count_nonzero(big))
        sinv = np.where(big, ddouble(1) / np.where(big, s, ddouble(1)), ddouble(0))
        sinv = sinv.astype(ddouble)
        x = np.matmul(_ct(vt), sinv[:, None] * np.matmul(_ct(u), b))
        if rank == n and m > n:
            resid = _abs2_sum(b - np.matmul(a, x), 0)
        else:
            resid = np.zeros((0,), dtype=ddouble)
    if vector:
        x = x[:, 0]
    return x, resid, rank, s


# --- norms and the rest --------------------------------------------------------

def _sum_sq(x, axis, keepdims):
    return np.sum(x * x, axis=axis, keepdims=keepdims)


def norm(x, ord=None, axis=None, keepdims=False):
    """Matrix or vector norm (numpy.linalg.norm) in double-double."""
    if is_complex(x):
        return _z.norm(x, ord, axis, keepdims, norm)
    x = _asdd(x, "x")
    nd = x.ndim
    if axis is None:
        if ord is None:
            r = np.sqrt(_sum_sq(x.reshape(-1), 0, False))
            return r.reshape((1,) * nd) if keepdims else r
        if nd == 1:
            axis = (0,)
        elif nd == 2:
            axis = (0, 1)
        else:
            raise ValueError("Improper number of dimensions to norm.")
    elif not isinstance(axis, tuple):
        try:
            axis = (operator.index(axis),)
        except TypeError:
            raise TypeError("'axis' must be None, an integer or a tuple of integers")
    if len(axis) == 1:
        ax = axis[0]
        if ord is None or ord == 2:
            return np.sqrt(_sum_sq(x, ax, keepdims))
        a = np.abs(x)
        if ord == np.inf:
            return np.max(a, axis=ax, keepdims=keepdims)
        if ord == -np.inf:
            return np.min(a, axis=ax, keepdims=keepdims)
        if ord == 0:
            return np.sum((x != 0).astype(ddouble), axis=ax, keepdims=keepdims)
        if ord == 1:
            return np.sum(a, axis=ax, keepdims=keepdims)
        if isinstance(ord, str):
            raise ValueError("Invalid norm order '%s' for vectors" % ord)
        p = ddouble(ord)
        return np.power(np.sum(np.power(a, p), axis=ax, keepdims=keepdims), ddouble(1) / p)
    if len(axis) != 2:
        raise ValueError("Improper number of dimensions to norm.")
    r0, c0 = (ax % nd for ax in axis)
    if r0 == c0:
        raise ValueError("Duplicate axes given.")
    if ord in (None, "fro", "f"):
        res = np.sqrt(np.sum(x * x, axis=(r0, c0)))
    elif ord in (2, -2, "nuc"):
        s = svdvals(np.moveaxis(x, (r0, c0), (-2, -1)))
        if ord == 2:
            res = np.max(s, axis=-1)
        elif ord == -2:
            res = np.min(s, axis=-1)
        else:
            res = np.sum(s, axis=-1)
    elif ord in (1, -1):
        c = np.sum(np.abs(x), axis=r0)
        res = (np.max if ord == 1 else np.min)(c, axis=c0 - 1 if c0 > r0 else c0)
    elif ord in (np.inf, -np.inf):
        r = np.sum(np.abs(x), axis=c0)
        res = (np.max if ord == np.inf else np.min)(r, axis=r0 - 1 if r0 > c0 else r0)
    else:
        raise ValueError("Invalid norm order for matrices.")
    if keepdims:
        shape = list(x.shape)
        shape[r0] = shape[c0] = 1
        res = np.reshape(res, shape)
    return res


def cond(x, p=None):
    """Condition number (numpy.linalg.cond): s_max/s_min for p None, 2, -2, else
    norm(x, p) * norm(inv(x), p); a singular matrix gives inf."""
    x = _operand(x, "x")
    _at_least_2d(x)
    if x.size == 0:
        raise LinAlgError("cond is not defined on empty arrays")
    if x.dtype != ddouble:
        return _z.cond(x, p, norm)
    if p is None or p == 2 or p == -2:
        s = svdvals(x)
        with np.errstate(all="ignore"):
            r = s[..., 0] / s[..., -1] if p != -2 else s[..., -1] / s[..., 0]
        return r.astype(ddouble)
    _square(x)
    try:
        return norm(x, p, axis=(-2, -1)) * norm(inv(x), p, axis=(-2, -1))
    except LinAlgError:
        return np.full(x.shape[:-2], np.inf).astype(ddouble)[()]


def matrix_power(a, n):
    """a raised to the integer power n by repeated squaring (numpy.linalg.matrix_power);
    n < 0 inverts first."""
    a = _operand(a)
    _square(a)
    try:
        n = operator.index(n)
    except TypeError as e:
        raise TypeError("exponent must be an integer") from e
    if n == 0:
        r = np.zeros(a.shape, dtype=a.dtype)
        r[..., np.arange(a.shape[-1]), np.arange(a.shape[-1])] = 1
        return r
    if n < 0:
        a = inv(a)
        n = -n
    result = None
    z = a
    while True:
        if n & 1:
            result = z if result is None else np.matmul(result, z)
        n >>= 1
        if not n:
            return result
        z = np.matmul(z, z)


def multi_dot(arrays, *, out=None):
    """The product of the matrices in order (numpy.linalg.multi_dot), evaluated left
    to right; the first may be 1-D (a row) and the last 1-D (a column)."""
    arrays = _operands(*arrays)
    if len(arrays) < 2:
        raise ValueError("Expecting at least two arrays.")
    first, last = arrays[0].ndim == 1, arrays[-1].ndim == 1
    if first:
        arrays[0] = arrays[0][None, :]
    if last:
        arrays[-1] = arrays[-1][:, None]
    for a in arrays:
        if a.ndim != 2:
            raise ValueError("%d-dimensional array given. Array must be two-dimensional"
                             % a.ndim)
    r = arrays[0]
    for a in arrays[1:]:
        r = np.matmul(r, a)
    if first and last:
        r = r[0, 0]
    elif first:
        r = r[0]
    elif last:
        r = r[:, 0]
    if out is not None:
        out[...] = r
        return out
    return r
