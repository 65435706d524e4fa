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
cores=$(nproc)
waits=4
for preset in default asan tsan; do
  start=$SECONDS
  scripts/configure.sh "$preset"
  cmake --build --preset "$preset" -j"$cores"
  built=$SECONDS
  # A test that computes needs one of the cores; up to $waits that mostly
  # wait run beside them (tests/scheduling.cmake).
  cat >"build/$preset/resources.json" <<JSON
{"version": {"major": 1, "minor": 0},
 "local": [{"cpus": [{"id": "0", "slots": $cores}], "waits": [{"id": "0", "slots": $waits}]}]}
JSON
  ctest --preset "$preset" -j"$((cores + waits))" --resource-spec-file "$PWD/build/$preset/resources.json"
  echo "test.sh: $preset: build $((built - start)) s, tests $((SECONDS - built)) s"
done
