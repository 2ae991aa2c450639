#!/usr/bin/env bash
# Side by side, in one run, on the mixed sample of bench/make_sample.py (text, code, random,
# zeros), whole process to whole process with hyperfine (median of RUNS after a warm-up):
#   LH5: presetup-kit extract of a one-entry -m lh5 archive against libdeflate-gunzip expanding
#        the same data gzip-compressed (a format of the same family: LZ77 + static Huffman);
#   LZH: presetup-kit extract of a one-entry -m lzh archive against lhasa expanding the same
#        stream as an -lh1- member;
# every program writing its output to a file in the same directory, which is removed before each
# run: each writes a new file, none pays for replacing one (file systems make renaming over an
# existing file, as extract --force does to keep the old file until the new one is complete, wait
# for the new file's data). Then the peak memory of each extraction (/usr/bin/time -v).
#
# usage: bench/compare_peers.sh [BUILD_DIR] [SAMPLE_MIB]
#   BUILD_DIR  a Release build with -DPRESETUP_BENCH=ON (default: build/release)
#   SAMPLE_MIB size of the sample in MiB (default: 20)
# Needs hyperfine, libdeflate-gunzip (libdeflate-tools), lhasa, gzip, python3, /usr/bin/time.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
mib=${2:-20}
runs=${RUNS:-7}
kit=$build/kit/presetup-kit
lzh_tool=$build/bench/lzh_bench

die() { echo "compare_peers: $*" >&2; exit 2; }
[ -x "$kit" ] || die "$kit is missing: build the release preset"
[ -x "$lzh_tool" ] || die "$lzh_tool is missing: configure with -DPRESETUP_BENCH=ON"
for t in hyperfine libdeflate-gunzip lhasa gzip python3 /usr/bin/time; do
  command -v "$t" >/dev/null || die "missing tool: $t"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$root/bench/make_sample.py" sample.dat "$mib"
mkdir in out
cp sample.dat in/sample.dat

"$kit" create lh5.arc -q -m lh5 -C in sample.dat
"$kit" create lzh.arc -q -m lzh -C in sample.dat
gzip -6 -c sample.dat >out/sample.dat.gz
"$lzh_tool" encode sample.dat sample.lzh >/dev/null

# Every program must give the sample back before its speed means anything.
check() { cmp -s out/sample.dat sample.dat || die "$1 expands the sample differently"; rm -f out/sample.dat; }
"$kit" extract lh5.arc -q -d out --force && check "extract (lh5)"
"$kit" extract lzh.arc -q -d out --force && check "extract (lzh)"
libdeflate-gunzip -k -f out/sample.dat.gz && check libdeflate-gunzip
lhasa -xqfw=out sample.lzh && check lhasa

bench() {
  local json=$1
  shift
  hyperfine -N --warmup 2 --runs "$runs" --prepare "rm -f out/sample.dat" --export-json "$json" \
    "$@" >/dev/null 2>hyperfine.log ||
    { cat hyperfine.log >&2; die "hyperfine failed"; }
}
bench lh5.json \
  -n "presetup-kit extract (lh5)" "$kit extract lh5.arc -q -d out --force" \
  -n "libdeflate-gunzip" "libdeflate-gunzip -k -f out/sample.dat.gz"
bench lzh.json \
  -n "presetup-kit extract (lzh)" "$kit extract lzh.arc -q -d out --force" \
  -n "lhasa (-lh1-)" "lhasa -xqfw=out sample.lzh"

peak() {  # peak resident set in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
lh5_peak=$(peak "$kit" extract lh5.arc -q -d out --force)
lzh_peak=$(peak "$kit" extract lzh.arc -q -d out --force)

python3 - "$mib" "$(stat -c %s lh5.arc)" "$(stat -c %s out/sample.dat.gz)" "$(stat -c %s lzh.arc)" \
  "$lh5_peak" "$lzh_peak" <<'PY'
import json, sys
mib, lh5, gz, lzh, lh5_peak, lzh_peak = sys.argv[1:]
size = int(mib) << 20
print(f"sample: {mib} MiB mixed; lh5 archive {int(lh5) / size:.3f}, gzip -6 {int(gz) / size:.3f},"
      f" lzh archive {int(lzh) / size:.3f} of the input")
print(f"{'program (whole process)':28} {'median ms':>10} {'min ms':>8} {'MB/s':>7} {'cpu ms':>7}")
for name, target in (("lh5", 1.0), ("lzh", 2.5)):
    results = json.load(open(f"{name}.json"))["results"]
    for r in results:
        cpu = 1000 * (r["user"] + r["system"])
        print(f"{r['command']:28} {1000 * r['median']:10.1f} {1000 * r['min']:8.1f}"
              f" {size / r['median'] / 1e6:7.1f} {cpu:7.1f}")
    ours, peer = results
    print(f"  peer time / ours: median x{peer['median'] / ours['median']:.2f},"
          f" min x{peer['min'] / ours['min']:.2f} (goal x{target})")
print(f"peak memory of extract: lh5 {int(lh5_peak) / 1024:.1f} MiB, lzh {int(lzh_peak) / 1024:.1f} MiB"
      " (goal under 16 MiB)")
PY
