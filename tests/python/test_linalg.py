"""tandem_extra.linalg: agreement with NumPy float64 on well-conditioned input,
double-double accuracy against mpmath on ill-conditioned input, the shapes and
errors of numpy.linalg, special values, thread-independent bits."""
import mpmath
import numpy as np
import pytest

import tandem_extra
import tandem_extra.linalg as L
from tandem_extra import ddouble

U = 2.0**-104


def f64(x):
    return np.asarray(x).astype(np.float64)


def rng():
    return np.random.default_rng(12345)


def to_mp(x):
    """A ddouble matrix as an mpmath matrix, exactly (hi + lo)."""
    r = tandem_extra.as_rows(np.asarray(x, dtype=ddouble))
    return mpmath.matrix([[mpmath.mpf(r[i, j, 0]) + mpmath.mpf(r[i, j, 1])
                           for j in range(r.shape[1])] for i in range(r.shape[0])])


def dd_err(x, y):
    """max |x - y| in double-double, as float64."""
    return float(np.max(np.abs(f64(np.asarray(x, ddouble) - np.asarray(y, ddouble)))))


def hilbert(n):
    i = np.arange(n)
    return ddouble(1) / (i[:, None] + i[None, :] + 1).astype(ddouble)


def spd(n, batch=()):
    a = rng().standard_normal(batch + (n, n))
    return a @ np.swapaxes(a, -1, -2) + n * np.eye(n)


# --- agreement with NumPy float64 on well-conditioned input --------------------

@pytest.mark.parametrize("shape", [(1, 1), (4, 4), (3, 6, 6), (2, 3, 5, 5)])
def test_lu_family_matches_numpy(shape):
    a = rng().standard_normal(shape) + 3 * np.eye(shape[-1])
    b = rng().standard_normal(shape[:-1] + (2,))
    assert np.allclose(f64(L.solve(a, b)), np.linalg.solve(a, b), rtol=1e-13, atol=1e-13)
    assert np.allclose(f64(L.inv(a)), np.linalg.inv(a), rtol=1e-13, atol=1e-13)
    assert np.allclose(f64(L.det(a)), np.linalg.det(a), rtol=1e-13)
    s, l = L.slogdet(a)
    s0, l0 = np.linalg.slogdet(a)
    assert np.array_equal(f64(s), s0) and np.allclose(f64(l), l0, rtol=1e-13, atol=1e-14)
    assert L.solve(a, b).dtype == ddouble and L.inv(a).shape == shape


def test_solve_broadcasting_and_vector_rhs():
    a = rng().standard_normal((2, 1, 3, 3)) + 3 * np.eye(3)
    b = rng().standard_normal((4, 3, 2))
    x = L.solve(a, b)
    assert x.shape == np.linalg.solve(a, b).shape == (2, 4, 3, 2)
    assert np.allclose(f64(x), np.linalg.solve(a, b), rtol=1e-13)
    v = rng().standard_normal(3)
    assert L.solve(a[0, 0], v).shape == (3,)
    assert np.allclose(f64(L.solve(a[0, 0], v)), np.linalg.solve(a[0, 0], v), rtol=1e-13)


def test_cholesky_matches_numpy_and_upper():
    a = spd(6, (2,))
    l = L.cholesky(a)
    assert np.allclose(f64(l), np.linalg.cholesky(a), rtol=1e-13)
    assert dd_err(l @ np.swapaxes(l, -1, -2), a) < 6 * U * 40
    u = L.cholesky(a, upper=True)
    assert np.array_equal(f64(u), np.swapaxes(f64(l), -1, -2))


@pytest.mark.parametrize("shape", [(5, 3), (3, 5), (4, 4), (2, 6, 4)])
def test_qr_modes(shape):
    a = rng().standard_normal(shape)
    m, n = shape[-2:]
    k = min(m, n)
    for mode, qs, rs in [("reduced", (m, k), (k, n)), ("complete", (m, m), (m, n))]:
        q, r = L.qr(a, mode=mode)
        q0, r0 = np.linalg.qr(a, mode=mode)
        assert q.shape == q0.shape == shape[:-2] + qs and r.shape == r0.shape == shape[:-2] + rs
        assert dd_err(q @ r, a) < 10 * max(m, n) * U * 4
        qtq = np.swapaxes(q, -1, -2) @ q
        assert dd_err(qtq, np.broadcast_to(np.eye(q.shape[-1]), qtq.shape)) < 10 * m * U
        # The same factorisation as LAPACK's up to the signs of R's rows.
        assert np.allclose(np.abs(f64(r)), np.abs(r0), atol=1e-13)
        assert np.all(f64(r)[..., np.tri(*rs, -1, dtype=bool)] == 0)
    assert np.array_equal(f64(L.qr(a, mode="r")), f64(L.qr(a).R))
    h, tau = L.qr(a, mode="raw")
    h0, tau0 = np.linalg.qr(a, mode="raw")
    assert h.shape == h0.shape and tau.shape == tau0.shape
    with pytest.raises(ValueError):
        L.qr(a, mode="bogus")


