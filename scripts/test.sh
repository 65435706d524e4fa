#!/usr/bin/env bash
# Sets everything up, then builds and runs the whole test suite twice: as
# built for use, and under AddressSanitizer + UndefinedBehaviorSanitizer;
# then the concurrency test under ThreadSanitizer (the preset `tsan` builds
# and runs only that test).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for preset in default asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)"
  ctest --preset "$preset" -j"$(nproc)"
done
