#!/usr/bin/env bash
# The C host's walk of the tree must equal qelvcheck's JSON of the same
# simulated processor; the archives it makes through the items' Serialize
# slot must equal qelvcheck's; the feature-flag tree it frees through the
# deleting-destructor slot must leave one trace mark per item below its root.
set -eu
build=$1 dump=$2
word=0x0383F9FF  # the C host's feature word
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
QELV_CPUID_DUMP=$dump QELV_DEBUG_OUTPUT=$tmp/trace "$build/chost/qelvcheck" "$build/libqelvcpu.so" --clock \
  --archives "$tmp/c.arc" "$tmp/c-flags.arc" > "$tmp/c.txt"
"$build/qelvcheck" --cpuid-dump "$dump" --smbios none --wmi none --format json > "$tmp/host.json"
# qelvcheck's JSON in the C host's form: depth, attribute, CP932 name and value.
python3 - "$tmp/host.json" > "$tmp/host.txt" <<'PY'
import json, sys

def text(t):
    out = bytearray()
    for c in t.encode("cp932"):
        out += b"\\x%02x" % c if c < 0x20 or c in (0x5C, 0x7F) else bytes([c])
    return bytes(out)

def walk(item, depth):
    sys.stdout.buffer.write(b"%d %08x " % (depth, item["attribute"]) + text(item["name"]) + b" = "
                            + text(item["value"]) + b"\n")
    for child in item["children"]:
        walk(child, depth + 1)

walk(json.load(open(sys.argv[1], encoding="utf-8")), 0)
PY
grep -a '^[0-9]' "$tmp/c.txt" > "$tmp/c-tree.txt"
diff -u "$tmp/host.txt" "$tmp/c-tree.txt"
grep -aq ' CPU Feature Flag = ' "$tmp/c.txt"

"$build/qelvcheck" --cpuid-dump "$dump" --smbios none --wmi none --format archive --output "$tmp/host.arc"
"$build/qelvcheck" --feature-flag "$word" --format archive --output "$tmp/host-flags.arc"
cmp "$tmp/host.arc" "$tmp/c.arc"
cmp "$tmp/host-flags.arc" "$tmp/c-flags.arc"

# The report tree is freed by StopDLL, the feature-flag tree by the C host.
report_items=$(($(wc -l < "$tmp/c-tree.txt") - 1))
flag_items=$("$build/qelvcheck" --feature-flag "$word" --format json | grep -c '"name"')
marks=$(tr -cd '>' < "$tmp/trace" | wc -c)
if [ "$marks" -ne $((report_items + flag_items - 1)) ]; then
  echo "contract: $marks trace marks, expected $((report_items + flag_items - 1))"
  exit 1
fi
echo "contract: trees and archives agree ($report_items items below the root); both trees freed with their trace"