def test_eigh_matches_numpy():
    a = spd(7, (3,)) - 7 * np.eye(7)
    w, v = L.eigh(a)
    assert np.allclose(f64(w), np.linalg.eigvalsh(a), rtol=1e-13, atol=1e-13)
    assert dd_err(a.astype(ddouble) @ v, v * w[..., None, :]) < 7 * U * 200
    assert dd_err(np.swapaxes(v, -1, -2) @ v, np.broadcast_to(np.eye(7), (3, 7, 7))) < 7 * U * 8
    assert np.array_equal(f64(L.eigvalsh(a)), f64(w))
    # UPLO: only the named triangle is read.
    t = np.tril(a) + np.triu(np.full_like(a, 1e3), 1)
    assert np.array_equal(f64(L.eigvalsh(t)), f64(w))
    t = np.triu(a) + np.tril(np.full_like(a, 1e3), -1)
    assert np.array_equal(f64(L.eigvalsh(t, UPLO="U")), f64(w))


@pytest.mark.parametrize("shape", [(6, 4), (4, 6), (5, 5), (2, 3, 7, 2)])
def test_svd_shapes_and_values(shape):
    a = rng().standard_normal(shape)
    m, n = shape[-2:]
    k = min(m, n)
    for full in (True, False):
        u, s, vh = L.svd(a, full_matrices=full)
        u0, s0, vh0 = np.linalg.svd(a, full_matrices=full)
        assert u.shape == u0.shape and s.shape == s0.shape and vh.shape == vh0.shape
        assert np.allclose(f64(s), s0, rtol=1e-13)
        assert dd_err((u[..., :, :k] * s[..., None, :]) @ vh[..., :k, :], a) < 10 * max(m, n) * U * 8
        for x in (u, np.swapaxes(vh, -1, -2)):
            xtx = np.swapaxes(x, -1, -2) @ x
            assert dd_err(xtx, np.broadcast_to(np.eye(x.shape[-1]), xtx.shape)) < 10 * max(m, n) * U
    assert np.array_equal(f64(L.svd(a, compute_uv=False)), f64(s))
    assert np.array_equal(f64(L.svdvals(a)), f64(s))


@pytest.mark.parametrize("n", [2, 3, 6, 10])
def test_svd_of_nearly_orthogonal_matrices_converges(n):
    # All singular values within 1e-17 of 1: closer than binary64 resolves, so
    # the iteration's shift must be computed in double-double (a binary64 shift
    # made about a third of these fail to converge, the rest lose digits).
    r = np.random.default_rng(3 + n)
    for complex_ in (False, True):
        for _ in range(20):
            z = r.standard_normal((n, n)) + (1j * r.standard_normal((n, n)) if complex_ else 0)
            q = np.linalg.qr(z)[0]
            e = r.standard_normal((n, n)) * 10.0 ** r.uniform(-32, -16)
            dt = tandem_extra.cddouble if complex_ else ddouble
            a = q.astype(dt) + e.astype(dt)
            u, s, vh = L.svd(a)
            err = float(np.max(np.abs((u * s[None, :]) @ vh - a)).astype(np.float64))
            assert err < 8 * n * U
            assert np.allclose(f64(s), 1.0, rtol=1e-14)


def test_svd_rank_deficient_basis_is_orthonormal():
    a = np.outer([1.0, 2, 3, 4], [1.0, -1, 2])
    u, s, vh = L.svd(a)
    assert f64(s)[1] < 1e-30 and f64(s)[2] < 1e-30
    assert dd_err(u.T @ u, np.eye(4)) < 1e-30 and dd_err(vh @ vh.T, np.eye(3)) < 1e-30
    assert L.matrix_rank(a) == 1 and np.linalg.matrix_rank(a) == 1


