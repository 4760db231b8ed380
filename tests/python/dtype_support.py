"""Shared values and checks of the ddouble dtype tests."""
import math
from fractions import Fraction

import numpy as np
import tandem
from tandem_extra import as_rows, ddouble


def dd(hi, lo=0.0):
    """The ddouble with exactly these parts."""
    return ddouble._from_parts(hi, lo)


def exact(x):
    """The exact value hi + lo of a finite ddouble, as a Fraction."""
    return Fraction(x.hi) + Fraction(x.lo)


def nearest(v):
    """The nearest double-double of a rational, as (hi, lo)."""
    h = v.numerator / v.denominator
    r = v - Fraction(h)
    return h, r.numerator / r.denominator


def normalised(hi, lo):
    """The pair Float128(hi) + Float128(lo): the two-sum of the parts."""
    return ddouble(tandem.Float128(hi) + tandem.Float128(lo))


# Special rows: signed zeros, units, halves, the ends of the range, a value
# just below an integer, infinities and NaN.
SPECIAL = [dd(0.0), dd(-0.0), dd(1.0), dd(-1.0), dd(0.5), dd(-2.5), dd(2.5),
           dd(1.0, -2.0 ** -60), dd(-3.0, 2.0 ** -55), dd(5e-324), dd(2.0 ** -1022, 0.0),
           dd(1.7976931348623157e308, 9.9792015476735972e291), dd(1e300), dd(-1e-300),
           dd(math.inf), dd(-math.inf), dd(math.nan), dd(3.0), dd(7.0), dd(-0.75)]


def random_values(n, seed, spread=4):
    """n normalised pairs with random high parts of magnitude 10^-spread ..
    10^spread, both signs, and full random low parts."""
    rng = np.random.default_rng(seed)
    hi = rng.standard_normal(n) * 10.0 ** rng.uniform(-spread, spread, n)
    lo = hi * 2.0 ** -53 * rng.uniform(-1.0, 1.0, n)
    return [normalised(h, l) for h, l in zip(hi, lo)]


def array(values):
    return np.array(values, dtype=ddouble)


def assert_same_bits(got, want):
    """Equal bit for bit, except that NaN results are compared by class."""
    g = as_rows(np.ascontiguousarray(got, dtype=ddouble)).reshape(-1, 2)
    w = as_rows(np.ascontiguousarray(want, dtype=ddouble)).reshape(-1, 2)
    assert g.shape == w.shape
    gnan, wnan = np.isnan(g[:, 0]), np.isnan(w[:, 0])
    bad = np.flatnonzero(gnan != wnan)
    assert bad.size == 0, f"NaN class differs at {bad[:5]}: {g[bad[:5]]} vs {w[bad[:5]]}"
    keep = ~wnan
    gb, wb = g[keep].view(np.uint64), w[keep].view(np.uint64)
    diff = np.flatnonzero((gb != wb).any(axis=1))
    assert diff.size == 0, f"bits differ at {diff[:5]}: {g[keep][diff[:5]]} vs {w[keep][diff[:5]]}"
