#!/usr/bin/env python3
"""Whole runs of msexport through the host kit, as the host would start it.

- Real acquisitions that no one here made (Debian's openms-doc): the spectrum file must equal, byte
  for byte, the one laid out here from an independent reader (pymzml) by the report's rules: the
  exact value of each 32-bit float, rounded halves away from zero.
- A simulated acquisition whose peaks are known: the peak report lists them, in order, with tops
  and heights as put in.
- A simulated LC run (tailing, paired, sloped, small and curved-baseline peaks in white and shot
  noise): the peak report lists every peak of ten noise deviations, at its apex and height, and no
  other peak that tall.
- A dense simulated LC run (chains under one baseline, steps and ramps of the background): the
  same, and the peaks trelmo-peaks lists for it are the trace file's, one for one.
- A real acquisition: the run completes and its peaks are plausible (tops at local maxima of the
  exported TIC, positive heights and areas).

Usage: whole_run_test.py MSEXPORT HOSTKIT_LIB_DIR MSXSIM PARAMS_FILE [CASE ...]
"""
import decimal
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

EXAMPLES = "/usr/share/doc/openms/examples"
CRLF = b"\r\n"


class Setup:
    def __init__(self, argv):
        self.msexport, self.lib_dir, self.msxsim, self.params = map(os.path.abspath, argv[:4])
        self.cases = argv[4:]


def run_export(setup, work, mzml, name):
    """Lays out a host directory designating `mzml`, runs msexport and returns both reports."""
    data = os.path.join(work, "data")
    host = os.path.join(work, "host")
    os.makedirs(os.path.join(host, "integration"))
    os.makedirs(data)
    shutil.copy(mzml, os.path.join(data, name + ".mzML"))
    shutil.copy(setup.params, os.path.join(host, "integration"))
    with open(os.path.join(host, "samples.tsv"), "w") as samples:
        samples.write("designated\tdirectory\tname\tdescription\n")
        samples.write(f"*\t{data}/\t{name}\twhole-run test\n")
    env = dict(os.environ, HOSTKIT_DIR=host, LD_LIBRARY_PATH=setup.lib_dir, LC_ALL="C")
    run = subprocess.run([setup.msexport], cwd=work, env=env, capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"msexport exited {run.returncode}: {run.stderr.strip()}")
    with open(os.path.join(data, name + ".txt"), "rb") as spectra:
        spectrum_bytes = spectra.read()
    with open(os.path.join(data, name + "pkdet.txt"), "rb") as traces:
        trace_bytes = traces.read()
    return spectrum_bytes, trace_bytes


def fixed(value, decimals, min_integer_digits):
    """A 32-bit float laid out as the report's decimal patterns do it."""
    exact = decimal.Decimal(float(value))
    rounded = exact.quantize(decimal.Decimal(1).scaleb(-decimals), rounding=decimal.ROUND_HALF_UP)
    sign = "-" if rounded < 0 else ""
    whole, _, fraction = f"{abs(rounded):f}".partition(".")
    return sign + whole.rjust(min_integer_digits, "0") + "." + fraction


def expected_spectrum_file(mzml):
    """The spectrum file of an acquisition whose functions are its MS levels, from pymzml."""
    import numpy
    import pymzml

    by_level = {}
    for spectrum in pymzml.run.Reader(mzml):
        by_level.setdefault(spectrum.ms_level, []).append(
            (numpy.asarray(spectrum.mz, dtype=numpy.float32),
             numpy.asarray(spectrum.i, dtype=numpy.float32)))
    lines = []
    for function, level in enumerate(sorted(by_level), start=1):
        for scan, (mz, intensity) in enumerate(by_level[level], start=1):
            lines.append(f"Function {function:04d}  Scan {scan:06d}")
            lines.extend(fixed(m, 4, 1) + "     " + fixed(i, 4, 1) for m, i in zip(mz, intensity))
    return b"".join(line.encode() + CRLF for line in lines)


def report_sections(trace_bytes):
    """Both halves of the trace file: {trace: {function: [rows of floats]}} for each half."""
    assert trace_bytes.endswith(CRLF), "the trace file does not end with CR LF"
    halves, current, function = [], None, None
    for line in trace_bytes.decode().split("\r\n")[:-1]:
        if line in ("TIC", "BPI", "44"):
            if line == "TIC":
                halves.append({})
            current = halves[-1].setdefault(line, {})
        elif line.startswith("Function "):
            function = int(line.split()[1])
            current[function] = []
        elif line.startswith("Peak # "):
            words = line.split()
            current[function].append(
                {"top": float(words[4]), "height": float(words[6]), "area": float(words[8])})
        else:
            current[function].append([float(word) for word in line.split()])
    assert len(halves) == 2, f"expected two halves of TIC, BPI and 44, found {len(halves)}"
    return halves


