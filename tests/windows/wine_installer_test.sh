#!/bin/sh
# The sample installer on Windows, under Wine on a private virtual X server, in a fresh Wine
# prefix: packed with presetup.exe by presetup-kit.exe, its setup program vek_s32.exe a small
# Windows program that notes what it found. The window shows the payload's caption and texts,
# Enter runs the installer, the full bar shows during the pause after the expansion, the setup
# program runs with C:\temp holding the product's files, and afterwards every file of the
# clean-up list is gone while foreign files stay. Then the same installer signed (a throwaway
# self-signed certificate): verified, inspected, unpacked and run the same way.
#
#   wine_installer_test.sh SOURCE_DIR WORK_PARENT KIT.exe STUB.exe VEK_S32.exe \
#                          [READY_SHOT.png [WORKING_SHOT.png]]
#
# The shots are pictures of the window (Wine's frame included) in the Ready state and in the
# Working state with the full bar, as README shows them.
#
# Exits 77 (skipped) when a tool it needs is missing; scripts/setup-deps.sh installs them.
set -eu

src=$1
parent=$2
kit_exe=$3
stub=$4
setup_program=$5
shot=${6:-}
working_shot=${7:-}

for tool in wine wineserver wineboot Xvfb xdotool import xwininfo osslsigncode openssl timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

mkdir -p "$parent"
work=$(mktemp -d "$parent/wine-installer.XXXXXX")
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
  printf 'FAIL: %s\n' "$*"
  for f in "$work/installer.out" "$work/xvfb.log" "$drive_c/temp/quillbox-setup.log"; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  exit 1
}

. "$(dirname "$0")/../support/dialog_pixels.sh"
. "$(dirname "$0")/../support/xvfb_start.sh"

