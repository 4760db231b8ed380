"""tandem_extra.linalg.eig/eigvals and tandem_extra.roots: agreement with
NumPy float64/complex128 on well-conditioned input, double-double residuals
and eigenvalue errors against mpmath at 300 bits on ill-conditioned input,
NumPy's output-type rule, shapes, errors and special values, bits that do
not depend on the thread count."""
import mpmath
import numpy as np
import pytest

import tandem_extra
import tandem_extra.linalg as L
from tandem_extra import ddouble

U = 2.0**-104
CDD = getattr(tandem_extra, "cddouble", None)
needs_cdd = pytest.mark.skipif(CDD is None, reason="the complex dtype cddouble is not built")


def parts(x):
    """The (re.hi, re.lo, im.hi, im.lo) float64 parts of a ddouble or cddouble array."""
    x = np.asarray(x)
    if x.dtype == ddouble:
        r = tandem_extra.as_rows(x)
        return np.concatenate([r, np.zeros_like(r)], axis=-1)
    assert CDD is not None and x.dtype == CDD, x.dtype
    return np.ascontiguousarray(x).view(np.float64).reshape(x.shape + (4,))


def c128(x):
    p = parts(x)
    return p[..., 0] + 1j * p[..., 2]


def mpc_of(p):
    with mpmath.workprec(300):  # hi + lo exactly
        return mpmath.mpc(mpmath.mpf(p[0]) + mpmath.mpf(p[1]), mpmath.mpf(p[2]) + mpmath.mpf(p[3]))


def to_mp(x):
    """A ddouble/cddouble vector or matrix as mpmath values, exactly."""
    p = parts(x)
    if p.ndim == 2:
        return [mpc_of(p[i]) for i in range(p.shape[0])]
    return mpmath.matrix([[mpc_of(p[i, j]) for j in range(p.shape[1])] for i in range(p.shape[0])])


def residual_units(a, w, v):
    """max_j |A v_j - w_j v_j|_2 / (n 2^-104 |A|_F), exactly in mpmath."""
    with mpmath.workprec(300):
        A, W, V = to_mp(a), to_mp(w), to_mp(v)
        n = A.rows
        na = mpmath.mnorm(A, "f")
        worst = 0
        for j in range(n):
            r = A * V[:, j] - W[j] * V[:, j]
            worst = max(worst, mpmath.norm(r) / (n * U * na))
        return float(worst)


def match(got, ref):
    """Each reference eigenvalue's distance to its nearest unused computed one."""
    got = list(got)
    out = []
    for r in ref:
        k = min(range(len(got)), key=lambda i: abs(got[i] - r))
        out.append(abs(got.pop(k) - r))
    return out


def real_spectrum(n, seed, cond=10.0):
    """Q diag(1..n) Q^-1 in float64 (exact input): real, distinct eigenvalues."""
    rng = np.random.default_rng(seed)
    q = rng.standard_normal((n, n)) + cond * np.eye(n)
    return (q * np.arange(1.0, n + 1)) @ np.linalg.inv(q)


def sort_c(z):
    return np.sort_complex(np.round(np.asarray(z, complex), 10))


# --- agreement with NumPy -----------------------------------------------------

@pytest.mark.parametrize("n", [1, 2, 5, 16])
def test_real_spectrum_matches_numpy_and_is_real(n):
    a = real_spectrum(n, n)
    w, v = L.eig(a)
    assert w.dtype == ddouble and v.dtype == ddouble
    assert w.shape == (n,) and v.shape == (n, n)
    wn, vn = np.linalg.eig(a)
    o, on = np.argsort(w.astype(float)), np.argsort(wn.real)
    np.testing.assert_allclose(w.astype(float)[o], wn.real[on], rtol=1e-12, atol=1e-12)
    # Unit vectors, each equal to NumPy's up to its sign.
    vf, vn = v.astype(float)[:, o], vn.real[:, on]
    sign = np.sign(np.sum(vf * vn, axis=0))
    np.testing.assert_allclose(vf * sign, vn, atol=1e-10)
    np.testing.assert_allclose(np.linalg.norm(vf, axis=0), 1.0, rtol=1e-15)
    np.testing.assert_array_equal(L.eigvals(a).dtype, ddouble)


