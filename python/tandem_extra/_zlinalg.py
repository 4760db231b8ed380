"""The complex branches of tandem_extra.linalg.

On complex input (the dtype cddouble, or complex128 / complex64 taken
exactly) the functions of tandem_extra.linalg come here. The factorizations
are those of tandem_linalg_complex.h (zgetrf, zgetrs, zpotrf, zgeqrf,
zungqr, zheev, zgesvd) on (batch, rows, cols, 4) float64 arrays of
(re.hi, re.lo, im.hi, im.lo) elements; the glue between them (products,
conjugate transposes, the determinant's product of pivots) works on a
complex array held as two ddouble arrays of its parts (class Z), by the
ddouble ufuncs and matmul: a complex product is (ar br - ai bi, ar bi + ai br),
the schoolbook formula of tandem_complex_mul. Complex results are cddouble,
real ones (eigenvalues, singular values, norms) ddouble.
"""
import operator

import numpy as np
from numpy.linalg import LinAlgError

from ._dtype import (
    _linalg_zgeqrf,
    _linalg_zgesvd,
    _linalg_zgetrf,
    _linalg_zgetrs,
    _linalg_zheev,
    _linalg_zpotrf,
    _linalg_zungqr,
    as_rows,
    ddouble,
)
from ._linalg_base import as_cdd, is_complex
from ._linalg_base import asdd as _real_dd
from ._linalg_base import at_least_2d as _at_least_2d
from ._linalg_base import cdd_from_quads as from_quads
from ._linalg_base import check as _check
from ._linalg_base import dd_from_pairs as _dd
from ._linalg_base import square as _square


# --- complex arrays as two ddouble arrays -----------------------------------------

def _dd_zeros(shape):
    return np.zeros(shape, dtype=ddouble)


class Z:
    """A complex array as its real and imaginary parts, two ddouble arrays of
    one shape."""

    __slots__ = ("re", "im")

    def __init__(self, re, im):
        self.re, self.im = re, im

    shape = property(lambda self: self.re.shape)
    ndim = property(lambda self: self.re.ndim)
    size = property(lambda self: self.re.size)

    def __getitem__(self, k):
        return Z(self.re[k], self.im[k])

    def conj(self):
        return Z(self.re, -self.im)

    def mT(self):  # noqa: N802  (the transpose of the last two axes)
        return Z(np.swapaxes(self.re, -1, -2), np.swapaxes(self.im, -1, -2))

    def H(self):  # noqa: N802  (the conjugate transpose of the last two axes)
        return Z(np.swapaxes(self.re, -1, -2), -np.swapaxes(self.im, -1, -2))

    def reshape(self, shape):
        return Z(self.re.reshape(shape), self.im.reshape(shape))

    def broadcast_to(self, shape):
        return Z(np.broadcast_to(self.re, shape), np.broadcast_to(self.im, shape))

    def moveaxis(self, src, dst):
        return Z(np.moveaxis(self.re, src, dst), np.moveaxis(self.im, src, dst))

    def __neg__(self):
        return Z(-self.re, -self.im)

    def __add__(self, o):
        return Z(self.re + o.re, self.im + o.im)

    def __sub__(self, o):
        return Z(self.re - o.re, self.im - o.im)

    def __mul__(self, o):
        if isinstance(o, Z):
            return Z(self.re * o.re - self.im * o.im, self.re * o.im + self.im * o.re)
        return Z(self.re * o, self.im * o)  # a real factor

    def __matmul__(self, o):
        rr, ii = np.matmul(self.re, o.re), np.matmul(self.im, o.im)
        ri, ir = np.matmul(self.re, o.im), np.matmul(self.im, o.re)
        return Z(rr - ii, ri + ir)

    def abs(self):
        """The modulus, elementwise (hypot: no overflow of the squares)."""
        return np.hypot(self.re, self.im)

    def abs2_sum(self, axis=None, keepdims=False):
        return np.sum(self.re * self.re + self.im * self.im, axis=axis, keepdims=keepdims)


