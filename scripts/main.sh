#!/usr/bin/env bash
# Sets everything up, builds, and shows the simulated device through ddhost:
# its menu tree with the current values, then the identity of the component.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
# Only what runs here: ddhost and the component it loads (the tests and
# benchmarks are scripts/test.sh's and scripts/bench.sh's).
cmake --build --preset default -j"$(nproc)" --target ddhost
# The device as a host shows it: the menu tree with the current values.
./build/default/ddhost menu
echo
./build/default/ddhost identity
