#!/usr/bin/env bash
# qelvcheck beside the system's own tools, each pair in one hyperfine run:
#   the default report        against lscpu (and cpuid_tool --report, when installed)
#   the SMBIOS report of the  against dmidecode -t 4 -t 7 --from-dump of the same file
#   largest real table in tests/data
# and the peak memory of each (GNU time's maximum resident set, the largest
# of several runs). Ratios are qelvcheck's time over the peer's: below 1 is
# faster. Run as root it installs hyperfine, GNU time and cpuidtool when
# they are missing.
#   bench/compare.sh [BUILD_DIR]     (default build/run; make bench builds it)
# RUNS=N sets hyperfine's runs (default 300), WARMUP=N its warm-up runs;
# BEFORE=DIR adds the qelvcheck of another tree (an earlier commit's build)
# to each run, beside this one and the peers.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/run}
runs=${RUNS:-300}
warmup=${WARMUP:-30}
qelvcheck=$(cd "$build" 2>/dev/null && pwd)/qelvcheck
if [ ! -x "$qelvcheck" ]; then
  echo "compare.sh: no qelvcheck in $build; build it first (make bench does)" >&2
  exit 1
fi
before=""
if [ -n "${BEFORE:-}" ]; then
  before=$(cd "$BEFORE" 2>/dev/null && pwd)/qelvcheck
  if [ ! -x "$before" ]; then
    echo "compare.sh: no qelvcheck in $BEFORE" >&2
    exit 1
  fi
fi

# What is missing, installed when we may; otherwise said.
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v cpuid_tool >/dev/null || need+=(cpuidtool)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "compare.sh: installing ${need[*]}" >&2
    apt-get install -y -qq "${need[@]}" >/dev/null 2>&1 || {
      apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq "${need[@]}" >/dev/null 2>&1
    } || echo "compare.sh: could not install all of: ${need[*]}" >&2
  else
    echo "compare.sh: missing ${need[*]}; as root: apt-get install ${need[*]}" >&2
  fi
fi
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The largest table in tests/data that dmidecode reads from a dump file.
table=""
if command -v dmidecode >/dev/null; then
  for f in $(ls -S "$here"/tests/data/smbios/*); do
    [ -f "$f" ] || continue
    if dmidecode -t 4 --from-dump "$f" 2>/dev/null | grep -q "^Handle"; then
      table=$f
      break
    fi
  done
fi

# Column C (2 mean, 4 median, 7 fastest) of command N (from 0) of
# hyperfine's CSV, in ms.
stat_ms() { awk -F, -v row=$(($2 + 2)) -v col="$3" 'NR == row { printf "%.3f", $col * 1000 }' "$1"; }
# A command as the table shows it: our paths cut to their last part.
short() {
  local c=$1
  [ -n "$before" ] && c=${c//$before/qelvcheck(before)}
  c=${c//$qelvcheck/qelvcheck}
  echo "${c//$here\/tests\/data\/smbios\//}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The largest maximum resident set (KiB) of five runs.
peak_kib() {
  local max=0 kib
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
    kib=$(tail -1 "$work/rss")
    [ "$kib" -gt "$max" ] && max=$kib
  done
  echo "$max"
}

# One hyperfine run of qelvcheck and its peers: a line per command, then
# qelvcheck's time over each peer's by the mean, the median and the
# fastest run (the least disturbed by other work on the machine).
compare() {
  local title=$1
  shift
  local csv=$work/$RANDOM.csv
  hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-csv "$csv" "$@" >"$work/out.txt" 2>&1 || {
    cat "$work/out.txt" >&2
    return 1
  }
  echo "== $title ($runs runs each, one hyperfine run)"
  printf '   %-50s %9s %9s %9s %9s\n' command "mean ms" "median" "fastest" "peak KiB"
  local i=0
  for cmd in "$@"; do
    # shellcheck disable=SC2086
    printf '   %-50s %9s %9s %9s %9s\n' "$(short "$cmd")" "$(stat_ms "$csv" $i 2)" "$(stat_ms "$csv" $i 4)" \
      "$(stat_ms "$csv" $i 7)" "$(peak_kib $cmd)"
    i=$((i + 1))
  done
  i=1
  shift
  for cmd in "$@"; do
    local by=()
    for col in 2 4 7; do by+=("$(ratio "$(stat_ms "$csv" 0 $col)" "$(stat_ms "$csv" $i $col)")"); done
    local peer
    peer=$(short "$cmd")
    echo "   qelvcheck / ${peer%% *}: ${by[0]} by the mean, ${by[1]} by the median, ${by[2]} by the fastest run"
    i=$((i + 1))
  done
}

echo "qelvcheck: $qelvcheck"
echo "machine:   $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
# The default report is compared with its clock answered by WMI (cpufreq,
# SMBIOS or the invariant counter); without one it measures the clock.
log=$("$qelvcheck" --log - 2>&1 >/dev/null || true)
if [[ $log == *"Max Clock Speed From WMI"* ]]; then
  echo "clock:     answered by WMI (no measurement)"
else
  echo "clock:     WMI knows no clock here; the default report measures it (about 30 ms)"
fi
echo

peers=("$qelvcheck")
[ -n "$before" ] && peers+=("$before")
peers+=(lscpu)
if command -v cpuid_tool >/dev/null; then
  peers+=("cpuid_tool --report")
else
  echo "(cpuid_tool is not installed: the cpuidtool package; left out)"
fi
compare "default report" "${peers[@]}"
echo

if [ -n "$table" ]; then
  runs_of=("$qelvcheck --smbios $table")
  [ -n "$before" ] && runs_of+=("$before --smbios $table")
  compare "SMBIOS report of $(basename "$table") ($(stat -c %s "$table") bytes)" \
    "${runs_of[@]}" "dmidecode -t 4 -t 7 --from-dump $table"
else
  echo "(dmidecode is not installed or reads no table in tests/data: SMBIOS comparison left out)"
fi
