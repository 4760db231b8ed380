"""Resident memory growth of the Float128 scalar operations: 10^4 rounds of
warm-up, then 10^6 operations (arithmetic, in-place, comparison, negation,
module functions, subclass operands and the TypeError paths), measuring the
resident set size before and after. Every result dies as soon as it is
made, so any growth is memory that outlives its Python object.

Usage: PYTHONPATH=build/python python3 bench/bench_memory.py [--ops N] [--limit-kb K]
Exits with status 1 when the growth reaches the limit (default 1024 kB).
"""
import argparse
import gc

import tandem
from tandem import Float128


class Sub(Float128):
    pass


def rss_kb():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


def run(rounds):
    """rounds x 20 operations."""
    a, b, s = Float128(1.25), Float128(0.75), Sub(2.0)
    for _ in range(rounds):
        a + b, a - b, a * b, a / b, -a
        a == b, a < b, s + a, a * s
        tandem.sqrt(a), tandem.exp(b), tandem.sin(a), tandem.pow(a, b)
        c = Float128(1.0)
        c += a
        c *= b
        d = Sub(1.0)
        d -= a
        try:
            a + 1.0
        except TypeError:
            pass
        try:
            tandem.sqrt(1.0)
        except TypeError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ops", type=int, default=10**6)
    parser.add_argument("--limit-kb", type=int, default=1024)
    args = parser.parse_args()
    run(10**4 // 20)
    gc.collect()
    before = rss_kb()
    run(args.ops // 20)
    gc.collect()
    growth = rss_kb() - before
    print(f"RSS growth over {args.ops} operations after 10^4 warm-up: {growth} kB "
          f"(limit {args.limit_kb} kB)")
    raise SystemExit(1 if growth >= args.limit_kb else 0)


if __name__ == "__main__":
    main()
