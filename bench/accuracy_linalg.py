"""Accuracy of tandem_extra.linalg against 300-bit arithmetic (python-flint's arb_mat).

Every problem is an exact ddouble matrix: random Gaussian, graded
(D1 G D2, D = 10^(k i / n)), Hilbert, Vandermonde on equispaced points of
[-1, 1], and U diag(s) V^T with prescribed condition number kappa (s
geometric from 1 to 1/kappa, U and V random orthogonal to 2^-250, formed at
300 bits and then rounded once to ddouble: the rounded matrix is the
problem). Symmetric positive definite companions for cholesky and eigh:
G^T G / n + I, D (G^T G / n + I) D, Hilbert, U diag(s) U^T.

Each residual is computed at 300 bits from the exact ddouble inputs and
outputs (the ddouble values are exact binary fractions, so converting them to
arb is exact), and reported in units of n * 2^-104 * |A| (max norm, n the
largest dimension) together with its decimal digits, -log10 of the relative
backward error:

- solve     |b - A x| / (|A| |x|), and componentwise max_i |b - A x|_i / (|A| |x|)_i
- qr        |A - Q R| / |A| and |Q^T Q - I|
- cholesky  |A - L L^T| / |A|              (SPD companions)
- eigh      |A V - V diag(w)| / |A| and |V^T V - I|   (SPD companions)
- svd       |A - U S V^T| / |A| and max(|U^T U - I|, |V V^T - I|)

and the forward accuracy of solve in bits, -log2(|x - x_true| / |x_true|),
x_true the 300-bit solution of the same ddouble system. NumPy's float64
LAPACK runs on the float64 rounding of each matrix for contrast: its
backward errors in units of n * 2^-53 * |A| (of that float64 matrix), its
forward bits against the ddouble problem's x_true. kappa is the infinity-norm
condition number of the ddouble matrix, at 300 bits.

Usage (about 10 s; needs python-flint: pip install python-flint):

    PYTHONPATH=build/python python3 bench/accuracy_linalg.py [--sizes 10 30 100] [--quick]

prints the three markdown tables of docs/accuracy.md, section "Linear algebra".
"""
import argparse
import math
import os
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

try:
    import flint  # noqa: E402
except ImportError:  # pragma: no cover
    raise SystemExit("bench/accuracy_linalg.py needs python-flint (pip install python-flint)")

import tandem_extra.linalg as L  # noqa: E402
from tandem_extra import as_ddouble, as_rows, ddouble  # noqa: E402

PREC = 300
U_DD = 2.0**-104
U_64 = 2.0**-53
KAPPAS = (1e2, 1e8, 1e12, 1e16, 1e20, 1e25, 1e30)
GRADE = 12  # graded family: row scales 10^(12 i / n), column scales 10^(-12 j / n)

arb_mat = flint.arb_mat


# --- exact conversions between ddouble and arb ---------------------------------

def to_arb(a):
    """The exact value of a ddouble or float64 array (1-D: a column) as an arb_mat."""
    a = np.asarray(a)
    if a.ndim == 1:
        a = a[:, None]
    if a.dtype == ddouble:
        r = as_rows(a)
        return arb_mat(r[..., 0].tolist()) + arb_mat(r[..., 1].tolist())
    return arb_mat(np.asarray(a, dtype=np.float64).tolist())


def mids(m):
    """The midpoints of an arb_mat rounded to float64 (enough to report a residual)."""
    return np.array([[float(e) for e in row] for row in m.tolist()], dtype=np.float64).reshape(
        m.nrows(), m.ncols())


def to_dd(m):
    """An arb_mat rounded to ddouble: high part the float64 nearest, low part the rest."""
    rows = m.tolist()
    hi = np.array([[float(e) for e in row] for row in rows]).reshape(m.nrows(), m.ncols())
    lo = np.array([[float(e - flint.arb(h)) for e, h in zip(row, hrow)]
                   for row, hrow in zip(rows, hi)]).reshape(hi.shape)
    s = hi + lo  # renormalise (Fast2Sum: |lo| <= ulp(hi))
    lo = lo - (s - hi)
    return as_ddouble(np.stack([s, lo], axis=-1))


def hi_part(a):
    """The float64 rounding of a ddouble array (its high part); float64 unchanged."""
    a = np.asarray(a)
    return np.ascontiguousarray(as_rows(a)[..., 0]) if a.dtype == ddouble else a


def amax(m):
    return float(np.max(np.abs(mids(m)))) if m.nrows() and m.ncols() else 0.0


def norm_inf(m):
    """The infinity norm (largest row sum of magnitudes) of an arb_mat, in float64."""
    return float(np.max(np.sum(np.abs(mids(m)), axis=1)))


