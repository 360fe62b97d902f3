#!/usr/bin/env bash
# Fails when a library of ours uses a symbol that only a library above it
# defines, or when the host program holds code of the module's own layers.
#   check_layers.sh NM LIB... [--host PROGRAM LIB...]
# The first list is bottom to top; after --host come the libraries whose code
# the program must not contain ("LIB=A.o,B.o": all of LIB but members A.o, B.o).
set -u
nm_tool=$1
shift
layers=()
while [ $# -gt 0 ] && [ "$1" != --host ]; do layers+=("$1"); shift; done
host=""
forbidden=()
if [ $# -gt 0 ]; then
  shift
  host=$1
  shift
  forbidden=("$@")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Strong global definitions: inline and template code is weak and may stand
# in any library, so it says nothing about layering; nor do the compiler's
# own helpers that every i386 object carries.
defined() {
  "$nm_tool" -g --defined-only --format=posix "$1" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ && $1 !~ /^__x86\./ {print $1}' |
    sort -u
}
# The strong definitions of a forbidden library, less its allowed members.
forbidden_defined() {
  local lib=${1%%=*} keep=""
  [[ $1 == *=* ]] && keep=${1#*=}
  if [ -z "$keep" ]; then
    defined "$lib"
    return
  fi
  "$nm_tool" -A -g --defined-only --format=posix "$lib" 2>/dev/null |
    awk -v keep=",$keep," '{ m = $1; sub(/^.*\[/, "", m); sub(/\]:$/, "", m)
      if (index(keep, "," m ",") == 0 && $3 ~ /^[TDBR]$/ && $2 !~ /^__x86\./) print $2 }' | sort -u
}
undefined() { "$nm_tool" -u --format=posix "$1" 2>/dev/null | awk '{print $1}' | sort -u; }

failures=0
i=0
for lib in "${layers[@]}"; do
  defined "$lib" | awk -v level=$i '{print $1, level}' >>"$work/owners"
  i=$((i + 1))
done
sort -u -k1,1 "$work/owners" >"$work/owners.sorted"

i=0
for lib in "${layers[@]}"; do
  name=$(basename "$lib")
  undefined "$lib" >"$work/undef"
  # join: symbol, owning level; keep the owners above this library.
  while read -r sym level; do
    if [ "$level" -gt "$i" ]; then
      echo "layer violation: $name uses $(c++filt "$sym") from $(basename "${layers[$level]}")"
      failures=$((failures + 1))
    fi
  done < <(join "$work/undef" "$work/owners.sorted")
  i=$((i + 1))
done

if [ -n "$host" ]; then
  "$nm_tool" --defined-only --format=posix "$host" | awk '$2 ~ /^[TtDdBbRr]$/ {print $1}' | sort -u >"$work/host"
  for lib in "${forbidden[@]}"; do
    while read -r sym; do
      echo "host code: $(basename "$host") contains $(c++filt "$sym") of $(basename "${lib%%=*}")"
      failures=$((failures + 1))
    done < <(forbidden_defined "$lib" | comm -12 - "$work/host")
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures layering faults"
  exit 1
fi
echo "layers: ${#layers[@]} libraries in order, none uses one above it${host:+; $(basename "$host") holds no code of the module layers}"