def to_z(a):
    """a as a Z: cddouble and complex128/complex64 exactly, real input with a zero imaginary part."""
    if isinstance(a, Z):
        return a
    a = np.asarray(a)
    if is_complex(a) and a.dtype.kind != "c":  # cddouble, either byte order
        q = np.ascontiguousarray(as_cdd(a)).reshape(-1).view(np.float64).reshape(a.shape + (4,))
        return Z(_dd(q[..., 0:2], a.shape), _dd(q[..., 2:4], a.shape))
    if a.dtype.kind == "c":
        return Z(a.real.astype(ddouble), a.imag.astype(ddouble))
    re = _real_dd(a)
    return Z(re, _dd_zeros(re.shape))


def out(z):
    """The cddouble array of the Z z."""
    q = np.empty(z.shape + (4,), dtype=np.float64)
    if z.size:
        q[..., 0:2] = as_rows(z.re)
        q[..., 2:4] = as_rows(z.im)
    return from_quads(q, z.shape)


def _scalar(x):
    return x[()] if isinstance(x, np.ndarray) and x.ndim == 0 else x


def quads(z):
    """A fresh C-contiguous float64 copy of the Z z (..., m, n), shaped (B, m, n, 4)."""
    m, n = z.shape[-2:]
    batch = int(np.prod(z.shape[:-2], dtype=np.int64))
    q = np.empty((batch, m, n, 4), dtype=np.float64)
    if q.size:
        q[..., 0:2] = as_rows(z.re).reshape(batch, m, n, 2)
        q[..., 2:4] = as_rows(z.im).reshape(batch, m, n, 2)
    return q


def zq(q, shape):
    """The Z on the quadruples q (..., 4), shaped `shape`."""
    return Z(_dd(q[..., 0:2], shape), _dd(q[..., 2:4], shape))


def _pairs_out(p, shape):
    return _dd(p, shape)


# --- LU ------------------------------------------------------------------------------

def _lu(z):
    q = quads(z)
    ipiv = np.zeros((q.shape[0], z.shape[-1]), dtype=np.int64)
    info = _linalg_zgetrf(q, ipiv)
    return q, ipiv, info


def solve(a, b):
    a, b = to_z(a), to_z(b)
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
    a = a.broadcast_to(batch + (n, n))
    b = b.broadcast_to(batch + (n, k))
    lu, ipiv, info = _lu(a)
    if np.any(info > 0):
        raise LinAlgError("Singular matrix")
    x = quads(b)
    _linalg_zgetrs(lu, ipiv, x)
    x = from_quads(x, batch + (n, k))
    return x[..., 0] if vector else x


def _inv_quads(a):
    """The inverse of the Z a as (B, n, n, 4) quadruples."""
    _square(a)
    n = a.shape[-1]
    lu, ipiv, info = _lu(a)
    if np.any(info > 0):
        raise LinAlgError("Singular matrix")
    x = np.zeros(lu.shape, dtype=np.float64)
    x[:, np.arange(n), np.arange(n), 0] = 1.0
    _linalg_zgetrs(lu, ipiv, x)
    return x


def inv(a):
    a = to_z(a)
    return from_quads(_inv_quads(a), a.shape)


def _lu_diag_sign(a):
    a = to_z(a)
    _square(a)
    n = a.shape[-1]
    lu, ipiv, _ = _lu(a)
    diag = zq(lu[:, np.arange(n), np.arange(n), :].copy(), a.shape[:-2] + (n,))
    swaps = np.count_nonzero(ipiv != np.arange(n), axis=-1).reshape(a.shape[:-2])
    sign = np.where(swaps % 2 == 1, -1.0, 1.0).astype(ddouble)
    return diag, sign


def det(a):
    """The product of U's diagonal in order (complex products), times the permutation's sign."""
    diag, sign = _lu_diag_sign(a)
    with np.errstate(all="ignore"):
        d = Z(sign, _dd_zeros(sign.shape))
        for j in range(diag.shape[-1]):
            d = d * diag[..., j]
    return _scalar(out(d))


