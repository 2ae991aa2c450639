#!/bin/sh
# Names, arguments and consoles of the Windows programs under Wine, in a fresh Wine prefix and
# with no X display at all:
# - presetup-kit.exe creates, lists and extracts café.txt under its real name, takes names in any
#   script as arguments, and refuses 日本.txt (which an archive cannot store) naming it, whether
#   given by name or found in a folder; a console shows the names as they are (WriteConsoleW),
#   redirected output is UTF-8;
# - an installer packed with presetup.exe and copied into a folder named in Cyrillic checks, lists
#   and extracts itself (its own path taken whole), into a directory named in any script; /? is
#   its help, which reaches the console of the prompt it was started from;
# - started for its dialog with no display, the installer says so on stderr and ends with 8,
#   having written nothing.
#
#   wine_unicode_test.sh WORK_PARENT KIT.exe STUB.exe
#
# Exits 77 (skipped) when a tool it needs is missing; scripts/setup-deps.sh installs them.
set -eu

parent=$1
kit_exe=$2
stub=$3

for tool in wine wineserver wineboot script timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

mkdir -p "$parent"
work=$(mktemp -d "$parent/wine-unicode.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  printf 'FAIL: %s\n' "$*"
  exit 1
}

# What a program printed, without the carriage returns of Windows text output.
text() { tr -d '\r' <"$1"; }

# The status of a command, without set -e ending the script.
status() {
  set +e
  "$@"
  code=$?
  set -e
}

wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix"
drive_c=$WINEPREFIX/drive_c
cd "$work"
kit() { wine "$kit_exe" "$@"; }

echo "== presetup-kit.exe: café.txt by its real name"
mkdir src
printf 'coffee\n' >"src/café.txt"
status kit create a.pak "src/café.txt" >create.out 2>&1
[ $code -eq 0 ] || { cat create.out; fail "create of café.txt ended with $code"; }
kit list -q a.pak >list.out 2>&1 || { cat list.out; fail "list failed"; }
[ "$(text list.out)" = 'src\café.txt' ] || fail "list shows $(text list.out), not src\\café.txt (UTF-8 when redirected)"
kit extract a.pak -d "out" >extract.out 2>&1 || { cat extract.out; fail "extract failed"; }
cmp -s "out/src/café.txt" "src/café.txt" || fail "extract did not write out/src/café.txt"

echo "== presetup-kit.exe: names in any script as arguments"
kit create "Архив-日本.pak" "src/café.txt" >args.out 2>&1 || { cat args.out; fail "a Cyrillic and CJK archive name was refused"; }
[ -f "Архив-日本.pak" ] || fail "the archive was not written under its own name"
kit list -q "Архив-日本.pak" >args.out 2>&1 || { cat args.out; fail "list of Архив-日本.pak failed"; }
grep -qF 'café.txt' args.out || fail "list of Архив-日本.pak lacks café.txt"

echo "== presetup-kit.exe: 日本.txt refused, named, by argument and in a folder"
mkdir both
cp "src/café.txt" both/
printf 'nihon\n' >"both/日本.txt"
for what in "both/日本.txt" both; do
  status kit create b.pak "$what" >refused.out 2>&1
  [ $code -eq 1 ] || { cat refused.out; fail "create of $what ended with $code, not 1"; }
  grep -qF '日本.txt' refused.out || fail "the refusal of $what does not name 日本.txt: $(text refused.out)"
  grep -qF 'cannot store' refused.out || fail "the refusal of $what does not say why: $(text refused.out)"
  [ ! -e b.pak ] || fail "create of $what left b.pak"
done

echo "== presetup-kit.exe on a console: the names as they are"
# A terminal makes Wine give the program a console; text written to it in bytes would be read in
# the console's code page and show café as cafÃ©.
script -qec "wine '$kit_exe' list -q a.pak" /dev/null >console.out 2>&1 || true
grep -qF 'src\café.txt' console.out ||
  fail "the console does not show src\\café.txt: $(text console.out | od -c | head -5)"
script -qec "wine '$kit_exe' --help" /dev/null >console.out 2>&1 || true
grep -qF 'console window is written in its own characters' console.out ||
  fail "the kit's help does not say how output is written: $(text console.out | tail -5)"

