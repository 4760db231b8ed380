#!/usr/bin/env bash
# Builds the libFuzzer targets of the decimal conversions with clang in
# build-fuzz and runs them under AddressSanitizer and UBSan.
#
#   bash scripts/fuzz.sh           replay the seed corpus, then a short run of
#                                  each target with a fixed seed (the test step)
#   bash scripts/fuzz.sh SECONDS   fuzz each target for SECONDS, one after the
#                                  other, growing build-fuzz/corpus-<target>
#
# Findings (crash-*, leak-*, timeout-* files) are written to build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DTANDEM_BUILD_FUZZ=ON -DTANDEM_BUILD_PYTHON=OFF -DTANDEM_BUILD_TESTS=OFF \
  -DTANDEM_BUILD_TOOLS=OFF -DTANDEM_BUILD_BENCH=OFF >/dev/null
TARGETS=(fuzz_parse fuzz_format fuzz_from_chars fuzz_to_chars)
cmake --build build-fuzz -j 2 --target "${TARGETS[@]}"

declare -A MAX_LEN=([fuzz_parse]=4096 [fuzz_format]=32 [fuzz_from_chars]=1500 [fuzz_to_chars]=21)
declare -A EXTRA=([fuzz_parse]="-dict=fuzz/parse.dict" [fuzz_format]="" [fuzz_from_chars]="-dict=fuzz/parse.dict"
                  [fuzz_to_chars]="")
# Runs of the fixed-seed test step; the exact conversions check every input
# against MPFR and run fewer.
declare -A RUNS=([fuzz_parse]=200000 [fuzz_format]=200000 [fuzz_from_chars]=10000 [fuzz_to_chars]=3000)
SECONDS_EACH=${1:-}

for target in "${TARGETS[@]}"; do
  bin=build-fuzz/fuzz/$target
  seeds=fuzz/corpus/${target#fuzz_}
  opts=(-max_len="${MAX_LEN[$target]}" -artifact_prefix=build-fuzz/ -print_final_stats=1 ${EXTRA[$target]})
  if [ -z "$SECONDS_EACH" ]; then
    # Every seed once, then a fixed-seed run that starts from them.
    scratch=$(mktemp -d)
    log=$scratch.log
    "$bin" "${opts[@]}" "$seeds"/* > "$log" 2>&1 &&
      "$bin" "${opts[@]}" -seed=1 -runs="${RUNS[$target]}" "$scratch" "$seeds" >> "$log" 2>&1 ||
      { tail -n 40 "$log"; rm -rf "$scratch" "$log"; exit 1; }
    echo "$target: $(grep -c '^Executed ' "$log") seeds replayed, $(grep '^Done' "$log")"
    rm -rf "$scratch" "$log"
  else
    corpus=build-fuzz/corpus-$target
    mkdir -p "$corpus"
    "$bin" "${opts[@]}" -max_total_time="$SECONDS_EACH" "$corpus" "$seeds"
  fi
done
