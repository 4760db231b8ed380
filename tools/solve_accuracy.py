"""Forward accuracy of tandem_extra.linalg.solve (the binary64 LU refined in
double-double, tandem_gesv) against python-flint's arb_mat.solve at 300 bits,
beside the double-double LU alone (tandem_getrf + tandem_getrs), on
A = Q1 diag(s) Q2^T with Q1, Q2 orthogonal to double-double precision (the
Q of tandem_extra.linalg.qr of Gaussian matrices) and s geometric from 1 to
1/kappa; b Gaussian. Bits = -log2(max|x - x*| / max|x*|), x* the exact
solution of the stored double-double system.

Usage: PYTHONPATH=build/python python3 tools/solve_accuracy.py [--n 200] [--kappas 2,10,20]
"""
import argparse
import math

import flint
import numpy as np

import tandem_extra.linalg as L
from tandem_extra import as_rows, ddouble
from tandem_extra._dtype import _linalg_gesv, _linalg_getrf, _linalg_getrs


def matrix(n, kappa, rng):
    q1 = L.qr(rng.standard_normal((n, n)).astype(ddouble))[0]
    q2 = L.qr(rng.standard_normal((n, n)).astype(ddouble))[0]
    s = np.array([kappa ** (-i / (n - 1)) for i in range(n)]).astype(ddouble)
    return (q1 * s) @ q2.T


def to_arb(p):
    """arb_mat from a (rows, cols, 2) pair array: hi + lo exactly."""
    return flint.arb_mat([[flint.arb(float(h)) + flint.arb(float(l)) for h, l in row] for row in p])


def bits(x, ref):
    """-log2 of the max-norm relative error of the pairs x (n, 2) against arb ref."""
    err = max(abs(ref[i, 0] - (flint.arb(float(x[i, 0])) + flint.arb(float(x[i, 1]))))
              for i in range(x.shape[0]))
    big = max(abs(ref[i, 0]) for i in range(x.shape[0]))
    e = float((err / big).mid())
    return 120.0 if e == 0 else -math.log2(e)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--n", type=int, default=200)
    ap.add_argument("--kappas", default="2,4,6,8,10,12,14,16,20,25,30",
                    help="exponents e of kappa = 10^e")
    args = ap.parse_args()
    n = args.n
    rng = np.random.default_rng(11)
    flint.ctx.prec = 300
    print("n = %d; bits of solve (refined) and of the double-double LU vs arb at 300 bits" % n)
    print("| kappa | refined solve (bits) | solves | fallback | dd LU (bits) |")
    print("|---|---|---|---|---|")
    for e in (int(v) for v in args.kappas.split(",")):
        a = matrix(n, 10.0 ** e, rng)
        b = rng.standard_normal(n).astype(ddouble)
        pa = np.ascontiguousarray(as_rows(a)).reshape(1, n, n, 2)
        pb = np.ascontiguousarray(as_rows(b)).reshape(1, n, 1, 2).copy()
        x = pb.copy()
        _, steps, fb = _linalg_gesv(pa, x)
        lu = pa.copy()
        ipiv = np.zeros((1, n), dtype=np.int64)
        _linalg_getrf(lu, ipiv)
        y = pb.copy()
        _linalg_getrs(lu, ipiv, y)
        ref = to_arb(pa[0]).solve(to_arb(pb[0]))
        print("| 1e%d | %.1f | %d | %s | %.1f |" % (
            e, bits(x[0, :, 0], ref), steps[0], "yes" if fb[0] else "no", bits(y[0, :, 0], ref)))


if __name__ == "__main__":
    main()
