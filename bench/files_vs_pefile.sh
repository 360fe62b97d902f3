#!/usr/bin/env bash
# qelvcheck files against python3-pefile doing the same work (the records of
# tests/pefile/compare_files.py) over every PE file of the installed Wine
# packages, in one hyperfine run; prints the ratio.
#   bench/files_vs_pefile.sh [QELVCHECK]     (default build/native/qelvcheck)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
qelvcheck=$(realpath "${1:-$here/build/native/qelvcheck}")
python=/usr/bin/python3
compare=$here/tests/pefile/compare_files.py
for tool in hyperfine "$python"; do
  command -v "$tool" >/dev/null || { echo "files_vs_pefile: $tool is missing (apt-get install hyperfine python3-pefile)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$compare" --list >"$work/files"
[ -s "$work/files" ] || { echo "files_vs_pefile: no Wine package installed (apt-get install libwine libwine:i386)" >&2; exit 1; }
echo "$(wc -l <"$work/files") files of the Wine packages" >&2
hyperfine -N --warmup 2 --min-runs 10 --export-json "$work/run.json" \
  -n qelvcheck "xargs -a $work/files $qelvcheck files --format json" \
  -n pefile "xargs -a $work/files $python $compare --pefile"
"$python" - "$work/run.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
q, p = r["qelvcheck"]["mean"], r["pefile"]["mean"]
print("qelvcheck files %.3f s, pefile %.3f s: pefile takes %.1f times as long" % (q, p, p / q))
PY
