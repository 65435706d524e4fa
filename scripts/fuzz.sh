#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer; the preset `fuzz`) and runs each for a bounded
# time: KVX_FUZZ_SECONDS per target (default 20). Name targets to run only
# those: scripts/fuzz.sh compute_fuzz values_fuzz
#
# Each target's corpus grows in build/fuzz/corpus/TARGET, seeded from
# fuzz/corpus/TARGET; its output goes to build/fuzz/TARGET.log. A finding
# leaves its input in build/fuzz/findings/ and makes the script fail.
# docs/fuzzing.md tells how to run longer and how to replay a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
KVX_WITH_FUZZ=1 scripts/install-deps.sh
seconds="${KVX_FUZZ_SECONDS:-20}"
targets=(compute_fuzz hart_frame_fuzz hart_device_fuzz values_fuzz answers_fuzz hartip_message_fuzz serve_session_fuzz
         serial_scanner_fuzz hartips_fuzz configuration_fuzz)
if [ $# -gt 0 ]; then targets=("$@"); fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target kvx_fuzz -j"$(nproc)"

# Findings come with their stack.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

out=build/fuzz
mkdir -p "$out/findings"
status=0
for target in "${targets[@]}"; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  dirs=("$corpus")
  if [ -d "fuzz/corpus/$target" ]; then dirs+=("fuzz/corpus/$target"); fi
  log="$out/$target.log"
  if "$out/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$out/findings/$target-" "${dirs[@]}" >"$log" 2>&1; then
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    echo "$target: nothing found in ${seconds}s: ${done_line:-see $log}"
  else
    echo "$target: FINDING (input in $out/findings/, full output in $log):"
    grep -E -A 12 'ERROR:|runtime error:|finding:|unexpected|deadly signal|timeout' "$log" | head -n 40 || tail -n 40 "$log"
    status=1
  fi
done
exit "$status"
