#!/usr/bin/env bash
# Installs BUILD under a staging folder (DESTDIR, prefix /usr) and runs the
# installed qelvcheck: it finds its module in ../lib/qelvcpu, also through a
# symlink, and alone in a folder it says where it looked and how to give one.
set -eu
build=$1 source=$2 dump=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$tmp/stage cmake --install "$build" --prefix /usr >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install"
}
usr=$tmp/stage/usr
[ -x "$usr/bin/qelvcheck" ] || fail "no bin/qelvcheck"
[ -f "$usr/lib/qelvcpu/libqelvcpu.so" ] || fail "no lib/qelvcpu/libqelvcpu.so"
cmp -s "$usr/share/man/man1/qelvcheck.1" "$source/doc/qelvcheck.1" || fail "share/man/man1/qelvcheck.1"
cmp -s "$usr/share/bash-completion/completions/qelvcheck" "$source/doc/qelvcheck.bash" ||
  fail "share/bash-completion/completions/qelvcheck"
extra=$(cd "$usr" && find . -type f | sort | grep -v -x -e ./bin/qelvcheck -e ./lib/qelvcpu/libqelvcpu.so \
  -e ./share/man/man1/qelvcheck.1 -e ./share/bash-completion/completions/qelvcheck || true)
[ -z "$extra" ] || fail "installed more than the four files: $extra"

# The installed program loads the installed module.
"$usr/bin/qelvcheck" --version >"$tmp/version" 2>"$tmp/err" || fail "--version: $(cat "$tmp/err")"
grep -q '^qelvcheck [0-9]' "$tmp/version" && grep -q '^module [0-9]' "$tmp/version" ||
  fail "--version printed: $(cat "$tmp/version")"
report=(--format json --smbios none --wmi none --cpuid-dump "$dump")
"$usr/bin/qelvcheck" "${report[@]}" >"$tmp/installed.json" 2>"$tmp/err" || fail "report: $(cat "$tmp/err")"
"$build/qelvcheck" "${report[@]}" >"$tmp/built.json" || fail "the build tree's report"
grep -q '"children"' "$tmp/installed.json" || fail "no JSON tree"
cmp -s "$tmp/installed.json" "$tmp/built.json" || fail "the installed report differs from the build tree's"

# Through a symlink in another folder the module is found from the real one.
mkdir "$tmp/links"
ln -s "$usr/bin/qelvcheck" "$tmp/links/qelvcheck"
"$tmp/links/qelvcheck" --version >/dev/null 2>"$tmp/err" || fail "through a symlink: $(cat "$tmp/err")"

# Alone, it fails with exit 1 and names where it looked and --module.
mkdir "$tmp/alone"
cp "$usr/bin/qelvcheck" "$tmp/alone/"
status=0
"$tmp/alone/qelvcheck" --version >"$tmp/out" 2>"$tmp/err" || status=$?
[ "$status" -eq 1 ] || fail "alone: exit $status, not 1"
[ ! -s "$tmp/out" ] || fail "alone: wrote to standard output: $(cat "$tmp/out")"
message=$(cat "$tmp/err")
[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "alone: not one line: $message"
expected="qelvcheck: no module found (looked for $tmp/alone/libqelvcpu.so and $tmp/lib/qelvcpu/libqelvcpu.so);"
expected+=" give one with --module PATH"
[ "$message" = "$expected" ] || fail "alone: said '$message', not '$expected'"
# Given the module, it runs again.
"$tmp/alone/qelvcheck" --module "$usr/lib/qelvcpu/libqelvcpu.so" --version >/dev/null || fail "alone with --module"
echo "installed and ran from $usr"
