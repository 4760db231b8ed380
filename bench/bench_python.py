"""Per-call cost of tandem's Python scalars against the Python peers with
about the same precision, measured in one run: Python float (53 bits, the
floor), tandem.Float128 (about 106 bits), gmpy2.mpfr and mpmath.mpf at 106
bits. Prints ns per call and the ratio to tandem (above 1: slower), then the
ratios tandem/gmpy2 (below 1: tandem is faster), each the median over
interleaved rounds in this one process.

Usage: PYTHONPATH=build/python python3 bench/bench_python.py [--number N]
           [--rounds R] [--json PATH] [--ratios-only]
"""
import argparse
import json
import math
import platform
import statistics
import sys
import time
import timeit

import tandem
from tandem import Float128

try:
    import gmpy2
except ImportError:  # optional peer
    gmpy2 = None
import mpmath


def cases():
    x, y = 1.2345678901234567, 0.9876543210987654
    fx, fy = Float128(x) / Float128(3.0), Float128(y) / Float128(7.0)
    yield "add", {"float": lambda: x + y, "tandem": lambda: fx + fy}
    yield "mul", {"float": lambda: x * y, "tandem": lambda: fx * fy}
    yield "div", {"float": lambda: x / y, "tandem": lambda: fx / fy}
    yield "sqrt", {"float": lambda: math.sqrt(x), "tandem": lambda: tandem.sqrt(fx)}
    yield "exp", {"float": lambda: math.exp(x), "tandem": lambda: tandem.exp(fx)}
    yield "log", {"float": lambda: math.log(x), "tandem": lambda: tandem.log(fx)}
    yield "sin", {"float": lambda: math.sin(x), "tandem": lambda: tandem.sin(fx)}
    yield "str", {"float": lambda: repr(x), "tandem": lambda: str(fx)}
    yield "parse", {"float": lambda: float("0.1234567890123456789012345678901"),
                    "tandem": lambda: Float128("0.1234567890123456789012345678901")}


def peers():
    mpmath.mp.prec = 106
    mx, my = mpmath.mpf(1.2345678901234567) / 3, mpmath.mpf(0.9876543210987654) / 7
    ops = {
        "add": lambda: mx + my, "mul": lambda: mx * my, "div": lambda: mx / my,
        "sqrt": lambda: mpmath.sqrt(mx), "exp": lambda: mpmath.exp(mx),
        "log": lambda: mpmath.log(mx), "sin": lambda: mpmath.sin(mx),
        "str": lambda: mpmath.nstr(mx, 32),
        "parse": lambda: mpmath.mpf("0.1234567890123456789012345678901"),
    }
    out = {"mpmath": ops}
    if gmpy2 is not None:
        ctx = gmpy2.get_context()
        ctx.precision = 106
        gx = gmpy2.mpfr(1.2345678901234567) / 3
        gy = gmpy2.mpfr(0.9876543210987654) / 7
        out["gmpy2"] = {
            "add": lambda: gx + gy, "mul": lambda: gx * gy, "div": lambda: gx / gy,
            "sqrt": lambda: gmpy2.sqrt(gx), "exp": lambda: gmpy2.exp(gx),
            "log": lambda: gmpy2.log(gx), "sin": lambda: gmpy2.sin(gx),
            "str": lambda: format(gx, ".32g"),
            "parse": lambda: gmpy2.mpfr("0.1234567890123456789012345678901"),
        }
    return out


# tandem/gmpy2 cases: (name, statement, setup) pairs run on the same values.
# The in-place statements work on a private copy made in the setup; the
# factors stay near 1 so that the values stay ordinary over many loops.
RATIO_CASES = [
    ("a + b", "a + b", ""), ("a - b", "a - b", ""), ("a * b", "a * b", ""),
    ("a / b", "a / b", ""),
    ("sqrt(a)", "sqrt(a)", ""),
    ("a += b", "c += b", "c = a + z"), ("a -= b", "c -= b", "c = a + z"),
    ("a *= u", "c *= u", "c = a + z"), ("a /= u", "c /= u", "c = a + z"),
    ("a == b", "a == b", ""), ("a < b", "a < b", ""), ("a >= b", "a >= b", ""),
    ("exp(a)", "exp(a)", ""), ("log(a)", "log(a)", ""), ("sin(a)", "sin(a)", ""),
]