def abs_arb(m):
    """Entrywise |m| (midpoints; used only for the scale of a residual)."""
    return arb_mat(np.abs(mids(m)).tolist())


def eye(n):
    return arb_mat(n, n, [1 if i == j else 0 for i in range(n) for j in range(n)])


def diag(v):
    n = len(v)
    m = arb_mat(n, n)
    for i in range(n):
        m[i, i] = v[i]
    return m


# --- the matrix families ----------------------------------------------------------

def orthogonal(rng, n):
    """A random orthogonal arb_mat, orthogonal to about 2^-250: NumPy's float64 Q of a
    Gaussian matrix, then Newton-Schulz steps X <- X (3 I - X^T X) / 2 at 300 bits
    (each squares the departure from orthogonality: 1e-16, 1e-32, 1e-64, ...)."""
    x = to_arb(np.linalg.qr(rng.standard_normal((n, n)))[0])
    i3 = eye(n) * 3
    for _ in range(5):
        x = x * (i3 - x.transpose() * x) * flint.arb(0.5)
    return x


def families(rng, n):
    """(name, general matrix, SPD companion or None), all ddouble."""
    out = []
    g = rng.standard_normal((n, n))
    ga = to_arb(g)
    spd = ga.transpose() * ga * flint.arb(1.0 / n) + eye(n)
    out.append(("Gaussian", g.astype(ddouble), to_dd(spd)))
    d1 = diag([flint.arb(10) ** (flint.arb(GRADE * i) / n) for i in range(n)])
    d2 = diag([flint.arb(10) ** (flint.arb(-GRADE * i) / n) for i in range(n)])
    out.append(("graded 10^%d" % GRADE, to_dd(d1 * to_arb(rng.standard_normal((n, n))) * d2),
                to_dd(d1 * spd * d1)))
    h = arb_mat(n, n, [flint.arb(1) / (i + j + 1) for i in range(n) for j in range(n)])
    hd = to_dd(h)
    out.append(("Hilbert", hd, hd))
    t = np.linspace(-1.0, 1.0, n)
    v = arb_mat(n, n, [flint.arb(t[i]) ** (n - 1 - j) for i in range(n) for j in range(n)])
    out.append(("Vandermonde [-1, 1]", to_dd(v), None))
    for kappa in KAPPAS:
        u, w = orthogonal(rng, n), orthogonal(rng, n)
        s = diag([flint.arb(kappa) ** (flint.arb(-i) / max(n - 1, 1)) for i in range(n)])
        out.append(("kappa 1e%d" % round(math.log10(kappa)), to_dd(u * s * w.transpose()),
                    to_dd(u * s * u.transpose())))
    return out


# --- measurements ----------------------------------------------------------------------

def rel(res, scale, n, unit):
    return amax(res) / scale / (n * unit)


def bits(x, xt):
    e = amax(to_arb(x) - xt) / amax(xt)
    return math.inf if e == 0 else -math.log2(e)


def measure(lib, a, spd, b, xt):
    """Backward errors (in units of n * unit * |A|) and the forward bits of one library:
    lib is 'dd' (tandem_extra.linalg on the ddouble matrices) or 'f64' (NumPy on their
    float64 roundings)."""
    if lib == "dd":
        mod, unit, conv = L, U_DD, (lambda m: m)
    else:
        mod, unit, conv = np.linalg, U_64, hi_part
    a = conv(a)
    n = a.shape[0]
    aa = to_arb(a)
    na = amax(aa)
    out = {}
    x = mod.solve(a, conv(b))
    out["solve"] = rel(to_arb(conv(b)) - aa * to_arb(x), na * amax(to_arb(x)), n, unit)
    # Componentwise (Oettli-Prager): max_i |r_i| / (|A| |x|)_i, the measure that a
    # graded matrix does not flatter (its normwise |A| |x| is far above |A x|).
    r = np.abs(mids(to_arb(conv(b)) - aa * to_arb(x)))
    ax = mids(abs_arb(aa) * abs_arb(to_arb(x)))
    out["solve_cw"] = float(np.max(np.where(ax > 0, r / np.where(ax > 0, ax, 1), 0))) / (n * unit)
    out["bits"] = bits(x, xt)
    q, r = mod.qr(a)
    qa = to_arb(q)
    out["qr"] = rel(aa - qa * to_arb(r), na, n, unit)
    out["qr_orth"] = rel(qa.transpose() * qa - eye(n), 1.0, n, unit)
    uu, s, vt = mod.svd(a)
    ua, va = to_arb(uu), to_arb(vt)
    out["svd"] = rel(aa - ua * diag(to_arb(s).entries()) * va, na, n, unit)
    out["svd_orth"] = max(rel(ua.transpose() * ua - eye(n), 1.0, n, unit),
                          rel(va * va.transpose() - eye(n), 1.0, n, unit))
    if spd is not None:
        spd = conv(spd)
        sa = to_arb(spd)
        ns = amax(sa)
        try:
            c = to_arb(mod.cholesky(spd))
            out["chol"] = rel(sa - c * c.transpose(), ns, n, unit)
        except np.linalg.LinAlgError:
            out["chol"] = "not SPD"
        w, vv = mod.eigh(spd)
        vva = to_arb(vv)
        out["eigh"] = rel(sa * vva - vva * diag(to_arb(w).entries()), ns, n, unit)
        out["eigh_orth"] = rel(vva.transpose() * vva - eye(n), 1.0, n, unit)
    return out


