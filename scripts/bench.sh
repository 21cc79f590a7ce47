#!/usr/bin/env bash
# Every row of the performance table, each as a ratio against its anchor
# measured in the same run, with the verdict against its goal:
#   - the RADIUS codec against its MD5 floor (Google Benchmark, bench/radius_bench.cpp);
#   - Auth per request through the bridge's workers against the UDP floor (one
#     pre-encoded request sent and answered over one socket), radclient's
#     per-request time beside it, all on a FreeRADIUS started on loopback and
#     running as in production, not in debug mode (bench/auth_bench.cpp);
#   - ValidateUser through the bridge's workers against the fake appliance on
#     loopback, against a fresh curl connection per request to the same fake
#     with the system's trust store (bench/idp_bench.cpp);
#   - the preset operations on 10,000 presets against 1,000, in callgrind's
#     instruction counts (bench/presets_bench.cpp);
#   - talvane-cli's load (radius auth --count 10000 --parallel 16) against
#     `radclient -c 10000 -p 16` on the same FreeRADIUS, in requests per second
#     (bench/cli_bench.cpp);
#   - window start to first content, memory and the bridge-call latency against a
#     bare WebKitGTK window drawn the same way, and the presets screen with
#     10,000 presets against a plain list, under Xvfb (bench/window_bench.py),
#     with the first screen's scripts against their size goal and the whole
#     dist beside it.
# Builds in Release mode in build/bench; needs frontend/dist (make bench builds it).
# Extra arguments go to radius_bench, e.g. --benchmark_repetitions=5.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVANE_BENCH=ON \
  -DTALVANE_GUI=ON -DTALVANE_TESTS=OFF >/dev/null
ninja -C "$build" -j2 radius_bench auth_bench idp_bench presets_bench cli_bench talvane talvane-cli \
  bare_window first_paint

echo "bench: RADIUS codec"
"$build/bench/radius_bench" "$@" | tee -a "$rows"

echo "bench: Auth through the bridge's workers, beside radclient"
# The program's log lines go to stderr, one per call.
"$build/bench/auth_bench" 2>/dev/null | tee -a "$rows"

echo "bench: IdP ValidateUser through the bridge's workers, beside a fresh curl connection"
"$build/bench/idp_bench" 2>/dev/null | tee -a "$rows"

echo "bench: preset operations, 10,000 presets vs 1,000"
"$build/bench/presets_bench" 2>/dev/null | tee -a "$rows"

echo "bench: talvane-cli's load beside radclient's"
"$build/bench/cli_bench" "$build/backend/talvane-cli" | tee -a "$rows"

echo "bench: window (under Xvfb)"
xvfb-run -a -s "-screen 0 1400x900x24 -ac" python3 "$root/bench/window_bench.py" \
  --talvane "$build/backend/talvane" --bare "$build/bench/bare_window" \
  --first-paint "$build/bench/first_paint" --frontend "$root/frontend" | tee -a "$rows"

echo
echo "measure | value vs anchor | ratio | goal | verdict | runs"
sed 's/\x1b\[[0-9;]*m//g' "$rows" | grep '^row: ' | sed 's/^row: [^|]*| //'
grep -E '^(auth|idp|presets|cli): ' "$rows" || true