@needs_cdd
@pytest.mark.parametrize("n", [2, 7, 24])
def test_random_real_and_complex_match_numpy(n):
    rng = np.random.default_rng(100 + n)
    for a in (rng.standard_normal((n, n)),
              rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))):
        w, v = L.eig(a)
        wn, vn = np.linalg.eig(a)
        if np.all(wn.imag == 0) and a.dtype.kind == "f":
            continue  # no complex pair drawn: covered above
        assert w.dtype == CDD and v.dtype == CDD
        wc, vc = c128(w), c128(v)
        np.testing.assert_allclose(sort_c(wc), sort_c(wn), atol=1e-9)
        # Same normalisation as LAPACK: unit norm, largest component real;
        # each vector equals NumPy's up to a real sign.
        for j in range(n):
            k = np.argmin(np.abs(wn - wc[j]))
            x, y = vc[:, j], vn[:, k]
            assert abs(np.linalg.norm(x) - 1) < 1e-14
            i = np.argmax(np.abs(x))
            assert parts(v)[i, j, 2] == 0.0
            s = np.vdot(y, x)
            assert abs(abs(s) - 1) < 1e-8


# --- accuracy against mpmath ---------------------------------------------------

def frank(n):
    i, j = np.indices((n, n))
    return np.where(j >= i - 1, n - np.maximum(i, j), 0).astype(float)


def grcar(n, k=3):
    i, j = np.indices((n, n))
    return np.where(j == i - 1, -1.0, np.where((j >= i) & (j <= i + k), 1.0, 0.0))


def companion(coeffs):
    """The companion matrix of the monic polynomial with coefficients c[1:] (c[0] = 1)."""
    n = len(coeffs) - 1
    a = np.zeros((n, n))
    a[0, :] = -np.asarray(coeffs[1:], float)
    a[np.arange(1, n), np.arange(n - 1)] = 1.0
    return a


ILL = {
    # Frank: real eigenvalues, the small ones ill-conditioned (up to ~1e7).
    "frank12": frank(12),
    # Wilkinson's polynomial (x - 1)...(x - 10): integer coefficients, exact.
    "wilkinson10": companion(np.poly(np.arange(1, 11)).round()),
    # Graded: D T D^-1 with D = diag(2^(12 i)) (exact), T of real spectrum.
    "graded": real_spectrum(8, 1) * 2.0 ** (12 * (np.arange(8)[:, None] - np.arange(8)[None, :])),
}
ILL_COMPLEX = {
    "grcar10": grcar(10),
    "graded-complex": np.array([[(i + 2 * j + 1) % 7 - 3 for j in range(8)] for i in range(8)], float)
    * 2.0 ** (6 * (np.arange(8)[None, :] - np.arange(8)[:, None])),
    "rotation-jordan": np.kron(np.eye(3) + np.eye(3, k=1), np.array([[0.0, -1.0], [1.0, 0.0]])),
}


def mp_eig_cond(a):
    """Eigenvalues of a and their condition numbers |y||x|/|y^H x| at 300 bits."""
    with mpmath.workprec(300):
        A = mpmath.matrix(a.tolist())
        E, ER = mpmath.eig(A, left=False, right=True)
        try:
            EL = mpmath.inverse(ER)  # rows are the left vectors, y_i^H x_i = 1
            cond = [mpmath.norm(EL[i, :]) * mpmath.norm(ER[:, i]) for i in range(A.rows)]
        except ZeroDivisionError:  # defective: no basis of eigenvectors
            cond = [mpmath.inf] * A.rows
        return [complex(e) for e in E], [mpmath.mpc(e) for e in E], [float(c) for c in cond]


