"""tandem at work: problems where binary64 runs out of digits.

1. pi by the Gauss-Legendre (AGM) iteration, to the full 32 digits.
2. An ill-conditioned linear system: the 9x9 Hilbert matrix, condition
   number ~5e11, solved by Gaussian elimination in binary64 and in Float128.
"""
from fractions import Fraction

import tandem
from tandem import Float128


def agm_pi():
    one, two, four = Float128(1.0), Float128(2.0), Float128(4.0)
    a, b = one, one / tandem.sqrt(two)
    t, p = Float128(0.25), one
    for _ in range(4):
        a_next = (a + b) / two
        b = tandem.sqrt(a * b)
        d = a - a_next
        t -= p * d * d
        p *= two
        a = a_next
    s = a + b
    return s * s / (four * t)


def solve(matrix, rhs, zero):
    """Gaussian elimination without pivoting (Hilbert matrices are positive definite)."""
    n = len(rhs)
    m = [row[:] + [r] for row, r in zip(matrix, rhs)]
    for k in range(n):
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            for j in range(k, n + 1):
                m[i][j] = m[i][j] - f * m[k][j]
    x = [zero] * n
    for i in reversed(range(n)):
        s = m[i][n]
        for j in range(i + 1, n):
            s = s - m[i][j] * x[j]
        x[i] = s / m[i][i]
    return x


def hilbert_demo(n=9):
    # Right-hand side b = H * (1, ..., 1), computed exactly, so the solution is all ones.
    exact_b = [sum(Fraction(1, i + j + 1) for j in range(n)) for i in range(n)]
    h64 = [[1.0 / (i + j + 1) for j in range(n)] for i in range(n)]
    x64 = solve(h64, [float(v) for v in exact_b], 0.0)
    one = Float128(1.0)
    h128 = [[one / Float128(float(i + j + 1)) for j in range(n)] for i in range(n)]
    # b to double-double precision: numerator / denominator, both exact in binary64.
    b128 = [Float128(float(v.numerator)) / Float128(float(v.denominator)) for v in exact_b]
    x128 = solve(h128, b128, Float128())
    print(f"Hilbert system, n = {n}: solution should be all ones")
    print(f"  {'binary64':>24}   {'Float128':>36}")
    for a, b in zip(x64, x128):
        print(f"  {a:24.17f}   {str(b):>36}")
    worst64 = max(abs(v - 1.0) for v in x64)
    worst128 = max(abs(float(Fraction(str(v)) - 1)) for v in x128)
    print(f"  worst error: binary64 {worst64:.1e}, Float128 {worst128:.1e}")


def main():
    print(__doc__)
    p = agm_pi()
    print("pi by 4 AGM steps :", p)
    print("tandem.pi         :", tandem.pi)
    print("difference        :", p - tandem.pi)
    print()
    hilbert_demo()


if __name__ == "__main__":
    main()
