#!/usr/bin/env python3
"""Writes .mzML.gz acquisitions that hold a long run of white space, to time the reader's scan.

    bench/white_space_scan.py DIRECTORY MIB [MIB ...]

For each size it writes DIRECTORY/inside-<MIB>.mzML.gz (the run inside the first spectrum, before
its first cvParam) and DIRECTORY/between-<MIB>.mzML.gz (the run between the two spectra), from
the reader's minimal fixture. Each is about a thousandth of its expanded size and takes a second
or so per GiB to write: one compressed MiB of spaces is repeated, with the gzip trailer fixed up.
Time the reading with hostkit_dump_spectra DIRECTORY/ inside-<MIB> - (e.g. under hyperfine).
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "hostkit", "tests", "data", "minimal.mzML")
BLOCK = b" " * (1 << 20)


def gzip_with_space_run(before, mebibytes, after):
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    head = compressor.compress(before) + compressor.flush(zlib.Z_FULL_FLUSH)
    block = compressor.compress(BLOCK) + compressor.flush(zlib.Z_FULL_FLUSH)
    tail = compressor.compress(after) + compressor.flush(zlib.Z_FINISH)
    crc = zlib.crc32(before)
    for _ in range(mebibytes):
        crc = zlib.crc32(BLOCK, crc)
    crc = zlib.crc32(after, crc)
    size = len(before) + mebibytes * len(BLOCK) + len(after)
    return head + block * mebibytes + tail[:-8] + struct.pack("<II", crc, size & 0xFFFFFFFF)


def main():
    directory, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
    with open(FIXTURE, "rb") as fixture:
        text = fixture.read()
    inside = text.index(b"<cvParam", text.index(b"<spectrum "))
    between = text.index(b"<spectrum ", inside)
    os.makedirs(directory, exist_ok=True)
    for mebibytes in sizes:
        for name, at in (("inside", inside), ("between", between)):
            path = os.path.join(directory, f"{name}-{mebibytes}.mzML.gz")
            with open(path, "wb") as out:
                out.write(gzip_with_space_run(text[:at], mebibytes, text[at:]))


if __name__ == "__main__":
    main()
