"""tandem's array functions on dask arrays, one block at a time.

add_arrays, sub_arrays, mul_arrays and div_arrays work row by row on float64
(N, 2) arrays of (high, low) pairs, so they run unchanged on each block of a
dask array, provided that

- every block holds whole rows: chunk along the rows only, chunks=(n, 2),
  and give both operands the same row chunks;
- map_blocks is told the result type, dtype=np.float64. Without it dask
  calls the function on a small stand-in array to find out, tandem rejects
  that array's shape, and the message ("`dtype` inference failed") hides why.

The script computes all four functions blockwise, compares every row bit for
bit with one call on the whole arrays, and exits with status 1 on any
difference.

    python3 examples/dask_blockwise.py [--rows N] [--chunk N] [--scheduler S]

S is threads (the default), synchronous or processes. To run on a
dask.distributed cluster, create a Client before computing (see the README).
"""
import argparse
import sys

import dask
import dask.array as da
import numpy as np

import tandem

FUNCS = [tandem.add_arrays, tandem.sub_arrays, tandem.mul_arrays, tandem.div_arrays]


def random_pairs(rng, rows):
    """(rows, 2) normalised pairs: high parts over many binades, low parts
    within half an ulp of the high part, so high + low rounds to high."""
    hi = rng.uniform(1.0, 2.0, rows) * np.exp2(rng.integers(-60, 60, rows))
    hi *= rng.choice([-1.0, 1.0], rows)
    lo = hi * rng.uniform(-0.99, 0.99, rows) * 2.0**-54
    return np.column_stack([hi, lo])


def bits(a):
    return np.ascontiguousarray(a).view(np.uint64)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--chunk", type=int, default=100_000, help="rows per block")
    parser.add_argument("--scheduler", default="threads",
                        choices=["threads", "synchronous", "processes"])
    args = parser.parse_args(argv)

    rng = np.random.default_rng(2024)
    a_np, b_np = random_pairs(rng, args.rows), random_pairs(rng, args.rows)
    # Whole rows per block: split the first axis only.
    a = da.from_array(a_np, chunks=(args.chunk, 2))
    b = da.from_array(b_np, chunks=(args.chunk, 2))

    failed = False
    with dask.config.set(scheduler=args.scheduler):
        for f in FUNCS:
            got = da.map_blocks(f, a, b, dtype=np.float64).compute()
            want = f(a_np, b_np)
            bad = np.count_nonzero((bits(got) != bits(want)).any(axis=1))
            print(f"{f.__name__}: {args.rows} rows in {a.numblocks[0]} blocks, "
                  f"{bad} rows differ from the single call")
            failed |= bad != 0 or got.shape != want.shape
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
