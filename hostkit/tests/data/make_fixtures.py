#!/usr/bin/env python3
"""Writes the small mzML fixtures of the reader tests into this directory.

Each file shows one thing, named after it. The values are small and exact in binary so the tests
can state them; the faulty files are the good ones with one fault put in.
"""
import base64
import gzip
import hashlib
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = """<?xml version="1.0" encoding="utf-8"?>
{open_root}<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1.0">
  <cvList count="2">
    <cv id="MS" fullName="Mass spectrometry ontology" URI="psi-ms.obo"/>
    <cv id="UO" fullName="Unit ontology" URI="unit.obo"/>
  </cvList>
  <fileDescription><fileContent><cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum"/></fileContent></fileDescription>
  <referenceableParamGroupList count="1">
    <referenceableParamGroup id="zlib64">
      <cvParam cvRef="MS" accession="MS:1000523" name="64-bit float"/>
      <cvParam cvRef="MS" accession="MS:1000574" name="zlib compression"/>
    </referenceableParamGroup>
  </referenceableParamGroupList>
  <instrumentConfigurationList count="1">
    <instrumentConfiguration id="ic">
      <cvParam cvRef="MS" accession="MS:1000031" name="instrument model" value="Bench Quad 1"/>
    </instrumentConfiguration>
  </instrumentConfigurationList>
  <run id="run&amp;1" defaultInstrumentConfigurationRef="ic" startTimeStamp="2024-05-06T07:08:09Z">
"""


def encode(values, fmt, compress):
    raw = struct.pack("<%d%s" % (len(values), fmt), *values)
    if compress:
        raw = zlib.compress(raw)
    return base64.b64encode(raw).decode("ascii")


def array(accession, name, values, fmt="d", compress=False, group=False, unit=""):
    precision = ('<cvParam cvRef="MS" accession="MS:1000523" name="64-bit float"/>' if fmt == "d"
                 else '<cvParam cvRef="MS" accession="MS:1000521" name="32-bit float"/>')
    compression = ('<cvParam cvRef="MS" accession="MS:1000574" name="zlib compression"/>'
                   if compress else '<cvParam cvRef="MS" accession="MS:1000576" name="no compression"/>')
    params = ('<referenceableParamGroupRef ref="zlib64"/>' if group else precision + compression)
    text = encode(values, fmt, compress)
    return ("""        <binaryDataArray encodedLength="%d">
          %s
          <cvParam cvRef="MS" accession="%s" name="%s"%s/>
          <binary>%s</binary>
        </binaryDataArray>
""" % (len(text), params, accession, name, unit, text))


def spectrum(index, sid, level, rt, mz, intensity, unit="second", peak_params=True,
             compress=False, length=None, group=False):
    params = ""
    if peak_params:
        top = max(range(len(intensity)), key=lambda i: intensity[i])
        params = ("""      <cvParam cvRef="MS" accession="MS:1000285" name="total ion current" value="%r"/>
      <cvParam cvRef="MS" accession="MS:1000504" name="base peak m/z" value="%r"/>
      <cvParam cvRef="MS" accession="MS:1000505" name="base peak intensity" value="%r"/>
""" % (float(sum(intensity)), mz[top], intensity[top]))
    unit_accession = "UO:0000010" if unit == "second" else "UO:0000031"
    return ("""    <spectrum index="%d" id="%s" defaultArrayLength="%d">
      <cvParam cvRef="MS" accession="MS:1000511" name="ms level" value="%d"/>
%s      <scanList count="1">
        <scan>
          <cvParam cvRef="MS" accession="MS:1000016" name="scan start time" value="%r" unitCvRef="UO" unitAccession="%s" unitName="%s"/>
        </scan>
      </scanList>
      <binaryDataArrayList count="2">
%s%s      </binaryDataArrayList>
    </spectrum>
""" % (index, sid, len(mz) if length is None else length, level, params, rt, unit_accession, unit,
       array("MS:1000514", "m/z array", mz, "d", compress, group),
       array("MS:1000515", "intensity array", intensity, "f", compress)))


def chromatogram(index, cid, kind_accession, kind_name, times, values, unit="second"):
    unit_accession = "UO:0000010" if unit == "second" else "UO:0000031"
    return ("""    <chromatogram index="%d" id="%s" defaultArrayLength="%d">
      <cvParam cvRef="MS" accession="%s" name="%s"/>
      <binaryDataArrayList count="2">
%s%s      </binaryDataArrayList>
    </chromatogram>
""" % (index, cid, len(times), kind_accession, kind_name,
       array("MS:1000595", "time array", times, "d", True,
             unit=' unitCvRef="UO" unitAccession="%s" unitName="%s"' % (unit_accession, unit)),
       array("MS:1000515", "intensity array", values, "f", True)))


