#!/usr/bin/env bash
# Builds one libFuzzer target of the fuzz tree (clang 14, ASan + UBSan, build-fuzz) and runs it for
# the given number of seconds on a scratch corpus seeded from the given folders. Fails on any
# crash, sanitizer report or timeout.
#   scripts/fuzz-target.sh <target> <seconds> <seed folder>...
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++-14 >/dev/null || { echo "fuzz: needs clang++-14 (Debian packages 'clang-14' and 'libclang-rt-14-dev')" >&2; exit 1; }
target=$1 seconds=$2
shift 2
[ -f build-fuzz/build.ninja ] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target"
mkdir -p "build-fuzz/corpus-$target"
exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n1)
"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  "build-fuzz/corpus-$target" "$@"
