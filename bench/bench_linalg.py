"""tandem_extra.linalg side by side in one run:

- ddouble (tandem_linalg.h), one thread and all threads;
- NumPy float64 (LAPACK through OpenBLAS, one thread: the floor);
- mpmath at 106 bits (mp.prec = 106) at a small size, its time also scaled
  by the cubic operation count to the benchmark's size (marked "~").

solve is the binary64 LU refined in double-double (tandem_gesv); the rows
"solve ... kappa 1e20" (where the refinement cannot converge and the
double-double LU solves) and "dd LU ..." (tandem_getrf + tandem_getrs alone,
with its GFLOPS, 2/3 n^3 over the time) show the fallback. The "path" column
says which ran: refined (number of solves) or fallback.

Times are medians of interleaved rounds. The error column is the backward
error of the ddouble result in units of n * 2^-104 * |A| (max norm, n the
largest dimension), computed in double-double: solve |b - A x| / (|A| |x|),
qr |A - Q R| / |A| and |Q^T Q - I|, eigh |A V - V diag(w)| / |A|, svd
|A - U S V^T| / |A|.

Usage: PYTHONPATH=build/python python3 bench/bench_linalg.py [--quick] [--repeat 3]
"""
import argparse
import os
import statistics
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # float64 on one thread
import numpy as np  # noqa: E402

import tandem_extra  # noqa: E402
import tandem_extra.linalg as L  # noqa: E402
from tandem_extra import as_rows, ddouble  # noqa: E402
from tandem_extra._dtype import _linalg_gesv, _linalg_getrf, _linalg_getrs  # noqa: E402

U = 2.0**-104


def f64(x):
    return np.asarray(x).astype(np.float64)


def path(name, m, b):
    """Which path tandem_gesv took on m x = b: "refined (k solves)" or "fallback"."""
    n = m.shape[0]
    p = np.ascontiguousarray(as_rows(m)).reshape(1, n, n, 2)
    x = np.ascontiguousarray(as_rows(b)).reshape(1, n, 1, 2).copy()
    _, steps, fb = _linalg_gesv(p, x)
    return "fallback" if fb[0] else "refined (%d solves)" % steps[0]


def timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def dmax(x):
    return float(np.max(np.abs(np.asarray(x, dtype=ddouble))).astype(np.float64))


