"""The complex factorizations of tandem_linalg_complex.h against NumPy
complex128 (LAPACK through OpenBLAS, one thread), side by side in one run.

The tandem routines are called through the bindings of tandem_extra._dtype
(_linalg_z*) on (1, n, n, 4) float64 arrays, one thread, so the times are
those of the C++ code plus one copy; NumPy's are the floor. Times are medians
of interleaved rounds; the ratio is tandem / NumPy.

Usage: PYTHONPATH=build/python python3 bench/bench_linalg_complex.py [--sizes 100 300] [--repeat 3]
"""
import argparse
import os
import statistics
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402

import tandem_extra  # noqa: E402
from tandem_extra import _dtype as D  # noqa: E402


def quads(a):
    q = np.zeros((1,) + a.shape + (4,))
    q[0, ..., 0], q[0, ..., 2] = a.real, a.imag
    return q


def cases(n):
    rng = np.random.default_rng(3)
    a = rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))
    h = (a + a.conj().T) / 2
    p = a @ a.conj().T + n * np.eye(n)
    b = rng.standard_normal((n, 1)) + 0j

    def solve():
        q, ip, x = quads(a), np.zeros((1, n), np.int64), quads(b)
        D._linalg_zgetrf(q, ip)
        D._linalg_zgetrs(q, ip, x)

    def qr():
        q, t = quads(a), np.zeros((1, n, 4))
        D._linalg_zgeqrf(q, t)
        D._linalg_zungqr(q, t)

    def svd(uv):
        u = np.zeros((1, n, n, 4)) if uv else None
        vh = np.zeros((1, n, n, 4)) if uv else None
        return lambda: D._linalg_zgesvd(quads(a), np.zeros((1, n, 2)), u, vh)

    return [
        ("solve", solve, lambda: np.linalg.solve(a, b)),
        ("cholesky", lambda: D._linalg_zpotrf(quads(p)), lambda: np.linalg.cholesky(p)),
        ("qr", qr, lambda: np.linalg.qr(a)),
        ("eigh", lambda: D._linalg_zheev(quads(h), np.zeros((1, n, 2)), True),
         lambda: np.linalg.eigh(h)),
        ("eigvalsh", lambda: D._linalg_zheev(quads(h), np.zeros((1, n, 2)), False),
         lambda: np.linalg.eigvalsh(h)),
        ("svd", svd(True), lambda: np.linalg.svd(a, full_matrices=False)),
        ("svdvals", svd(False), lambda: np.linalg.svd(a, compute_uv=False)),
    ]


def timed(f):
    t0 = time.perf_counter()
    f()
    return time.perf_counter() - t0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", type=int, nargs="+", default=[100, 300])
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    tandem_extra.set_num_threads(1)
    print("| n | function | tandem (s) | NumPy complex128 (s) | ratio |")
    print("|---|---|---|---|---|")
    for n in args.sizes:
        for name, ours, ref in cases(n):
            t1, t0 = [], []
            for _ in range(args.repeat):  # interleaved rounds
                t1.append(timed(ours))
                t0.append(timed(ref))
            m1, m0 = statistics.median(t1), statistics.median(t0)
            print("| %d | %s | %.4f | %.5f | %.0f |" % (n, name, m1, m0, m1 / m0))


if __name__ == "__main__":
    main()
