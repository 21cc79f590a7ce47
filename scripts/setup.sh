#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine: Debian
# packages that are missing (apt-get) and the front end's npm modules (npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # C++ toolchain and libraries
  build-essential pkg-config cmake ninja-build clang-format
  libssl-dev libcurl4-openssl-dev nlohmann-json3-dev libfmt-dev libcpp-httplib-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # window shell
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the Windows build: mingw-w64 (POSIX threads), the OpenSSL and curl source
  # builds (scripts/windows-deps.sh), wine for its tests
  g++-mingw-w64-x86-64-posix autoconf automake libtool wine wine64
  # fuzzing (libFuzzer with sanitizers)
  clang-16 libclang-rt-16-dev
  # tests: real window under Xvfb, browser tests, RADIUS peer
  xvfb xauth x11-utils xdotool webkit2gtk-driver chromium fonts-dejavu-core imagemagick
  # the real window's copy tests read and clear the X clipboard
  xsel
  freeradius freeradius-utils
  # benchmarks: callgrind's instruction counts
  valgrind
  python3 openssl
  # the Debian package: dpkg-shlibdeps, and the checks of the package
  dpkg-dev lintian appstream desktop-file-utils man-db
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The Debian freeradius package starts a system service; tests run their own server.
if command -v systemctl >/dev/null && systemctl is-active --quiet freeradius 2>/dev/null; then
  systemctl stop freeradius || true
fi

# npm modules, when the lock file changed since the last install.
if [[ -f frontend/package-lock.json ]]; then
  stamp=frontend/node_modules/.package-lock.json
  if [[ ! -f $stamp || frontend/package-lock.json -nt $stamp ]]; then
    (cd frontend && npm ci --no-audit --no-fund)
  fi
fi
