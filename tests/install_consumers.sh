#!/usr/bin/env bash
# Installs the dev component of a configured and built tree into a scratch
# prefix, then builds examples/cpp against it twice: with CMake through
# find_package(tandem), and with a plain compiler command through pkg-config.
# Both programs must print exactly what the in-tree build prints.
#
#   tests/install_consumers.sh BUILD_DIR CXX IN_TREE_DEMO
set -euo pipefail
build=$1 cxx=$2 in_tree=$3
src=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --component dev --prefix "$prefix" >/dev/null
"$in_tree" > "$scratch/want.txt"

cmake -S "$src/examples/cpp" -B "$scratch/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" >/dev/null
"$scratch/cmake/tandem_demo" > "$scratch/find_package.txt"

pc=$(dirname "$(find "$prefix" -name tandem.pc)")
flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs tandem)
"$cxx" -std=c++17 -O2 "$src/examples/cpp/demo.cpp" $flags -o "$scratch/demo_pc"
"$scratch/demo_pc" > "$scratch/pkg_config.txt"

status=0
for consumer in find_package pkg_config; do
  if diff -u "$scratch/want.txt" "$scratch/$consumer.txt"; then
    echo "$consumer: same output as the in-tree build"
  else
    echo "$consumer: output differs from the in-tree build"; status=1
  fi
done
echo "pkg-config --cflags --libs tandem: $flags"
exit $status
