#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# in build/fuzz and runs each for SECONDS on a copy of its seed corpus in
# fuzz/corpus/<name>/. Fails on the first crash, leak, sanitizer report or hang.
#
#   scripts/fuzz.sh SECONDS-PER-TARGET
set -euo pipefail

seconds=${1:?usage: scripts/fuzz.sh SECONDS-PER-TARGET}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
cc=${FUZZ_CC:-clang-16}
cxx=${FUZZ_CXX:-clang++-16}

# libstdc++ 12 offers <expected> only when __cpp_concepts >= 202002L, which
# clang 16 implements but does not announce.
CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVANE_FUZZ=ON -DTALVANE_GUI=OFF -DTALVANE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-U__cpp_concepts -D__cpp_concepts=202002L" >/dev/null

targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
ninja -C "$build" -j2 "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  corpus=$build/corpus/$name
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [[ -d $root/fuzz/corpus/$name ]]; then
    cp -r "$root/fuzz/corpus/$name/." "$corpus/"
  fi
  echo "fuzz: $target for ${seconds}s"
  (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>"$build/$target.log") || {
    tail -n 60 "$build/$target.log"
    echo "fuzz: $target failed (log: $build/$target.log)" >&2
    exit 1
  }
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
done
echo "fuzz: all targets ran ${seconds}s without findings"
