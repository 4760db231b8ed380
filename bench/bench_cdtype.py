"""The complex dtype cddouble side by side in one run:

- element-wise add, multiply, divide, exp, abs on cddouble arrays, against
  NumPy's complex128 (the floor), a ddouble array of the same length (the
  real operation), and a Python loop over tandem.Complex128 values (what a
  user writes without the dtype), in ns per element;
- the matrix product (np.matmul, tandem_dense_zgemm: four real products on
  the planes) at n = 300 in GFLOPS, counting 8 n^3 real operations, one
  thread and all threads, against ddouble's real product (2 n^3) and
  complex128's (OpenBLAS, one thread).

Times are medians of interleaved rounds.

Usage: PYTHONPATH=build/python python3 bench/bench_cdtype.py [--n 100000] [--repeat 7]
"""
import argparse
import os
import statistics
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

import tandem  # noqa: E402
import tandem_extra as te  # noqa: E402
from tandem_extra import cddouble, ddouble  # noqa: E402


def timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def medians(cases, repeat):
    times = {k: [] for k in cases}
    for _ in range(repeat):
        for k, f in cases.items():
            times[k].append(timed(f))
    return {k: statistics.median(v) for k, v in times.items()}


def elementwise(n, n_loop, repeat):
    rng = np.random.default_rng(1)
    c = rng.standard_normal(n) + 1j * rng.standard_normal(n)
    d = rng.standard_normal(n) + 1j * rng.standard_normal(n)
    z, w = c.astype(cddouble), d.astype(cddouble)
    x, y = c.real.astype(ddouble), d.real.astype(ddouble)
    zs = [tandem.Complex128(v.real, v.imag) for v in c[:n_loop]]
    ws = [tandem.Complex128(v.real, v.imag) for v in d[:n_loop]]
    ops = {
        "add": (np.add, lambda a, b: a + b, True),
        "multiply": (np.multiply, lambda a, b: a * b, True),
        "divide": (np.divide, lambda a, b: a / b, True),
        "exp": (np.exp, te.exp, False),
        "abs": (np.absolute, tandem.abs, False),
    }
    print(f"element-wise, ns per element (arrays of {n}, Python loop of {n_loop})")
    print(f"{'op':10s} {'cddouble':>10s} {'complex128':>11s} {'ddouble':>9s} {'Py loop':>9s}"
          f" {'cdd/c128':>9s} {'loop/cdd':>9s}")
    for name, (uf, scalar, binary) in ops.items():
        if binary:
            cases = {"cdd": lambda: uf(z, w), "c128": lambda: uf(c, d), "dd": lambda: uf(x, y),
                     "loop": lambda: [scalar(a, b) for a, b in zip(zs, ws)]}
        else:
            cases = {"cdd": lambda: uf(z), "c128": lambda: uf(c), "dd": lambda: uf(x),
                     "loop": lambda: [scalar(a) for a in zs]}
        t = medians(cases, repeat)
        ns = {k: 1e9 * v / (n_loop if k == "loop" else n) for k, v in t.items()}
        print(f"{name:10s} {ns['cdd']:10.1f} {ns['c128']:11.1f} {ns['dd']:9.1f} {ns['loop']:9.1f}"
              f" {ns['cdd'] / ns['c128']:9.1f} {ns['loop'] / ns['cdd']:9.1f}")


def products(n, repeat):
    rng = np.random.default_rng(2)
    c = rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))
    d = rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))
    z, w = c.astype(cddouble), d.astype(cddouble)
    x, y = c.real.astype(ddouble), d.real.astype(ddouble)
    threads = te.get_num_threads()
    print(f"\nmatrix product n = {n}, GFLOPS (cddouble, complex128: 8 n^3; ddouble: 2 n^3)")
    rows = []
    for t in (1, threads):
        te.set_num_threads(t)
        tm = medians({"cdd": lambda: z @ w, "dd": lambda: x @ y, "c128": lambda: c @ d}, repeat)
        rows.append((t, 8 * n**3 / tm["cdd"] / 1e9, 2 * n**3 / tm["dd"] / 1e9,
                     8 * n**3 / tm["c128"] / 1e9, tm["cdd"], tm["dd"]))
    te.set_num_threads(threads)
    print(f"{'threads':>7s} {'cddouble':>9s} {'ddouble':>8s} {'c128(1t)':>9s} {'t_cdd/t_dd':>10s}")
    for t, gz, gd, gc, tz, td in rows:
        print(f"{t:7d} {gz:9.2f} {gd:8.2f} {gc:9.2f} {tz / td:10.2f}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=100000)
    ap.add_argument("--loop", type=int, default=20000)
    ap.add_argument("--matrix", type=int, default=300)
    ap.add_argument("--repeat", type=int, default=7)
    args = ap.parse_args()
    elementwise(args.n, args.loop, args.repeat)
    products(args.matrix, max(3, args.repeat // 2))


if __name__ == "__main__":
    main()
