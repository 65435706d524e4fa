#!/usr/bin/env bash
# Sets everything up, then builds and runs the whole test suite: as built for
# use (gcc, the preset default), and with clang under AddressSanitizer +
# UndefinedBehaviorSanitizer (the preset asan, which builds the fuzz targets
# too); then the concurrency tests under ThreadSanitizer (the preset tsan
# builds and runs only those). Warnings are errors in all of them. The
# browser tests of `ddhost web` run in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
KVX_WITH_TESTS=1 KVX_WITH_CLANG=1 KVX_WITH_BROWSER=1 scripts/install-deps.sh
# The browser tests' packages (playwright-core only: it uses Debian's
# chromium, nothing downloads a browser).
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix tests/browser --no-audit --no-fund >/dev/null
for preset in default asan tsan; do
  start=$SECONDS
  scripts/configure.sh "$preset"
  cmake --build --preset "$preset" -j"$(nproc)"
  built=$SECONDS
  # Two slots per core: a test that computes takes two, one that mostly
  # waits takes one (tests/scheduling.cmake).
  ctest --preset "$preset" -j"$((2 * $(nproc)))"
  echo "test.sh: $preset: build $((built - start)) s, tests $((SECONDS - built)) s"
done
