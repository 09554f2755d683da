#!/usr/bin/env python3
"""Writes a larger or differently encoded copy of an mzML acquisition for whole-run timings.

    bench/make_acquisition_variant.py INPUT OUTPUT [--zlib] [--repeat N] [--no-index] [--gzip]

--zlib      re-encodes every binary array with zlib (the values stay as they are)
--repeat N  repeats the spectrum list N times; each copy gets fresh ids and indices and its scan
            times shifted past the copy before, so the result reads as one longer acquisition
--no-index  writes a plain <mzML> without the index; otherwise a fresh index is written
--gzip      compresses the whole file with gzip (OUTPUT should end in .mzML.gz)

Only the standard library is used, so the figures can be reproduced anywhere.
"""

import argparse
import base64
import gzip
import re
import zlib

SPECTRUM = re.compile(rb"<spectrum\s.*?</spectrum\s*>", re.S)
BINARY = re.compile(rb"<binary>(.*?)</binary>", re.S)
ARRAY = re.compile(rb"<binaryDataArray\b[^>]*>.*?</binaryDataArray\s*>", re.S)
ID = re.compile(rb'(<spectrum\s[^>]*?\bid=")([^"]*)(")')
INDEX = re.compile(rb'(<spectrum\s[^>]*?\bindex=")(\d+)(")')
START_TIME = re.compile(rb'(accession="MS:1000016"[^>]*?\bvalue=")([^"]*)(")')
NO_COMPRESSION = b'accession="MS:1000576" name="no compression"'
ZLIB_COMPRESSION = b'accession="MS:1000574" name="zlib compression"'


def zlib_array(array):
    if ZLIB_COMPRESSION in array:
        return array
    if NO_COMPRESSION not in array:
        raise SystemExit("an array is neither plain nor zlib; only those are re-encoded")
    match = BINARY.search(array)
    raw = base64.b64decode(b"".join(match.group(1).split()))
    encoded = base64.b64encode(zlib.compress(raw))
    array = array[: match.start(1)] + encoded + array[match.end(1) :]
    array = array.replace(NO_COMPRESSION, ZLIB_COMPRESSION)
    return re.sub(rb'encodedLength="\d+"', b'encodedLength="%d"' % len(encoded), array, count=1)


def reencoded(spectrum):
    return ARRAY.sub(lambda m: zlib_array(m.group(0)), spectrum)


def start_times(spectra):
    return [float(START_TIME.search(s).group(2)) for s in spectra]


def copy_of(spectrum, copy, count, shift):
    def new_id(match):
        return match.group(1) + match.group(2) + b" copy=%d" % copy + match.group(3)

    def new_index(match):
        return match.group(1) + b"%d" % (int(match.group(2)) + copy * count) + match.group(3)

    def new_time(match):
        return match.group(1) + repr(float(match.group(2)) + copy * shift).encode() + match.group(3)

    if copy == 0:
        return spectrum
    spectrum = ID.sub(new_id, spectrum, count=1)
    spectrum = INDEX.sub(new_index, spectrum, count=1)
    return START_TIME.sub(new_time, spectrum, count=1)


def split(text):
    body_start = text.index(b"<mzML")
    body_end = text.index(b"</mzML>") + len(b"</mzML>")
    body = text[body_start:body_end]
    spectra = [m.group(0) for m in SPECTRUM.finditer(body)]
    first = body.index(spectra[0])
    list_end = body.index(b"</spectrumList>")
    head = body[:first]
    gap = body[first + len(spectra[0]) : body.index(spectra[1])] if len(spectra) > 1 else b"\n"
    tail = body[list_end:]
    return head, spectra, gap, tail


def build(text, zlib_arrays, repeat, indexed):
    head, spectra, gap, tail = split(text)
    if zlib_arrays:
        spectra = [reencoded(s) for s in spectra]
    times = start_times(spectra)
    step = (times[-1] - times[0]) / max(len(times) - 1, 1)
    shift = times[-1] - times[0] + step
    head = re.sub(rb'(<spectrumList\s[^>]*?count=")\d+', lambda m: m.group(1) + b"%d" % (len(spectra) * repeat), head, count=1)
    out = bytearray()
    if indexed:
        out += b'<?xml version="1.0" encoding="ISO-8859-1"?>\n'
        out += b'<indexedmzML xmlns="http://psi.hupo.org/ms/mzml">\n'
    else:
        out += b'<?xml version="1.0" encoding="ISO-8859-1"?>\n'
    out += head
    offsets = []
    for copy in range(repeat):
        for spectrum in spectra:
            element = copy_of(spectrum, copy, len(spectra), shift)
            offsets.append((ID.search(element).group(2), len(out)))
            out += element + gap
    out += tail + b"\n"
    if indexed:
        index_offset = len(out)
        out += b'<indexList count="1">\n\t<index name="spectrum">\n'
        for spectrum_id, offset in offsets:
            out += b'\t\t<offset idRef="%s">%d</offset>\n' % (spectrum_id, offset)
        out += b"\t</index>\n</indexList>\n"
        out += b"<indexListOffset>%d</indexListOffset>\n" % index_offset
        out += b"<fileChecksum>0</fileChecksum>\n</indexedmzML>\n"
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("--zlib", action="store_true")
    parser.add_argument("--repeat", type=int, default=1)
    parser.add_argument("--no-index", action="store_true")
    parser.add_argument("--gzip", action="store_true")
    arguments = parser.parse_args()
    with open(arguments.input, "rb") as source:
        text = source.read()
    result = build(text, arguments.zlib, arguments.repeat, not arguments.no_index)
    if arguments.gzip:
        with gzip.open(arguments.output, "wb", compresslevel=6) as target:
            target.write(result)
    else:
        with open(arguments.output, "wb") as target:
            target.write(result)


if __name__ == "__main__":
    main()
