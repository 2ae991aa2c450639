#!/bin/sh
# Runs a Windows program for the tests under Wine: quietly, in the build's own 32-bit prefix,
# with no prompt to download Mono or Gecko. The test run makes the prefix anew (the wine.prefix
# test); a program started on its own makes it when it is missing.
#
#   wine-run.sh PREFIX PROGRAM [ARG...]
#   wine-run.sh PREFIX --fresh     remove the prefix and make it anew
set -eu

prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

make_prefix() {
  mkdir -p "$(dirname "$prefix")"
  # One maker at a time: tests start side by side.
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      wineboot --init >/dev/null 2>&1
      wineserver --wait
    fi
  ) 9>"$prefix.lock"
}

if [ "${1:-}" = --fresh ]; then
  wineserver --kill >/dev/null 2>&1 || true
  rm -rf "$prefix"
  make_prefix
  exit 0
fi

[ -f "$prefix/system.reg" ] || make_prefix
exec wine "$@"
