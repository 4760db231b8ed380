"""Times tandem.add_arrays, sub_arrays, mul_arrays and div_arrays against
NumPy's a + b on the same two (N, 2) float64 arrays, in one run, and prints
each as a ratio to NumPy.

NumPy's a + b reads the same 32 bytes per row and writes the same 16 into a
freshly allocated result, so it is the floor of any row-wise operation on
these arrays; a ratio near 1 means the operation runs at the speed of memory.

Usage: PYTHONPATH=build/python python3 bench/bench_arrays.py [--rows N] [--repeat R]
"""
import argparse
import statistics
import time

import numpy as np

import tandem

# Ratios to NumPy's a + b the operations are expected to stay within.
TARGETS = {"add": 1.3, "sub": 1.3, "mul": 1.5, "div": 2.3}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=10**6)
    parser.add_argument("--repeat", type=int, default=41)
    args = parser.parse_args()

    rng = np.random.default_rng(0)

    def pairs():
        hi = rng.standard_normal(args.rows) * np.exp2(rng.integers(-20, 21, args.rows))
        lo = hi * rng.uniform(-1.0, 1.0, args.rows) * 2.0**-54
        return np.stack([hi, lo], axis=1)

    a, b = pairs(), pairs()
    contenders = {
        "numpy a + b": lambda: a + b,
        "add": lambda: tandem.add_arrays(a, b),
        "sub": lambda: tandem.sub_arrays(a, b),
        "mul": lambda: tandem.mul_arrays(a, b),
        "div": lambda: tandem.div_arrays(a, b),
    }
    times = {name: [] for name in contenders}
    for f in contenders.values():  # warm-up: page in the inputs and the code
        f()
    # Round robin, so that a slow phase of the machine hits every contender.
    for _ in range(args.repeat):
        for name, f in contenders.items():
            t0 = time.perf_counter()
            f()
            times[name].append(time.perf_counter() - t0)

    median = {name: statistics.median(t) for name, t in times.items()}
    ref = median["numpy a + b"]
    print(f"{args.rows} rows, median of {args.repeat} calls each, NumPy {np.__version__}")
    print(f"{'numpy a + b':12s} {ref * 1e3:8.3f} ms   1.00")
    for name in ("add", "sub", "mul", "div"):
        ratio = median[name] / ref
        verdict = "ok" if ratio <= TARGETS[name] else "over target"
        print(f"{name + '_arrays':12s} {median[name] * 1e3:8.3f} ms  {ratio:5.2f}"
              f"   (target <= {TARGETS[name]}: {verdict})")


if __name__ == "__main__":
    main()
