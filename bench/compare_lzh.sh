#!/usr/bin/env bash
# Side by side, in one run: our LZH decoder against lhasa's -lh1- decoder on the same data.
#
# Our encoder writes each sample as the -lh1- member of an .lzh archive (the two formats share the
# window, the adaptive model and the position code). Both programs then expand that archive into
# a file, timed by hyperfine over whole processes; lhasa also checks the CRC. The in-process
# figures of lzh_bench (Google Benchmark) on the same samples follow.
#
# usage: bench/compare_lzh.sh [BUILD_DIR] [SAMPLE_MIB]
#   BUILD_DIR  a Release build with -DPRESETUP_BENCH=ON (default: build/release)
#   SAMPLE_MIB size of each sample in MiB (default: 8)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
mib=${2:-8}
tool=$build/bench/lzh_bench
size=$((mib * 1024 * 1024))

die() { echo "compare_lzh: $*" >&2; exit 2; }
[ -x "$tool" ] || die "$tool is missing: configure with -DPRESETUP_BENCH=ON and build lzh_bench"
command -v lhasa >/dev/null || die "lhasa is not installed (Debian package lhasa)"
command -v hyperfine >/dev/null || die "hyperfine is not installed"
command -v python3 >/dev/null || die "python3 is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Concatenates the given files until the sample has the wanted size.
fill() {
  local out=$1
  shift
  : >"$out"
  local round=0
  while [ "$(stat -c %s "$out")" -lt "$size" ] && [ $round -lt 1000 ]; do
    for f in "$@"; do
      case "$f" in
        *.gz) zcat -f "$f" 2>/dev/null >>"$out" || true ;;
        *) cat "$f" 2>/dev/null >>"$out" || true ;;
      esac
      [ "$(stat -c %s "$out")" -ge "$size" ] && break
    done
    round=$((round + 1))
  done
  [ "$(stat -c %s "$out")" -ge "$size" ] || die "not enough sample data for $out"
  truncate -s "$size" "$out"
}

# Text: licence texts and manual pages. Binary: shared libraries and programs.
shopt -s nullglob
fill "$work/text" /usr/share/common-licenses/* /usr/share/man/man1/*.gz /usr/share/man/man8/*.gz
fill "$work/binary" /usr/lib/x86_64-linux-gnu/*.so.* /usr/bin/*

printf '%-8s %10s %12s %12s %14s\n' sample bytes "ours (lazy)" "greedy" "lazy vs greedy"
for s in text binary; do
  "$tool" encode "$work/$s" "$work/$s.lzh"
  "$tool" encode "$work/$s" "$work/$s.greedy.lzh" --greedy
  ours=$(stat -c %s "$work/$s.lzh")
  greedy=$(stat -c %s "$work/$s.greedy.lzh")
  python3 -c "import sys; b,o,g=map(int,sys.argv[1:]); print(f'{\"$s\":8} {b:10} {o/b:12.4f} {g/b:12.4f} {100*(o-g)/g:+13.2f}%')" \
    "$size" "$ours" "$greedy"

  # Both decoders must give back the sample before their speed means anything.
  lhasa tq "$work/$s.lzh" || die "lhasa rejects our $s stream"
  mkdir -p "$work/peer"
  (cd "$work/peer" && lhasa -xqf "$work/$s.lzh")
  cmp -s "$work/peer/$s" "$work/$s" || die "lhasa expands our $s stream differently"
  "$tool" decode "$work/$s.lzh" "$work/$s.ours"
  cmp -s "$work/$s.ours" "$work/$s" || die "our decoder expands the $s stream differently"
done
echo "lhasa expands both streams to the samples, CRC checked"
echo

for s in text binary; do
  hyperfine -N --warmup 2 --runs 10 --export-json "$work/$s.json" \
    -n "ours $s" "$tool decode $work/$s.lzh $work/$s.ours" \
    -n "lhasa $s" "lhasa -xqfw=$work/peer $work/$s.lzh" >/dev/null 2>"$work/$s.hyperfine.log" ||
    { cat "$work/$s.hyperfine.log" >&2; die "hyperfine failed on the $s sample"; }
done

python3 - "$work" "$size" <<'EOF'
import json, sys
work, size = sys.argv[1], int(sys.argv[2])
print(f"{'decoder (whole process)':26} {'mean ms':>9} {'min ms':>9} {'MB/s (mean)':>12}")
for s in ("text", "binary"):
    results = {r["command"]: r for r in json.load(open(f"{work}/{s}.json"))["results"]}
    ours, peer = results[f"ours {s}"], results[f"lhasa {s}"]
    for r in (ours, peer):
        print(f"{r['command']:26} {1000*r['mean']:9.1f} {1000*r['min']:9.1f} {size/r['mean']/1e6:12.1f}")
    print(f"{'  lhasa time / ours':26} {peer['mean']/ours['mean']:8.2f}x {peer['min']/ours['min']:8.2f}x")
EOF
echo

echo "in process (lzh_bench, output bytes per second for Expand, input for Encode):"
PRESETUP_LZH_TEXT=$work/text PRESETUP_LZH_BINARY=$work/binary \
  "$tool" --benchmark_counters_tabular=true --benchmark_min_time=1
