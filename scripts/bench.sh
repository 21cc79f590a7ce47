#!/usr/bin/env bash
# Builds the benchmarks in Release mode in build/bench and runs each of them
# (bench/<name>_bench.cpp → <name>_bench). Extra arguments go to every run,
# e.g. --benchmark_repetitions=5.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVANE_BENCH=ON \
  -DTALVANE_GUI=OFF -DTALVANE_TESTS=OFF >/dev/null

targets=()
for source in "$root"/bench/*_bench.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
ninja -C "$build" -j2 "${targets[@]}"

for target in "${targets[@]}"; do
  echo "bench: $target"
  "$build/bench/$target" "$@"
done
