#!/usr/bin/env bash
# Builds everything (library, Python module, C++ tests, benchmarks, fuzz
# targets) and runs every C++ and Python test, the pickle fuzz target and the
# install of the wheel into a fresh venv, then the C++ tests once more under
# the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
PYTHON=$(command -v python3)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$PYTHON" \
  -DTANDEM_BUILD_BENCH=ON
cmake --build build -j 2
bash scripts/fuzz.sh  # seed corpus and a short fixed-seed run, clang + sanitizers
ctest --test-dir build --output-on-failure -j 2
PYTHONPATH="$PWD/build/python" "$PYTHON" -m pytest -q -W error tests/python
# Mutated pickles of ddouble arrays, dtypes and scalars (fixed seed, seconds):
# nothing may crash, the descriptor's layout may not change.
PYTHONPATH="$PWD/build/python" "$PYTHON" -W error fuzz/fuzz_pickle.py --iterations 50000 --seed 1
# pip's way from a fresh clone: sdist and wheel by `python -m build` in an
# isolated build environment, the wheel installed into a new venv with nothing
# else and checked there (about 70 s on 2 cores: one compile of the modules).
bash tests/install_wheel.sh
# Smoke run of every benchmark (seconds in all), so that none of them rots:
# each must still build, run and finish; the timings are not looked at.
for bench in bench_peers_o2 bench_peers bench_peers_native bench_rows; do
  ./build/bench/$bench --benchmark_min_time=0.001 >/dev/null
done
./build/bench/bench_dense --benchmark_filter='n:100/|Gemv|QdGemm/n:100' --benchmark_min_time=0.001 >/dev/null
./build/bench/bench_vmath --quick --repeat 1 >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_vmath.py --quick >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_python.py --number 50 >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_arrays.py --rows 1000 --repeat 1 >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_extra.py --rounds 1 --rows 100 --budget 0.01 >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_dtype.py --n 1000 --repeat 1 --budget 1 >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_memory.py --ops 10000 >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_dense.py --sizes 60 --repeat 1 --gemv-n 200 --no-peers >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_linalg.py --quick >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_linalg_peers.py --quick >/dev/null
PYTHONPATH="$PWD/build/python" "$PYTHON" bench/bench_linalg_complex.py --sizes 20 --repeat 1 >/dev/null
bash scripts/sanitize.sh  # the C++ tests again under ASan and UBSan, in build-san
