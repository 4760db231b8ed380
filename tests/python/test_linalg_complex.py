"""tandem_extra.linalg on complex matrices: agreement with NumPy complex128 on
well-conditioned input, double-double residuals against mpmath on
ill-conditioned input, shapes, errors, special values, thread-independent
bits. Tests whose results are cddouble arrays skip while tandem_extra has no
cddouble; those with real results (eigvalsh, svdvals, norms) always run."""
import mpmath
import numpy as np
import pytest

import tandem_extra
import tandem_extra.linalg as L
from tandem_extra import ddouble

U = 2.0**-104
CDD = getattr(tandem_extra, "cddouble", None)
needs_cdd = pytest.mark.skipif(CDD is None, reason="tandem_extra has no cddouble yet")


def rng():
    return np.random.default_rng(2024)


def crandn(*shape):
    g = rng()
    return g.standard_normal(shape) + 1j * g.standard_normal(shape)


def quads(x):
    """The (..., 4) float64 parts (re.hi, re.lo, im.hi, im.lo) of a cddouble array."""
    x = np.asarray(x)
    return np.ascontiguousarray(x).reshape(-1).view(np.float64).reshape(x.shape + (4,))


def c128(x):
    """A cddouble (or ddouble) array rounded to complex128 (float64)."""
    x = np.asarray(x)
    if x.dtype == ddouble:
        return x.astype(np.float64)
    if x.dtype.kind in "fc":
        return x
    q = quads(x)
    return (q[..., 0] + q[..., 1]) + 1j * (q[..., 2] + q[..., 3])


def cdd_from_parts(re, im):
    """The cddouble array with the ddouble parts re and im, exactly."""
    q = np.empty(re.shape + (4,))
    q[..., 0:2] = tandem_extra.as_rows(re)
    q[..., 2:4] = tandem_extra.as_rows(im)
    return q.view(CDD)[..., 0]


def to_mp(x):
    """A 2-D cddouble array as an exact mpmath matrix."""
    q = quads(x)
    return mpmath.matrix([[mpmath.mpc(mpmath.mpf(q[i, j, 0]) + mpmath.mpf(q[i, j, 1]),
                                      mpmath.mpf(q[i, j, 2]) + mpmath.mpf(q[i, j, 3]))
                           for j in range(q.shape[1])] for i in range(q.shape[0])])


def mp_maxabs(m):
    return max(abs(m[i, j]) for i in range(m.rows) for j in range(m.cols))


def close(x, y, tol=1e-12):
    x, y = c128(x), np.asarray(y)
    assert x.shape == y.shape
    scale = max(1.0, float(np.max(np.abs(y)))) if y.size else 1.0
    assert np.all(np.abs(x - y) <= tol * scale), float(np.max(np.abs(x - y)))


def herm(n, batch=()):
    a = crandn(*(batch + (n, n)))
    return (a + np.conj(np.swapaxes(a, -1, -2))) / 2


def hpd(n, batch=()):
    a = crandn(*(batch + (n, n)))
    return a @ np.conj(np.swapaxes(a, -1, -2)) + n * np.eye(n)


# --- agreement with NumPy complex128 -------------------------------------------------

A = crandn(2, 5, 5) + 3 * np.eye(5)
B = crandn(2, 5, 3)
M = crandn(2, 7, 4)

