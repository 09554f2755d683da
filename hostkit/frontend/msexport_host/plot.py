"""A picture of a trace file: per trace and function the chromatogram, every reported peak's top
and height marked on it."""
import os
from dataclasses import dataclass, field

from .paths import shown


class TraceFileError(Exception):
    pass


@dataclass
class Panel:
    trace: str
    function: int
    times: list = field(default_factory=list)
    intensities: list = field(default_factory=list)
    peaks: list = field(default_factory=list)  # (number, top, height)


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
        for number, top, height in panel.peaks:
            apex = _apex_intensity(panel, top)
            # The height stands on the baseline under the apex: the bar shows both.
            axis.vlines(top, apex - height, apex, color="tab:red", linewidth=1.2)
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


def default_output(trace_file):
    base, _ = os.path.splitext(trace_file)
    return base + ".png"


def plot(trace_file, output=None):
    output = output or default_output(trace_file)
    draw(read_trace_file(trace_file), os.path.basename(trace_file), output)
    return output