def test_least_squares_pinv_rank_norm_cond_power_multidot():
    r = rng()
    a = r.standard_normal((7, 4))
    b = r.standard_normal((7, 2))
    x, res, rank, s = L.lstsq(a, b)
    x0, res0, rank0, s0 = np.linalg.lstsq(a, b)
    assert np.allclose(f64(x), x0, rtol=1e-12) and np.allclose(f64(res), res0, rtol=1e-12)
    assert rank == rank0 == 4 and np.allclose(f64(s), s0, rtol=1e-13)
    assert L.lstsq(a, b[:, 0])[0].shape == (4,)
    assert np.allclose(f64(L.pinv(a)), np.linalg.pinv(a), rtol=1e-12, atol=1e-14)
    assert L.pinv(r.standard_normal((3, 2, 5))).shape == (3, 5, 2)
    assert np.array_equal(L.matrix_rank(r.standard_normal((3, 4, 4))), [4, 4, 4])
    m = r.standard_normal((4, 4))
    for ord in [None, "fro", "nuc", 1, -1, 2, -2, np.inf, -np.inf]:
        assert np.isclose(float(f64(L.norm(m, ord))), np.linalg.norm(m, ord), rtol=1e-13), ord
        assert np.isclose(float(f64(L.cond(m, ord if ord != "nuc" else None))),
                          np.linalg.cond(m, ord if ord != "nuc" else None), rtol=1e-11), ord
    v = r.standard_normal(6)
    for ord in [None, 0, 1, 2, 3, np.inf, -np.inf]:
        assert np.isclose(float(f64(L.norm(v, ord))), np.linalg.norm(v, ord), rtol=1e-13), ord
    assert np.allclose(f64(L.norm(m, axis=1)), np.linalg.norm(m, axis=1), rtol=1e-14)
    assert L.norm(m, keepdims=True).shape == (1, 1)
    assert np.allclose(f64(L.matrix_power(m, 5)), np.linalg.matrix_power(m, 5), rtol=1e-12)
    assert np.allclose(f64(L.matrix_power(m, -2)), np.linalg.matrix_power(m, -2), rtol=1e-11)
    assert np.array_equal(f64(L.matrix_power(m, 0)), np.eye(4))
    mats = [r.standard_normal(4), m, r.standard_normal((4, 3)), r.standard_normal(3)]
    assert np.isclose(float(f64(L.multi_dot(mats))), np.linalg.multi_dot(mats), rtol=1e-12)


# --- accuracy beyond float64, against mpmath ---------------------------------

@pytest.mark.parametrize("n", [8, 10])
def test_hilbert_solve_forward_accuracy(n):
    # The ddouble Hilbert matrix (entries rounded once) solved exactly by mpmath
    # at 300 bits; the forward error of a backward-stable solve is about
    # cond * 2^-104 (cond(H_10) ~ 1.6e13), where float64 keeps 3 digits.
    h = hilbert(n)
    b = np.ones(n, dtype=ddouble)
    x = L.solve(h, b)
    with mpmath.workprec(300):
        ref = mpmath.lu_solve(to_mp(h), mpmath.matrix([1] * n))
        err = max(abs(mpmath.mpf(float(f64(x[i]))) +
                      mpmath.mpf(float(f64(x[i] - ddouble(float(f64(x[i])))))) - ref[i])
                  for i in range(n))
        scale = max(abs(v) for v in ref)
    cond = float(np.linalg.cond(f64(h)))
    rel = float(err / scale)
    assert rel < cond * n * U * 4, rel
    assert rel < 1e-12  # float64 solves give ~1e-3 (n = 10)


def _conditioned(n, kappa, seed):
    """Q1 diag(s) Q2^T with Q1, Q2 orthogonal to double-double precision."""
    r = np.random.default_rng(seed)
    q1 = L.qr(r.standard_normal((n, n)).astype(ddouble))[0]
    q2 = L.qr(r.standard_normal((n, n)).astype(ddouble))[0]
    s = np.array([kappa ** (-i / (n - 1)) for i in range(n)]).astype(ddouble)
    return (q1 * s) @ q2.T


