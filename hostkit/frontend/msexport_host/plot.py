"""A picture of a trace file: per trace and function the chromatogram, every reported peak's top
and height marked on it and, where the acquisition is at hand, what was integrated: each peak's
bounds, its baseline segment and its area shaded."""
import json
import os
import subprocess
from dataclasses import dataclass, field

from .paths import shown
from .report_place import SOURCE_ATTRIBUTE


class TraceFileError(Exception):
    pass


@dataclass
class Panel:
    trace: str
    function: int
    times: list = field(default_factory=list)
    intensities: list = field(default_factory=list)
    peaks: list = field(default_factory=list)  # (number, top, height)
    integrated: list = field(default_factory=list)  # the lister's peaks, one per reported peak


def _number(word, where):
    try:
        # The decimal mark is the user's; integer parts are never grouped.
        return float(word.replace(",", "."))
    except ValueError:
        raise TraceFileError(f"{where}: '{word}' is not a number") from None


# msexport's trace lines are a few dozen bytes; a longer line is not one of them.
LINE_LIMIT = 1024


def _lines(path):
    """The file's lines, each read with a bound, so that a device or a file without line breaks
    ends at once with an error instead of filling memory."""
    try:
        stream = open(path, "rb")
    except OSError as error:
        raise TraceFileError(f"{shown(path)}: {error.strerror}") from None
    with stream:
        line_number = 0
        while line := stream.readline(LINE_LIMIT + 1):
            line_number += 1
            if len(line) > LINE_LIMIT or b"\0" in line:
                raise TraceFileError(f"{shown(path)}:{line_number}: not a trace file (a line "
                                     f"of more than {LINE_LIMIT} bytes or with NUL bytes)")
            if not line.endswith(b"\n"):
                raise TraceFileError(f"{shown(path)}:{line_number}: the file is cut short "
                                     f"(its last line has no line end)")
            yield line_number, line.decode("latin-1").rstrip("\r\n")


def read_trace_file(path):
    """Panels in file order: the first half's chromatograms with the second half's peaks."""
    panels = {}
    seen_traces = []
    peaks_seen = set()
    trace = panel = None
    peaks_half = False
    for line_number, line in _lines(path):
        where = f"{shown(path)}:{line_number}"
        words = line.split()
        if not words:
            continue
        if line_number == 1 and (len(words) != 1 or line.startswith(("Function", "Peak"))):
            raise TraceFileError(f"{where}: not a trace file (it begins with a trace's name)")
        if line.startswith("Function "):
            if trace is None:
                raise TraceFileError(f"{where}: a function heading before any trace name")
            function = int(_number(words[1], where))
            if peaks_half:
                peaks_seen.add((trace, function))
            panel = panels.setdefault((trace, function), Panel(trace, function))
        elif line.startswith("Peak # "):
            if panel is None or len(words) < 7:
                raise TraceFileError(f"{where}: a peak line out of place")
            panel.peaks.append((int(words[2]), _number(words[4], where),
                                _number(words[6], where)))
        elif len(words) == 1:  # every value line holds two numbers or more
            trace, panel = words[0], None
            if trace in seen_traces:
                peaks_half = True
            else:
                seen_traces.append(trace)
        elif panel is not None and not peaks_half and len(words) >= 2:
            panel.times.append(_number(words[0], where))
            panel.intensities.append(_number(words[1], where))
        else:
            raise TraceFileError(f"{where}: not a line of a trace file")
    if not panels:
        raise TraceFileError(f"{shown(path)}: no chromatogram in this file")
    missing = [key for key in panels if key not in peaks_seen]
    if missing:
        trace, function = missing[0]
        raise TraceFileError(f"{shown(path)}: the file is cut short (the peaks of {trace}, "
                             f"function {function} are missing)")
    return list(panels.values())


class PeakLister:
    """Asks the integration library, through the host kit's peak lister, where each peak of an
    acquisition starts and ends and where its baseline runs: the trace file holds neither."""

    def __init__(self, program, params):
        self.program = program
        self.params = params

    def integrated(self, acquisition):
        try:
            run = subprocess.run([self.program, os.fsencode(acquisition), os.fsencode(self.params)],
                                 stdin=subprocess.DEVNULL, capture_output=True)
        except OSError as error:
            raise TraceFileError(f"{shown(self.program)}: {error.strerror}") from None
        if run.returncode != 0:
            cause = run.stderr.decode("utf-8", "replace").strip().splitlines()
            raise TraceFileError(cause[-1] if cause else
                                 f"{shown(self.program)} ended with status {run.returncode}")
        try:
            listing = json.loads(run.stdout)
            return {(trace["trace"], function["function"]): function["peaks"]
                    for trace in listing["traces"] for function in trace["functions"]}
        except (ValueError, KeyError, TypeError):
            raise TraceFileError(f"{shown(self.program)}: its output is not a peak list") from None


def acquisition_of(trace_file):
    """The acquisition this trace file was written for: the one `export` marked it with, else
    the one of the same name beside it."""
    try:
        marked = os.getxattr(trace_file, SOURCE_ATTRIBUTE)
        if marked and os.path.isfile(marked):
            return os.fsdecode(marked)
    except OSError:
        pass  # unmarked, or a file system without marks
    folder, name = os.path.split(trace_file)
    if not name.endswith("pkdet.txt"):
        return None
    base = name[: -len("pkdet.txt")]
    for ending in (".mzML", ".mzML.gz", ".mzml", ".mzml.gz"):
        candidate = os.path.join(folder, base + ending)
        if os.path.isfile(candidate):
            return candidate
    return None