echo "== An installer in a Cyrillic folder"
mkdir setup
printf 'MZ not really a program\n' >setup/vek_s32.exe
kit create setup.pak -C setup vek_s32.exe >/dev/null 2>&1 || fail "no setup archive"
kit create data.pak "src/café.txt" >/dev/null 2>&1 || fail "no data archive"
cat >texts <<'TEXTS'
cancel_caption=Can&cel
label=Ready.
win16_warning=Win-32 needed.
starting=Starting Setup.
expand_error=Error decompressing temporary files.
working_label=One moment please...
launch_error=Error during launching! Error-Code:_
caption=Unicode café test
TEXTS
kit pack --stub "$stub" --texts texts --setup setup.pak --data data.pak -o inst.exe \
  >pack.out 2>&1 || { cat pack.out; fail "pack failed"; }
mkdir "Папка"
cp inst.exe "Папка/установка.exe"
installer="Папка/установка.exe"
status wine "$installer" --check >check.out 2>&1
[ $code -eq 0 ] || { cat check.out; fail "--check from Папка ended with $code"; }
grep -q '^OK:' check.out || fail "--check from Папка printed no OK line: $(text check.out)"
status wine "$installer" --extract "Ausgabe-日本" >x.out 2>&1
[ $code -eq 0 ] || { cat x.out; fail "--extract into Ausgabe-日本 ended with $code"; }
cmp -s "Ausgabe-日本/vek_s32.exe" setup/vek_s32.exe || fail "--extract did not write Ausgabe-日本/vek_s32.exe"
grep -qF 'written into Ausgabe-日本' x.out || fail "--extract does not name its directory: $(text x.out)"
status wine "$installer" '/?' >help.out 2>&1
[ $code -eq 0 ] && grep -q '^usage: ' help.out || fail "/? is no help ($code): $(text help.out)"

echo "== The installer writes into the console of the prompt it was started from"
# Started by cmd itself it is handed cmd's console (Wine does that); through start /wait it has
# no standard handles at all, as a GUI program on Windows, and attaches to the console.
script -qec "wine cmd /c 'Папка\\установка.exe' --help" /dev/null >console.out 2>&1 || true
grep -q 'usage: установка.exe' console.out ||
  fail "--help did not reach cmd's console: $(text console.out | head -5)"
grep -qF 'start /wait' console.out || fail "the help does not tell how to wait: $(text console.out | head -5)"
script -qec "wine cmd /c 'start /wait Папка\\установка.exe --check'" /dev/null >console.out 2>&1 || true
grep -q 'OK: setup archive 1 entries' console.out ||
  fail "--check through start /wait did not reach the console: $(text console.out | head -5)"
script -qec "wine cmd /c 'start /wait Папка\\установка.exe --list'" /dev/null >console.out 2>&1 || true
grep -qF '"Unicode café test"' console.out ||
  fail "--list through start /wait does not show the caption as it is: $(text console.out | head -5)"
# /S: the whole run, its setup program no program: the launch error as a line, and the status
# in a .bat file (cmd would expand %ERRORLEVEL% on one line before start ran).
printf '@start /wait inst.exe /S\r\n@echo status=%%ERRORLEVEL%%\r\n' >run.bat
script -qec "wine cmd /c run.bat" /dev/null >console.out 2>&1 || true
grep -qF 'Error during launching! Error-Code:_' console.out ||
  fail "the /S line did not reach the console: $(text console.out | head -5)"
grep -q 'status=5' console.out || fail "start /wait did not give status 5: $(text console.out | head -5)"

echo "== Without a display the dialog cannot be shown: said, status 8, nothing written"
rm -rf "$drive_c/temp"
status timeout 120 wine "$installer" >nowin.out 2>&1
[ $code -eq 8 ] || { cat nowin.out; fail "without a display the installer ended with $code, not 8"; }
grep -qF 'cannot show the dialog' nowin.out && grep -qF '/S' nowin.out ||
  fail "the message does not say what failed and what to do: $(text nowin.out)"
grep -q 'terminate called' nowin.out && fail "an exception escaped: $(text nowin.out)"
[ ! -e "$drive_c/temp/vek.dat" ] || fail "C:\\temp\\vek.dat was written without a dialog"
echo "== passed"
