#!/usr/bin/env bash
# Runs every fuzz target of a build tree for a few seconds each.
set -eu
dir=$1; secs=${2:-15}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
status=0
for f in "$dir"/tests/fuzz_*; do
  name=$(basename "$f"); name=${name#fuzz_}
  corpus=$(mktemp -d)
  seeds="$here/corpus/$name"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzz $name: ${secs}s"
  if ! "$f" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" >"$corpus.log" 2>&1; then
    tail -40 "$corpus.log"; status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
