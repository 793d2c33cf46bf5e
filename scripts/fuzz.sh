#!/usr/bin/env bash
# Builds the asset protocol's libFuzzer target with clang (ASan + UBSan, own tree build-fuzz) and
# runs it for the given number of seconds (default 30). Fails on any crash or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++-14 >/dev/null || { echo "fuzz: needs clang++-14 (Debian packages 'clang-14' and 'libclang-rt-14-dev')" >&2; exit 1; }
seconds=${1:-30}
[ -f build-fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target asset_protocol_fuzz
mkdir -p build-fuzz/corpus
build-fuzz/shell/tests/fuzz/asset_protocol_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 build-fuzz/corpus shell/tests/fuzz/seeds