@pytest.mark.parametrize("name", sorted(ILL) + sorted(ILL_COMPLEX))
def test_residual_and_eigenvalue_errors_against_mpmath(name):
    a = ILL.get(name, ILL_COMPLEX.get(name))
    if name in ILL_COMPLEX and CDD is None:
        pytest.skip("the complex dtype cddouble is not built")
    n = a.shape[0]
    w, v = L.eig(a)
    assert residual_units(a.astype(ddouble), w, v) < 10.0
    _, ref, cond = mp_eig_cond(a)
    wm = to_mp(w)
    na = float(np.linalg.norm(a))
    with mpmath.workprec(300):
        for r, c in zip(ref, cond):
            err = min(abs(x - r) for x in wm)
            # First-order perturbation theory: |dw| <= cond * |dA|, with the
            # backward error |dA| a small multiple of n 2^-104 |A|; a
            # defective eigenvalue (cond infinite) in a Jordan block of size
            # at most 3 here moves by the cube root of the backward error.
            bound = min(100 * c * n * U * na, 10 * (n * U * na) ** (1 / 3))
            assert float(err) <= max(bound, 1e-300), (name, complex(r), float(err), c)


# --- output type, shapes, errors, special values ------------------------------

@needs_cdd
def test_output_type_rule():
    rot = np.array([[0.0, -1.0], [1.0, 0.0]])
    assert L.eigvals(rot).dtype == CDD
    w = c128(L.eigvals(rot))
    assert list(w) == [1j, -1j]  # positive imaginary part first
    assert L.eigvals(np.eye(2)).dtype == ddouble
    # The rule applies to the whole stack, as in NumPy.
    assert L.eigvals(np.stack([np.eye(2), rot])).dtype == CDD
    # The vectors of a stack with and without complex pairs: each matrix's own.
    m = np.stack([real_spectrum(3, 1), np.kron(np.eye(1), np.diag([2.0, 1.0, 1.0]))])
    m[1, :2, :2] = rot
    ws, vs = L.eig(m)
    for k in range(2):
        wk, vk = L.eig(m[k])
        assert np.array_equal(parts(ws[k]), parts(wk)) and np.array_equal(parts(vs[k]), parts(vk))
    assert L.eigvals(np.eye(2) + 0j).dtype == CDD
    assert L.eigvals(np.eye(2).astype(ddouble).astype(CDD)).dtype == CDD
    nan = L.eig(np.array([[1.0, np.nan], [0.0, 2.0]]))
    assert np.all(np.isnan(parts(nan.eigenvalues)[..., 0]))
    assert np.all(np.isnan(parts(nan.eigenvectors)[..., 0]))


def test_shapes_stacks_and_errors():
    rng = np.random.default_rng(7)
    a = np.stack([real_spectrum(4, s) for s in range(6)]).reshape(2, 3, 4, 4)
    w, v = L.eig(a)
    assert isinstance(L.eig(a), L.EigResult)
    assert w.shape == (2, 3, 4) and v.shape == (2, 3, 4, 4)
    # Each matrix of the stack has the bits of its own call.
    w1, v1 = L.eig(a[1, 2])
    assert np.array_equal(parts(w[1, 2]), parts(w1)) and np.array_equal(parts(v[1, 2]), parts(v1))
    assert L.eigvals(np.zeros((0, 0))).shape == (0,)
    e = L.eig(np.zeros((3, 0, 0)))
    assert e.eigenvalues.shape == (3, 0) and e.eigenvectors.shape == (3, 0, 0)
    one = L.eig(np.array([[-2.5]]))
    assert float(one.eigenvalues[0]) == -2.5 and float(one.eigenvectors[0, 0]) == 1.0
    z = L.eig(np.zeros((3, 3)))
    assert np.all(z.eigenvalues.astype(float) == 0)
    with pytest.raises(L.LinAlgError):
        L.eig(np.ones((2, 3)))
    with pytest.raises(L.LinAlgError):
        L.eigvals(np.ones(3))
    # Integers are taken exactly: a triangular integer matrix's diagonal.
    t = np.triu(rng.integers(-9, 9, (5, 5)))
    assert sorted(L.eigvals(t).astype(float)) == sorted(np.diag(t).astype(float))


