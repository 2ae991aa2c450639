#!/bin/sh
# Builds the sample installer of the product Quillbox.
#
#   build_sample.sh KIT STUB OUTDIR
#
# KIT is presetup-kit, STUB a built stub (presetup or presetup-console), or "" for the stub the kit
# finds beside itself (the flavour then comes from PRESETUP_PACK_FLAVOUR, when set). In OUTDIR it
# writes the product's files (files/), the setup archive vek.dat (the ten files the stub expands
# into C:\temp), the data archive zdata1.dsk (six single-entry archives back to back, for the
# setup program) and the installer quillbox-setup. Every file is generated the same way on every
# run, with fixed dates, so the installer is the same byte for byte.
set -eu
# Dates are taken and stored in one fixed zone, so that the archives do not depend on the machine.
export TZ=UTC0

if [ $# -ne 3 ]; then
  echo "usage: $0 KIT STUB OUTDIR" >&2
  exit 2
fi
kit=$1
stub=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)

files=$out/files
data=$out/data
rm -rf "$files" "$data"
mkdir -p "$files" "$data"

# Four bytes of a little-endian integer.
le32() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) \
    $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
le16() {
  printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)))"
}

# bmp FILE WIDTH HEIGHT B G R: a 24-bit picture in horizontal bands that darken downwards.
bmp() {
  file=$1 width=$2 height=$3 blue=$4 green=$5 red=$6
  row=$(((width * 3 + 3) / 4 * 4))
  {
    printf 'BM'
    le32 $((54 + row * height))
    le32 0
    le32 54
    le32 40
    le32 "$width"
    le32 "$height"
    le16 1
    le16 24
    le32 0
    le32 $((row * height))
    le32 2835
    le32 2835
    le32 0
    le32 0
    y=0
    while [ $y -lt "$height" ]; do
      shade=$((255 - (y * 4 % 128)))
      pixel=$(printf '\\%03o\\%03o\\%03o' $((blue * shade / 255)) $((green * shade / 255)) \
        $((red * shade / 255)))
      line=""
      x=0
      while [ $x -lt "$width" ]; do
        line="$line$pixel"
        x=$((x + 1))
      done
      pad=$((row - width * 3))
      while [ $pad -gt 0 ]; do
        line="$line\\000"
        pad=$((pad - 1))
      done
      printf "$line"
      y=$((y + 1))
    done
  } > "$file"
}

# filler FILE LINES TITLE: a text file of numbered lines.
filler() {
  i=1
  while [ $i -le "$2" ]; do
    echo "$3, line $i: the quick brown fox jumps over the lazy dog $((i * 7919 % 10007))"
    i=$((i + 1))
  done > "$1"
}

cp "$here/quillbox/vek_s32.exe" "$here/quillbox/setup.inf" "$here/quillbox/veklst.dat" \
  "$here/quillbox/vek.txt" "$files/"
bmp "$files/vek0.bmp" 96 64 200 120 40
bmp "$files/vek1.bmp" 96 64 40 200 120
bmp "$files/vek2.bmp" 96 64 120 40 200
bmp "$files/vek12.bmp" 320 48 90 90 90
filler "$files/vek_x32.ex_" 300 "Quillbox program image"
filler "$files/vek_u32.ex_" 60 "Quillbox uninstaller image"

filler "$data/quillbox.hlp" 400 "Quillbox help"
filler "$data/readme.txt" 40 "Quillbox readme"
filler "$data/license.txt" 80 "Quillbox licence"
filler "$data/sample.qbx" 120 "Quillbox sample notebook"
filler "$data/qbxlib.dll" 200 "Quillbox library"
filler "$data/qbxfonts.dat" 150 "Quillbox fonts"

# Fixed dates make the archives the same on every run.
touch -t 202403150930 "$files"/* "$data"/*

# create ARCHIVE DIR FILE...: an LZH archive, or RLE where this kit cannot write LZH yet.
create() {
  archive=$1
  dir=$2
  shift 2
  if ! "$kit" create -q --force -m lzh -C "$dir" "$archive" "$@" 2>"$out/create.err"; then
    if grep -qi "lzh\|method" "$out/create.err"; then
      echo "LZH is not available in this kit; writing $archive with RLE" >&2
      "$kit" create -q --force -m rle -C "$dir" "$archive" "$@"
    else
      cat "$out/create.err" >&2
      exit 1
    fi
  fi
  rm -f "$out/create.err"
}

create "$out/vek.dat" "$files" vek0.bmp vek1.bmp vek2.bmp vek12.bmp vek.txt setup.inf \
  veklst.dat vek_s32.exe vek_x32.ex_ vek_u32.ex_

: > "$out/zdata1.dsk"
n=1
for name in quillbox.hlp readme.txt license.txt sample.qbx qbxlib.dll qbxfonts.dat; do
  create "$data/part$n.arc" "$data" "$name"
  cat "$data/part$n.arc" >> "$out/zdata1.dsk"
  n=$((n + 1))
done

"$kit" pack --force ${stub:+--stub "$stub"} \
  ${PRESETUP_PACK_FLAVOUR:+--flavour "$PRESETUP_PACK_FLAVOUR"} \
  --texts "$here/texts" --setup "$out/vek.dat" --data "$out/zdata1.dsk" -o "$out/quillbox-setup"
