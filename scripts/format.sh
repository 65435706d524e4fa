#!/usr/bin/env bash
# Formats the project's C++ sources with clang-format (.clang-format), or,
# with --check, lists the files that differ from it and fails if there are any.
#   scripts/format.sh            rewrite every file in place
#   scripts/format.sh --check    change nothing; exit status 1 if a file needs formatting
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = --check ]; then check=1; shift; fi
if [ $# -gt 0 ]; then
  echo "usage: scripts/format.sh [--check]" >&2
  exit 2
fi
command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed" >&2; exit 2; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:fuzz/corpus/*')
if [ "$check" = 0 ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
# One clang-format per batch of files, as many at once as there are cores;
# each line that differs is reported as FILE:LINE:COLUMN: warning: ... .
report=$(printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 25 clang-format --dry-run 2>&1) || {
  printf '%s\n' "$report" >&2
  echo "format.sh: clang-format failed" >&2
  exit 2
}
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: .*\[-Wclang-format-violations\]$/\1/p' <<<"$report" | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted as .clang-format asks (run scripts/format.sh):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format asks"