def test_byte_swapped_input():
    a = real_spectrum(5, 9).astype(ddouble)
    swapped = a.astype(np.dtype(ddouble).newbyteorder())
    assert np.array_equal(parts(L.eigvals(swapped)), parts(L.eigvals(a)))
    assert np.array_equal(parts(tandem_extra.roots(swapped[0])), parts(tandem_extra.roots(a[0])))
    if CDD is not None:
        c = (a + 1j).astype(CDD)
        cs = c.astype(np.dtype(CDD).newbyteorder())
        assert np.array_equal(parts(L.eig(cs).eigenvectors), parts(L.eig(c).eigenvectors))


def test_bits_do_not_depend_on_threads():
    a = real_spectrum(30, 3)
    before = tandem_extra.get_num_threads()
    try:
        tandem_extra.set_num_threads(1)
        w1, v1 = L.eig(a)
        tandem_extra.set_num_threads(4)
        w4, v4 = L.eig(a)
    finally:
        tandem_extra.set_num_threads(before)
    assert np.array_equal(parts(w1), parts(w4)) and np.array_equal(parts(v1), parts(v4))


# --- roots -----------------------------------------------------------------------

def mp_roots(coeffs):
    with mpmath.workprec(300):
        c = [mpmath.mpf(float(x)) for x in coeffs]
        return mpmath.polyroots(c, maxsteps=400, extraprec=600)


@pytest.mark.parametrize("coeffs, tol", [
    # (x - 1)(x - 2)...(x - 10): real roots of condition up to ~1e7 relative.
    (np.poly(np.arange(1, 11)).round(), 1e-21),
    # Roots clustered near 1: (x - 1)(x - 1 - 2^-20)(x - 1 + 2^-20), exact coefficients.
    ([1.0, -3.0, 3.0 - 2.0**-40, -1.0 + 2.0**-40], 1e-19),  # 1/p'(r) ~ 2^39
    ([2.0, -3.0, -5.0, 6.0], 1e-30),  # 2x^3 - 3x^2 - 5x + 6 = (x - 1)(2x + 3)(x - 2)
])
def test_roots_real_against_mpmath(coeffs, tol):
    r = tandem_extra.roots(coeffs)
    assert r.dtype == ddouble and r.shape == (len(coeffs) - 1,)
    with mpmath.workprec(300):
        ref = [mpmath.re(x) for x in mp_roots(coeffs)]
        got = to_mp(r)
        for x in ref:
            err = min(abs(g - x) for g in got)
            assert err <= tol * max(1, abs(x)), (float(x), float(err))


@needs_cdd
def test_roots_complex_against_mpmath():
    for coeffs in ([1.0, 0.0, 1.0], [1.0, 2.0, 3.0, 4.0, 5.0]):
        r = tandem_extra.roots(coeffs)
        assert r.dtype == CDD
        got = to_mp(r)
        with mpmath.workprec(300):
            for x in mp_roots(coeffs):
                assert min(abs(g - x) for g in got) < 1e-29
    assert sorted(c128(tandem_extra.roots([1, 0, 1])), key=lambda z: z.imag) == [-1j, 1j]
    # Complex coefficients: (x - 1)(x - 2i), roots to double-double accuracy.
    r = tandem_extra.roots(np.array([1, -(1 + 2j), 2j]))
    assert r.dtype == CDD
    got = to_mp(r)
    with mpmath.workprec(300):
        for x in (mpmath.mpc(1, 0), mpmath.mpc(0, 2)):
            assert min(abs(g - x) for g in got) < 1e-30


def test_roots_zeros_and_degenerate_input():
    r = tandem_extra.roots([0, 0, 1.0, -3.0, 2.0, 0.0, 0.0])  # leading zeros stripped
    assert sorted(r.astype(float)) == [0.0, 0.0, 1.0, 2.0]
    assert tandem_extra.roots([0.0, 0.0]).shape == (0,)
    assert tandem_extra.roots([5.0]).shape == (0,)
    assert tandem_extra.roots([3.0, 0.0]).astype(float).tolist() == [0.0]
    with pytest.raises(ValueError):
        tandem_extra.roots(np.ones((2, 2)))
    np.testing.assert_allclose(sorted(tandem_extra.roots([1, -6, 11, -6]).astype(float)), [1, 2, 3])
