#!/usr/bin/env bash
# Builds the libraries the Windows program links, for x86_64 mingw, from
# Debian's own source packages: OpenSSL and libcurl (static, curl on OpenSSL so
# that CURLSSLOPT_NATIVE_CA checks certificates against the Windows store while
# TLS errors read as on Linux), cpp-httplib's single header for the test fakes,
# and the header-only nlohmann-json and fmt of this machine.
#
# The result is kept in the user's cache folder, keyed by the source versions
# and this script, so that a fresh clone on the same machine builds nothing.
# Prints the prefix (include/, lib/) on its last line.
#
#   scripts/windows-deps.sh
set -euo pipefail

script=$(readlink -f "$0")
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/talvane/mingw-deps
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
sources=(openssl curl cpp-httplib)

log() { echo "windows-deps: $*" >&2; }

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# Source packages come from the archive this machine already installs from: an
# entry of type deb-src is derived from each active deb entry.
enable_source_packages() {
  if apt-get source --print-uris openssl >/dev/null 2>&1; then return; fi
  log "enabling Debian source packages for the configured archive"
  local file stanzas="" lines=""
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file && $file != */talvane-deb-src.sources ]] || continue
    stanzas+=$(sed 's/^Types:.*/Types: deb-src/' "$file")$'\n\n'
  done
  if [[ -f /etc/apt/sources.list ]]; then
    lines=$(sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list)
  fi
  [[ -z $stanzas ]] || printf '%s' "$stanzas" | as_root tee /etc/apt/sources.list.d/talvane-deb-src.sources >/dev/null
  [[ -z $lines ]] || printf '%s\n' "$lines" | as_root tee /etc/apt/sources.list.d/talvane-deb-src.list >/dev/null
  as_root apt-get update -qq
}

# The .dsc file names apt would fetch: they carry the exact source versions.
source_key() {
  local name dscs=""
  for name in "${sources[@]}"; do
    dscs+=$(apt-get source --print-uris "$name" | grep -o "'[^']*\.dsc'" | head -n 1 | tr -d "'" |
      sed 's|.*/||')" "
  done
  printf '%s%s' "$dscs" "$(sha256sum "$script" | cut -c1-16)" | sha256sum | cut -c1-24
}

# Unpacks a source package without its patches, then applies its series less
# the patches named after the package name.
unpack() {
  local name=$1
  shift
  (cd "$work" && apt-get source --download-only -qq "$name" >/dev/null)
  local dsc
  dsc=$(ls "$work/${name}"_*.dsc | head -n 1)
  (cd "$work" && dpkg-source -q --skip-patches -x "$dsc" "$work/$name" >/dev/null 2>&1)
  local patches=$work/$name/debian/patches skipped patch
  [[ -f $patches/series ]] || return 0
  while read -r patch _; do
    [[ -n $patch && $patch != \#* ]] || continue
    for skipped in "$@"; do [[ $patch == "$skipped" ]] && continue 2; done
    patch -d "$work/$name" -p1 -s -N <"$patches/$patch" >/dev/null
  done <"$patches/series"
}

build_openssl() {
  log "building OpenSSL"
  unpack openssl
  (cd "$work/openssl" &&
    ./Configure mingw64 --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib \
      no-shared no-tests >/dev/null &&
    make -j"$jobs" build_libs >/dev/null &&
    make install_dev >/dev/null)
}

build_curl() {
  log "building curl"
  # Debian's last two patches rename the library for its GnuTLS and NSS flavours.
  unpack curl 90_gnutls.patch 99_nss.patch
  (cd "$work/curl" &&
    autoreconf -fi >/dev/null 2>&1 &&
    LIBS="-lcrypt32 -lws2_32 -lgdi32 -lbcrypt" ./configure --host=$host --prefix="$prefix" \
      --disable-shared --enable-static --with-openssl="$prefix" --without-ca-bundle \
      --without-ca-path --without-zlib --without-brotli --without-zstd --without-libpsl \
      --without-libidn2 --without-nghttp2 --without-librtmp --without-libssh2 --disable-ldap \
      --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp --disable-pop3 \
      --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-manual \
      --disable-docs >/dev/null &&
    make -j"$jobs" -C lib >/dev/null &&
    make -C lib install >/dev/null &&
    make -C include install >/dev/null)
}

stage_headers() {
  log "staging cpp-httplib, nlohmann-json and fmt headers"
  unpack cpp-httplib
  install -m 0644 "$work/cpp-httplib/httplib.h" "$prefix/include/httplib.h"
  cp -r /usr/include/nlohmann /usr/include/fmt "$prefix/include/"
}

enable_source_packages
key=$(source_key)
prefix=$cache_root/$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9
if [[ ! -f $prefix/.complete ]]; then
  work=$(mktemp -d "$cache_root/.work-XXXXXX")
  chmod 0755 "$work"  # apt fetches as its own user
  trap 'rm -rf "$work"' EXIT
  rm -rf "$prefix"
  mkdir -p "$prefix/include" "$prefix/lib"
  build_openssl
  build_curl
  stage_headers
  touch "$prefix/.complete"
  # Older builds of other versions are of no further use.
  find "$cache_root" -mindepth 1 -maxdepth 1 -type d ! -name "$key" ! -name '.work-*' \
    -exec rm -rf {} +
fi
echo "$prefix"
