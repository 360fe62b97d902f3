#!/usr/bin/env bash
# The C host's walk of the tree must equal qelvcheck's JSON of the same
# simulated processor.
set -eu
build=$1 dump=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
QELV_CPUID_DUMP=$dump "$build/tests/e2e/contract" "$build/libqelvcpu.so" > "$tmp/c.json"
"$build/qelvcheck" --cpuid-dump "$dump" --smbios none --wmi none --format json > "$tmp/host.json"
diff -u "$tmp/host.json" "$tmp/c.json"
grep -q '"name": "CPU Feature Flag"' "$tmp/c.json"
echo "contract: trees agree ($(grep -c '"name"' "$tmp/c.json") items)"
