#!/usr/bin/python3
"""Dumps reference values of mzML files with an independent reader (Debian's python3-pymzml).

Run with Debian's /usr/bin/python3:
    dump_reference.py FILE.mzML > hostkit/tests/data/reference/NAME.json
The reader tests compare their own decoding against these counts, end values and sums.
"""
import contextlib
import json
import math
import sys

import pymzml


def spectrum_values(spectrum):
    mz = [float(v) for v in spectrum.mz]
    intensity = [float(v) for v in spectrum.i]
    return {
        "id": str(spectrum.ID),
        "ms_level": int(spectrum.ms_level),
        "rt_minutes": float(spectrum.scan_time_in_minutes()),
        "points": len(mz),
        "first_mz": mz[0] if mz else 0.0,
        "last_mz": mz[-1] if mz else 0.0,
        "first_intensity": intensity[0] if intensity else 0.0,
        "last_intensity": intensity[-1] if intensity else 0.0,
        "mz_sum": math.fsum(mz),
        "intensity_sum": math.fsum(intensity),
        "intensity_max": max(intensity) if intensity else 0.0,
    }


def levels(path):
    by_level = {}
    for spectrum in pymzml.run.Reader(path):
        by_level.setdefault(int(spectrum.ms_level), []).append(spectrum_values(spectrum))
    out = []
    for level in sorted(by_level):
        scans = by_level[level]
        out.append({
            "ms_level": level,
            "scans": len(scans),
            "first": scans[0],
            "last": scans[-1],
            "points": sum(s["points"] for s in scans),
            "intensity_sum": math.fsum(s["intensity_sum"] for s in scans),
            "mz_sum": math.fsum(s["mz_sum"] for s in scans),
        })
    return out


def chromatograms(path):
    out = []
    for element in pymzml.run.Reader(path, skip_chromatogram=False):
        if not isinstance(element, pymzml.spec.Chromatogram):
            continue
        time = [float(v) for v in element.time]
        intensity = [float(v) for v in element.i]
        out.append({
            "id": str(element.ID),
            "points": len(time),
            "first_time": time[0] if time else 0.0,
            "last_time": time[-1] if time else 0.0,
            "intensity_sum": math.fsum(intensity),
        })
    return out


def main():
    path = sys.argv[1]
    # The reader prints its warnings on standard output, which carries the dump.
    with contextlib.redirect_stdout(sys.stderr):
        dump = {"functions": levels(path), "chromatograms": chromatograms(path)}
    json.dump(dump, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