def _bits(x, a, b):
    with mpmath.workprec(300):
        ref = mpmath.lu_solve(to_mp(a), to_mp(b[:, None]))
        got = to_mp(x[:, None])
        err = max(abs(got[i] - ref[i]) for i in range(len(b)))
        return float(-mpmath.log(err / max(abs(v) for v in ref), 2)) if err else 200.0


def test_solve_refined_accuracy_and_fallback():
    # The binary64 LU refined with accurate residuals: double-double accuracy
    # at cond 1e10, where a double-double LU alone keeps about 70 bits. At
    # cond 1e25 the refinement cannot converge and the double-double LU
    # solves: the bits of its factors exactly.
    from tandem_extra._dtype import _linalg_getrf, _linalg_getrs
    n = 30
    a = _conditioned(n, 1e10, 4)
    b = np.random.default_rng(5).standard_normal(n).astype(ddouble)
    assert _bits(L.solve(a, b), a, b) >= 99
    a = _conditioned(n, 1e25, 6)
    x = L.solve(a, b)
    p = np.array(tandem_extra.as_rows(a), dtype=np.float64, copy=True).reshape(1, n, n, 2)
    ipiv = np.zeros((1, n), dtype=np.int64)
    _linalg_getrf(p, ipiv)
    y = np.ascontiguousarray(tandem_extra.as_rows(b)).reshape(1, n, 1, 2).copy()
    _linalg_getrs(p, ipiv, y)
    assert np.array_equal(tandem_extra.as_rows(x), y.reshape(n, 2))


def test_solve_non_finite_input():
    # NaN or infinite entries take the double-double LU, which spreads them
    # (NaNs and infinities, no error); the other right-hand sides are
    # unaffected.
    a = np.eye(3) + 0.5
    b = np.ones((3, 2))
    b[1, 1] = np.inf
    x = f64(L.solve(a, b))
    assert np.allclose(x[:, 0], np.linalg.solve(a, b[:, 0])) and not np.isfinite(x[:, 1]).any()
    a[0, 2] = np.nan
    with np.errstate(all="ignore"):
        assert np.isnan(f64(L.solve(a, np.ones(3)))).all()


def test_hilbert_eigvalsh_and_svdvals_against_mpmath():
    n = 8
    h = hilbert(n)
    w = L.eigvalsh(h)
    s = L.svdvals(h)
    with mpmath.workprec(300):
        ev = sorted(mpmath.eigsy(to_mp(h), eigvals_only=True))
        for i in range(n):
            # Absolute error at the level of the backward error 2^-104 * |H|.
            assert abs(mpmath.mpf(float(f64(w[i]))) - ev[i]) < 1e-15 * abs(ev[i]) + 1e-30
            wi = to_mp(w[i:i + 1, None])[0]
            si = to_mp(s[n - 1 - i:n - i, None])[0]
            assert abs(wi - ev[i]) < n * U * 2 * 4
            assert abs(si - ev[i]) < n * U * 2 * 4


# --- errors, shapes, special values ------------------------------------------

def test_errors_of_numpy_linalg():
    sing = np.array([[1.0, 2.0], [2.0, 4.0]])
    with pytest.raises(np.linalg.LinAlgError):
        L.solve(sing, np.ones(2))
    with pytest.raises(np.linalg.LinAlgError):
        L.inv(sing)
    assert float(f64(L.det(sing))) == 0.0
    s, l = L.slogdet(sing)
    assert float(f64(s)) == 0.0 and float(f64(l)) == -np.inf
    with pytest.raises(np.linalg.LinAlgError):
        L.cholesky(sing)
    with pytest.raises(np.linalg.LinAlgError):
        L.cholesky(-np.eye(2))
    for fn in (L.solve, L.inv, L.det, L.cholesky, L.eigh):
        with pytest.raises(np.linalg.LinAlgError):
            fn(np.ones((2, 3))) if fn is not L.solve else fn(np.ones((2, 3)), np.ones(2))
        with pytest.raises(np.linalg.LinAlgError):
            fn(np.ones(3)) if fn is not L.solve else fn(np.ones(3), np.ones(3))
    # Complex input is solved in complex double-double (test_linalg_complex.py).
    x = L.solve(np.eye(2) * 1j, np.ones(2))
    assert x.dtype == tandem_extra.cddouble and np.array_equal(x.astype(np.complex128), [-1j, -1j])
    with pytest.raises(TypeError):
        L.svd(np.array([["a"]]))
    for fn in (L.eig, L.eigvals):  # implemented now: numpy.linalg's errors
        with pytest.raises(np.linalg.LinAlgError):
            fn(np.ones((2, 3)))
        with pytest.raises(np.linalg.LinAlgError):
            fn(np.ones(3))