def first_mismatch(actual, expected):
    actual_lines, expected_lines = actual.split(CRLF), expected.split(CRLF)
    for number, (a, e) in enumerate(zip(actual_lines, expected_lines), start=1):
        if a != e:
            return f"line {number}: {a!r} where the independent reader gives {e!r}"
    return f"{len(actual_lines)} lines where the independent reader gives {len(expected_lines)}"


def check_real_spectra(setup, work, file_name):
    source = os.path.join(EXAMPLES, file_name)
    if not os.path.exists(source):
        return "skipped: " + source + " is not installed (Debian package openms-doc)"
    name = os.path.basename(file_name).split(".")[0]
    spectra, _ = run_export(setup, work, source, name)
    expected = expected_spectrum_file(source)
    if spectra != expected:
        raise AssertionError(first_mismatch(spectra, expected))
    return f"{spectra.count(CRLF)} lines equal to the independent reader's"


def match_peaks(found, wanted, top_tolerance, height_tolerance, what):
    """Every wanted peak by a found one, in order; found peaks in between are not allowed."""
    if len(found) != len(wanted):
        raise AssertionError(f"{what}: {len(found)} peaks listed, {len(wanted)} put in: {found}")
    for peak, (apex, height) in zip(found, wanted):
        if abs(peak["top"] - apex) > top_tolerance:
            raise AssertionError(f"{what}: top {peak['top']} for a peak put in at {apex}")
        if abs(peak["height"] - height) > height_tolerance * height:
            raise AssertionError(f"{what}: height {peak['height']} for a peak of {height}")
        if peak["area"] <= 0:
            raise AssertionError(f"{what}: area {peak['area']} at {peak['top']}")


def export_simulation(setup, work, name, arguments):
    """msxsim's file and manifest for the arguments, exported: (manifest, peak report, scan
    interval of function 1 in minutes)."""
    mzml = os.path.join(work, name + ".mzML")
    manifest_path = os.path.join(work, name + ".json")
    subprocess.run([setup.msxsim, "-o", mzml, "--manifest", manifest_path] + arguments,
                   check=True, capture_output=True)
    with open(manifest_path) as text:
        manifest = json.load(text)
    _, traces = run_export(setup, os.path.join(work, "run"), mzml, name)
    _, peaks = report_sections(traces)
    times = manifest["functions"][0]["retention_times_minutes"]
    return manifest, peaks, (times[-1] - times[0]) / (len(times) - 1)


def check_simulated_peaks(setup, work):
    manifest, peaks, interval = export_simulation(
        setup, work, "simulated",
        ["--scans", "800", "--points", "400", "--precision", "32", "--compression", "zlib"])
    put_in = manifest["peaks"]
    # Each peak's ion sits on one grid point, so its height at the apex is the same in every
    # trace that holds the ion.
    mass44 = [(p["apex_minutes"], p["height"]) for p in put_in if p["mz"] == 44]
    everything = [(p["apex_minutes"], p["height"]) for p in put_in]
    match_peaks(peaks["44"][1], mass44, interval, 0.05, "trace 44")
    match_peaks(peaks["TIC"][1], everything, 1.5 * interval, 0.10, "trace TIC")
    return f"{len(mass44)} mass-44 peaks and {len(everything)} TIC peaks as put in"


def check_lc_run_peaks(setup, work, extra=()):
    manifest, peaks, interval = export_simulation(
        setup, work, "lc",
        ["--lc-run", "--points", "100", "--precision", "32", "--seed", "21", *extra])
    required = 0
    for trace in manifest["lc_run"]["traces"]:
        name = {"tic": "TIC", "mass44_trace": "44"}[trace["trace"]]
        listed = peaks[name][1]
        matched = set()
        for put in trace["peaks"]:
            if put["height"] < 10 * put["noise"]:
                continue
            required += 1
            window = max(3.0, put["fwhm_scans"] / 4) * interval
            near = [k for k, p in enumerate(listed) if abs(p["top"] - put["apex_minutes"]) <= window]
            if not near:
                raise AssertionError(f"trace {name}: {put['role']} peak at {put['apex_minutes']} "
                                     f"not listed: {listed}")
            peak = listed[near[0]]
            if abs(peak["height"] - put["height"]) > 0.10 * put["height"]:
                raise AssertionError(f"trace {name}: height {peak['height']} for a "
                                     f"{put['role']} peak of {put['height']}")
            matched.update(near)
        # The trace's noise is stated at its mean baseline; along the mass trace it varies by
        # less than twice.
        for k, peak in enumerate(listed):
            if k not in matched and peak["height"] >= 10 * 2 * trace["noise"]:
                raise AssertionError(f"trace {name}: peak at {peak['top']} was not put in")
    return f"{required} peaks of ten noise deviations listed as put in, no others"


