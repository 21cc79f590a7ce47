#!/usr/bin/env bash
# Runs the cross-built Windows tests under wine (ctest through the toolchain's
# emulator), in a wine prefix of the build's own, on a virtual display (a
# single-instance test needs a window), with the lab FreeRADIUS servers
# running beside them on Linux: the tests reach them over loopback UDP.
#
#   scripts/wine-tests.sh WINDOWS-BUILD LINUX-BUILD [CTEST-OPTION...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
windows_build=$(cd "${1:?usage: scripts/wine-tests.sh WINDOWS-BUILD LINUX-BUILD}" && pwd)
linux_build=$(cd "${2:?usage: scripts/wine-tests.sh WINDOWS-BUILD LINUX-BUILD}" && pwd)
testkit=$linux_build/tools/radiustestkit/talvane-radius-testkit
secret=lab-loopback-secret

export WINEPREFIX=$root/build/wine-prefix
export WINEDEBUG=-all
# No Mono or Gecko: nothing here runs .NET or HTML, and their set-up would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
# One wine server for the prefix's creation and every test process, started
# first and with no hold on ctest's output (which would otherwise wait for it
# to end); cleanup ends it. Started after wineboot, it would find wineboot's
# own server still lingering and refuse.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "wine-tests: creating the wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a lab server (extra options in "$@") and sets lab_server to how the
# tests reach it: "SECRET AUTH ACCT STRICT LOG", the log as a wine path.
start_lab_server() {
  local out=$work/freeradius-$#.out
  # Its standard input stays open until this script ends: the server goes with it.
  mkfifo "$work/stdin-$#"
  "$testkit" freeradius --secret "$secret" --lab-policy "$@" <"$work/stdin-$#" >"$out" 2>&1 &
  pids+=($!)
  exec {keep}>"$work/stdin-$#"
  local line="" tries
  for ((tries = 0; tries < 300; tries++)); do
    line=$(grep -m 1 '^listening on udp' "$out" || true)
    [[ -n $line ]] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! $line =~ 127\.0\.0\.1:([0-9]+)\ \(requiring.*127\.0\.0\.1:([0-9]+)\)\;\ accounting\ udp\ 127\.0\.0\.1:([0-9]+)\;\ log\ (.*)$ ]]; then
    echo "wine-tests: the lab FreeRADIUS did not start:" >&2
    cat "$out" >&2
    return 1
  fi
  lab_server="$secret ${BASH_REMATCH[1]} ${BASH_REMATCH[3]} ${BASH_REMATCH[2]} Z:${BASH_REMATCH[4]}"
}

start_lab_server
export TALVANE_FREERADIUS=$lab_server
start_lab_server --no-status-server
export TALVANE_FREERADIUS_NO_STATUS=$lab_server

# One set of wine's own services for every test process; cleanup ends them.
wineboot >/dev/null 2>&1
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$windows_build" --output-on-failure --timeout 900 -j "${JOBS:-4}" "${@:3}"
