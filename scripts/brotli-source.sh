#!/usr/bin/env bash
# Unpacks Debian's `brotli` source package into <dir> (default build-windows/third_party), for the
# Windows build's Brotli decoder. The package comes through apt from a deb-src entry for bookworm.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:-build-windows/third_party}
if compgen -G "$dest/brotli-*/c/dec/decode.c" >/dev/null; then exit 0; fi

list=/etc/apt/sources.list.d/xiuhe-deb-src.sources
if ! apt-get source --print-uris brotli >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "brotli-source: needs a deb-src entry for bookworm; run as root once" >&2
    exit 1
  fi
  cat > "$list" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt-get update -qq
fi
command -v dpkg-source >/dev/null || { echo "brotli-source: dpkg-dev is missing" >&2; exit 1; }
mkdir -p "$dest"
(cd "$dest" && apt-get source -qq brotli >/dev/null && rm -f brotli_*.dsc brotli_*.tar.* )
ls -d "$dest"/brotli-*/
