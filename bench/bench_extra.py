"""Cost per value of tandem_extra's exact conversions, against `a + b` on two
Float128 measured in the same run (ratio above 1: slower than an addition).

The four conversions meant to cost no more than an addition per value are
parts, from_parts, to_rows and from_rows; the others are listed for scale.
Rounds of all cases are interleaved and the median of the rounds is reported,
since the machine is shared.

Usage: PYTHONPATH=build/python python3 bench/bench_extra.py [--rounds R]
"""
import argparse
import pickle
import statistics
import timeit
from fractions import Fraction

import tandem
import tandem_extra as te
from tandem import Float128


def bulk(n):
    many = [Float128(float(i)) / Float128(3.0) for i in range(n)]
    rows = te.to_rows(many)
    return [
        (f"to_rows, {n} values", lambda: te.to_rows(many), n),
        (f"from_rows, {n} rows", lambda: te.from_rows(rows), n),
    ]


def cases(sizes):
    a, b = Float128(1.0) / Float128(3.0), Float128(2.0) / Float128(7.0)
    hi, lo = te.parts(a)
    one = [a]
    one_row = te.to_rows(one)
    blob = te.to_bytes(a)
    # (name, callable, values handled per call)
    return [
        ("a + b", lambda: a + b, 1),
        ("parts(x)", lambda: te.parts(a), 1),
        ("from_parts(hi, lo)", lambda: te.from_parts(hi, lo), 1),
        *[case for n in sizes for case in bulk(n)],
        ("to_rows, 1 value", lambda: te.to_rows(one), 1),
        ("from_rows, 1 row", lambda: te.from_rows(one_row), 1),
        ("to_bytes(x)", lambda: te.to_bytes(a), 1),
        ("from_bytes(b)", lambda: te.from_bytes(blob), 1),
        ("key(x)", lambda: te.key(a), 1),
        ("pickle round trip", lambda: pickle.loads(pickle.dumps(a)), 1),
        ("to_float128(float)", lambda: te.to_float128(0.1), 1),
        ("to_float128(Fraction)", lambda: te.to_float128(Fraction(1, 3)), 1),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--rows", type=int, nargs="+", default=[100, 10000])
    ap.add_argument("--budget", type=float, default=0.05, help="seconds per case per round")
    args = ap.parse_args()
    table = cases(args.rows)
    numbers = []
    for _, fn, per in table:
        n, _ = timeit.Timer(fn).autorange()
        numbers.append(max(1, int(n * args.budget / 0.2)))
    samples = [[] for _ in table]
    for _ in range(args.rounds):
        for i, (_, fn, per) in enumerate(table):
            t = timeit.Timer(fn).timeit(numbers[i])
            samples[i].append(t / numbers[i] / per * 1e9)
    ns = [statistics.median(s) for s in samples]
    base = ns[0]
    print(f"| operation | ns per value | ratio to a + b |")
    print(f"|---|---:|---:|")
    for (name, _, _), v in zip(table, ns):
        print(f"| {name} | {v:.1f} | {v / base:.2f} |")


if __name__ == "__main__":
    main()