# (name, tandem call, NumPy call): results compared elementwise.
CASES = [
    ("solve", lambda f: f.solve(A, B)),
    ("solve vector", lambda f: f.solve(A[0], B[0, :, 0])),
    ("solve real a", lambda f: f.solve(A.real, B)),
    ("inv", lambda f: f.inv(A)),
    ("det", lambda f: f.det(A)),
    ("slogdet", lambda f: f.slogdet(A)),
    ("cholesky", lambda f: f.cholesky(hpd(4, (2,)))),
    ("cholesky upper", lambda f: f.cholesky(hpd(4), upper=True)),
    ("qr r", lambda f: np.abs(f.qr(M, "r") if f is np.linalg else c128(f.qr(M, "r")))),
    ("qr raw", lambda f: f.qr(M[0], "raw")),
    ("eigvalsh", lambda f: f.eigvalsh(herm(6, (3,)))),
    ("eigvalsh U", lambda f: f.eigvalsh(herm(6), "U")),
    ("svdvals", lambda f: f.svdvals(M)),
    ("svd values", lambda f: f.svd(np.swapaxes(M, -1, -2), compute_uv=False)),
    ("pinv", lambda f: f.pinv(M)),
    ("lstsq", lambda f: f.lstsq(M[0], B[0, :, :2].repeat(2, 0)[:7])[:2]),
    ("matrix_rank", lambda f: f.matrix_rank(M)),
    ("cond", lambda f: f.cond(A)),
    ("cond 1", lambda f: f.cond(A, 1)),
    ("norm", lambda f: [f.norm(A[0], o) for o in (None, "fro", "nuc", 1, -1, 2, -2, np.inf)]),
    ("norm vector", lambda f: [f.norm(B[0, :, 0], o) for o in (None, 0, 1, 2, 3, -np.inf)]),
    ("norm axis", lambda f: f.norm(A, 2, axis=(1, 2), keepdims=True)),
    ("matrix_power", lambda f: [f.matrix_power(A[0], k) for k in (0, 1, 3, -2)]),
    ("multi_dot", lambda f: f.multi_dot([B[0, :, 0], A[0], A[1].real, B[1, :, 1]])),
]
REAL_RESULTS = {"eigvalsh", "eigvalsh U", "svdvals", "svd values", "matrix_rank", "cond",
                "cond 1", "norm", "norm vector", "norm axis"}


def flat(r):
    if isinstance(r, (tuple, list)):
        return [y for x in r for y in flat(x)]
    return [r]


@pytest.mark.parametrize("name,call", CASES, ids=[c[0] for c in CASES])
def test_matches_numpy_complex128(name, call):
    if name not in REAL_RESULTS and CDD is None:
        pytest.skip("tandem_extra has no cddouble yet")
    got, ref = flat(call(L)), flat(call(np.linalg))
    assert len(got) == len(ref)
    for g, r in zip(got, ref):
        if isinstance(r, (int, np.integer)) or getattr(r, "dtype", None) == np.int64:
            assert np.array_equal(np.asarray(g), np.asarray(r))
            continue
        r = np.asarray(r)
        if r.dtype.kind == "c" and CDD is not None:
            assert np.asarray(g).dtype == CDD
        elif r.dtype.kind == "f" and name != "qr r":
            assert np.asarray(g).dtype == ddouble
        close(g, r, 1e-11 if name.startswith("cond") else 1e-12)


@needs_cdd
@pytest.mark.parametrize("shape", [(6, 4), (4, 6), (2, 5, 5)])
def test_factorizations_reconstruct(shape):
    a = crandn(*shape)
    m, n = shape[-2:]
    k = min(m, n)
    for mode, cols in (("reduced", k), ("complete", m)):
        q, r = (c128(x) for x in L.qr(a, mode))
        assert q.shape == shape[:-2] + (m, cols) and r.shape == shape[:-2] + (cols, n)
        close(q @ r, a)
        close(np.conj(np.swapaxes(q, -1, -2)) @ q, np.broadcast_to(np.eye(cols), q.shape[:-2] + (cols, cols)))
        assert np.all(np.diagonal(r, axis1=-2, axis2=-1)[..., :k].imag == 0)  # zlarfg: real diagonal
    for full in (True, False):
        u, s, vh = L.svd(a, full_matrices=full)
        u, s, vh = c128(u), c128(s), c128(vh)
        assert u.shape[-1] == (m if full else k) and vh.shape[-2] == (n if full else k)
        close((u[..., :k] * s[..., None, :]) @ vh[..., :k, :], a)
        close(np.conj(np.swapaxes(u, -1, -2)) @ u, np.broadcast_to(np.eye(u.shape[-1]), u.shape[:-2] + (u.shape[-1],) * 2))
        close(vh @ np.conj(np.swapaxes(vh, -1, -2)), np.broadcast_to(np.eye(vh.shape[-2]), vh.shape[:-2] + (vh.shape[-2],) * 2))
    if m == n:
        h = herm(n, shape[:-2])
        w, v = L.eigh(h)
        assert w.dtype == ddouble and v.dtype == CDD
        w, v = c128(w), c128(v)
        close(h @ v, v * w[..., None, :])


