#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -eu
native=(cmake g++ clang libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev dmidecode)
i386=(g++-multilib libgtest-dev:i386 libgmock-dev:i386)
missing=()
for p in "${native[@]}" "${i386[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages; run as root:"
  echo "  dpkg --add-architecture i386 && apt-get update && apt-get install -y ${missing[*]}"
  exit 1
fi
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
