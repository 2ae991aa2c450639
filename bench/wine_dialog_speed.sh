#!/bin/sh
# How much the Windows installer's dialog costs: the same installer under Wine on a virtual X
# server, once with /S (no window) and once in its window with Enter pressed, timed to the end of
# the process. The payload is the mixed benchmark sample (bench/make_sample.py) in the setup
# archive, beside the sample product's setup program; stored by default, which gives the least
# work per block of the copy and of the expansion and so shows the dialog's own cost most
# plainly. The window's time runs from the Enter that presses OK, the /S time from the start of
# the process (Wine's start included).
#
#   bench/wine_dialog_speed.sh [BUILD_DIR] [MIB] [METHOD] [RUNS]
#       (build/windows, 20 MiB, non, 3 runs of each)
#
# Prints each run's seconds, then the medians and their ratio (window / /S). Needs the windows
# preset built (presetup.exe, presetup-kit.exe, the sample setup program) and Wine, Xvfb, xdotool
# and python3 (scripts/setup-deps.sh).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
mib=${2:-20}
method=${3:-non}
runs=${4:-3}
kit_exe=$build/kit/presetup-kit.exe
stub=$build/stub/presetup.exe
setup_program=$build/tests/windows/vek_s32.exe
for f in "$kit_exe" "$stub" "$setup_program"; do
  [ -f "$f" ] || { echo "no $f: build the windows preset first" >&2; exit 2; }
done
for tool in wine wineboot wineserver Xvfb xdotool python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=
installer=
cleanup() {
  [ -n "$installer" ] && kill "$installer" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
  echo "wine_dialog_speed: $*" >&2
  exit 1
}

. "$root/tests/support/xvfb_start.sh"
start_xvfb "$work"
xvfb=$XVFB_PID
wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver --wait

# The kit under Wine, host paths as paths on drive Z:.
kit() {
  n=$#
  while [ "$n" -gt 0 ]; do
    a=$1
    shift
    n=$((n - 1))
    case $a in /*) a=Z:$(printf '%s' "$a" | tr / '\\') ;; esac
    set -- "$@" "$a"
  done
  wine "$kit_exe" "$@"
}

mkdir -p "$work/files"
python3 "$root/bench/make_sample.py" "$work/files/sample.dat" "$mib" >/dev/null
cp "$setup_program" "$work/files/vek_s32.exe"
cp "$root/examples/quillbox/vek.txt" "$work/files/vek.txt"
kit create -q --force -m "$method" -C "$work/files" "$work/vek.dat" vek_s32.exe sample.dat ||
  fail "the setup archive could not be made"
kit create -q --force -m lzh -C "$work/files" "$work/zdata1.dsk" vek.txt ||
  fail "the data archive could not be made"
kit pack --force --stub "$stub" --texts "$root/examples/texts" --setup "$work/vek.dat" \
  --data "$work/zdata1.dsk" -o "$work/installer.exe" >/dev/null || fail "packing failed"
echo "payload: $(($(stat -c %s "$work/vek.dat") + $(stat -c %s "$work/zdata1.dsk"))) bytes" \
  "(setup archive $method of $mib MiB of sample data)"

now() { date +%s.%N; }
caption="Preparing to run Quillbox Setup"

silent_run() {
  start=$(now)
  wine "$work/installer.exe" /S >"$work/out" 2>&1 || fail "/S ended with $?: $(cat "$work/out")"
  echo "$(now) - $start" | bc
}

window_run() {
  wine "$work/installer.exe" >"$work/out" 2>&1 &
  installer=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "^$caption\$" | head -n 1) ||
    fail "no window titled \"$caption\""
  sleep 1 # the first paint
  start=$(now)
  xdotool windowfocus --sync "$window" key Return
  code=0
  wait "$installer" || code=$?
  installer=
  [ $code -eq 0 ] || fail "the window run ended with $code: $(cat "$work/out")"
  echo "$(now) - $start" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/silent"
: >"$work/window"
i=0
while [ $i -lt "$runs" ]; do
  i=$((i + 1))
  s=$(silent_run)
  w=$(window_run)
  printf 'run %d: /S %.2f s, window %.2f s\n' "$i" "$s" "$w"
  echo "$s" >>"$work/silent"
  echo "$w" >>"$work/window"
done
s=$(median <"$work/silent")
w=$(median <"$work/window")
printf 'median: /S %.2f s, window %.2f s, ratio %.2f\n' "$s" "$w" "$(echo "$w / $s" | bc -l)"
