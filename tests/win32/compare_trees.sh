#!/usr/bin/env bash
# The C host's tree of QELVCPU.DLL under Wine must equal, byte for byte, the
# same host's tree of the Linux i386 module, for the same simulated
# processor and SMBIOS table (the measured clock aside).
#   [ALL_DUMPS=1] compare_trees.sh WIN32_BUILD I386_BUILD DATA
set -eu
win=$1 linux=$2 data=$3
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all DISPLAY=
# A Japanese system: the ANSI code page is 932.
japanese=(env LC_ALL=ja_JP.UTF-8)
for f in "$linux/libqelvcpu.so" "$linux/chost/qelvcheck"; do
  [ -e "$f" ] || { echo "compare_trees: $f is missing; build the i386 variant first (make i386)"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Windows looks for QELVCORE.DLL in the current folder too: one with none.
cd "$tmp"
# Windows counts the machine's processors whatever the dump says; the Linux
# side is given the same count.
processors=$(getconf _NPROCESSORS_ONLN)
dumps="AuthenticAMD0000501_K5_CPUID.txt AuthenticAMD0000681_K7_Applebred_CPUID.txt
  AuthenticAMD0800F11_K17_Zen2_CPUID.txt CentaurHauls00006F2_CNA_Isaiah_CPUID.txt CyrixInstead0000540_MediaGXm_CPUID.txt
  GenuineIntel0000480_486_CPUID.txt GenuineIntel0000673_P3_Katmai_CPUID.txt GenuineIntel0000F41_P4_Prescott_CPUID.txt
  GenuineIntel00506E3_SkyLake_01_CPUID.txt GenuineTMx860000543_Crusoe_CPUID.txt Geode_by_NSC0000551_Geode_GX2_CPUID.txt
  RiseRiseRise0000504_mP6_CPUID.txt"
tables="ProLiant-DL585-G2.1.dmidump DellPrecisionWorkStation-490.dmp kvm-QEMU.0.dmidump"
# ALL_DUMPS=1: every dump of the test data (a longer run, by hand).
if [ "${ALL_DUMPS:-0}" = 1 ]; then dumps=$(cd "$data/cpuid" && ls); fi
compared=0 items=0
for dump in $dumps; do
  { sed -e '$a\' "$data/cpuid/$dump"; echo "# qelv: processors $processors"; } > "$tmp/dump.txt"
  for table in $tables none; do
    args=(--wmi 2400)
    [ "$table" = none ] || args+=(--smbios "$data/smbios/$table")
    QELV_CPUID_DUMP=$tmp/dump.txt "$linux/chost/qelvcheck" "$linux/libqelvcpu.so" "${args[@]}" > "$tmp/linux.txt"
    QELV_CPUID_DUMP=$tmp/dump.txt "${japanese[@]}" wine "$win/chost/QELVCHECK.EXE" "$win/QELVCPU.DLL" "${args[@]}" > "$tmp/win.txt"
    if ! cmp -s "$tmp/linux.txt" "$tmp/win.txt"; then
      echo "compare_trees: $dump with table $table differs (< Linux i386, > Wine):"
      diff "$tmp/linux.txt" "$tmp/win.txt" | head -20
      exit 1
    fi
    compared=$((compared + 1))
    items=$((items + $(grep -c '^[0-9]' "$tmp/win.txt")))
  done
done
echo "compare_trees: $compared runs equal ($items items), $(echo $dumps | wc -w) processors, tables: $tables and none"