echo "== A fresh Wine prefix and a virtual X server"
start_xvfb "$work"
xvfb=$XVFB_PID
wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix"
# No window manager runs: Wine draws the frames itself, caption and Close box as on Windows.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
drive_c=$WINEPREFIX/drive_c
# The fonts of a Windows desktop, where Wine's own are installed (fonts-wine): the message font
# Tahoma and Marlett, the symbol font that draws the Close box. This Wine does not find them in
# its data folder, so they go where Windows keeps its fonts.
for font in /usr/share/wine/fonts/*.ttf; do
  [ ! -f "$font" ] || cp "$font" "$drive_c/windows/Fonts/"
done

echo "== Packing the sample installer with presetup.exe and presetup-kit.exe"
# The kit under Wine, host paths given as paths on Wine's drive Z: (the host's root).
export KIT_EXE="$kit_exe"
cat >"$work/kit" <<'SHIM'
#!/bin/sh
n=$#
while [ "$n" -gt 0 ]; do
  a=$1
  shift
  n=$((n - 1))
  case $a in /*) a=Z:$(printf '%s' "$a" | tr / '\\') ;; esac
  set -- "$@" "$a"
done
exec wine "$KIT_EXE" "$@"
SHIM
chmod +x "$work/kit"
cp -R "$src/examples" "$work/examples"
cp "$setup_program" "$work/examples/quillbox/vek_s32.exe"
sh "$work/examples/build_sample.sh" "$work/kit" "$stub" "$work/sample" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "the sample installer could not be built"; }
installer_file=$work/sample/quillbox-setup.exe
mv "$work/sample/quillbox-setup" "$installer_file"

caption="Preparing to run Quillbox Setup"
cleanup_list="zdata1.dsk vek_u16.ex_ vek_u32.ex_ veklst.dat vek0.bmp vek1.bmp vek2.bmp vek3.bmp
  vek4.bmp vek5.bmp vek6.bmp vek7.bmp vek8.bmp vek9.bmp vek10.bmp vek11.bmp vek12.bmp vek.mid
  vek.wav vek.avi vek.txt vek.reg setup.inf vek_s16.exe vek_s32.exe vek_uxx.ex_ vek_x32.ex_"

run_installer() { # INSTALLER [READY_SHOT [WORKING_SHOT]]
  mkdir -p "$drive_c/temp"
  rm -f "$drive_c/temp/quillbox-setup.log"
  echo "not the installer's" >"$drive_c/temp/mine.txt"
  echo "@echo off" >"$drive_c/temp/veksetup.bat"
  echo "left by an older installer" >"$drive_c/temp/vek_s16.exe"

  wine "$1" >"$work/installer.out" 2>&1 &
  installer=$!

  window=$(find_window "$caption" 60) ||
    fail "no window titled \"$caption\""
  [ -n "$window" ] || fail "no window titled \"$caption\""

  # Wine's frame is the X window; the client area sits inside its borders and caption.
  geometry=$(xwininfo -id "$window")
  width=$(printf '%s\n' "$geometry" | awk '/Width:/ { print $2 }')
  height=$(printf '%s\n' "$geometry" | awk '/Height:/ { print $2 }')
  left=$(printf '%s\n' "$geometry" | awk '/Absolute upper-left X:/ { print $4 }')
  top=$(printf '%s\n' "$geometry" | awk '/Absolute upper-left Y:/ { print $4 }')
  CLIENT_X=$(((width - 325) / 2))
  CLIENT_Y=$((height - 107 - CLIENT_X))
  [ "$CLIENT_X" -gt 0 ] && [ $((width - 325)) -eq $((2 * CLIENT_X)) ] &&
    [ "$CLIENT_Y" -gt "$CLIENT_X" ] ||
    fail "the frame $width x $height does not hold a client area of 325 x 107"
  centre_x=$((left + width / 2 - 512))
  centre_y=$((top + height / 2 - 384))
  [ "${centre_x#-}" -le 1 ] && [ "${centre_y#-}" -le 1 ] ||
    fail "the window is not centred on 1024 x 768: $width x $height at $left,$top"

  # The label holds the payload's text (two lines of it), the cancel button its caption.
  await_dialog_texts "$window" ||
    fail "the label's two lines of text or the cancel caption are not shown"
  [ -z "${2:-}" ] || timeout 10 import -window "$window" -strip "$2"

  echo "== Enter: the installer runs"
  # Esc presses nothing, Enter runs the installer: the full bar in the caption colour.
  run_dialog_to_end "$window" "$installer" "" "$work" "${3:-}"
  installer=
  [ $code -eq 0 ] || fail "the installer ended with $code"

  log=$drive_c/temp/quillbox-setup.log
  [ -f "$log" ] || fail "the setup program did not run (no C:\\temp\\quillbox-setup.log)"
  for line in started "program: C:\\temp" "found: setup.inf" "found: veklst.dat" \
    "found: vek.txt" "found: vek0.bmp" "found: zdata1.dsk" finished; do
    grep -qF "$line" "$log" || fail "the setup program's note lacks \"$line\""
  done
  for f in $cleanup_list vek.dat; do
    [ ! -e "$drive_c/temp/$f" ] || fail "C:\\temp\\$f was left behind"
  done
  for f in mine.txt veksetup.bat quillbox-setup.log; do
    [ -e "$drive_c/temp/$f" ] || fail "C:\\temp\\$f, not the installer's to remove, is gone"
  done
}

echo "== The installer"
run_installer "$installer_file" "$shot" "$working_shot"

echo "== Unattended through cmd: a setup program's crash code comes back as it is"
# The status as cmd's ERRORLEVEL shows it, a signed 32-bit number: Wine's own exit status keeps
# only its low byte.
win_installer=Z:$(printf '%s' "$installer_file" | tr / '\\')
printf '@echo off\r\nstart "" /wait %s /S\r\necho status=%%ERRORLEVEL%%\r\n' "$win_installer" \
  >"$work/status.bat"
for pair in 0xC0000005:-1073741819 0xFFFFFFFF:-1; do
  out=$(QUILLBOX_SETUP_EXIT_CODE=${pair%%:*} timeout 120 wine cmd /c \
    "Z:$(printf '%s' "$work/status.bat" | tr / '\\')" 2>&1 | tr -d '\r') || true
  printf '%s\n' "$out" | grep -qx "status=${pair#*:}" ||
    fail "a setup program ending with ${pair%%:*} gave: $out"
  [ ! -e "$drive_c/temp/vek_s32.exe" ] || fail "C:\\temp\\vek_s32.exe was left behind"
done

echo "== Signed: sign, verify, inspect, unpack"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=presetup test signer" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || fail "no test certificate"
signed=$work/sample/quillbox-setup-signed.exe
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Quillbox Setup" \
  -in "$installer_file" -out "$signed" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; fail "signing failed"; }
osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" >"$work/verify.log" 2>&1 ||
  { cat "$work/verify.log"; fail "the signature does not verify"; }
[ "$(stat -c %s "$signed")" -gt "$(stat -c %s "$installer_file")" ] || fail "signing added nothing"

out=$("$work/kit" inspect "$signed" 2>&1) || fail "inspect refused the signed installer: $out"
for expected in "signature:" "payload at " "setup archive:" "data archive :"; do
  printf '%s\n' "$out" | grep -qF "$expected" || fail "inspect of the signed installer lacks \"$expected\": $out"
done
for which in plain signed; do
  file=$installer_file
  [ $which = plain ] || file=$signed
  "$work/kit" unpack "$file" -d "$work/unpacked-$which" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log"; fail "unpack of the $which installer failed"; }
done
# The stub comes back unsigned, as it was packed: directory and checksum restored.
for part in stub texts vek.dat zdata1.dsk; do
  cmp -s "$work/unpacked-plain/$part" "$work/unpacked-signed/$part" ||
    fail "unpack of the signed installer gives another $part"
done
cmp -s "$work/unpacked-signed/stub" "$stub" || fail "the unpacked stub differs from presetup.exe"
cmp -s "$work/unpacked-signed/vek.dat" "$work/sample/vek.dat" || fail "the unpacked setup archive differs"

echo "== The signed installer"
run_installer "$signed"

run_unattended() { # NAME [ARG...]: the installer with /S; its status in $status, its output in $work/NAME.out
  name=$1
  shift
  status=0
  timeout 120 wine "$installer_file" /S "$@" >"$work/$name.out" 2>&1 || status=$?
}

printf '%s\n' "== C:\\temp as a link: refused, nothing written or deleted through it"
rm -rf "$drive_c/temp" "$work/elsewhere"
mkdir -p "$work/elsewhere"
echo precious >"$work/elsewhere/vek.dat"
ln -s "$work/elsewhere" "$drive_c/temp"
run_unattended link
rm "$drive_c/temp"
[ $status -eq 6 ] || { cat "$work/link.out"; fail "a linked C:\\temp ended with $status, not 6"; }
grep -qF "C:\\temp full or some files write protected" "$work/link.out" ||
  { cat "$work/link.out"; fail "a linked C:\\temp was not reported"; }
[ "$(ls "$work/elsewhere")" = vek.dat ] && [ "$(cat "$work/elsewhere/vek.dat")" = precious ] ||
  fail "the installer wrote or deleted through a linked C:\\temp"

printf '%s\n' "== C:\\temp others may write in, with administrator rights (Wine's token is elevated)"
mkdir -p "$drive_c/temp"
chmod 0777 "$drive_c/temp"
run_unattended shared
[ $status -eq 6 ] || { cat "$work/shared.out"; fail "a shared C:\\temp ended with $status, not 6"; }
grep -qF -- "--accept-shared-temp" "$work/shared.out" ||
  { cat "$work/shared.out"; fail "the refusal does not name --accept-shared-temp"; }
[ ! -e "$drive_c/temp/vek.dat" ] || fail "the refused installer wrote C:\\temp\\vek.dat"
rm -f "$drive_c/temp/quillbox-setup.log"
run_unattended accepted --accept-shared-temp
[ $status -eq 0 ] || { cat "$work/accepted.out"; fail "--accept-shared-temp ended with $status"; }
[ -f "$drive_c/temp/quillbox-setup.log" ] || fail "with --accept-shared-temp the setup program did not run"
chmod 0755 "$drive_c/temp"
echo "== passed"
