"""Per-call cost of tandem's Python scalars against the Python peers with
about the same precision, measured in one run: Python float (53 bits, the
floor), tandem.Float128 (about 106 bits), gmpy2.mpfr and mpmath.mpf at 106
bits. Prints ns per call and the ratio to tandem (above 1: slower).

Usage: PYTHONPATH=build/python python3 bench/bench_python.py [--number N]
"""
import argparse
import math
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--number", type=int, default=200000)
    args = parser.parse_args()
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
