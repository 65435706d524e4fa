#!/usr/bin/env bash
# Sets everything up, builds, and shows the simulated device through ddhost.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
./build/default/ddhost identity
./build/default/ddhost items
