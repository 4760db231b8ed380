"""tandem_extra.polyfit and polyval: NumPy's semantics, double-double accuracy."""
import warnings
from fractions import Fraction

import numpy as np
import pytest

import tandem_extra as te
from tandem_extra import ddouble


def f64(x):
    return np.asarray(x).astype(np.float64)


def exact(x):
    return Fraction(*te.as_integer_ratio(x))


# An exact degree-8 fit near 1: the points (128 + k) / 128 and integer
# coefficients make every y an exact double-double (at most 59 + 4 bits), so the
# only error is the fit's. The column-scaled Vandermonde matrix has kappa ~ 4e10:
# float64 keeps ~6 digits of the coefficients, double-double ~22.
C8 = np.array([3, -2, 5, 1, -7, 2, 4, -1, 6])
X8 = (128 + np.arange(-25, 25)) / 128.0


def test_polyval_matches_numpy_and_broadcasts():
    rng = np.random.default_rng(1)
    p = rng.standard_normal(6)
    x = rng.uniform(-2, 2, (3, 4))
    got = te.polyval(p, x)
    assert got.dtype == ddouble and got.shape == (3, 4)
    np.testing.assert_allclose(f64(got), np.polyval(p, x), rtol=1e-14, atol=1e-14)
    # p of several polynomials along the first axis, broadcast against x, as NumPy.
    p2 = rng.standard_normal((4, 3))
    np.testing.assert_allclose(f64(te.polyval(p2, x[0, :3])), np.polyval(p2, x[0, :3]), rtol=1e-14)
    # Scalars and the empty polynomial.
    s = te.polyval([1, 2, 3], 2)
    assert isinstance(s, ddouble) and float(s) == 11.0
    assert f64(te.polyval([], np.ones(3))).tolist() == [0.0, 0.0, 0.0]


def test_polyval_near_a_multiple_root_has_the_right_sign():
    # (x - 1)^7 expanded: float64 Horner gives noise of either sign at ~1e-14;
    # double-double keeps the value to ~1e-30 absolute, so the sign and several
    # digits are right down to |x - 1| ~ 1e-4.
    p = np.poly(np.ones(7))  # exact integer coefficients (binomials)
    assert p.tolist() == [1, -7, 21, -35, 35, -21, 7, -1]
    for d in (1e-3, -1e-3, 2e-4, -2e-4):
        x = 1.0 + d
        true = (Fraction(x) - 1) ** 7
        got = exact(te.polyval(p, np.array([x]))[0])
        assert got != 0 and (got > 0) == (true > 0)
        assert abs(got - true) <= abs(true) * Fraction(1, 10**3)
    worst_f64 = max(abs(np.polyval(p, 1.0 + d) - d**7) / abs(d**7) for d in (2e-4, -2e-4))
    assert worst_f64 > 1.0  # float64 has not a single digit there


def test_polyfit_matches_numpy_on_well_conditioned_data():
    rng = np.random.default_rng(2)
    x = np.linspace(-1, 1, 40)
    y = np.cos(3 * x) + 0.01 * rng.standard_normal(40)
    w = rng.uniform(0.5, 2.0, 40)
    for kw in ({}, {"w": w}):
        np.testing.assert_allclose(f64(te.polyfit(x, y, 5, **kw)), np.polyfit(x, y, 5, **kw),
                                   rtol=1e-11, atol=1e-12)
    # 2-D y: one fit per column.
    y2 = np.stack([y, x**3], axis=1)
    c2 = te.polyfit(x, y2, 3)
    assert c2.shape == (4, 2)
    np.testing.assert_allclose(f64(c2), np.polyfit(x, y2, 3), rtol=1e-11, atol=1e-12)
    # full=True: (p, residuals, rank, s, rcond); the default rcond is len(x) * 2^-104.
    c, res, rank, s, rcond = te.polyfit(x, y, 5, full=True)
    cn, resn, rankn, sn, _ = np.polyfit(x, y, 5, full=True)
    assert rank == rankn == 6 and rcond == 40 * 2.0**-104
    np.testing.assert_allclose(f64(res), resn, rtol=1e-9)
    np.testing.assert_allclose(f64(s), sn, rtol=1e-12)
    # cov=True and cov='unscaled', as NumPy.
    for cov in (True, "unscaled"):
        cc, v = te.polyfit(x, y, 3, cov=cov)
        ccn, vn = np.polyfit(x, y, 3, cov=cov)
        np.testing.assert_allclose(f64(v), vn, rtol=1e-9, atol=1e-14)  # zeros in theory: noise


def test_polyfit_recovers_an_exact_polynomial_where_float64_cannot():
    y = te.polyval(C8, X8.astype(ddouble))
    assert all(exact(v) == sum(int(c) * Fraction(t) ** (8 - i) for i, c in enumerate(C8))
               for v, t in zip(y, X8))  # the data are exact
    c = te.polyfit(X8, y, 8)
    assert c.dtype == ddouble
    err = max(abs(exact(a) - int(b)) for a, b in zip(c, C8)) / 7
    assert err < 1e-20
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", np.exceptions.RankWarning)
        err64 = np.max(np.abs(np.polyfit(X8, f64(y), 8) - C8)) / 7
    assert err64 > 1e-9  # float64 loses two thirds of its digits


def test_polyfit_errors_and_rank_warning():
    x = np.arange(5.0)
    with pytest.raises(ValueError):
        te.polyfit(x, x, -1)
    with pytest.raises(TypeError):
        te.polyfit(np.ones((2, 2)), np.ones(2), 1)
    with pytest.raises(TypeError):
        te.polyfit([], [], 1)
    with pytest.raises(TypeError):
        te.polyfit(x, x[:4], 1)
    with pytest.raises(TypeError):
        te.polyfit(x, x, 1, w=np.ones(4))
    with pytest.raises(TypeError):
        te.polyfit(x, x + 1j, 1)
    with pytest.raises(ValueError):
        te.polyfit(x, x, 4, cov=True)  # needs more points than coefficients
    # Degree 6 through 5 points is rank deficient: RankWarning, as NumPy.
    with pytest.warns(np.exceptions.RankWarning):
        te.polyfit(x, x, 6)
    # All points at 0: the power columns are zero, no division by zero.
    with np.errstate(all="raise"), pytest.warns(np.exceptions.RankWarning):
        c = te.polyfit(np.zeros(4), np.ones(4), 2)
    assert f64(c).tolist() == [0.0, 0.0, 1.0]