def slogdet(a):
    """sign = the product of the pivots' phases d / |d| (times the permutation's
    sign), logabsdet = the sum of log |d|; a zero pivot gives (0, -inf)."""
    from .linalg import SlogdetResult
    diag, sign = _lu_diag_sign(a)
    with np.errstate(all="ignore"):
        mod = diag.abs()
        s = Z(sign, _dd_zeros(sign.shape))
        for j in range(diag.shape[-1]):
            m = mod[..., j]
            safe = np.where(m == 0, ddouble(1), m).astype(ddouble)
            s = s * Z(diag.re[..., j] / safe, diag.im[..., j] / safe)
        logabs = np.add.reduce(np.log(mod), axis=-1) if diag.shape[-1] else \
            _dd_zeros(diag.shape[:-1])
    zero = np.any(mod == 0, axis=-1)
    nan = np.any(np.isnan(mod), axis=-1)
    zr = np.where(zero, ddouble(0), s.re).astype(ddouble)
    zi = np.where(zero, ddouble(0), s.im).astype(ddouble)
    zr = np.where(nan, ddouble(np.nan), zr).astype(ddouble)
    zi = np.where(nan, ddouble(np.nan), zi).astype(ddouble)
    logabs = np.where(zero & ~nan, ddouble(-np.inf), logabs).astype(ddouble)
    return SlogdetResult(_scalar(out(Z(zr, zi))), _scalar(logabs))


# --- Cholesky ------------------------------------------------------------------------

def cholesky(a, upper=False):
    a = to_z(a)
    _square(a)
    n = a.shape[-1]
    q = quads(a)
    info = _linalg_zpotrf(q)
    if np.any(info > 0):
        raise LinAlgError("Matrix is not positive definite")
    q[:, ~np.tri(n, dtype=bool), :] = 0.0  # the strict upper triangle
    l = zq(q, a.shape)
    if upper:
        h = l.H()
        l = Z(h.re.copy(), h.im.copy())
    return out(l)


# --- QR ------------------------------------------------------------------------------

def qr(a, mode="reduced"):
    from .linalg import QRResult
    if mode not in ("reduced", "complete", "r", "raw"):
        raise ValueError("Unrecognized mode '%s'" % mode)
    a = to_z(a)
    _at_least_2d(a)
    m, n = a.shape[-2:]
    k = min(m, n)
    batch = a.shape[:-2]
    f = quads(a)
    tau = np.zeros((f.shape[0], k, 4))
    _check(_linalg_zgeqrf(f, tau), "QR")
    if mode == "raw":
        h = np.swapaxes(from_quads(f, a.shape), -1, -2)
        return h, from_quads(tau, batch + (k,))
    rows = m if mode == "complete" else k
    r = f[:, :rows, :, :].copy()
    r[:, np.tri(rows, n, -1, dtype=bool), :] = 0.0
    r = from_quads(r, batch + (rows, n))
    if mode == "r":
        return r
    cols = m if mode == "complete" else k
    q = np.zeros((f.shape[0], m, cols, 4))
    q[:, :, :k] = f[:, :, :k]
    _check(_linalg_zungqr(q, tau), "QR")
    return QRResult(from_quads(q, batch + (m, cols)), r)


# --- Hermitian eigenproblem ----------------------------------------------------------

def heev(a, UPLO, vectors):
    a = to_z(a)
    _square(a)
    if UPLO not in ("L", "U"):
        raise ValueError("UPLO argument must be 'L' or 'U'")
    if UPLO == "U":
        a = a.H()  # the upper triangle, conjugated, read as the lower
    n = a.shape[-1]
    q = quads(a)
    w = np.zeros((q.shape[0], n, 2))
    _check(_linalg_zheev(q, w, vectors), "Eigenvalues")
    wv = _dd(w, a.shape[:-1])
    return wv, (from_quads(q, a.shape) if vectors else None)


def eigh(a, UPLO="L"):
    from .linalg import EighResult
    w, v = heev(a, UPLO, True)
    return EighResult(w, v)


def eigvalsh(a, UPLO="L"):
    return heev(a, UPLO, False)[0]


# --- SVD -----------------------------------------------------------------------------

def _complete(x, ncols):
    """(B, m, c, 4) with orthonormal columns -> (B, m, ncols, 4) with orthonormal
    columns: the columns of x kept, the rest from the complete Q of a
    Householder QR of x (orthogonal to them)."""
    b, m, c = x.shape[:3]
    f = x.copy()
    kk = min(m, c)
    tau = np.zeros((b, kk, 4))
    _linalg_zgeqrf(f, tau)
    q = np.zeros((b, m, ncols, 4))
    q[:, :, :kk] = f[:, :, :kk]
    _linalg_zungqr(q, tau)
    keep = np.any(x[..., 0] != 0, axis=1) | np.any(x[..., 2] != 0, axis=1)  # nonzero columns
    for j in range(c):
        q[keep[:, j], :, j] = x[keep[:, j], :, j]
    return q


