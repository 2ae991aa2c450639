#!/usr/bin/env bash
# Peak memory and time of `presetup-kit create` for each method on one large mixed sample
# (bench/make_sample.py), and a check that each archive tests good.
# Usage: bench/create_memory.sh [BUILD_DIR] [MIB]   (default build/release, 1024 MiB)
# Needs python3 and GNU time (/usr/bin/time). The sample and the archives go to a temporary
# directory (TMPDIR), removed at the end; it needs room for the sample and one archive.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
MIB=${2:-1024}
KIT=$BUILD/kit/presetup-kit
[ -x "$KIT" ] || { echo "no $KIT: build presetup-kit first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "missing tool: /usr/bin/time (GNU time)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$ROOT/bench/make_sample.py" "$WORK/sample.dat" "$MIB"

printf '%-10s %12s %10s %14s\n' method peak_MiB seconds archive_bytes
for run in "non" "rle" "lzh" "lh5 -j 1" "lh5 -j 2"; do
  read -r method jobs <<<"$run"
  rm -f "$WORK/out.spis"
  # shellcheck disable=SC2086  # jobs is empty or "-j N"
  /usr/bin/time -f '%M %e' -o "$WORK/time" "$KIT" create "$WORK/out.spis" -m "$method" $jobs \
    -C "$WORK" sample.dat -q
  "$KIT" test "$WORK/out.spis" -q
  read -r kib seconds <"$WORK/time"
  printf '%-10s %12d %10s %14d\n' "$run" $((kib / 1024)) "$seconds" "$(stat -c %s "$WORK/out.spis")"
done