def cases(quick):
    rng = np.random.default_rng(7)
    s = (lambda n: n // 10) if quick else (lambda n: n)
    n_solve, (qm, qn), n_eigh, (sm, sn) = s(1000), (s(400), s(400)), s(100), (s(400), s(250))
    a = rng.standard_normal((n_solve, n_solve))
    b = rng.standard_normal(n_solve)
    q = rng.standard_normal((qm, qn))
    h = rng.standard_normal((n_eigh, n_eigh))
    h = h + h.T
    v = rng.standard_normal((sm, sn))

    def err_solve(x):
        ad = a.astype(ddouble)
        r = b.astype(ddouble) - ad @ x
        return dmax(r) / (dmax(ad) * dmax(x) * n_solve) / U

    def err_qr(res):
        qd, r = res
        e1 = dmax(qd @ r - q.astype(ddouble)) / dmax(q.astype(ddouble))
        e2 = dmax(qd.T @ qd - np.eye(qd.shape[1], dtype=ddouble))
        return max(e1, e2) / U / max(qm, qn)

    def err_eigh(res):
        w, vv = res
        hd = h.astype(ddouble)
        return dmax(hd @ vv - vv * w) / dmax(hd) / U / n_eigh

    def err_svd(res):
        uu, ss, vt = res
        vd = v.astype(ddouble)
        return dmax((uu * ss) @ vt - vd) / dmax(vd) / U / max(sm, sn)

    def conditioned(n, kappa):
        q1 = L.qr(rng.standard_normal((n, n)).astype(ddouble))[0]
        q2 = L.qr(rng.standard_normal((n, n)).astype(ddouble))[0]
        sv = np.array([kappa ** (-i / (n - 1)) for i in range(n)]).astype(ddouble)
        return (q1 * sv) @ q2.T

    ill = conditioned(n_solve, 1e20)
    ad, bd, illd = a.astype(ddouble), b.astype(ddouble), ill

    def err_solve_of(m):
        def err(x):
            r = bd - m @ x
            return dmax(r) / (dmax(m) * dmax(x) * n_solve) / U
        return err

    def dd_lu():
        p = np.array(as_rows(ad), dtype=np.float64, copy=True).reshape(1, n_solve, n_solve, 2)
        ipiv = np.zeros((1, n_solve), dtype=np.int64)
        _linalg_getrf(p, ipiv)
        y = np.ascontiguousarray(as_rows(bd)).reshape(1, n_solve, 1, 2).copy()
        _linalg_getrs(p, ipiv, y)
        return tandem_extra.as_ddouble(np.ascontiguousarray(y.reshape(n_solve, 2)))

    small = 6 if quick else 40
    return [
        ("solve n=%d" % n_solve, n_solve,
         lambda: L.solve(a.astype(ddouble), b.astype(ddouble)), lambda: np.linalg.solve(a, b),
         err_solve, ("lu_solve", small), lambda t: path("solve", ad, bd)),
        ("solve n=%d kappa 1e20" % n_solve, n_solve, lambda: L.solve(illd, bd),
         lambda: np.linalg.solve(f64(ill), b), err_solve_of(illd), ("lu_solve", small),
         lambda t: path("solve", illd, bd)),
        ("dd LU n=%d" % n_solve, n_solve, dd_lu, lambda: np.linalg.solve(a, b),
         err_solve_of(ad), ("lu_solve", small),
         lambda t: "%.2f GFLOPS" % (2.0 / 3.0 * n_solve**3 / t * 1e-9)),
        ("qr %dx%d" % (qm, qn), qn, lambda: L.qr(q.astype(ddouble)), lambda: np.linalg.qr(q),
         err_qr, ("qr", small), None),
        ("eigh n=%d" % n_eigh, n_eigh, lambda: L.eigh(h.astype(ddouble)),
         lambda: np.linalg.eigh(h), err_eigh, ("eigsy", small // 2), None),
        ("svd %dx%d" % (sm, sn), sn, lambda: L.svd(v.astype(ddouble), full_matrices=False),
         lambda: np.linalg.svd(v, full_matrices=False), err_svd, ("svd_r", small // 2), None),
    ]


def mpmath_time(kind, k, size, repeat):
    """mpmath at 106 bits on a k x k instance: (time at k, time scaled to size)."""
    try:
        import mpmath
    except ImportError:
        return None
    rng = np.random.default_rng(3)
    x = rng.standard_normal((k, k))
    mpmath.mp.prec = 106
    m = mpmath.matrix(x.tolist())
    if kind == "eigsy":
        m = m + m.T
    rhs = mpmath.matrix(rng.standard_normal(k).tolist())
    f = {
        "lu_solve": lambda: mpmath.lu_solve(m, rhs),
        "qr": lambda: mpmath.qr(m),
        "eigsy": lambda: mpmath.eigsy(m),
        "svd_r": lambda: mpmath.svd_r(m),
    }[kind]
    t = statistics.median(timed(f) for _ in range(repeat))
    mpmath.mp.prec = 53
    return t, t * (size / k) ** 3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="sizes / 10, one round (smoke test)")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    repeat = 1 if args.quick else args.repeat
    nthreads = tandem_extra.get_num_threads()
    print("ddouble linalg (threads: 1 and %d) beside NumPy float64 (1 thread) and mpmath "
          "(106 bits), NumPy %s" % (nthreads, np.__version__))
    print("| case | ddouble 1 thread (s) | ddouble %d threads (s) | float64 NumPy (s) | "
          "ratio dd(1)/f64 | mpmath at small n (s) | mpmath scaled (s) | backward error "
          "(n 2^-104 units) | path |" % nthreads)
    print("|---|---|---|---|---|---|---|---|---|")
    for name, size, fdd, f64, err, (kind, k), note in cases(args.quick):
        t1, tn, tf = [], [], []
        for _ in range(repeat):  # interleaved rounds
            tandem_extra.set_num_threads(1)
            t1.append(timed(fdd))
            tandem_extra.set_num_threads(nthreads)
            tn.append(timed(fdd))
            tf.append(timed(f64))
        e = err(fdd())
        mp = mpmath_time(kind, k, size, 1)
        m1, mn, mf = (statistics.median(t) for t in (t1, tn, tf))
        mps = ("%.3g (n=%d)" % (mp[0], k), "~%.3g" % mp[1]) if mp else ("-", "-")
        print("| %s | %.3f | %.3f | %.4f | %.0f | %s | %s | %.2f | %s |"
              % (name, m1, mn, mf, m1 / mf, mps[0], mps[1], e, note(m1) if note else ""))


if __name__ == "__main__":
    main()
