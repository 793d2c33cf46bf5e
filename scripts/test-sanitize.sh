#!/usr/bin/env bash
# The unit tests under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer,
# each in its own build tree (presets asan and tsan). Window, browser and Wine tests are not run.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(shell_core_tests asset_tests host_tests)
for preset in asan tsan; do
  [ -f "build-$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target "${targets[@]}"
  for t in build-$preset/shell/tests/shell_core_tests build-$preset/host/tests/asset_tests \
           build-$preset/host/tests/host_tests; do
    echo "== $preset: $t"
    "$t" --gtest_brief=1
  done
done
