#!/bin/sh
# The packed sample installer in its native window, on a private virtual X server: the window
# opens centred with the payload's caption and texts, Enter runs the installer to its end, and
# during the pause after the expansion the window shows the full progress bar. Without a display
# the same installer falls back to the console dialog.
#
#   xvfb_installer_test.sh KIT NATIVE_STUB SOURCE_DIR [READY_SCREENSHOT.png]
#
# Exits 77 (skipped) when a tool it needs is missing; scripts/setup-deps.sh installs them.
set -eu

kit=$1
stub=$2
src=$3
shot=${4:-}

for tool in Xvfb xdotool import xwininfo timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/presetup-xvfb.XXXXXX")
xvfb=
installer=
cleanup() {
  [ -n "$installer" ] && kill "$installer" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  printf 'FAIL: %s\n' "$*"
  for f in "$work/installer.out" "$work/xvfb.log"; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

. "$(dirname "$0")/../support/dialog_pixels.sh"
. "$(dirname "$0")/../support/xvfb_start.sh"

echo "== Packing the sample installer with the native stub"
sh "$src/examples/build_sample.sh" "$kit" "$stub" "$work/sample" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the sample installer could not be built"; }
installer_file=$work/sample/quillbox-setup

echo "== Without a display: the console dialog"
mkdir -p "$work/drive0"
code=0
out=$(echo cancel | env -u DISPLAY PRESETUP_DRIVE_C="$work/drive0" timeout 60 "$installer_file" 2>&1) ||
  code=$?
# Cancelled: status 1.
[ $code -eq 1 ] || fail "the cancelled installer without a display ended with $code: $out"
case $out in
  *"Preparing to run Quillbox Setup"*) ;;
  *) fail "no console dialog without a display: $out" ;;
esac
if out=$(env -u DISPLAY PRESETUP_UI=native timeout 60 "$installer_file" </dev/null 2>&1); then
  fail "PRESETUP_UI=native without a display did not fail: $out"
fi
case $out in *"no X display"*) ;; *) fail "unclear message without a display: $out" ;; esac

echo "== Starting a virtual X server"
start_xvfb "$work"
xvfb=$XVFB_PID

echo "== Running the installer on $DISPLAY"
mkdir -p "$work/drive"
PRESETUP_DRIVE_C=$work/drive "$installer_file" </dev/null >"$work/installer.out" 2>&1 &
installer=$!

caption="Preparing to run Quillbox Setup"
window=$(find_window "$caption" 30) ||
  fail "no window titled \"$caption\""
[ -n "$window" ] || fail "no window titled \"$caption\""
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption: $(xdotool getwindowname "$window")"

geometry=$(xwininfo -id "$window")
for expected in "Width: 325" "Height: 107" "Absolute upper-left X:  349" "Absolute upper-left Y:  330"; do
  printf '%s\n' "$geometry" | grep -q "$expected" || fail "the window is not 325 x 107 centred on 1024 x 768: $geometry"
done

# The label holds the payload's text (two lines of it), the cancel button its caption.
await_dialog_texts "$window" ||
  fail "the label's two lines of text or the cancel caption are not shown"
[ -z "$shot" ] || timeout 10 import -window "$window" -strip "$shot"

echo "== Enter: the installer runs"
# Esc presses nothing, Enter runs the installer: the full bar in the caption colour, navy.
run_dialog_to_end "$window" "$installer" "#000080" "$work"
installer=
[ $code -eq 0 ] || fail "the installer ended with $code"
grep -q finished "$work/drive/temp/quillbox-setup.log" || fail "the setup program did not run to its end"
for f in vek.dat zdata1.dsk vek_s32.exe setup.inf; do
  [ ! -e "$work/drive/temp/$f" ] || fail "C:\\temp\\$f was left behind"
done
echo "== passed"
