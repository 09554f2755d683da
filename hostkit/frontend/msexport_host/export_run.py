"""One acquisition exported as the host does it: designated in a sample list of its own, then
msexport started with no arguments in its own process."""
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass

from . import host_directory, sample_list

SPECTRUM_SUFFIX = ".txt"
TRACE_SUFFIX = "pkdet.txt"


@dataclass(frozen=True)
class Acquisition:
    given: str  # as the user named it, for the table
    source: str  # absolute path
    output_dir: str  # absolute, where both reports go
    name: str

    def reports(self):
        base = os.path.join(self.output_dir, self.name)
        return base + SPECTRUM_SUFFIX, base + TRACE_SUFFIX


@dataclass
class RunResult:
    acquisition: Acquisition
    status: str  # "ok" or "failed"
    seconds: float
    error: str = ""
    scans: int = 0
    points: int = 0
    peaks: int = 0

    @property
    def ok(self):
        return self.status == "ok"


class Stopped(Exception):
    pass


class Runner:
    """What every run shares: the program, the parameter set and the environment it starts in,
    and the processes under way, so that a stopped export stops them too."""

    def __init__(self, program, params, environ, library_dir=""):
        self.program, self.params, self.environ = program, params, environ
        self.library_dir = library_dir  # the build tree's host kit, after the user's own path
        self._lock = threading.Lock()
        self._running = set()
        self._stopped = False

    def run_program(self, host):
        """msexport as the host starts it, designated by the sample list in `host`."""
        with self._lock:
            if self._stopped:
                raise Stopped("not started: the export was stopped")
            process = subprocess.Popen([self.program], cwd=host, env=_environment(self, host),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            self._running.add(process)
        try:
            _, stderr = process.communicate()
        finally:
            with self._lock:
                self._running.discard(process)
                # Ctrl-C and a cluster's cancel reach every process of the group at once: a run
                # that ended by them means the whole export is being stopped, even before this
                # command's own handler has run.
                if process.returncode in (-signal.SIGINT, -signal.SIGTERM):
                    self._stopped = True
        return process.returncode, stderr

    def stop(self):
        """Asks every msexport under way to stop (it keeps its finished lines); starts no more."""
        with self._lock:
            self._stopped = True
            for process in self._running:
                process.terminate()


def plan(given, output_dir=None):
    source = os.path.abspath(given)
    directory, name = sample_list.split_data_file(source)
    target = os.path.abspath(output_dir) if output_dir else directory.rstrip(os.sep) or os.sep
    return Acquisition(given, source, target, name)


def refused(given, error):
    """The result of a file that no run was started for."""
    source = os.path.abspath(given)
    return RunResult(Acquisition(given, source, os.path.dirname(source), ""), "failed", 0.0, error)


def run(acquisition, runner):
    started = time.monotonic()
    try:
        error = _export(acquisition, runner)
    except (OSError, sample_list.SampleListError, Stopped) as failure:
        error = str(failure)
    result = RunResult(acquisition, "failed" if error else "ok", time.monotonic() - started, error)
    if result.ok:
        spectra, traces = acquisition.reports()
        result.scans, lines = _count_lines(spectra, b"Function ")
        result.points = lines - result.scans
        result.peaks, _ = _count_lines(traces, b"Peak # ")
    return result


def _export(acquisition, runner):
    """Runs msexport for one acquisition; returns its error line, empty when both reports are
    whole."""
    if not os.path.isfile(acquisition.source):
        return f"{acquisition.source}: no such file"
    host = tempfile.mkdtemp(prefix="msexport-host-")
    staging = None
    try:
        row = _direct_row(acquisition)
        if row is None:
            # The host kit reads <directory><name>.mzML and writes the reports beside it; a link
            # under that name in a private directory serves any file name and output directory.
            staging = tempfile.mkdtemp(prefix=".msexport-host-", dir=acquisition.output_dir)
            gz = acquisition.source.lower().endswith(".gz")
            os.symlink(acquisition.source,
                       os.path.join(staging, acquisition.name + (".mzML.gz" if gz else ".mzML")))
            row = sample_list.SampleRow(staging + os.sep, acquisition.name)
        sample_list.check_row(row)
        designation = sample_list.SampleList()
        designation.add(row)
        sample_list.write(host_directory.samples_path(host), designation)
        os.makedirs(os.path.dirname(host_directory.parameter_set_path(host)))
        shutil.copyfile(runner.params, host_directory.parameter_set_path(host))
        status, stderr = runner.run_program(host)
        if staging:
            _move_reports(staging, acquisition)
        return _error_line(status, stderr, acquisition)
    finally:
        shutil.rmtree(host, ignore_errors=True)
        if staging:
            shutil.rmtree(staging, ignore_errors=True)


def _direct_row(acquisition):
    """The row naming the file where it lies, when the host kit would find exactly it there and
    the reports go beside it; None when the export needs a staged name."""
    row = sample_list.SampleRow(acquisition.output_dir.rstrip(os.sep) + os.sep, acquisition.name)
    try:
        found = row.data_file()
    except sample_list.SampleListError:
        return None
    return row if os.path.abspath(found) == acquisition.source else None


def _environment(runner, host):
    environ = dict(runner.environ, HOSTKIT_DIR=host)
    if runner.library_dir:
        search = [environ.get("LD_LIBRARY_PATH", ""), runner.library_dir]
        environ["LD_LIBRARY_PATH"] = os.pathsep.join(part for part in search if part)
    return environ


def _move_reports(staging, acquisition):
    for report in acquisition.reports():
        written = os.path.join(staging, os.path.basename(report))
        if os.path.exists(written):
            os.replace(written, report)


def _error_line(status, stderr, acquisition):
    lines = [line for line in stderr.decode(errors="replace").splitlines() if line]
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = f"signal {-status}"
        ended = f"msexport ended by {name}"
        return ended + (f" after: {lines[-1]}" if lines else "")
    if status != 0:
        if not lines:
            return f"msexport exited with status {status}"
        # msexport's own line names the library that ended it; the line before, when there is
        # one, is that library's own cause (the file and what is wrong with it).
        if lines[-1].startswith("msexport: error: ") and len(lines) > 1:
            return " | ".join(lines[-2:])
        return lines[-1]
    missing = [r for r in acquisition.reports() if not os.path.isfile(r)]
    if missing:
        return f"msexport exited with status 0 but {missing[0]} was not written"
    return ""


def _count_lines(path, prefix):
    """Lines starting with `prefix`, and all lines. Every report line ends with CR LF: the file is
    read into one buffer, each round counting up to its last line break and carrying the rest."""
    marked = lines = 0
    pattern = b"\r\n" + prefix
    buffer = bytearray(1 << 22)
    buffer[:2] = b"\r\n"  # as if a line ended before the first, which then matches too
    kept = 2
    with open(path, "rb", buffering=0) as report:
        while read := report.readinto(memoryview(buffer)[kept:]):
            end = kept + read
            last = buffer.rfind(b"\r\n", 0, end)
            lines += buffer.count(b"\r\n", 0, last)
            marked += buffer.count(pattern, 0, last)
            buffer[: end - last] = buffer[last:end]
            kept = end - last
    # The made-up break before the first line was counted, the one at the very end was not.
    return marked, lines