def ratio_namespaces():
    """The values of RATIO_CASES for tandem and for gmpy2 at 106 bits."""
    import gmpy2
    gmpy2.get_context().precision = 106
    x, y, u = 1.2345678901234567, 0.9876543210987654, 1.0000000001
    t = {"a": Float128(x) / Float128(3.0), "b": Float128(y) / Float128(7.0),
         "u": Float128(u), "z": Float128(0.0), "sqrt": tandem.sqrt, "exp": tandem.exp,
         "log": tandem.log, "sin": tandem.sin}
    g = {"a": gmpy2.mpfr(x) / 3, "b": gmpy2.mpfr(y) / 7, "u": gmpy2.mpfr(u),
         "z": gmpy2.mpfr(0.0), "sqrt": gmpy2.sqrt, "exp": gmpy2.exp, "log": gmpy2.log,
         "sin": gmpy2.sin}
    return t, g


def ratio_rows(rounds=7, number=100000, repeat=3):
    """Rows of the tandem/gmpy2 table, one per case: the op, the median of the
    per-round ratios, and the median ns per call of each side. In each round
    every case times tandem and gmpy2 alternately, `repeat` times each, and
    keeps the fastest of each side; the order alternates from round to round.
    The clock is the process's CPU time, so that time the shared machine gives
    to other processes is not counted against either side."""
    t_ns, g_ns = {}, {}
    tn, gn = ratio_namespaces()
    timers = {name: (timeit.Timer(stmt, setup, timer=time.process_time, globals=tn),
                     timeit.Timer(stmt, setup, timer=time.process_time, globals=gn))
              for name, stmt, setup in RATIO_CASES}
    for r in range(max(rounds, 1)):
        for name, (tt, gt) in timers.items():
            pair = [(t_ns, tt), (g_ns, gt)]
            best = {}
            for _ in range(repeat):
                for store, timer in (pair if r % 2 == 0 else pair[::-1]):
                    ns = timer.timeit(number) / number * 1e9
                    best[id(store)] = min(best.get(id(store), ns), ns)
            t_ns.setdefault(name, []).append(best[id(t_ns)])
            g_ns.setdefault(name, []).append(best[id(g_ns)])
    rows = []
    for name, _, _ in RATIO_CASES:
        ratios = [a / b for a, b in zip(t_ns[name], g_ns[name])]
        rows.append({"op": name, "ratio": round(statistics.median(ratios), 3),
                     "tandem_ns": round(statistics.median(t_ns[name]), 1),
                     "gmpy2_ns": round(statistics.median(g_ns[name]), 1),
                     "rounds": len(ratios)})
    return rows


def print_ratio_rows(rows):
    print(f"\n{'op':10}{'tandem/gmpy2':>14}{'tandem ns':>12}{'gmpy2 ns':>11}"
          f"   (median over {rows[0]['rounds']} interleaved rounds)")
    for row in rows:
        print(f"{row['op']:10}{row['ratio']:14.2f}{row['tandem_ns']:12.1f}{row['gmpy2_ns']:11.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--number", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=7,
                        help="interleaved rounds of the tandem/gmpy2 ratios (at least 7)")
    parser.add_argument("--json", metavar="PATH",
                        help="write the tandem/gmpy2 rows as JSON to PATH")
    parser.add_argument("--ratios-only", action="store_true",
                        help="only the tandem/gmpy2 ratios")
    args = parser.parse_args()
    if gmpy2 is not None:
        rows = ratio_rows(max(args.rounds, 7), max(args.number // 4, 1))
        print_ratio_rows(rows)
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"python": platform.python_version(), "gmpy2": gmpy2.version(),
                           "tandem_vs_gmpy2": rows}, f, indent=1)
                f.write("\n")
    elif args.json or args.ratios_only:
        sys.exit("the tandem/gmpy2 ratios need gmpy2")
    if args.ratios_only:
        return
    others = peers()
    libs = ["float", "tandem"] + list(others)
    print(f"{'op':6}" + "".join(f"{lib:>18}" for lib in libs) + "   (ns per call, ratio to tandem)")
    for name, fns in cases():
        for lib, ops in others.items():
            fns[lib] = ops[name]
        times = {lib: min(timeit.repeat(fn, number=args.number, repeat=5)) / args.number * 1e9
                 for lib, fn in fns.items()}
        base = times["tandem"]
        print(f"{name:6}" + "".join(f"{times[lib]:9.0f} ({times[lib] / base:5.2f})" for lib in libs))


if __name__ == "__main__":
    main()
