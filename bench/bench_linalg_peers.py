"""tandem_extra.linalg beside the other extended-precision libraries for Python.

One thread everywhere; every library gets the same float64 Gaussian matrices
(exact in all their formats), converted before the clock starts:

- ddouble        tandem_extra.linalg (double-double, about 106 bits);
- float64        NumPy's LAPACK through OpenBLAS (the floor);
- python-flint   arb_mat / acb_mat at 106 bits: solve (algorithm="approx", the
                 floating-point LU without error bounds), inv, det, and
                 acb_mat.eig(right=True) for eigh (flint has no symmetric
                 eigensolver, no QR and no SVD);
- xprec          xprec.linalg.qr and svd on xprec's ddouble (it has no solve,
                 inv, det or eigensolver); matmul;
- numpy-quaddtype  np.matmul on QuadPrecDType (binary128; np.linalg raises
                 TypeError on it: no linear algebra);
- mpmath         at 106 bits (mp.prec = 106): lu_solve, inverse, det, qr,
                 eigsy, svd_r (lu_solve and inverse add 10 guard bits of their own).

A library whose time at the benchmark's size would exceed --budget seconds
(estimated from a small instance) is timed at that small size and its time
scaled by the cubic operation count, marked "~". Times are medians of
--repeat interleaved rounds. For the solve cases up to n = 100 a second table
gives each library's forward accuracy in bits, -log2 |x - x_true| / |x_true|,
x_true computed at 300 bits (python-flint; without it mpmath) on the
instance that library ran. Libraries that are not installed are skipped.

Usage: PYTHONPATH=build/python python3 bench/bench_linalg_peers.py [--quick] [--repeat 3] [--budget 3]
"""
import argparse
import math
import os
import statistics
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # float64 on one thread
os.environ.setdefault("OMP_NUM_THREADS", "1")  # xprec's OpenMP loops on one thread
import numpy as np  # noqa: E402

import tandem_extra  # noqa: E402
import tandem_extra.linalg as L  # noqa: E402
from tandem_extra import as_rows, ddouble  # noqa: E402


def optional(name):
    try:
        return __import__(name)
    except ImportError:
        return None


flint = optional("flint")
xprec = optional("xprec")
if xprec is not None:
    import xprec.linalg  # noqa: F401
quad = optional("numpy_quaddtype")
mpmath = optional("mpmath")

# (name, kind, shape of the benchmark, shape of the small instance)
CASES = [
    ("solve n=1000", "solve", (1000, 1000), (40, 40)),
    ("solve n=100", "solve", (100, 100), (40, 40)),
    ("inv n=100", "inv", (100, 100), (40, 40)),
    ("det n=100", "det", (100, 100), (40, 40)),
    ("qr 400×400", "qr", (400, 400), (40, 40)),
    ("qr 100×100", "qr", (100, 100), (40, 40)),
    ("eigh n=100", "eigh", (100, 100), (20, 20)),
    ("eigh n=30", "eigh", (30, 30), (20, 20)),
    ("svd 400×250", "svd", (400, 250), (32, 20)),
    ("svd 100×60", "svd", (100, 60), (30, 18)),
    ("matmul 400×400", "matmul", (400, 400), (40, 40)),
]


def timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def problem(kind, shape, seed=11):
    rng = np.random.default_rng(seed)
    a = rng.standard_normal(shape)
    if kind == "eigh":
        a = a + a.T
    return a, rng.standard_normal(shape[0])


# --- the libraries: prepare(kind, a, b) -> a callable, or None if it lacks the function

def lib_ddouble(kind, a, b):
    ad, bd = a.astype(ddouble), b.astype(ddouble)
    return {
        "solve": lambda: L.solve(ad, bd), "inv": lambda: L.inv(ad), "det": lambda: L.det(ad),
        "qr": lambda: L.qr(ad), "eigh": lambda: L.eigh(ad),
        "svd": lambda: L.svd(ad, full_matrices=False), "matmul": lambda: ad @ ad,
    }[kind]


def lib_float64(kind, a, b):
    return {
        "solve": lambda: np.linalg.solve(a, b), "inv": lambda: np.linalg.inv(a),
        "det": lambda: np.linalg.det(a), "qr": lambda: np.linalg.qr(a),
        "eigh": lambda: np.linalg.eigh(a), "svd": lambda: np.linalg.svd(a, full_matrices=False),
        "matmul": lambda: a @ a,
    }[kind]


