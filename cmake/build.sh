#!/usr/bin/env bash
# Builds qelvcheck and the module (Release, no tests, no benchmarks) in TREE
# for make run and make install. All of it goes to standard error, so that
# standard output carries the report alone. The first build shows cmake's
# whole progress; later ones only what they compile or link, and errors.
set -eu -o pipefail
tree=$1 jobs=$2
cd "$(dirname "$0")/.."
# A build of its own, not a sub-make of make run: no directory messages, no
# jobserver of the outer make.
unset MAKELEVEL MAKEFLAGS MFLAGS
bash cmake/deps.sh build
if [ -x "$tree/qelvcheck" ] && [ -f "$tree/libqelvcpu.so" ]; then
  cmake --build "$tree" -j"$jobs" --target qelvcheck qelvcpu 2>&1 |
    { grep -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies|^g?make(\[[0-9]+\])?: (Entering|Leaving) directory|^-- (Configuring done|Generating done|Build files have been written)' || true; } >&2
else
  echo "qelvcheck: building qelvcheck and libqelvcpu.so in $tree (the first build takes a while)" >&2
  cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DQELV_TESTS=OFF -DQELV_BENCH=OFF >&2
  cmake --build "$tree" -j"$jobs" --target qelvcheck qelvcpu >&2
fi