def document(spectra, chromatograms=(), indexed=False, checksum=False):
    text = HEAD.format(open_root='<indexedmzML xmlns="http://psi.hupo.org/ms/mzml">\n' if indexed else "")
    text += '  <spectrumList count="%d">\n' % len(spectra) + "".join(spectra) + "  </spectrumList>\n"
    if chromatograms:
        text += ('  <chromatogramList count="%d">\n' % len(chromatograms) + "".join(chromatograms)
                 + "  </chromatogramList>\n")
    text += "  </run>\n</mzML>\n"
    if not indexed:
        return text
    def offsets(tag):
        return [(m.group(1), m.start()) for m in
                re.finditer(r'<%s index="\d+" id="([^"]*)"' % tag, text)]
    index = "<indexList count=\"2\">\n"
    for name, tag in (("spectrum", "spectrum"), ("chromatogram", "chromatogram")):
        index += '  <index name="%s">\n' % name
        for ident, offset in offsets(tag):
            index += '    <offset idRef="%s">%d</offset>\n' % (ident, offset)
        index += "  </index>\n"
    index += "</indexList>\n"
    offset = len(text.encode("utf-8"))
    text += index + "<indexListOffset>%d</indexListOffset>\n" % offset
    if checksum:
        text += "<fileChecksum>"
        text += hashlib.sha1(text.encode("utf-8")).hexdigest() + "</fileChecksum>\n"
    return text + "</indexedmzML>\n"


def offset_of(text, ident):
    return int(re.search(r'<offset idRef="%s">(\d+)</offset>' % re.escape(ident), text).group(1))


def set_offset(text, ident, value):
    return re.sub(r'(<offset idRef="%s">)\d+' % re.escape(ident), lambda m: m.group(1) + str(value),
                  text)


def set_list_offset(text, value):
    return re.sub(r"<indexListOffset>\d+", "<indexListOffset>%d" % value, text)


def without_index(text):
    """The same document as a plain mzML: what a file whose index was removed holds."""
    text = text.replace('<indexedmzML xmlns="http://psi.hupo.org/ms/mzml">\n', "", 1)
    return text[:text.index("<indexList ")]


def write_plain_and_gzip(name, text):
    write(name + ".mzML", text)
    with gzip.GzipFile(os.path.join(HERE, name + ".mzML.gz"), "wb", mtime=0) as out:
        out.write(text.encode("utf-8"))


def damaged_indexes(indexed):
    """Files whose spectra are whole but whose index is wrong, by name."""
    stale = document(LEVELS, CHROMATOGRAMS, indexed=True, checksum=True)
    spectra_end = indexed.index("  </spectrumList>")
    return {
        # ids edited after the index was written, each offset still at its old element
        "index_ids_edited": indexed.replace('id="scan=3"', 'id="scan=7"', 1),
        "index_offset_at_neighbour": set_offset(indexed, "scan=2", offset_of(indexed, "scan=3")),
        "index_offsets_shared": set_offset(indexed, "scan=3", offset_of(indexed, "scan=4")),
        "index_list_offset_past_end": set_list_offset(indexed, len(indexed) + 100),
        "index_list_offset_mid_element": set_list_offset(indexed, offset_of(indexed, "scan=2") + 40),
        "index_entry_missing": re.sub(r'\s*<offset idRef="scan=4">\d+</offset>', "", indexed),
        "index_chromatogram_entries_missing": re.sub(
            r'\s*<offset idRef="(TIC|pressure)">\d+</offset>', "", indexed),
        "index_chromatogram_entry_missing": re.sub(
            r'\s*<offset idRef="pressure">\d+</offset>', "", indexed),
        "index_entry_extra": indexed.replace(
            '<offset idRef="scan=4">',
            '<offset idRef="scan=5">%d</offset>\n    <offset idRef="scan=4">' % spectra_end, 1),
        # a value edited after the checksum was written
        "index_checksum_stale": stale.replace('value="15.0"', 'value="16.0"', 1),
    }


def placeholder_checksum(text):
    """The file with the placeholder some writers put where the checksum belongs."""
    return re.sub(r"<fileChecksum>\w+</fileChecksum>", "<fileChecksum>0</fileChecksum>", text)


def untimed(position, value=None):
    """LEVELS with one spectrum's start time removed, or its value replaced by the text `value`."""
    spectra = list(LEVELS)
    param = re.search(r'\s*<cvParam[^>]*name="scan start time"[^>]*/>', spectra[position]).group(0)
    changed = "" if value is None else re.sub(r'value="[^"]*"', 'value="%s"' % value, param)
    spectra[position] = spectra[position].replace(param, changed)
    return document(spectra, CHROMATOGRAMS, indexed=True)


# Two MS1 scans: 64-bit m/z, 32-bit intensity, no compression, seconds.
MINIMAL = [
    spectrum(0, "scan=1", 1, 30.0, [100.0, 200.5, 300.25], [10.0, 30.0, 20.0]),
    spectrum(1, "scan=2", 1, 90.0, [44.0, 44.5, 45.5], [1.0, 2.0, 4.0]),
]