def lib_flint(kind, a, b):
    flint.ctx.prec = 106
    af = flint.arb_mat(a.tolist())
    bf = flint.arb_mat(b[:, None].tolist())
    f = {
        "solve": lambda: af.solve(bf, algorithm="approx"), "inv": lambda: af.inv(),
        "det": lambda: af.det(), "matmul": lambda: af * af,
    }.get(kind)
    if kind == "eigh":
        ac = flint.acb_mat(af)
        f = lambda: ac.eig(right=True, nonstop=True)  # noqa: E731
    return f


def lib_xprec(kind, a, b):
    ax = a.astype(xprec.ddouble)
    return {"qr": lambda: xprec.linalg.qr(ax),
            "svd": lambda: xprec.linalg.svd(ax, full_matrices=False),
            "matmul": lambda: ax @ ax}.get(kind)


def lib_quad(kind, a, b):
    if kind != "matmul":
        return None
    aq = a.astype(quad.QuadPrecDType())
    return lambda: np.matmul(aq, aq)


def lib_mpmath(kind, a, b):
    mpmath.mp.prec = 106
    m = mpmath.matrix(a.tolist())
    rhs = mpmath.matrix(b.tolist())
    return {
        "solve": lambda: mpmath.lu_solve(m, rhs), "inv": lambda: mpmath.inverse(m),
        "det": lambda: mpmath.det(m), "qr": lambda: mpmath.qr(m), "eigh": lambda: mpmath.eigsy(m),
        "svd": lambda: mpmath.svd_r(m), "matmul": lambda: m * m,
    }[kind]


LIBS = [("ddouble", lib_ddouble, True), ("float64 NumPy", lib_float64, True),
        ("python-flint 106", lib_flint, flint is not None), ("xprec", lib_xprec, xprec is not None),
        ("numpy-quaddtype", lib_quad, quad is not None), ("mpmath 106", lib_mpmath, mpmath is not None)]


# --- forward accuracy of solve --------------------------------------------------------

def solve_bits(name, a, b, x):
    """-log2 |x - x_true| / |x_true| (max norm), x_true at 300 bits; None if no reference."""
    if flint is not None:
        flint.ctx.prec = 300
        ref = flint.arb_mat(a.tolist()).solve(flint.arb_mat(b[:, None].tolist()), algorithm="approx")
        xt = [ref[i, 0] for i in range(len(b))]
        if name == "ddouble":
            r = as_rows(x)
            xs = [flint.arb(h) + flint.arb(lo) for h, lo in r]
        elif name == "python-flint 106":
            xs = [x[i, 0] for i in range(len(b))]
        elif name == "mpmath 106":
            # mpf._mpf_ is (sign, mantissa, exponent, bits): exact at 300 bits.
            xs = [(-1) ** v._mpf_[0] * flint.arb(int(v._mpf_[1])) * flint.arb(2) ** int(v._mpf_[2])
                  for v in x]
        else:
            xs = [flint.arb(float(v)) for v in x]
        err = max(float(abs(p - q)) for p, q in zip(xs, xt)) / max(float(abs(q)) for q in xt)
        flint.ctx.prec = 106
    elif mpmath is not None and len(b) <= 40:
        with mpmath.workprec(300):
            xt = mpmath.lu_solve(mpmath.matrix(a.tolist()), mpmath.matrix(b.tolist()))
            if name == "ddouble":
                xs = [mpmath.mpf(float(h)) + mpmath.mpf(float(lo)) for h, lo in as_rows(x)]
            else:
                xs = [mpmath.mpf(v) for v in x]
            err = float(max(abs(p - q) for p, q in zip(xs, xt)) / max(abs(q) for q in xt))
    else:
        return None
    return math.inf if err == 0 else -math.log2(err)


# --- the run ------------------------------------------------------------------------------

