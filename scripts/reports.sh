#!/usr/bin/env bash
# Regenerates the two reports in docs/: accuracy.md with its charts
# (tools/accuracy_report.py: every accuracy tool against MPFR, QD beside) and
# performance.md (bench/peers_report.py). Installs what only the reports
# need (matplotlib, numpy-quaddtype) on top of scripts/deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
PYTHON=$(command -v python3)
"$PYTHON" -m pip install -q --disable-pip-version-check matplotlib numpy-quaddtype
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE="$PYTHON" \
  -DTANDEM_BUILD_BENCH=ON -DTANDEM_BUILD_TOOLS=ON >/dev/null
cmake --build build -j 2
"$PYTHON" tools/accuracy_report.py --build build --out docs
if [ -f bench/peers_report.py ]; then
  PYTHONPATH="$PWD/build/python" "$PYTHON" bench/peers_report.py
fi
