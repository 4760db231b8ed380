"""Runs bench_peers and prints, per operation, the time per call of each
library and its ratio to tandem (above 1: slower than tandem).

Usage: python3 bench/peers_report.py [path/to/bench_peers] [--min-time SECONDS]
"""
import argparse
import json
import subprocess
from collections import defaultdict

LIBS = ["double", "tandem", "qd", "float128", "mpfr106"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary", nargs="?", default="build/bench/bench_peers")
    parser.add_argument("--min-time", default="0.2")
    args = parser.parse_args()
    out = subprocess.run(
        [args.binary, "--benchmark_format=json", f"--benchmark_min_time={args.min_time}",
         "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    table = defaultdict(dict)
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        kind, op, lib = b["run_name"].split("/")
        table[(kind, op)][lib] = 1e9 / b["items_per_second"]  # ns per operation
    for kind in ("throughput", "latency"):
        print(f"\n{kind}: ns per operation (ratio to tandem)")
        print(f"{'op':6}" + "".join(f"{lib:>20}" for lib in LIBS))
        for (k, op), row in table.items():
            if k != kind:
                continue
            base = row["tandem"]
            cells = "".join(
                f"{row[lib]:>11.1f} ({row[lib] / base:5.2f})" if lib in row else f"{'-':>20}"
                for lib in LIBS)
            print(f"{op:6}{cells}")


if __name__ == "__main__":
    main()
