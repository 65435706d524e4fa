#!/usr/bin/env bash
# Builds the benchmarks (preset default: optimised, with debug information)
# and runs them. Arguments go to Google Benchmark, e.g.
#   scripts/bench.sh --benchmark_filter=Sweep --benchmark_repetitions=5
# docs/performance.md explains every benchmark and its counters.
set -euo pipefail
cd "$(dirname "$0")/.."
KVX_WITH_TESTS=1 scripts/install-deps.sh
scripts/configure.sh default
cmake --build --preset default --target kvx_bench -j"$(nproc)"
exec ./build/default/kvx_bench "$@"
