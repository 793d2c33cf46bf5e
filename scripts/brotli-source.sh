#!/usr/bin/env bash
# Unpacks Debian's `brotli` source package into <dir> (default build-windows/third_party), for the
# Windows build's Brotli decoder. The package comes through apt, from source entries that mirror
# the machine's own package entries.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:-build-windows/third_party}
if compgen -G "$dest/brotli-*/c/dec/decode.c" >/dev/null; then exit 0; fi

# The source entries mirror the machine's own binary entries (same archive, suites and keys).
if ! apt-get source --print-uris brotli >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "brotli-source: needs deb-src entries; run as root once" >&2
    exit 1
  fi
  found=
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != xiuhe-deb-src.sources ] || continue
    # Stanzas of the main archive only: the security archive need not carry sources.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         $0 ~ /(^|\n)Types: deb(\n|$)/ && $0 !~ /Suites:[^\n]*-security/ {
           sub(/Types: deb\n/, "Types: deb-src\n"); print; n++ }
         END { exit n ? 0 : 1 }' "$f" >> /etc/apt/sources.list.d/xiuhe-deb-src.sources.new && found=1
  done
  if [ -f /etc/apt/sources.list ] && grep '^deb ' /etc/apt/sources.list | grep -qv -- '-security'; then
    grep '^deb ' /etc/apt/sources.list | grep -v -- '-security' | sed 's/^deb /deb-src /' \
      > /etc/apt/sources.list.d/xiuhe-deb-src.list
    found=1
  fi
  [ -f /etc/apt/sources.list.d/xiuhe-deb-src.sources.new ] &&
    mv /etc/apt/sources.list.d/xiuhe-deb-src.sources.new /etc/apt/sources.list.d/xiuhe-deb-src.sources
  [ -n "$found" ] || { echo "brotli-source: no Debian package sources configured" >&2; exit 1; }
  apt-get update -qq
fi
command -v dpkg-source >/dev/null || { echo "brotli-source: dpkg-dev is missing" >&2; exit 1; }
mkdir -p "$dest"
(cd "$dest" && apt-get source -qq brotli >/dev/null && rm -f brotli_*.dsc brotli_*.tar.* )
ls -d "$dest"/brotli-*/