def _conj_t(q):
    """Conjugate transpose of the last two matrix axes of (B, m, n, 4) quadruples."""
    r = np.ascontiguousarray(np.swapaxes(q, 1, 2))
    r[..., 2:4] = -r[..., 2:4]
    return r


def gesvd(a, compute_uv, full_matrices, as_z=False):
    """(U, S, Vh) of the thin or full SVD; S ddouble. With as_z the vectors
    come back as Z (for pinv and lstsq), else cddouble."""
    a = to_z(a)
    _at_least_2d(a)
    m, n = a.shape[-2:]
    k = min(m, n)
    batch = a.shape[:-2]
    q = quads(a)
    nb = q.shape[0]
    s = np.zeros((nb, k, 2))
    if not compute_uv:
        _check(_linalg_zgesvd(q, s, None, None), "SVD")
        return _dd(s, batch + (k,))
    u = np.zeros((nb, m, k, 4))
    vh = np.zeros((nb, k, n, 4))
    _check(_linalg_zgesvd(q, s, u, vh), "SVD")
    ucols = m if full_matrices else k
    vrows = n if full_matrices else k
    finite = np.all(np.isfinite(s[..., 0]), axis=-1)
    if ucols > k:
        full = np.full((nb, m, ucols, 4), np.nan)
        full[finite] = _complete(u[finite], ucols)
        u = full
    if vrows > k:
        full = np.full((nb, vrows, n, 4), np.nan)
        # The rows of Vh are the conjugated columns of V: complete V, then back.
        full[finite] = _conj_t(_complete(_conj_t(vh[finite]), vrows))
        vh = full
    sv = _dd(s, batch + (k,))
    if as_z:
        return zq(u, batch + (m, ucols)), sv, zq(vh, batch + (vrows, n))
    return from_quads(u, batch + (m, ucols)), sv, from_quads(vh, batch + (vrows, n))


def svd(a, full_matrices=True, compute_uv=True):
    from .linalg import SVDResult
    r = gesvd(a, compute_uv, full_matrices)
    return SVDResult(*r) if compute_uv else r


def svdvals(x):
    return gesvd(x, False, False)


# --- built on the SVD ----------------------------------------------------------------

# --- norms and the rest --------------------------------------------------------------

def norm(x, ord, axis, keepdims, real_norm):
    """The norms of the moduli (real_norm on |x|), except the Frobenius norm
    of everything (the sum of re^2 + im^2) and the matrix norms 2, -2 and
    'nuc', which take the complex singular values."""
    z = to_z(x)
    nd = z.ndim
    if isinstance(ord, str) and ord == "nuc" or not isinstance(ord, str) and ord in (2, -2):
        axes = (0, 1) if axis is None and nd == 2 else axis
        if isinstance(axes, tuple) and len(axes) == 2:
            r0, c0 = (operator.index(ax) % nd for ax in axes)
            if r0 == c0:
                raise ValueError("Duplicate axes given.")
            s = svdvals(z.moveaxis((r0, c0), (-2, -1)))
            if ord == 2:
                res = np.max(s, axis=-1)
            elif ord == -2:
                res = np.min(s, axis=-1)
            else:
                res = np.sum(s, axis=-1)
            if keepdims:
                shape = list(z.shape)
                shape[r0] = shape[c0] = 1
                res = np.reshape(res, shape)
            return res
    if ord is None and axis is None:
        r = np.sqrt(z.abs2_sum())
        return r.reshape((1,) * nd) if keepdims else r
    return real_norm(z.abs(), ord, axis, keepdims)


def cond(x, p, real_norm):
    z = to_z(x)
    _at_least_2d(z)
    if p is None or p == 2 or p == -2:
        s = svdvals(z)
        with np.errstate(all="ignore"):
            r = s[..., 0] / s[..., -1] if p != -2 else s[..., -1] / s[..., 0]
        return r.astype(ddouble)
    _square(z)
    try:
        xi = zq(_inv_quads(z), z.shape)
    except LinAlgError:
        return np.full(z.shape[:-2], np.inf).astype(ddouble)[()]
    return norm(z, p, (-2, -1), False, real_norm) * norm(xi, p, (-2, -1), False, real_norm)
