"""Times the NumPy dtype tandem_extra.ddouble at N elements against
tandem's (N, 2) array functions, NumPy float64 and numpy-quaddtype (IEEE
binary128 through SLEEF, when installed), in one run, and prints ratios.

- add, sub, mul, div on contiguous ddouble arrays against the matching
  tandem.*_arrays call on the same memory (target <= 1.1);
- np.sum and np.dot per element against add_arrays per element (target <= 2);
- sqrt, exp, log, sin, cos against numpy-quaddtype's SLEEF backend on the
  same N (target: at least 2 times faster).

numpy-quaddtype is a benchmark-only peer: pip install numpy-quaddtype. It is
run on one thread (numpy_quaddtype.set_num_threads(1)), like ddouble.

Usage: PYTHONPATH=build/python python3 bench/bench_dtype.py [--n N] [--repeat R]
"""
import argparse
import statistics
import time

import numpy as np

import tandem
from tandem_extra import as_ddouble, ddouble

try:
    import numpy_quaddtype as quad
except ImportError:
    quad = None


def median_times(contenders, repeat, budget):
    """Median seconds per call of each contender, called round robin; slow
    ones get fewer rounds (at least 3) so the run stays within budget."""
    first = {}
    for name, f in contenders.items():
        t0 = time.perf_counter()
        f()
        first[name] = time.perf_counter() - t0
    rounds = max(3, min(repeat, int(budget / max(sum(first.values()), 1e-9))))
    times = {name: [] for name in contenders}
    for _ in range(rounds):
        for name, f in contenders.items():
            t0 = time.perf_counter()
            f()
            times[name].append(time.perf_counter() - t0)
    return {name: statistics.median(t) for name, t in times.items()}, rounds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=10**6)
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--budget", type=float, default=30.0, help="seconds per group")
    args = parser.parse_args()
    n = args.n

    rng = np.random.default_rng(0)

    def rows(scale):
        hi = rng.uniform(0.5, 2.0, n) * scale
        lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-54
        return np.stack([hi, lo], axis=1)

    ra, rb = rows(1.0), rows(1.0)
    a, b = as_ddouble(ra), as_ddouble(rb)
    fa, fb = ra[:, 0].copy(), rb[:, 0].copy()
    if quad is not None:
        quad.set_num_threads(1)
        qt = quad.QuadPrecDType(backend="sleef")
        qa, qb = fa.astype(qt), fb.astype(qt)

    print(f"N = {n}, NumPy {np.__version__}")
    print(f"numpy-quaddtype: {quad.__version__ if quad else 'not installed'}")

    # Arithmetic against the row functions on the same memory.
    groups = [
        ("add", lambda: a + b, lambda: tandem.add_arrays(ra, rb)),
        ("sub", lambda: a - b, lambda: tandem.sub_arrays(ra, rb)),
        ("mul", lambda: a * b, lambda: tandem.mul_arrays(ra, rb)),
        ("div", lambda: a / b, lambda: tandem.div_arrays(ra, rb)),
    ]
    contenders = {"float64 a + b": lambda: fa + fb}
    for name, dd, rows_call in groups:
        contenders["ddouble " + name] = dd
        contenders[name + "_arrays"] = rows_call
        if quad is not None:
            contenders["quad " + name] = {"add": lambda: qa + qb, "sub": lambda: qa - qb,
                                          "mul": lambda: qa * qb, "div": lambda: qa / qb}[name]
    contenders["ddouble sum"] = lambda: np.sum(a)
    contenders["ddouble dot"] = lambda: np.dot(a, b)
    if quad is not None:
        contenders["quad sum"] = lambda: np.sum(qa)
        try:  # numpy-quaddtype's np.dot refuses its own dtype; matmul may work
            qa @ qb
            contenders["quad dot"] = lambda: qa @ qb
        except TypeError as e:
            print(f"quad dot: {e}".splitlines()[0])
    t, rounds = median_times(contenders, args.repeat, args.budget)

    def ns(name):
        return t[name] / n * 1e9

    print(f"\narithmetic ({rounds} rounds, medians, ns per element)")
    print(f"{'operation':10s} {'ddouble':>8s} {'*_arrays':>9s} {'ratio':>6s} {'quad':>8s} {'quad/dd':>8s}")
    for name, _, _ in groups:
        r = t["ddouble " + name] / t[name + "_arrays"]
        q = f"{ns('quad ' + name):8.2f} {t['quad ' + name] / t['ddouble ' + name]:8.2f}" if quad else ""
        print(f"{name:10s} {ns('ddouble ' + name):8.2f} {ns(name + '_arrays'):9.2f} {r:6.2f} {q}"
              f"   target ratio <= 1.1: {'met' if r <= 1.1 else 'missed'}")
    for name in ("sum", "dot"):
        r = t["ddouble " + name] / t["add_arrays"]
        q = (f"{ns('quad ' + name):8.2f} {t['quad ' + name] / t['ddouble ' + name]:8.2f}"
             if "quad " + name in t else f"{'fails':>8s}")
        print(f"{name:10s} {ns('ddouble ' + name):8.2f} {ns('add_arrays'):9.2f} {r:6.2f} {q}"
              f"   target ratio to add_arrays <= 2: {'met' if r <= 2 else 'missed'}")
    print(f"float64 a + b: {ns('float64 a + b'):.2f} ns per element")

    # Elementary functions against numpy-quaddtype.
    pos = a  # in [0.5, 2]: inside every domain
    funcs = {"sqrt": np.sqrt, "exp": np.exp, "log": np.log, "sin": np.sin, "cos": np.cos}
    contenders = {}
    for name, u in funcs.items():
        contenders["ddouble " + name] = (lambda u=u: u(pos))
        if quad is not None:
            contenders["quad " + name] = (lambda u=u: u(qa))
        contenders["float64 " + name] = (lambda u=u: u(fa))
    t, rounds = median_times(contenders, args.repeat, args.budget)
    print(f"\nfunctions on [0.5, 2] ({rounds} rounds, medians, ns per element)")
    print(f"{'function':10s} {'ddouble':>8s} {'quad':>8s} {'quad/dd':>8s} {'float64':>8s}")
    for name in funcs:
        if quad is not None:
            r = t["quad " + name] / t["ddouble " + name]
            q = f"{ns('quad ' + name):8.2f} {r:8.2f}"
            verdict = f"   target quad/dd >= 2: {'met' if r >= 2 else 'missed'}"
        else:
            q, verdict = f"{'-':>8s} {'-':>8s}", ""
        print(f"{name:10s} {ns('ddouble ' + name):8.2f} {q} {ns('float64 ' + name):8.2f}{verdict}")


if __name__ == "__main__":
    main()
