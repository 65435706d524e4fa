#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/*_fuzz.cpp) for a bounded time,
# KVX_FUZZ_SECONDS each (default 20), as many at once as there are cores
# (KVX_FUZZ_JOBS); a target of the last round is run by several processes
# at once, its seconds shared among them.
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

# One run of a target for some seconds: its report line in
# $out/NAME.result, where NAME is the target, or TARGET.K for the Kth of
# several processes that fuzz one target together.
run() {
  local target=$1 time=$2 name=$3 corpus="$out/corpus/$1" log="$out/$3.log"
  mkdir -p "$corpus"
  local dirs=("$corpus")
  if [ -d "fuzz/corpus/$target" ]; then dirs+=("fuzz/corpus/$target"); fi
  if "$out/$target" -max_total_time="$time" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$target-" "${dirs[@]}" >"$log" 2>&1; then
    local done_line
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    echo "$name: nothing found in ${time}s: ${done_line:-see $log}" >"$out/$name.result"
    return 0
  fi
  {
    echo "$name: FINDING (input in $out/findings/, full output in $log):"
    grep -E -A 12 'ERROR:|runtime error:|finding:|unexpected|deadly signal|timeout' "$log" | head -n 40 ||
      tail -n 40 "$log"
  } >"$out/$name.result"
  return 1
}

# The runs: each target for its seconds, `jobs` at a time. The targets of
# the last round, fewer than the cores, would leave cores idle: each of them
# is fuzzed by `jobs` processes at once over its one corpus instead, for its
# seconds shared among them (libFuzzer reads what the others add), so every
# target has the same CPU time and no core waits.
runs=()
whole=$((${#targets[@]} - ${#targets[@]} % jobs))
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if [ "$i" -lt "$whole" ] || [ "$jobs" -le 1 ] || [ "$seconds" -lt "$jobs" ]; then
    runs+=("$target $seconds $target")
  else
    for k in $(seq 1 "$jobs"); do runs+=("$target $(((seconds + jobs - 1) / jobs)) $target.$k"); done
  fi
done

status=0
running=0
names=()
for item in "${runs[@]}"; do
  read -r target time name <<<"$item"
  names+=("$name")
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run "$target" "$time" "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for name in "${names[@]}"; do cat "$out/$name.result" && rm "$out/$name.result"; done
exit "$status"
