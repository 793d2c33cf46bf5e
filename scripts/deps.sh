#!/usr/bin/env bash
# Installs what the project needs and is missing: Debian packages, then the console's npm packages.
#   scripts/deps.sh run    what `make run` needs (build tools, GTK, WebKitGTK, Brotli, node)
#   scripts/deps.sh test   all of that plus test, browser, cross-build and Wine packages
set -euo pipefail
profile=${1:-run}
cd "$(dirname "$0")/.."

run_pkgs=(cmake ninja-build g++ make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev
          libpng-dev zlib1g-dev librsvg2-bin nodejs npm fonts-noto-cjk
          nlohmann-json3-dev)
test_pkgs=(libgtest-dev libbenchmark-dev libx11-dev xvfb xauth x11-utils xdotool chromium)

pkgs=("${run_pkgs[@]}")
[ "$profile" = test ] && pkgs+=("${test_pkgs[@]}")
[ -f scripts/deps-extra.list ] && [ "$profile" = test ] && mapfile -t -O "${#pkgs[@]}" pkgs < <(grep -v '^#' scripts/deps-extra.list | tr -s ' \n' '\n' | sed '/^$/d')

missing=()
for p in "${pkgs[@]}"; do
  # node may come from elsewhere than Debian's nodejs package; npm comes with it then.
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "deps: run as root (or install these packages yourself)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages of the console, reinstalled when the lock file changed.
if [ -f web/package-lock.json ]; then
  stamp=web/node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
    echo "deps: npm ci in web/"
    (cd web && npm ci --no-audit --no-fund --loglevel=error)
    cp web/package-lock.json "$stamp"
  fi
fi
