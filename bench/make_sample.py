#!/usr/bin/env python3
"""Writes the mixed benchmark sample: text, source code, random bytes and zeros, interleaved in
pieces of 256 KiB, so that every decoder meets each kind of data many times.

usage: bench/make_sample.py OUTPUT [MIB]   (default 20 MiB)

Text and code come from this machine (licence texts, manual pages, C headers), so they look like
what installers carry; the random part is seeded, the same on every run.
"""
import glob
import gzip
import random
import sys

PIECE = 256 << 10


def gather(paths, want):
    out = bytearray()
    for path in paths:
        try:
            with (gzip.open if path.endswith(".gz") else open)(path, "rb") as f:
                out += f.read()
        except OSError:
            continue
        if len(out) >= want:
            break
    if len(out) < want:  # a thin machine: repeat what there is
        if not out:
            sys.exit(f"make_sample: no files for {want} bytes of sample data")
        out *= want // len(out) + 1
    return bytes(out[:want])


def main():
    output = sys.argv[1]
    size = int(sys.argv[2] if len(sys.argv) > 2 else 20) << 20
    quarter = size // 4
    text = gather(sorted(glob.glob("/usr/share/common-licenses/*")) +
                  sorted(glob.glob("/usr/share/man/man[1-8]/*.gz")), quarter)
    code = gather(sorted(glob.glob("/usr/include/**/*.h", recursive=True)), quarter)
    rng = random.Random(20)
    # Drawn a piece at a time (a single draw overflows from 1 GiB on); pieces of whole 32-bit
    # words give the same bytes as one draw.
    noise = b"".join(rng.randbytes(min(PIECE, quarter - i)) for i in range(0, quarter, PIECE))
    zeros = bytes(size - 3 * quarter)
    kinds = [text, code, noise, zeros]
    with open(output, "wb") as out:
        for offset in range(0, max(len(k) for k in kinds), PIECE):
            for k in kinds:
                out.write(k[offset:offset + PIECE])


main()
