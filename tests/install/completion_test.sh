#!/usr/bin/env bash
# Sources the bash completion and checks what it offers at a few points of a
# command line, and that it knows exactly the options of qelvcheck --help.
set -eu
export LC_ALL=C
script=$1 qelvcheck=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# shellcheck source=/dev/null
source "$script"
want=$("$qelvcheck" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr ',' '\n' | sort | paste -s -d ' ')
[ -n "$want" ] || fail "no options in qelvcheck --help"
complete -p qelvcheck | grep -q -- '-F _qelvcheck' || fail "not registered for qelvcheck"

# Completes the last of the given words, as bash would after <TAB>.
offers() {
  COMP_WORDS=(qelvcheck "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _qelvcheck 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -s -d ' '
}
expect() {
  local want=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$want" ] || fail "qelvcheck $* <TAB>: got '$got', want '$want'"
}

expect "--format" --for
expect "archive json text" --format ""
expect "json" --format j
expect "archive json text" --format = ""
expect "json" --output x --format = j
expect "cp932 utf-8" --encoding ""
expect "auto none" --wmi ""
expect "--save-cpuid-dump --save-smbios" --save-
expect "" --width ""
# Commands are the first word only.
expect "expand" ex
expect "--feature-flag --format" --format json --f
expect "json text" os --format ""
expect "archive json text" drivers --format ""
expect "--format --help --log --output --search" drivers --
expect "--registry" expand --r

cd "$tmp"
mkdir tables "with space"
touch dump.bin
expect "auto dump.bin none tables with space" --smbios ""
expect "dump.bin" --cpuid-dump d
expect "with space" --registry w
expect "- dump.bin tables with space" --log ""

all=$(offers -)
[ "$all" = "$want" ] || fail "the completion offers '$all'; qelvcheck --help has '$want'"
echo "completes: $all"
