#!/usr/bin/env bash
# Runs every fuzz target of a build tree for a few seconds each, from its
# seed corpus in tests/fuzz/corpus/<name>.
set -u
dir=$(cd "$1" && pwd); secs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
passed=0 failed=0
for f in "$dir"/tests/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  work=$(mktemp -d)
  args=("$work")
  [ -d "$here/corpus/$name" ] && args+=("$here/corpus/$name")
  if (cd "$work" && "$f" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=1 "${args[@]}") >"$work.log" 2>&1; then
    echo "fuzz $name: $(grep -E '^stat::number_of_executed_units' "$work.log" | awk '{print $2}') runs in ${secs}s, no finding"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FINDING"
    tail -60 "$work.log"
    failed=$((failed + 1))
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
