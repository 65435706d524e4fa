#!/usr/bin/env bash
# Configures a preset's build folder (build/PRESET), quietly; further
# arguments go to cmake (e.g. -DKVX_BUILD_TESTS=OFF). The presets use Ninja:
# a folder configured before with another generator is configured anew.
#   scripts/configure.sh PRESET [CMAKE ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
cache="build/$preset/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  rm -rf "build/$preset/CMakeCache.txt" "build/$preset/CMakeFiles"
fi
cmake --preset "$preset" "$@" >/dev/null