def cell(e, n, unit):
    if e is None:
        return "-"
    if isinstance(e, str):
        return e
    if e == 0:
        return "exact"
    return "%.2g (%.1f)" % (e, -math.log10(e * n * unit))


def bcell(b):
    if b == math.inf:
        return "exact"
    if b < 0.05:  # no correct bit (printed as 0.0 otherwise)
        return "0 (0)"
    return "%.1f (%.1f)" % (b, b * math.log10(2))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", type=int, nargs="+", default=[10, 30, 100])
    ap.add_argument("--quick", action="store_true", help="sizes 10 and 30 only")
    ap.add_argument("--seed", type=int, default=2026)
    args = ap.parse_args()
    sizes = [10, 30] if args.quick else args.sizes
    flint.ctx.prec = PREC
    rng = np.random.default_rng(args.seed)
    rows = []
    t0 = time.perf_counter()
    for n in sizes:
        for name, a, spd in families(rng, n):
            b = rng.standard_normal(n)
            aa = to_arb(a)
            xt = aa.solve(to_arb(b), algorithm="approx")
            ainv = aa.solve(eye(n), algorithm="approx")
            kappa = norm_inf(aa) * norm_inf(ainv)
            rows.append((name, n, kappa, measure("dd", a, spd, b, xt), measure("f64", a, spd, b, xt)))
    elapsed = time.perf_counter() - t0

    cols = [("solve", "solve"), ("solve_cw", "solve, componentwise"), ("qr", "qr A-QR"),
            ("qr_orth", "qr QᵀQ-I"), ("chol", "cholesky"), ("eigh", "eigh AV-VW"), ("eigh_orth", "eigh VᵀV-I"), ("svd", "svd A-USVᵀ"),
            ("svd_orth", "svd UᵀU-I, VVᵀ-I")]
    for lib, unit, title in ((3, U_DD, "ddouble (tandem_extra.linalg), units of n·2^-104·‖A‖"),
                             (4, U_64, "float64 (NumPy LAPACK), units of n·2^-53·‖A‖")):
        print("\n%s; (decimal digits of the relative backward error)\n" % title)
        print("| matrix | n | κ∞ | " + " | ".join(c[1] for c in cols) + " |")
        print("|---|---:|---:|" + "---:|" * len(cols))
        for r in rows:
            print("| %s | %d | %.1e | " % (r[0], r[1], r[2])
                  + " | ".join(cell(r[lib].get(k), r[1], unit) for k, _ in cols) + " |")
    print("\nForward accuracy of solve, bits (decimal digits) of |x - x_true| / |x_true|\n")
    print("| matrix | n | κ∞ | 104 - log2 κ | ddouble | float64 |")
    print("|---|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %s | %d | %.1e | %.1f | %s | %s |" % (
            r[0], r[1], r[2], 104 - math.log2(r[2]), bcell(r[3]["bits"]), bcell(r[4]["bits"])))
    print("\nWorst over the families, per size; (decimal digits)\n")
    print("| library, units | n | " + " | ".join(c[1] for c in cols) + " |")
    print("|---|---:|" + "---:|" * len(cols))
    for lib, unit, title in ((3, U_DD, "ddouble, n·2^-104·‖A‖"), (4, U_64, "float64, n·2^-53·‖A‖")):
        for n in sizes:
            sel = [r[lib] for r in rows if r[1] == n]
            worst = [max((x[k] for x in sel if isinstance(x.get(k), float)), default=None)
                     for k, _ in cols]
            print("| %s | %d | " % (title, n) + " | ".join(cell(w, n, unit) for w in worst) + " |")
    print("(%.0f s, python-flint %s at %d bits, NumPy %s)" % (elapsed, flint.__version__, PREC,
                                                            np.__version__))


if __name__ == "__main__":
    main()
