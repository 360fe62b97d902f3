#!/usr/bin/env bash
# Makes the tests' own Wine prefix (no display, no desktop integration)
# and waits until Wine has written it.
set -eu
export WINEPREFIX=$1 WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
command -v wine >/dev/null || { echo "wine_prefix: wine is not installed (make deps installs it)"; exit 1; }
wineboot -i >/dev/null 2>&1
wineserver -w
test -d "$WINEPREFIX/drive_c/windows/system32"
echo "wine_prefix: $WINEPREFIX ready ($(wine --version))"
