#!/usr/bin/env bash
# Builds everything (library, Python module, C++ tests, benchmarks, fuzz
# targets) and runs every C++ and Python test, then the C++ tests once more
# under the sanitizers.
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
bash scripts/sanitize.sh  # the C++ tests again under ASan and UBSan, in build-san