@needs_cdd
def test_input_types_are_taken_exactly():
    a, b = A[0], B[0]
    x = L.solve(a, b)
    assert x.dtype == CDD
    # complex64 input is exact: the same bits as its complex128 widening.
    a64 = a.astype(np.complex64)
    assert np.array_equal(quads(L.solve(a64, b)), quads(L.solve(a64.astype(np.complex128), b)))
    # cddouble input: the same bits as the complex128 it came from.
    ac = cdd_from_parts(a.real.astype(ddouble), a.imag.astype(ddouble))
    assert np.array_equal(quads(L.solve(ac, b)), quads(x))
    assert np.array_equal(quads(L.inv(ac)), quads(L.inv(a)))


# --- double-double accuracy against mpmath ---------------------------------------------

def complex_hilbert(n):
    """H_ij = 1/(i+j+1) + i/(i+j+2) (condition number about 1e10 at n = 8) as cddouble."""
    i = np.arange(n)
    s = (i[:, None] + i[None, :]).astype(ddouble)
    return cdd_from_parts(ddouble(1) / (s + ddouble(1)), ddouble(1) / (s + ddouble(2)))


@needs_cdd
def test_ill_conditioned_residuals_against_mpmath():
    mpmath.mp.prec = 300
    n = 8
    a = complex_hilbert(n)
    am = to_mp(a)
    na = mp_maxabs(am)
    unit = n * U * na
    # solve: |A x - b| <= c n 2^-104 |A| |x|.
    b = np.ones(n, dtype=np.complex128)
    x = L.solve(a, b)
    xm = to_mp(x[:, None])
    r = am * xm - mpmath.matrix([[1]] * n)
    assert mp_maxabs(r) <= 4 * unit * mp_maxabs(xm)
    # eigh of the Hermitian part, svd, qr and cholesky of A^H A + I: backward errors.
    ah = am.H
    hm = (am + ah) * mpmath.mpf(0.5)
    hh = cdd_from_parts(*(c128_parts(hm)))
    hm = to_mp(hh)
    w, v = L.eigh(hh)
    vm = to_mp(v)
    wq = tandem_extra.as_rows(w)
    wd = mpmath.diag([mpmath.mpf(wq[j, 0]) + mpmath.mpf(wq[j, 1]) for j in range(n)])
    assert mp_maxabs(hm * vm - vm * wd) <= 4 * n * U * mp_maxabs(hm)
    assert mp_maxabs(vm.H * vm - mpmath.eye(n)) <= 4 * n * U
    u, s, vh = L.svd(a)
    sq = tandem_extra.as_rows(s)
    sd = mpmath.diag([mpmath.mpf(sq[j, 0]) + mpmath.mpf(sq[j, 1]) for j in range(n)])
    assert mp_maxabs(to_mp(u) * sd * to_mp(vh) - am) <= 4 * unit
    q, rr = L.qr(a)
    assert mp_maxabs(to_mp(q) * to_mp(rr) - am) <= 4 * unit
    pm = ah * am + mpmath.eye(n)
    p = cdd_from_parts(*(c128_parts(pm)))
    pm = to_mp(p)
    lm = to_mp(L.cholesky(p))
    assert mp_maxabs(lm * lm.H - pm) <= 4 * n * U * mp_maxabs(pm)