def run_case(name, kind, full, small, libs, repeat, budget):
    """{lib: (median seconds at the full size, scaled?, bits or None)}"""
    plan = {}
    for lname, make, _ in libs:
        af, bf = problem(kind, full)
        f = make(kind, af, bf)
        if f is None:
            continue
        if lname not in ("ddouble", "float64 NumPy", "numpy-quaddtype") and small != full:
            # Grow the instance by doubling while the next one is estimated within a
            # third of the budget; time the benchmark's size itself if that is within
            # the budget, else the largest instance reached, scaled by the cube.
            shape, t = small, timed(make(kind, *problem(kind, small)))
            while 2 * shape[0] <= full[0] and 8 * t <= budget / 3:
                shape = (2 * shape[0], 2 * shape[1])
                t = timed(make(kind, *problem(kind, shape)))
            scale = (full[0] / shape[0]) * (full[1] / shape[1]) * min(full) / min(shape)
            if t * scale > budget:
                asm, bsm = problem(kind, shape)
                plan[lname] = (make(kind, asm, bsm), scale, asm, bsm)
                continue
        plan[lname] = (f, 1.0, af, bf)
    times = {k: [] for k in plan}
    for _ in range(repeat):  # interleaved rounds
        for k, (f, _, _, _) in plan.items():
            times[k].append(timed(f))
    out = {}
    for k, (f, scale, a, b) in plan.items():
        bits = None
        if kind == "solve" and full[0] <= 100:
            bits = solve_bits(k, a, b, f())
        out[k] = (statistics.median(times[k]) * scale, scale != 1.0, a.shape, bits)
    return out


def fmt_time(t, scaled):
    s = "%.3g s" % t if t >= 0.01 else "%.2g ms" % (t * 1e3)
    return ("~" + s) if scaled else s


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true",
                    help="small sizes, one round, no estimate over 0.2 s (a smoke test, seconds)")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--budget", type=float, default=3.0,
                    help="seconds above which a library runs the small instance, scaled")
    args = ap.parse_args()
    repeat, budget, cases = args.repeat, args.budget, CASES
    if args.quick:
        repeat, budget = 1, 0.2
        cases = [(n + " (quick: /10)", k, tuple(max(2, d // 10) for d in f), tuple(max(2, d // 4) for d in s))
                 for n, k, f, s in CASES if f[0] <= 400]
    tandem_extra.set_num_threads(1)
    if quad is not None:
        quad.set_num_threads(1)
    if flint is not None:
        flint.ctx.threads = 1
    libs = [x for x in LIBS if x[2]]
    print("One thread. %s; skipped (not installed): %s" % (
        ", ".join("%s %s" % (n, v) for n, v in (
            ("NumPy", np.__version__), ("python-flint", getattr(flint, "__version__", None)),
            ("xprec", getattr(xprec, "__version__", None)),
            ("numpy-quaddtype", getattr(quad, "__version__", None)),
            ("mpmath", getattr(mpmath, "__version__", None))) if v),
        ", ".join(n for n, _, ok in LIBS if not ok) or "none"))
    names = [n for n, _, _ in libs]
    print("\n| case | " + " | ".join(names) + " |")
    print("|---|" + "---:|" * len(names))
    bits_rows = []
    for name, kind, full, small in cases:
        res = run_case(name, kind, full, small, libs, repeat, budget)
        ref = res["ddouble"][0]
        cells = []
        for n in names:
            if n not in res:
                cells.append("-")
                continue
            t, scaled, shape, _ = res[n]
            c = fmt_time(t, scaled)
            if n != "ddouble":
                c += " (%s)" % ("%.2g×" % (t / ref))
            if scaled:
                c += " at " + ("n=%d" % shape[0] if shape[0] == shape[1] else "%d×%d" % shape)
            cells.append(c)
        print("| %s | " % name + " | ".join(cells) + " |")
        if any(r[3] is not None for r in res.values()):
            bits_rows.append((name, res))
    if bits_rows:
        print("\nForward accuracy of solve, bits (on the instance each library ran)\n")
        print("| case | " + " | ".join(names) + " |")
        print("|---|" + "---:|" * len(names))
        for name, res in bits_rows:
            cells = []
            for n in names:
                r = res.get(n)
                if r is None or r[3] is None:
                    cells.append("-")
                else:
                    b = r[3]
                    cells.append(("exact" if b == math.inf else "%.1f" % max(b, 0.0))
                                 + (" (at n=%d)" % r[2][0] if r[1] else ""))
            print("| %s | " % name + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
