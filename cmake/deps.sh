#!/usr/bin/env bash
# Installs the Debian packages that are missing: "build" for qelvcheck and
# the module alone (make run, make install), "test" (the default) for every
# build tree and test of make test.
set -eu
set_name=${1:-test}
build=(cmake g++ libcli11-dev nlohmann-json3-dev)
# Wine's DLLs and python3-pefile: real PE files and a reader of them that
# no one here wrote, for the tests of qelvcheck files.
test=("${build[@]}" clang libgtest-dev libgmock-dev libbenchmark-dev dmidecode man-db groff-base libwine:amd64 python3-pefile)
i386=(g++-multilib libgtest-dev:i386 libgmock-dev:i386 libwine:i386)
# The Windows variant: mingw-w64 of the posix thread model, GoogleTest's
# sources to build with it, and Wine (32-bit) to run what it makes.
win32=(gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix googletest wine wine32:i386)
case "$set_name" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}" "${i386[@]}" "${win32[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac
if ! command -v dpkg-query >/dev/null; then
  echo "not a Debian system: install these (or their equivalents) yourself: ${wanted[*]}" >&2
  [ "$set_name" = build ] && exit 0
  exit 1
fi
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# The i386 packages need the architecture added first.
foreign=no
for p in "${missing[@]}"; do [[ $p == *:i386 ]] && foreign=yes; done
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root:" >&2
  if [ $foreign = yes ]; then
    echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y ${missing[*]}" >&2
  else
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  fi
  exit 1
fi
if [ $foreign = yes ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi
echo "installing ${missing[*]}" >&2
apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
