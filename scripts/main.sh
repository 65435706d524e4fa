#!/usr/bin/env bash
# Sets everything up, builds, and shows the simulated device through ddhost:
# its menu tree with the current values, then the identity of the component.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what runs here: ddhost and the component it loads, and only the
# packages they need (the tests and benchmarks are scripts/test.sh's and
# scripts/bench.sh's, which configure the same folder with them again).
scripts/install-deps.sh
scripts/configure.sh default -DKVX_BUILD_TESTS=OFF -DKVX_BUILD_BENCH=OFF
cmake --build --preset default -j"$(nproc)" --target ddhost
# The device as a host shows it: the menu tree with the current values.
./build/default/ddhost menu
echo
./build/default/ddhost identity