def test_empty_and_one_by_one():
    e = np.zeros((0, 0))
    assert L.inv(e).shape == (0, 0) and float(f64(L.det(e))) == 1.0
    assert L.solve(e, np.zeros(0)).shape == (0,)
    assert L.eigvalsh(e).shape == (0,) and L.cholesky(e).shape == (0, 0)
    u, s, vh = L.svd(np.zeros((0, 3)))
    assert u.shape == (0, 0) and s.shape == (0,) and vh.shape == (3, 3)
    q, r = L.qr(np.zeros((3, 0)))
    assert q.shape == (3, 0) and r.shape == (0, 0)
    assert L.solve(np.zeros((2, 0, 0)), np.zeros((2, 0, 1))).shape == (2, 0, 1)
    for z in (e, e.astype(np.complex128)):  # as numpy.linalg.cond
        with pytest.raises(np.linalg.LinAlgError, match="empty"):
            L.cond(z)
    one = np.array([[-3.0]])
    assert float(f64(L.inv(one))[0, 0]) == -1 / 3 and float(f64(L.det(one))) == -3.0
    assert f64(L.eigh(one)[1])[0, 0] == 1.0 and f64(L.svd(one)[1])[0] == 3.0


def test_nan_and_inf_propagate():
    a = np.array([[1.0, np.nan], [0.5, 2.0]])
    assert np.all(np.isnan(f64(L.solve(a, np.ones(2)))))
    assert np.isnan(float(f64(L.det(a))))
    assert np.all(np.isnan(f64(L.eigvalsh(np.array([[1.0, np.nan], [np.nan, 1.0]])))))
    assert np.all(np.isnan(f64(L.svdvals(a))))
    u, s, vh = L.svd(np.array([[np.inf, 0.0], [0.0, 1.0]]))
    assert np.all(np.isnan(f64(s))) and u.shape == (2, 2) and vh.shape == (2, 2)


def test_exact_input_and_double_double_output():
    # Integers and float64 are taken exactly: 2^62 + 1 survives, and the
    # determinant of an integer matrix is exact.
    big = np.array([[2**62 + 1, 0], [0, 1]], dtype=np.int64)
    assert int(f64(L.det(big)).item()) == 2**62
    d = L.det(big)
    assert float(f64(d - ddouble(2**62))) == 1.0
    x = L.solve(np.array([[3.0, 0.0], [0.0, 1.0]]), np.array([1.0, 0.0]))
    assert float(f64((x[0] - ddouble(1) / ddouble(3)))) == 0.0


def test_bits_do_not_depend_on_threads():
    a = rng().standard_normal((150, 150))
    b = rng().standard_normal((150, 3))
    sym = a + a.T

    def run():
        return [tandem_extra.as_rows(x).copy() for x in
                (L.solve(a, b), L.qr(a[:, :60]).Q, *L.eigh(sym), *L.svd(a[:, :70]))]

    n0 = tandem_extra.get_num_threads()
    try:
        tandem_extra.set_num_threads(1)
        one = run()
        tandem_extra.set_num_threads(4)
        four = run()
    finally:
        tandem_extra.set_num_threads(n0)
    for x1, x4 in zip(one, four):
        assert np.array_equal(x1.view(np.uint64), x4.view(np.uint64))


def test_blocked_paths_and_zero_matrix():
    # More than one block of reflectors (32) in the complete Q, and the SVD of
    # a zero matrix: orthonormal factors, zero values.
    a = rng().standard_normal((70, 40))
    q, r = L.qr(a, mode="complete")
    assert dd_err(q.T @ q, np.eye(70)) < 70 * U * 10 and dd_err(q @ r, a) < 70 * U * 40
    u, s, vh = L.svd(np.zeros((3, 2)))
    assert np.all(f64(s) == 0)
    assert dd_err(u.T @ u, np.eye(3)) == 0 and dd_err(vh @ vh.T, np.eye(2)) == 0
    w, v = L.eigh(np.eye(4))
    assert np.array_equal(f64(w), np.ones(4)) and np.array_equal(f64(v), np.eye(4))
