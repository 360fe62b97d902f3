#!/usr/bin/env bash
# The man page renders without a warning and has an entry for every option
# of qelvcheck --help.
set -eu
export LC_ALL=C
page=$1 qelvcheck=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v man >/dev/null && command -v groff >/dev/null || fail "man and groff are needed (cmake/deps.sh test)"

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v mandoc >/dev/null; then
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc warns: $lint"
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
MANWIDTH=80 man --warnings -l "$page" >"$tmp/page" 2>"$tmp/err" || fail "man -l failed: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || fail "man -l warns: $(cat "$tmp/err")"
head -n 3 "$tmp/page"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
  grep -q -x "$section" "$tmp/page" || fail "no section $section"
done
awk 'length > 80 { bad = 1; print "too wide: " $0 } END { exit bad }' "$tmp/page" || fail "lines past 80 columns"

# Entries of OPTIONS are the lines indented by 7 that start with '-'.
sed -n '/^OPTIONS$/,/^[A-Z]/p' "$tmp/page" | sed -n 's/^       \(-[^ ]*\( --[^ ]*\)\?\).*/\1/p' |
  tr -d ',' | tr ' ' '\n' | sort -u >"$tmp/entries"
"$qelvcheck" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sort -u >"$tmp/options"
[ -s "$tmp/options" ] || fail "no options in qelvcheck --help"
missing=$(comm -23 "$tmp/options" "$tmp/entries")
[ -z "$missing" ] || fail "options of --help without an entry in the man page:" $missing
extra=$(comm -13 "$tmp/options" "$tmp/entries")
[ -z "$extra" ] || fail "man page entries that --help does not know:" $extra
echo "$(wc -l <"$tmp/options") options, all with an entry"
