"""msxsim's files as an independent mzML reader (pymzml) sees them, and the tool's exit codes.

Usage: external_reader_test.py MSXSIM WORKDIR   (run with Debian's python3, which has pymzml)
Each encoding's file must give back the values of the plain 64-bit file written with the same
seed, within the encoding's own loss; the spectrum totals must match the decoded arrays.
"""

import os
import subprocess
import sys

import pymzml

MSXSIM, WORKDIR = sys.argv[1], sys.argv[2]
SMALL = ["--scans", "8", "--points", "30", "--rt-range", "0:2", "--analog-points", "6",
         "--peak", "0.5,4000,0.3,44", "--peak", "1.2,2500,0.3,200", "--noise", "20"]

# (label, options, m/z tolerance, intensity tolerance as (absolute, relative to value))
CASES = [
    ("plain32", ["--precision", "32"], 1.2e-7, (0.0, 1e-7)),
    ("zlib64", ["--compression", "zlib"], 0.0, (0.0, 0.0)),
    ("zlib32", ["--compression", "zlib", "--precision", "32"], 1.2e-7, (0.0, 1e-7)),
]
# Numpress is left to the read-back tests through the host kit's reader: the pymzml packaged
# in Debian 12 fails on numpress arrays (its decoder calls the numpress functions wrongly).

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def simulate(name, options, expect_status=0):
    path = os.path.join(WORKDIR, name + ".mzML")
    result = subprocess.run([MSXSIM, "-o", path] + SMALL + options,
                            capture_output=True, text=True)
    check(result.returncode == expect_status,
          f"{name}: exit {result.returncode}, expected {expect_status}: {result.stderr}")
    return path, result


def spectra_of(path):
    reader = pymzml.run.Reader(path)
    return [(list(s.mz), list(s.i), s["MS:1000285"], s.ms_level) for s in reader]


def chromatograms_of(path):
    reader = pymzml.run.Reader(path, skip_chromatogram=False)
    return {c.ID: list(c.i) for c in reader if isinstance(c, pymzml.spec.Chromatogram)}


def compare(label, path, reference, mz_tolerance, intensity_tolerance):
    absolute, relative = intensity_tolerance
    spectra = spectra_of(path)
    check(len(spectra) == len(reference), f"{label}: {len(spectra)} spectra")
    for n, ((mz, inten, tic, _), (ref_mz, ref_inten, _, _)) in enumerate(zip(spectra, reference)):
        check(len(mz) == 30 and len(inten) == 30, f"{label} spectrum {n}: {len(mz)} points")
        for a, b in zip(mz, ref_mz):
            check(abs(a - b) <= mz_tolerance * b, f"{label} spectrum {n}: m/z {a} for {b}")
        for a, b in zip(inten, ref_inten):
            check(abs(a - b) <= absolute + relative * (b + 1),
                  f"{label} spectrum {n}: intensity {a} for {b}")
        check(abs(tic - sum(inten)) <= 1e-6 * sum(inten) + 1e-3,
              f"{label} spectrum {n}: total ion current {tic}, points sum to {sum(inten)}")


def main():
    os.makedirs(WORKDIR, exist_ok=True)
    reference_path, _ = simulate("reference", [])
    reference = spectra_of(reference_path)
    check(len(reference) == 8, f"reference: {len(reference)} spectra")
    for label, options, mz_tolerance, intensity_tolerance in CASES:
        path, _ = simulate(label, options)
        compare(label, path, reference, mz_tolerance, intensity_tolerance)

    chromatograms = chromatograms_of(reference_path)
    check(sorted(chromatograms) == ["BPC", "TIC", "UV"], f"chromatograms {sorted(chromatograms)}")
    tics = [tic for _, _, tic, _ in reference]
    check(chromatograms.get("TIC") is not None and
          all(abs(a - b) <= 1e-9 * b for a, b in zip(chromatograms["TIC"], tics)),
          "TIC chromatogram differs from the spectra's totals")

    path, _ = simulate("levels", ["--functions", "2", "--id-style", "scan"])
    levels = [level for _, _, _, level in spectra_of(path)]
    check(levels == [1, 2] * 8, f"MS levels {levels}")

    _, result = simulate("bad", ["--compression", "lzma"], expect_status=2)
    check("unknown compression 'lzma'" in result.stderr, f"bad option message: {result.stderr}")
    _, result = simulate("unwritable", ["-o", os.path.join(WORKDIR, "missing", "x.mzML")],
                         expect_status=1)
    check("cannot create" in result.stderr, f"unwritable message: {result.stderr}")
    _, result = simulate("clash", ["--points", "2"], expect_status=2)
    check("fall on the same grid point" in result.stderr, f"clash message: {result.stderr}")
    if os.path.exists("/dev/full"):
        _, result = simulate("full", ["-o", "/dev/full", "--scans", "200"], expect_status=1)
        check("cannot write /dev/full" in result.stderr, f"full disk message: {result.stderr}")
    result = subprocess.run([MSXSIM, "--help"], capture_output=True, text=True)
    check(result.returncode == 0 and "--manifest" in result.stdout, "--help")

    for failure in failures[:20]:
        print("FAIL:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


sys.exit(main())
