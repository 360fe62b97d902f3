#!/usr/bin/env bash
# The C host's walk of the tree must equal qelvcheck's JSON of the same
# simulated processor; the archives it makes through the items' Serialize
# slot must equal qelvcheck's; the feature-flag tree it frees through the
# deleting-destructor slot must leave one trace mark per item below its root.
set -eu
build=$1 dump=$2
word=0x0383F9FF
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
QELV_CPUID_DUMP=$dump QELV_DEBUG_OUTPUT=$tmp/trace "$build/tests/e2e/contract" "$build/libqelvcpu.so" \
  "$tmp/c.arc" "$word" "$tmp/c-flags.arc" > "$tmp/c.json"
"$build/qelvcheck" --cpuid-dump "$dump" --smbios none --wmi none --format json > "$tmp/host.json"
diff -u "$tmp/host.json" "$tmp/c.json"
grep -q '"name": "CPU Feature Flag"' "$tmp/c.json"

"$build/qelvcheck" --cpuid-dump "$dump" --smbios none --wmi none --format archive --output "$tmp/host.arc"
"$build/qelvcheck" --feature-flag "$word" --format archive --output "$tmp/host-flags.arc"
cmp "$tmp/host.arc" "$tmp/c.arc"
cmp "$tmp/host-flags.arc" "$tmp/c-flags.arc"

# The report tree is freed by StopDLL, the feature-flag tree by the C host.
report_items=$(($(grep -c '"name"' "$tmp/c.json") - 1))
flag_items=$("$build/qelvcheck" --feature-flag "$word" --format json | grep -c '"name"')
marks=$(tr -cd '>' < "$tmp/trace" | wc -c)
if [ "$marks" -ne $((report_items + flag_items - 1)) ]; then
  echo "contract: $marks trace marks, expected $((report_items + flag_items - 1))"
  exit 1
fi
echo "contract: trees and archives agree ($report_items items below the root); both trees freed with their trace"
