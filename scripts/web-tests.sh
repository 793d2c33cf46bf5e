#!/usr/bin/env bash
# The console's browser tests against the packed table, served by the preview tool on a free
# loopback port: web-tests.sh <xiuhe-preview> <web folder>
set -euo pipefail
preview=$1
web=$2
[ -x /usr/bin/chromium ] || { echo "web-tests: needs /usr/bin/chromium (Debian package 'chromium'; make test installs it)" >&2; exit 1; }
command -v npm >/dev/null || { echo "web-tests: needs npm (Debian package 'npm')" >&2; exit 1; }
tmp=$(mktemp -d)
"$preview" --port 0 >"$tmp/url" 2>"$tmp/err" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
# The preview prints its URL once it listens.
for _ in $(seq 300); do
  [ -s "$tmp/url" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/err" >&2; exit 1; }
  sleep 0.1
done
url=$(head -n1 "$tmp/url")
[ -n "$url" ] || { echo "web-tests: the preview did not start" >&2; exit 1; }
echo "web-tests: XIUHE_PREVIEW_URL=$url"
cd "$web"
XIUHE_PREVIEW_URL=$url npm test --silent