def _same_peaks(reported, integrated):
    """Whether the lister found the peaks the trace file reports, as the file rounds them."""
    if len(reported) != len(integrated):
        return False
    for (number, top, height), peak in zip(reported, integrated):
        if peak.get("number") != number or None in (peak.get("top"), peak.get("height")):
            return False
        if abs(peak["top"] - top) > 0.0015 or abs(peak["height"] - height) > 0.0015 + 1e-6 * height:
            return False
    return True


def attach_integration(panels, integrated):
    """Gives every panel whose peaks the lister found as reported their bounds and baselines;
    returns the panels whose peaks differ (another parameter set, another file)."""
    differing = []
    for panel in panels:
        found = integrated.get((panel.trace, panel.function), [])
        if _same_peaks(panel.peaks, found):
            panel.integrated = found
        else:
            differing.append(panel)
    return differing


def _apex_intensity(panel, top):
    """The chromatogram's value at the reported top (the top lies on a scan or between two)."""
    import numpy

    return float(numpy.interp(top, panel.times, panel.intensities))


def draw(panels, title, output):
    try:
        import matplotlib
    except ImportError:
        raise TraceFileError(
            "plot needs matplotlib for Debian's python3 (package python3-matplotlib)") from None
    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot

    traces = list(dict.fromkeys(panel.trace for panel in panels))
    functions = sorted({panel.function for panel in panels})
    figure, axes = pyplot.subplots(len(traces), len(functions), squeeze=False, sharex=True,
                                   figsize=(6.5 * len(functions), 2.8 * len(traces)))
    for panel in panels:
        axis = axes[traces.index(panel.trace)][functions.index(panel.function)]
        axis.plot(panel.times, panel.intensities, color="tab:blue", linewidth=0.8)
        for peak in panel.integrated:
            _draw_integration(axis, panel, peak)
        for index, (number, top, height) in enumerate(panel.peaks):
            base = _baseline_at(panel.integrated[index], top) if panel.integrated else None
            # The height stands on the baseline under the top: the bar shows both. Without the
            # baseline it hangs from the chromatogram, which a smoothed top may not touch.
            if base is None:
                base = _apex_intensity(panel, top) - height
            apex = base + height
            axis.vlines(top, base, apex, color="tab:red", linewidth=1.2)
            axis.plot([top], [apex], marker="v", color="tab:red", markersize=5)
            axis.annotate(str(number), (top, apex), textcoords="offset points", xytext=(0, 6),
                          ha="center", fontsize=7, color="tab:red")
        axis.set_title(f"{panel.trace}, function {panel.function}: {len(panel.peaks)} peaks",
                       fontsize=9)
        axis.ticklabel_format(axis="y", style="sci", scilimits=(-3, 4))
        axis.tick_params(labelsize=7)
    for axis in axes[-1]:
        axis.set_xlabel("retention time (min)", fontsize=8)
    for row in axes:
        row[0].set_ylabel("intensity", fontsize=8)
    figure.suptitle(title, fontsize=10)
    figure.tight_layout()
    figure.savefig(output, dpi=100)
    pyplot.close(figure)


def _baseline_at(peak, time):
    """The peak's baseline segment at a time (or an array of times) between its bounds, or None
    when it has none."""
    start, end = peak["start"], peak["end"]
    at_start, at_end = peak["baseline_start"], peak["baseline_end"]
    if None in (start, end, at_start, at_end) or not end > start:
        return None
    return at_start + (at_end - at_start) * (time - start) / (end - start)


def _draw_integration(axis, panel, peak):
    """The peak's area between the trace and its baseline, the baseline segment, and its bounds."""
    import numpy

    if _baseline_at(peak, peak["start"]) is None:
        return  # no bounds or no baseline to draw
    start, end = peak["start"], peak["end"]
    times = numpy.asarray(panel.times)
    inside = (times >= start - 1e-9) & (times <= end + 1e-9)
    span = numpy.concatenate(([start], times[inside], [end]))
    baseline = _baseline_at(peak, span)
    trace = numpy.interp(span, panel.times, panel.intensities)
    axis.fill_between(span, baseline, trace, color="tab:orange", alpha=0.35, linewidth=0)
    axis.plot(span[[0, -1]], baseline[[0, -1]], color="tab:green", linewidth=1.0)
    axis.vlines(span[[0, -1]], baseline[[0, -1]], trace[[0, -1]], color="tab:green",
                linewidth=0.8)


def default_output(trace_file):
    base, _ = os.path.splitext(trace_file)
    return base + ".png"


def plot(trace_file, output=None, acquisition=None, lister=None, warn=None):
    """Draws the trace file; with a lister, and the acquisition given or found beside the trace
    file, also what was integrated. Panels the lister cannot match are drawn without it, and
    `warn` is told why."""
    output = output or default_output(trace_file)
    panels = read_trace_file(trace_file)
    acquisition = acquisition or (acquisition_of(trace_file) if lister else None)
    if lister and acquisition:
        for panel in attach_integration(panels, lister.integrated(acquisition)):
            if warn:
                warn(f"{shown(trace_file)}: the peaks of {panel.trace}, function "
                     f"{panel.function} are not those {shown(acquisition)} gives with "
                     f"{shown(lister.params)}: drawn without their bounds")
    elif lister and warn:
        warn(f"{shown(trace_file)}: its acquisition is not found (--acquisition FILE): peaks "
             "drawn without their bounds and baselines")
    draw(panels, os.path.basename(trace_file), output)
    return output
