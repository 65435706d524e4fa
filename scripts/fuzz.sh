#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/*_fuzz.cpp) for a bounded time,
# KVX_FUZZ_SECONDS each (default 20), as many at once as there are cores.
# The targets come from the preset asan (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), which scripts/test.sh has built already; this
# builds what is missing. Name targets to run only those:
#   scripts/fuzz.sh compute_fuzz values_fuzz
#
# Each target's corpus grows in build/asan/fuzz/corpus/TARGET, seeded from
# fuzz/corpus/TARGET; its output goes to build/asan/fuzz/TARGET.log. A finding
# leaves its input in build/asan/fuzz/findings/ and makes the script fail.
# docs/fuzzing.md tells how to run longer and how to replay a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
KVX_WITH_TESTS=1 KVX_WITH_CLANG=1 scripts/install-deps.sh
seconds="${KVX_FUZZ_SECONDS:-20}"
jobs="${KVX_FUZZ_JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

scripts/configure.sh asan
cmake --build --preset asan --target "${targets[@]}" -j"$(nproc)"

# Findings come with their stack.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

out=build/asan/fuzz
mkdir -p "$out/findings"

# One target, its report line in $out/TARGET.result.
run() {
  local target=$1 corpus="$out/corpus/$1" log="$out/$1.log"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  if [ -d "fuzz/corpus/$target" ]; then dirs+=("fuzz/corpus/$target"); fi
  if "$out/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$target-" "${dirs[@]}" >"$log" 2>&1; then
    local done_line
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    echo "$target: nothing found in ${seconds}s: ${done_line:-see $log}" >"$out/$target.result"
    return 0
  fi
  {
    echo "$target: FINDING (input in $out/findings/, full output in $log):"
    grep -E -A 12 'ERROR:|runtime error:|finding:|unexpected|deadly signal|timeout' "$log" | head -n 40 ||
      tail -n 40 "$log"
  } >"$out/$target.result"
  return 1
}

status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do cat "$out/$target.result" && rm "$out/$target.result"; done
exit "$status"
