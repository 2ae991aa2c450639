#!/bin/sh
# Runs a Windows program under Wine on a private virtual X server, in a fresh Wine prefix under
# the build folder, and exits with its status (77 when Wine or Xvfb is missing).
#   wine_xvfb_run.sh PREFIX_PARENT PROGRAM.exe [ARGUMENTS...]
# Windows are unmanaged: no window manager runs, and Wine draws their frames itself, caption and
# Close box as on Windows. PRESETUP_TEST_DPI, when set, is the screen's DPI (96 otherwise).
set -eu
parent=$1
shift
for tool in wine wineserver Xvfb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (scripts/setup-deps.sh installs it)" >&2
    exit 77
  fi
done

mkdir -p "$parent"
work=$(mktemp -d "$parent/wine-run-XXXXXX")
display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
if ! [ -s "$display_file" ]; then
  echo "Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"

wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
if [ -n "${PRESETUP_TEST_DPI:-}" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$PRESETUP_TEST_DPI" \
    /f >/dev/null 2>&1
fi
status=0
wine "$@" || status=$?
exit "$status"
