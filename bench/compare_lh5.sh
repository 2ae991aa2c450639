#!/usr/bin/env bash
# Side-by-side LH5 comparison, whole process to whole process, on 24 MiB of text and 24 MiB of
# binary data taken from this machine:
#   decoding: our lh5_tool, lhasa and bsdtar extracting the same .lzh (written by jlha), and
#             gzip -d of the same data as a modern reference;
#   encoding: our lh5_tool against jlha (ratio and time).
# Usage: bench/compare_lh5.sh [BUILD_DIR]   (a Release build with -DPRESETUP_BENCH=ON)
# Needs hyperfine, lhasa, bsdtar (libarchive-tools), jlha (jlha-utils), gzip, python3.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
TOOL=$BUILD/bench/lh5_tool
RUNS=${RUNS:-10}
[ -x "$TOOL" ] || { echo "no $TOOL: build with -DCMAKE_BUILD_TYPE=Release -DPRESETUP_BENCH=ON" >&2; exit 2; }
for t in hyperfine lhasa bsdtar jlha gzip python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t" >&2; exit 2; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SIZE=$((24 << 20))

# Text: Python sources and C headers. Binary: executables and shared libraries.
{ find /usr/lib/python3* -name '*.py' -type f | LC_ALL=C sort
  find /usr/include -name '*.h' -type f | LC_ALL=C sort; } |
  xargs cat 2>/dev/null | head -c $SIZE >"$WORK/text.dat" || true
find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +20k | LC_ALL=C sort |
  xargs cat 2>/dev/null | head -c $SIZE >"$WORK/binary.dat" || true

cd "$WORK"
for name in text binary; do
  [ "$(stat -c %s $name.dat)" -ge $((20 << 20)) ] || { echo "$name corpus under 20 MiB" >&2; exit 1; }
  jlha co5q "$name.jlha.lzh" "$name.dat" >/dev/null
  "$TOOL" encode "$name.dat" "$name.ours.lzh"
  gzip -6 -c "$name.dat" >"$name.dat.gz"
  # Every decoder must give the original bytes back before it is timed.
  "$TOOL" decode "$name.jlha.lzh" out && cmp -s out "$name.dat"
  "$TOOL" decode "$name.ours.lzh" out && cmp -s out "$name.dat"
  lhasa pq "$name.ours.lzh" | cmp -s - "$name.dat"
  bsdtar -xOf "$name.ours.lzh" | cmp -s - "$name.dat"
  rm -f out

  hyperfine -N -w 2 -r "$RUNS" --output=null --export-json "decode-$name.json" \
    -n ours "$TOOL decode $name.jlha.lzh /dev/null" \
    -n lhasa "lhasa pq $name.jlha.lzh" \
    -n bsdtar "bsdtar -xOf $name.jlha.lzh" \
    -n "gzip -d" "gzip -dc $name.dat.gz" >/dev/null 2>&1
  hyperfine -w 1 -r $(((RUNS + 1) / 2)) --output=null --export-json "encode-$name.json" \
    --prepare "rm -f enc.lzh" \
    -n ours "$TOOL encode $name.dat enc.lzh" \
    -n jlha "jlha co5q enc.lzh $name.dat" >/dev/null 2>&1
done

python3 - <<'EOF'
import json, os
for name in ("text", "binary"):
    size = os.path.getsize(f"{name}.dat")
    print(f"\n{name}: {size / 2**20:.1f} MiB")
    # Wall time is what a user waits for; CPU time (user + system) is steadier on a busy machine.
    cpu = lambda r: r["user"] + r["system"]
    print("  decoding: wall ms, output MB/s, ours x faster; CPU ms, ours x faster")
    dec = {r["command"]: r for r in json.load(open(f"decode-{name}.json"))["results"]}
    for cmd, r in dec.items():
        print(f"    {cmd:8} {r['mean'] * 1000:8.1f} ms {size / r['mean'] / 1e6:7.1f} MB/s"
              f"  x{r['mean'] / dec['ours']['mean']:.2f}   cpu {cpu(r) * 1000:7.1f} ms"
              f"  x{cpu(r) / cpu(dec['ours']):.2f}")
    print("  encoding: wall ms, input MB/s; CPU ms; archive size")
    enc = {r["command"]: r for r in json.load(open(f"encode-{name}.json"))["results"]}
    sizes = {"ours": os.path.getsize(f"{name}.ours.lzh"), "jlha": os.path.getsize(f"{name}.jlha.lzh")}
    for cmd, r in enc.items():
        print(f"    {cmd:8} {r['mean'] * 1000:8.1f} ms {size / r['mean'] / 1e6:7.1f} MB/s"
              f"   cpu {cpu(r) * 1000:7.1f} ms   archive {sizes[cmd]:>10} bytes"
              f" ({100 * sizes[cmd] / size:.2f}%)")
    print(f"    gzip -6 {os.path.getsize(f'{name}.dat.gz'):>30} bytes (reference)")
EOF
