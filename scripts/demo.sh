#!/bin/sh
# Builds presetup, packs the sample product Quillbox into an installer with presetup-kit and runs
# it on a temporary drive C: in its native window when a display is reachable, else with the
# console dialog. You answer the dialog yourself (Enter or K for Ok, C for Cancel; Ctrl-C closes
# the console dialog); without a display and a terminal the demo answers Ok.
#
# It installs only what it uses (a compiler, CMake, Ninja, and FLTK for the window) through
# scripts/setup-deps.sh --demo, and builds the programs without tests.
#
# Settings: PRESETUP_PRESET (default: demo) picks the CMake preset; PRESETUP_BUILD_DIR uses an
# already configured build directory instead.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -n "${PRESETUP_BUILD_DIR:-}" ]; then
  build=$PRESETUP_BUILD_DIR
  cmake --build "$build" -j2
else
  "$root/scripts/setup-deps.sh" --demo
  preset=${PRESETUP_PRESET:-demo}
  build=$root/build/$preset
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/presetup-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

echo
echo "== Packing the Quillbox installer"
# The native flavour exists when FLTK was found; it falls back to the console by itself.
stub=$build/stub/presetup
[ -x "$stub" ] || stub=$build/stub/presetup-console
sh "$root/examples/build_sample.sh" "$build/kit/presetup-kit" "$stub" \
  "$work/sample"
"$build/kit/presetup-kit" inspect "$work/sample/quillbox-setup"

drive=$work/drive_c
mkdir -p "$drive"
echo
echo "== Running the installer with drive C at $drive"
status=0
if [ -t 0 ] || [ -n "${DISPLAY:-}" ]; then
  PRESETUP_DRIVE_C=$drive "$work/sample/quillbox-setup" || status=$?
else
  echo ok | PRESETUP_DRIVE_C=$drive PRESETUP_UI=console "$work/sample/quillbox-setup" || status=$?
fi
# The setup program's own status when it ran, else the installer's (see the README).
echo "== The installer ended with status $status"

echo
printf "%s\n" "== Left in C:\\temp after the installer ended"
ls -l "$drive/temp" 2>/dev/null || echo "(nothing: C:\\temp was not made)"
if [ -f "$drive/temp/quillbox-setup.log" ]; then
  echo
  echo "== Note of the Quillbox setup program"
  cat "$drive/temp/quillbox-setup.log"
fi
