#!/usr/bin/env bash
# GetCPUInfo called 1,000 times by the C test host: under Wine with
# QELVCPU.DLL, and on Linux with the i386 module, for the same simulated
# processor and SMBIOS table; time per call and the process's memory before
# and after (no growth means no leak across requests).
#   bench/win32_getcpuinfo.sh [WIN32_BUILD] [I386_BUILD] [CALLS]   (make win32 builds both)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
win=$(cd "${1:-$here/build/win32}" && pwd)
linux=$(cd "${2:-$here/build/i386}" && pwd)
calls=${3:-1000}
source_dump=$here/tests/data/cpuid/GenuineIntel0000F41_P4_Prescott_CPUID.txt
# Windows counts the machine's processors: Linux is given the same count.
dump=$(mktemp)
trap 'rm -f "$dump"' EXIT
{ sed -e '$a\' "$source_dump"; echo "# qelv: processors $(getconf _NPROCESSORS_ONLN)"; } > "$dump"
table=$here/tests/data/smbios/ProLiant-DL585-G2.1.dmidump
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all DISPLAY=
echo "Wine $(wine --version), $calls calls, $(basename "$source_dump"), $(basename "$table")"
QELV_CPUID_DUMP=$dump env LC_ALL=ja_JP.UTF-8 wine "$win/chost/QELVCHECK.EXE" "$win/QELVCPU.DLL" --smbios "$table" \
  --wmi 2400 --repeat "$calls" 2>&1 >/dev/null | sed 's/^tree_host/Windows (Wine), no core library/'
# The product's host keeps its core library loaded: the log sink then finds
# it without a search.
core='Z:'$(echo "$win/tests/win32/QELVCORE.DLL" | tr / '\\')
QELV_CPUID_DUMP=$dump env LC_ALL=ja_JP.UTF-8 wine "$win/chost/QELVCHECK.EXE" "$win/QELVCPU.DLL" --smbios "$table" \
  --wmi 2400 --repeat "$calls" --core "$core" 2>&1 >/dev/null | sed 's/^tree_host/Windows (Wine), core library loaded/'
QELV_CPUID_DUMP=$dump "$linux/chost/qelvcheck" "$linux/libqelvcpu.so" --smbios "$table" --wmi 2400 \
  --repeat "$calls" 2>&1 >/dev/null | sed 's/^tree_host/Linux i386/'
