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
  echo "FAIL: $*"
  for f in "$work/installer.out" "$work/xvfb.log"; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

# The pixels of a part of the window, one "x,y #RRGGBB" line each.
pixels() { # window geometry (WxH+X+Y)
  timeout 10 import -window "$1" -crop "$2" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[,: ]+' -v geometry="$2" '
      BEGIN { split(geometry, g, "[x+]"); x0 = g[3]; y0 = g[4] }
      /^[0-9]/ { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { hex = substr($i, 1, 7); break }
                 print $1 + x0 "," $2 + y0, toupper(hex) }'
}

# Text was drawn in the box when it holds pixels other than the window's background.
ink() { # window geometry background
  pixels "$1" "$2" | awk -v bg="$3" '$2 != bg { n++ } END { print n + 0 }'
}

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
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$work/display" ]; do
  i=$((i + 1))
  [ $i -le 200 ] || fail "Xvfb did not start"
  sleep 0.1
done
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

echo "== Running the installer on $DISPLAY"
mkdir -p "$work/drive"
PRESETUP_DRIVE_C=$work/drive "$installer_file" </dev/null >"$work/installer.out" 2>&1 &
installer=$!

caption="Preparing to run Quillbox Setup"
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$caption\$" | head -n 1) ||
  fail "no window titled \"$caption\""
[ -n "$window" ] || fail "no window titled \"$caption\""
[ "$(xdotool getwindowname "$window")" = "$caption" ] || fail "caption: $(xdotool getwindowname "$window")"

geometry=$(xwininfo -id "$window")
for expected in "Width: 325" "Height: 107" "Absolute upper-left X:  349" "Absolute upper-left Y:  330"; do
  echo "$geometry" | grep -q "$expected" || fail "the window is not 325 x 107 centred on 1024 x 768: $geometry"
done

# The label holds the payload's text (two lines of it), the cancel button its caption. The first
# paint may take a moment on a fresh server.
painted=no
i=0
while [ $i -lt 100 ]; do
  i=$((i + 1))
  background=$(pixels "$window" 1x1+5+5 | awk '{ print $2 }')
  if [ "$(ink "$window" 278x13+24+10 "$background")" -gt 0 ] &&
    [ "$(ink "$window" 278x13+24+25 "$background")" -gt 0 ] &&
    [ "$(ink "$window" 60x15+181+77 "$background")" -gt 0 ]; then
    painted=yes
    break
  fi
  sleep 0.1
done
[ $painted = yes ] || fail "the label's two lines of text or the cancel caption are not shown"
[ -z "$shot" ] || timeout 10 import -window "$window" -strip "$shot"

echo "== Enter: the installer runs"
# Esc first: it must press nothing, else the installer ends here without its bar. Then Enter.
xdotool windowfocus --sync "$window" key Escape Return

# Poll the bar until it is full: the stub pauses two to three seconds with it before the setup
# program starts. Outline black (23 and 302 across, 45 and 59 down; the frame's right edge at
# 303), inside the caption colour, navy.
full=no
i=0
while [ $i -lt 150 ] && kill -0 "$installer" 2>/dev/null; do
  i=$((i + 1))
  verdict=$(pixels "$window" 281x15+23+45 | awk '
    { split($1, p, ","); x = p[1]; y = p[2] }
    x == 23 || x == 302 || x == 303 || y == 45 || y == 59 { if ($2 != "#000000") bad++; next }
    { if ($2 != "#000080") bad++ }
    END { print (NR == 281 * 15 && bad == 0) ? "full" : "not yet" }')
  if [ "$verdict" = full ]; then
    full=yes
    break
  fi
  sleep 0.05
done
[ $full = yes ] || fail "the full bar was never seen"
# The label changed to the working text: a single line.
[ "$(ink "$window" 278x13+24+25 "$background")" -eq 0 ] || fail "the label still shows its first text"

echo "== Waiting for the end"
i=0
while kill -0 "$installer" 2>/dev/null; do
  i=$((i + 1))
  [ $i -le 600 ] || fail "the installer did not end"
  sleep 0.1
done
code=0
wait "$installer" || code=$?
installer=
[ $code -eq 0 ] || fail "the installer ended with $code"
grep -q finished "$work/drive/temp/quillbox-setup.log" || fail "the setup program did not run to its end"
for f in vek.dat zdata1.dsk vek_s32.exe setup.inf; do
  [ ! -e "$work/drive/temp/$f" ] || fail "C:\\temp\\$f was left behind"
done
echo "== passed"