# MS1 and MS2 interleaved, zlib (one array through a param group), a TIC and an analog trace.
LEVELS = [
    spectrum(0, "scan=1", 1, 60.0, [43.5, 44.0, 44.5, 50.0], [1.0, 2.0, 4.0, 8.0], compress=True, group=True),
    spectrum(1, "scan=2", 2, 61.5, [20.0, 30.0], [5.0, 6.0], compress=True),
    spectrum(2, "scan=3", 1, 120.0, [43.0, 44.25, 45.0], [16.0, 32.0, 64.0], compress=True, group=True),
    spectrum(3, "scan=4", 2, 121.5, [25.0], [7.0], compress=True),
]
CHROMATOGRAMS = [
    chromatogram(0, "TIC", "MS:1000235", "total ion current chromatogram", [60.0, 120.0], [15.0, 112.0]),
    chromatogram(1, "pressure", "MS:1000812", "absorption chromatogram", [0.5, 1.5, 2.5], [10.0, 30.0, 50.0], unit="minute"),
]


def write(name, text, mode="w"):
    path = os.path.join(HERE, name)
    with open(path, mode) as out:
        out.write(text)


def main():
    minimal = document(MINIMAL)
    write("minimal.mzML", minimal)
    indexed = document(LEVELS, CHROMATOGRAMS, indexed=True)
    write("indexed_levels.mzML", indexed)
    with gzip.GzipFile(os.path.join(HERE, "indexed_levels.mzML.gz"), "wb", mtime=0) as out:
        out.write(indexed.encode("utf-8"))
    # The same content as two gzip members one after the other, as concatenated files are.
    half = len(indexed) // 2
    with open(os.path.join(HERE, "indexed_levels_two_members.mzML.gz"), "wb") as out:
        for part in (indexed[:half], indexed[half:]):
            out.write(gzip.compress(part.encode("utf-8"), mtime=0))
    write("no_peak_params_minutes.mzML", document([
        spectrum(0, "scan=1", 1, 0.5, [10.0, 20.0, 30.0], [3.0, 9.0, 1.0], unit="minute", peak_params=False),
        spectrum(1, "scan=2", 1, 1.0, [], [], unit="minute", peak_params=False),
    ]))
    write("function_ids.mzML", document([
        spectrum(0, "function=2 process=0 scan=1", 1, 6.0, [1.0], [1.0]),
        spectrum(1, "function=1 process=0 scan=2", 1, 12.0, [2.0], [2.0]),
        spectrum(2, "function=2 process=0 scan=3", 2, 18.0, [3.0], [3.0]),
    ]))
    # Faults.
    write("truncated.mzML", indexed[: indexed.index("scan=3") + 200])
    write("truncated_plain.mzML", minimal[: minimal.index("scan=2") + 300])
    first_binary = minimal.index("<binary>") + len("<binary>")
    write("broken_base64.mzML", minimal[:first_binary + 4] + "!" + minimal[first_binary + 5:])
    zlib_start = indexed.index("<binary>", indexed.index("scan=2")) + len("<binary>")
    write("broken_zlib.mzML", indexed[:zlib_start + 8] + ("A" if indexed[zlib_start + 8] != "A" else "B") + indexed[zlib_start + 9:])
    write("short_array.mzML", document([spectrum(0, "scan=1", 1, 30.0, [1.0, 2.0, 3.0], [1.0, 2.0, 3.0], length=4)]))
    write("long_array.mzML", document([spectrum(0, "scan=1", 1, 30.0, [1.0, 2.0, 3.0], [1.0, 2.0, 3.0], length=2)]))
    moved = re.sub(r'(<offset idRef="scan=2">)(\d+)', lambda m: m.group(1) + str(int(m.group(2)) + 10),
                   indexed)
    write("wrong_index_offset.mzML", moved)
    swapped = re.sub(r'(<offset idRef="scan=1">)(\d+)(</offset>\s*<offset idRef="scan=2">)(\d+)',
                     r"\g<1>\4\g<3>\2", indexed)
    write("swapped_index_offsets.mzML", swapped)
    write("mismatched_tags.mzML", minimal.replace("</scanList>", "</scan>", 1))
    checksummed = document(LEVELS, CHROMATOGRAMS, indexed=True, checksum=True)
    write("indexed_checksum.mzML", checksummed)
    write("indexed_checksum_placeholder.mzML", placeholder_checksum(checksummed))
    for name, text in damaged_indexes(indexed).items():
        write_plain_and_gzip(name, text)
        write(name + "_no_index.mzML", without_index(text))
    # Start times that only the traces need: scan 3 is function 1's second scan, scan 1 its first.
    write_plain_and_gzip("start_time_missing_mid", untimed(2))
    write_plain_and_gzip("start_time_missing_first", untimed(0))
    write_plain_and_gzip("start_time_nan", untimed(2, "NaN"))
    write("not_mzml.mzML", '<?xml version="1.0"?>\n<html><body>no</body></html>\n')


if __name__ == "__main__":
    main()
