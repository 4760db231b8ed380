#!/usr/bin/env python3
"""Writes the powers-of-ten tables of include/tandem/tandem_io.h.

Row k of the positive table holds the binary64 value nearest to 10^k, row k
of the negative table the binary64 value nearest to 10^-k (0 <= k <= 308),
each with a low part of 0.0. The rounding is done here with exact integer
arithmetic (round to nearest, ties to even, subnormal spacing 2^-1074 below
2^-1022) and cross-checked against Python's own correctly rounded
conversion of a fraction.

    python3 tools/gen_pow10_tables.py           rewrite the tables in place
    python3 tools/gen_pow10_tables.py --check   exit 1 if they differ
"""
import math
import pathlib
import sys
from fractions import Fraction

HEADER = pathlib.Path(__file__).resolve().parent.parent / "include" / "tandem" / "tandem_io.h"
BEGIN = "// BEGIN TABLES written by tools/gen_pow10_tables.py; do not edit by hand."
END = "// END TABLES"
ROWS = 309


def nearest_binary64(num: int, den: int) -> float:
    """The binary64 value nearest to num/den > 0 (ties to even)."""
    # Choose the binary exponent e so that the quotient num / (den * 2^e) has
    # 53 integer bits, but never go below the subnormal quantum 2^-1074.
    e = num.bit_length() - den.bit_length() - 53
    if (num << max(-e, 0)) // (den << max(e, 0)) >= 1 << 53:
        e += 1
    e = max(e, -1074)
    n, d = num << max(-e, 0), den << max(e, 0)
    q, r = divmod(n, d)
    if 2 * r > d or (2 * r == d and q & 1):
        q += 1
    if q == 1 << 53:  # rounding carried into a new binade
        q, e = q >> 1, e + 1
    value = math.ldexp(q, e)  # exact: q < 2^53 and q * 2^e is representable
    assert value == float(Fraction(num, den)), (num, den)
    return value


def table(name: str, what: str, values) -> list[str]:
    lines = [f"// Row k: {what}, low part 0.0.",
             f"alignas(16) inline constexpr double {name}[{ROWS}][2] = {{"]
    for k, v in enumerate(values):
        lines.append(f"    {{{v.hex()}, 0.0}},  // {k}")
    lines.append("};")
    return lines


def render() -> str:
    pos = [nearest_binary64(10**k, 1) for k in range(ROWS)]
    neg = [nearest_binary64(1, 10**k) for k in range(ROWS)]
    lines = [BEGIN]
    lines += table("_tandem_pow10_pos_table", "the binary64 value nearest to 10^k", pos)
    lines.append("")
    lines += table("_tandem_pow10_neg_table",
                   "the binary64 value nearest to 10^-k (row 308 is subnormal)", neg)
    lines.append(END)
    return "\n".join(lines) + "\n"


def main() -> int:
    text = HEADER.read_text()
    start = text.index(BEGIN)
    stop = text.index(END, start) + len(END) + 1
    new = text[:start] + render() + text[stop:]
    if "--check" in sys.argv[1:]:
        if new != text:
            print(f"{HEADER}: powers-of-ten tables differ from the generator", file=sys.stderr)
            return 1
        return 0
    HEADER.write_text(new)
    return 0


if __name__ == "__main__":
    sys.exit(main())