def c128_parts(m):
    """An mpmath complex matrix rounded to double-double parts (two ddouble arrays)."""
    re = np.empty((m.rows, m.cols, 2))
    im = np.empty((m.rows, m.cols, 2))
    for i in range(m.rows):
        for j in range(m.cols):
            for part, out in ((m[i, j].real, re), (m[i, j].imag, im)):
                hi = float(part)
                out[i, j] = hi, float(part - hi)
    return tandem_extra.as_ddouble(re), tandem_extra.as_ddouble(im)


# --- shapes, errors, special values -------------------------------------------------

def test_errors():
    sing = np.array([[1, 1j], [1j, -1]])  # rank one
    with pytest.raises(np.linalg.LinAlgError):
        L.solve(sing, np.ones(2, complex))
    with pytest.raises(np.linalg.LinAlgError):
        L.inv(sing)
    with pytest.raises(np.linalg.LinAlgError):
        L.cholesky(np.array([[1, 2j], [-2j, 1]]))  # Hermitian, indefinite
    with pytest.raises(np.linalg.LinAlgError):
        L.eigvalsh(np.ones((2, 3), complex))
    with pytest.raises(np.linalg.LinAlgError):
        L.svdvals(np.ones(3, complex))
    with pytest.raises(ValueError):
        L.eigvalsh(np.eye(2, dtype=complex), UPLO="X")


@needs_cdd
def test_singular_det_slogdet_and_shapes():
    sing = np.array([[1, 1j], [1j, -1]])
    assert c128(L.det(sing)) == 0
    s, l = L.slogdet(sing)
    assert c128(s) == 0 and c128(l) == -np.inf
    # 1x1 and empty matrices.
    z = np.array([[2 - 1j]])
    close(L.inv(z), np.linalg.inv(z))
    close(L.det(z), 2 - 1j)
    assert L.solve(np.zeros((0, 0), complex), np.zeros((0, 2), complex)).shape == (0, 2)
    assert L.inv(np.zeros((3, 0, 0), complex)).shape == (3, 0, 0)
    q, r = L.qr(np.zeros((0, 3), complex))
    assert q.shape == (0, 0) and r.shape == (0, 3)
    u, s, vh = L.svd(np.zeros((2, 0), complex))
    assert u.shape == (2, 2) and s.shape == (0,) and vh.shape == (0, 0)


def test_empty_and_nan_real_results():
    assert L.eigvalsh(np.zeros((0, 0), complex)).shape == (0,)
    assert L.svdvals(np.zeros((3, 0), complex)).shape == (0,)
    assert L.eigvalsh(np.zeros((2, 0, 0), complex)).shape == (2, 0)
    assert c128(L.eigvalsh(np.array([[3.0 + 0j]])))[0] == 3.0
    assert c128(L.svdvals(np.array([[3 - 4j]])))[0] == 5.0
    a = herm(3)
    a[1, 0] = np.nan
    assert np.all(np.isnan(c128(L.eigvalsh(a))))
    b = crandn(3, 4)
    b[2, 1] = complex(np.inf, 0)
    assert np.all(np.isnan(c128(L.svdvals(b))))


def test_real_input_embedded_agrees_with_the_real_routines():
    # Within a few units of n 2^-104 |A| of the real routines' values.
    a = rng().standard_normal((6, 6))
    s = a + a.T
    for zf, rf, x in ((L.eigvalsh, L.eigvalsh, s), (L.svdvals, L.svdvals, a)):
        d = (zf(x + 0j) - rf(x)).astype(np.float64)
        assert float(np.max(np.abs(d))) <= 4 * 6 * U * float(np.max(np.abs(x)))


def test_bits_do_not_depend_on_threads():
    h, m = herm(40), crandn(50, 30)
    runs = []
    before = tandem_extra.get_num_threads()
    for t in (1, 4, 1):
        tandem_extra.set_num_threads(t)
        runs.append((tandem_extra.as_rows(L.eigvalsh(h)).tobytes(),
                     tandem_extra.as_rows(L.svdvals(m)).tobytes(),
                     quads(L.solve(h + 40j * np.eye(40), m[:40])).tobytes() if CDD else b""))
    tandem_extra.set_num_threads(before)
    assert runs[0] == runs[1] == runs[2]