def check_peak_listing(setup, work):
    """trelmo-peaks lists, per trace, function and peak, what the trace file's peak lines say."""
    listing_tool = os.environ.get("TRELMO_PEAKS")
    if not listing_tool:
        raise AssertionError("TRELMO_PEAKS does not name the trelmo-peaks executable")
    mzml = os.path.join(work, "dense.mzML")
    subprocess.run([setup.msxsim, "-o", mzml, "--lc-run", "--dense", "--points", "50",
                    "--seed", "16"], check=True, capture_output=True)
    _, traces = run_export(setup, os.path.join(work, "run"), mzml, "dense")
    _, peaks = report_sections(traces)
    run = subprocess.run([listing_tool, mzml, setup.params], check=True, capture_output=True,
                         text=True)
    listing = json.loads(run.stdout)
    compared = 0
    for trace in listing["traces"]:
        for function in trace["functions"]:
            lines = peaks[trace["trace"]][function["function"]]
            listed = function["peaks"]
            where = f"trace {trace['trace']}, function {function['function']}"
            if len(lines) != len(listed):
                raise AssertionError(f"{where}: {len(lines)} peak lines, {len(listed)} listed")
            for number, (line, peak) in enumerate(zip(lines, listed), start=1):
                if peak["number"] != number:
                    raise AssertionError(f"{where}: peak {number} listed as {peak['number']}")
                for key, decimals in (("top", 3), ("height", 3), ("area", 3)):
                    exact = struct.unpack("<f", struct.pack("<f", peak[key]))[0]
                    if float(fixed(exact, decimals, 1)) != line[key]:
                        raise AssertionError(f"{where}, peak {number}: {key} {peak[key]} "
                                             f"listed, {line[key]} in the trace file")
                if not (peak["start"] <= peak["top"] <= peak["end"]):
                    raise AssertionError(f"{where}, peak {number}: top outside its bounds")
                compared += 1
    if compared == 0:
        raise AssertionError("no peak listed for a dense simulated run")
    return f"{compared} peaks listed as the trace file lists them, with their bounds"


def check_real_peaks(setup, work):
    source = os.path.join(EXAMPLES, "BSA", "BSA1.mzML")
    if not os.path.exists(source):
        return "skipped: " + source + " is not installed (Debian package openms-doc)"
    _, traces = run_export(setup, work, source, "BSA1")
    chromatograms, peaks = report_sections(traces)
    listed = 0
    for function, tic in chromatograms["TIC"].items():
        times = [row[0] for row in tic]
        values = [row[1] for row in tic]
        for peak in peaks["TIC"][function]:
            listed += 1
            where = f"function {function}, peak at {peak['top']}"
            if not (peak["height"] > 0 and peak["area"] > 0):
                raise AssertionError(f"{where}: height {peak['height']}, area {peak['area']}")
            if not times[0] - 1e-3 <= peak["top"] <= times[-1] + 1e-3:
                raise AssertionError(f"{where}: outside the run, {times[0]} to {times[-1]}")
            nearest = min(range(len(times)), key=lambda k: abs(times[k] - peak["top"]))
            low, high = max(0, nearest - 2), min(len(values) - 1, nearest + 2)
            top = max(range(low, high + 1), key=lambda k: values[k])
            rises = top == 0 or values[top - 1] <= values[top]
            falls = top == len(values) - 1 or values[top + 1] <= values[top]
            if not (rises and falls):
                raise AssertionError(f"{where}: no local maximum of the exported TIC there")
    if listed == 0:
        raise AssertionError("no TIC peak listed for a real acquisition")
    return f"{listed} TIC peaks, each at a local maximum of the exported TIC"


CASES = {
    "spectra-LCMS-centroided": lambda s, w: check_real_spectra(s, w, "LCMS-centroided.mzML"),
    "spectra-BSA1": lambda s, w: check_real_spectra(s, w, "BSA/BSA1.mzML"),
    "peaks-simulated": check_simulated_peaks,
    "peaks-lc-run": check_lc_run_peaks,
    "peaks-dense-run": lambda s, w: check_lc_run_peaks(s, w, ("--dense",)),
    "peak-listing": check_peak_listing,
    "peaks-BSA1": check_real_peaks,
}


def main(argv):
    setup = Setup(argv)
    passed = failed = 0
    for name in setup.cases or CASES:
        work = tempfile.mkdtemp(prefix="msexport-wholerun-")
        try:
            print(f"{name}: {CASES[name](setup, work)}")
            passed += 1
        except (AssertionError, subprocess.CalledProcessError) as failure:
            print(f"FAIL {name}: {failure}")
            failed += 1
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
