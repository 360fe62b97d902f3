#!/usr/bin/env bash
# QELVCPU.DLL's export table, read from the file: the six entry points by
# name, numbered 1 to 6 in alphabetical order, and nothing else.
set -eu
dll=$1
table=$(i686-w64-mingw32-objdump -p "$dll" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^\t\[ *[0-9]+\]/ { gsub(/[\[\]]/, ""); print $1 + 1, $2; next }
  names && NF == 0 { names = 0 }')
expected="1 GetCPUFeatureFlag
2 GetCPUInfo
3 GetExtDLLVersion
4 SetCTEntryPoint
5 StartDLL
6 StopDLL"
if [ "$table" != "$expected" ]; then
  printf 'check_exports: the export table is\n%s\nexpected\n%s\n' "$table" "$expected"
  exit 1
fi
count=$(i686-w64-mingw32-objdump -p "$dll" | awk '/^Export Address Table -- Ordinal Base/ { base = $NF } /Export RVA/ { n++ } END { print base, n }')
[ "$count" = "1 6" ] || { echo "check_exports: ordinal base and count are $count, expected 1 6"; exit 1; }
echo "check_exports: six exports, ordinals 1-6 in alphabetical order"
