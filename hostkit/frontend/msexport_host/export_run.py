"""One acquisition exported as the host does it: designated in a sample list of its own, then
msexport started with no arguments in its own process, its reports placed only when whole."""
import os
import re
import selectors
import shutil
import signal
import subprocess
import threading
import time
from dataclasses import dataclass

from . import core_share, freshness, host_directory, paths, report_place, sample_list

SPECTRUM_SUFFIX = ".txt"
TRACE_SUFFIX = "pkdet.txt"
# The name the acquisition has inside a staging directory: any file name, however long or odd,
# reaches msexport as this one.
STAGED_NAME = "a"


@dataclass(frozen=True)
class Acquisition:
    given: str  # as the user named it, for the table and every error line
    source: str  # absolute path
    output_dir: str  # absolute, where both reports go
    name: str
    shown_dir: str = ""  # the output directory as the user would name it

    def reports(self):
        base = os.path.join(self.output_dir, self.name)
        return base + SPECTRUM_SUFFIX, base + TRACE_SUFFIX

    def shown_reports(self):
        base = os.path.join(self.shown_dir, self.name)
        return base + SPECTRUM_SUFFIX, base + TRACE_SUFFIX

    def kinds(self):
        return list(zip(("spectra", "traces"), self.reports()))


@dataclass
class RunResult:
    acquisition: Acquisition
    status: str  # "ok", "failed", "empty" or "up to date"
    seconds: float
    error: str = ""
    scans: int = 0
    points: int = 0
    peaks: int = 0

    @property
    def ok(self):
        return self.status in ("ok", freshness.UP_TO_DATE)


class Stopped(Exception):
    pass


class RunFailed(Exception):
    """A run that cannot start or finish; the message names the user's file."""


class Runner:
    """What all runs share: the program, the parameter set, the environment, the processes
    under way (a stopped export stops them) and the directories already cleaned of staging left
    by killed commands."""

    def __init__(self, program, params, environ, library_dir="", force=False, jobs=1):
        self.program, self.params, self.force = program, params, force
        self.slots = core_share.CoreSlots(jobs)
        self.environ = dict(environ)
        if library_dir:  # the build tree's host kit, after the user's own path
            search = [self.environ.get("LD_LIBRARY_PATH", ""), library_dir]
            self.environ["LD_LIBRARY_PATH"] = os.pathsep.join(part for part in search if part)
        self.params_mtime = freshness.params_mtime(params)
        self._lock = threading.Lock()
        self._running = set()
        self._stopped = False
        self._cleaned = set()
        self._clean_lock = threading.Lock()

    def clean_once(self, directory):
        # The other runs there wait for the cleaning, so that it never takes their locks.
        with self._clean_lock:
            if directory not in self._cleaned:
                report_place.clean_left_behind(directory)
                self._cleaned.add(directory)

    def run_program(self, host):
        """msexport as the host starts it, designated by the sample list in `host`, on a slot of
        its own."""
        with self.slots.held() as slot:
            return self._run_program(host, slot)

    def _run_program(self, host, slot):
        with self._lock:
            if self._stopped:
                raise Stopped("not started: the export was stopped")
            with slot.pinned():
                process = subprocess.Popen([self.program], cwd=host,
                                           env=dict(self.environ, HOSTKIT_DIR=host),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
            self._running.add(process)
        try:
            stderr = _standard_error_of(process)
        finally:
            with self._lock:
                self._running.discard(process)
                # Ctrl-C and a cluster's cancel reach the whole process group: a run ended by
                # one means the export is being stopped, even before our handler has run.
                if process.returncode in (-signal.SIGINT, -signal.SIGTERM):
                    self._stopped = True
        return process.returncode, stderr

    @property
    def stopping(self):
        with self._lock:
            return self._stopped

    def stop(self):
        """Asks every msexport under way to stop (it keeps its finished lines); starts no more."""
        with self._lock:
            self._stopped = True
            for process in self._running:
                process.terminate()


# How long an ended program's standard error is still read while something it left behind keeps
# it open.
STDERR_GRACE = 1.0


def _standard_error_of(process):
    """What the program wrote on standard error, once it has ended. A process it left behind
    (a wrapper's background child) may hold the pipe open for ever, so after the program ends
    the pipe is read only a moment longer."""
    chunks = []
    ended_at = None
    with process.stderr, selectors.DefaultSelector() as selector:
        selector.register(process.stderr, selectors.EVENT_READ)
        while True:
            if ended_at is None and process.poll() is not None:
                ended_at = time.monotonic()
            if ended_at is None:
                wait = 0.5
            else:
                wait = ended_at + STDERR_GRACE - time.monotonic()
                if wait <= 0:
                    break
            if selector.select(wait):
                chunk = os.read(process.stderr.fileno(), 1 << 16)
                if not chunk:
                    break
                chunks.append(chunk)
    process.wait()
    return b"".join(chunks)


def plan(given, output_dir=None, shown_dir=None):
    """The acquisition named `given`, its reports in `output_dir` (default: beside it)."""
    source = os.path.abspath(given)
    directory, name = sample_list.split_data_file(source)
    if output_dir:
        target = os.path.abspath(output_dir)
        shown = output_dir if shown_dir is None else shown_dir
    else:
        target = directory.rstrip(os.sep) or os.sep
        shown = os.path.dirname(given)
    return Acquisition(given, source, target, name, shown)


def refused(given, error):
    """The result of a file that no run was started for."""
    source = os.path.abspath(given)
    return RunResult(Acquisition(given, source, os.path.dirname(source), ""), "failed", 0.0, error)


def unless_up_to_date(acquisition, runner):
    """The result of an acquisition that needs no run (up to date, or failed before and
    unchanged since), or None when it is to be exported."""
    found = freshness.verdict(acquisition, runner.params_mtime, report_place.PARTIAL_SUFFIX)
    if found.state == freshness.UP_TO_DATE:
        return RunResult(acquisition, freshness.UP_TO_DATE, 0.0)
    if found.state == freshness.FAILED_BEFORE:
        return RunResult(acquisition, "failed", 0.0,
                         f"not run again: the acquisition is unchanged since its export failed: "
                         f"{found.error}")
    return None


def run(acquisition, runner):
    """Exports one acquisition and says how it went; every failure is a result, not a raise."""
    started = time.monotonic()
    try:
        result = export_acquisition(acquisition, runner)
    except (RunFailed, report_place.PlaceError, Stopped) as failure:
        result = RunResult(acquisition, "failed", 0.0, str(failure))
    except (OSError, sample_list.SampleListError) as failure:
        result = RunResult(acquisition, "failed", 0.0, _os_error_line(failure, acquisition))
    result.seconds = time.monotonic() - started
    return result


def export_acquisition(acquisition, runner):
    """Runs msexport for one acquisition in a staging directory beside its reports, holding both
    report names, and places the reports when the run ended well (else keeps them as partial)."""
    problem = paths.data_file_problem(acquisition.source)
    if problem:
        raise RunFailed(f"{paths.shown(acquisition.given)}: {problem}")
    _make_output_dir(acquisition)
    runner.clean_once(acquisition.output_dir)
    shown_reports = [paths.shown(r) for r in acquisition.shown_reports()]
    source = os.path.realpath(acquisition.source)
    locks = report_place.ReportLocks(acquisition.reports(), shown_reports)
    try:
        report_place.refuse_clobbering(acquisition.kinds(), shown_reports, source, runner.force)
        staging = _staging(acquisition)
        try:
            # The version read is taken before the run: a file replaced meanwhile is newer.
            version = freshness.signature(os.stat(acquisition.source))
            staged, status, stderr = _run_in(staging.path, acquisition, runner)
            error = _error_line(status, stderr, staging.path, acquisition, staged)
            if error:
                error += _keep_partial(staged, acquisition, shown_reports, source, version)
                if not runner.stopping and status not in _STOPPED:
                    _record_failure(acquisition, version, error)
                return RunResult(acquisition, "failed", 0.0, error)
            counts = _counts(staged)
            report_place.refuse_clobbering(acquisition.kinds(), shown_reports, source,
                                           runner.force)
            report_place.place(staged, acquisition.kinds(), source, version)
            report_place.remove_partials(acquisition.kinds(), source)
        finally:
            staging.close()
    finally:
        locks.release()
    if counts[0] == 0:
        return RunResult(acquisition, "empty", 0.0,
                         "the acquisition holds no spectra: its spectrum file is empty", *counts)
    return RunResult(acquisition, "ok", 0.0, "", *counts)


def _make_output_dir(acquisition):
    try:
        os.makedirs(acquisition.output_dir, exist_ok=True)
    except OSError as error:
        raise RunFailed(f"{paths.shown(acquisition.shown_dir or '.')}: cannot make the output "
                        f"directory: {error.strerror}") from None


def _staging(acquisition):
    try:
        return report_place.Staging(acquisition.output_dir)
    except OSError as error:
        raise RunFailed(f"{paths.shown(acquisition.shown_dir or '.')}: cannot write reports "
                        f"there: {error.strerror}") from None


def _run_in(staging, acquisition, runner):
    """msexport over a link to the acquisition in `staging`; the staged reports' paths, the exit
    status and standard error."""
    gz = acquisition.source.lower().endswith(".gz")
    os.symlink(acquisition.source,
               os.path.join(staging, STAGED_NAME + (".mzML.gz" if gz else ".mzML")))
    row = sample_list.SampleRow(staging + os.sep, STAGED_NAME)
    try:
        sample_list.check_row(row)
    except sample_list.SampleListError:
        raise RunFailed(f"{paths.shown(acquisition.shown_dir or '.')}: the output directory's "
                        f"path is too long for the host ({sample_list.DIRECTORY_LIMIT} bytes "
                        f"with its staging directory)") from None
    host = os.path.join(staging, "host")
    designation = sample_list.SampleList()
    designation.add(row)
    os.makedirs(os.path.dirname(host_directory.parameter_set_path(host)))
    sample_list.write(host_directory.samples_path(host), designation)
    shutil.copyfile(runner.params, host_directory.parameter_set_path(host))
    status, stderr = runner.run_program(host)
    base = os.path.join(staging, STAGED_NAME)
    return [base + SPECTRUM_SUFFIX, base + TRACE_SUFFIX], status, stderr


# A run ended by a stop request did not fail: it is run again.
_STOPPED = (-signal.SIGINT, -signal.SIGTERM)


def _record_failure(acquisition, version, error):
    """A failed run's partial spectrum file records that this version fails. It is kept only
    when this run placed it just now, marked with this version."""
    partial = acquisition.reports()[0] + report_place.PARTIAL_SUFFIX
    try:
        if os.path.isfile(partial) and freshness.marked_version(partial) == version:
            freshness.record_failure(partial, version, error)
    except OSError:
        pass  # the failure is still in the table; only its record is missing


def _keep_partial(staged, acquisition, shown_reports, source, version):
    """Keeps what a failed run wrote as <report>.partial; says so for the table."""
    if not any(os.path.lexists(p) for p in staged):
        return ""
    suffix = report_place.PARTIAL_SUFFIX
    try:
        report_place.refuse_clobbering(acquisition.kinds(), shown_reports, source, False, suffix)
    except report_place.PlaceError as error:
        return f"; its partial reports were dropped: {error}"
    placed = report_place.place(staged, acquisition.kinds(), source, version, suffix)
    names = ", ".join(paths.shown(os.path.basename(p)) for p in placed)
    return f"; partial reports kept as {names}"


def _user_words(text, staging, acquisition, staged):
    """msexport's line with the staging directory's names replaced by the user's."""
    link = os.path.join(staging, STAGED_NAME)
    for staged_report, shown in zip(staged, acquisition.shown_reports()):
        text = text.replace(staged_report, shown)
    for suffix in (".mzML.gz", ".mzML"):
        text = text.replace(link + suffix, acquisition.given)
    return text.replace(staging, acquisition.shown_dir or ".")


def _error_line(status, stderr, staging, acquisition, staged):
    lines = [_user_words(line, staging, acquisition, staged)
             for line in os.fsdecode(stderr).splitlines() if line]
    lines = [paths.shown(line) for line in lines]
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
    for written, shown in zip(staged, acquisition.shown_reports()):
        if not os.path.isfile(written):
            return f"msexport exited with status 0 but {paths.shown(shown)} was not written"
    return ""


def _os_error_line(error, acquisition):
    if isinstance(error, OSError):
        where = paths.shown(error.filename) if error.filename else paths.shown(acquisition.given)
        return f"{where}: {error.strerror}"
    return str(error)


def _counts(staged):
    """Scans, points and peaks of a finished run. The trace file's first trace has one line a
    scan; the spectrum file, by far the larger, is only counted in lines."""
    scans = _first_trace_lines(staged[1])
    peaks = sum(piece.count(b"\nPeak # ") for piece in _line_pieces(staged[1]))
    return scans, _count_lines(staged[0]) - scans, peaks


# The next trace's name stands alone on its line.
_NEXT_TRACE = re.compile(rb"\n[^ \r\n]+\r\n")
_PIECE = 1 << 16  # small: one piece is held by each run at once
# wc counts a report's lines several times faster than Python, outside the interpreter lock.
# Its path is fixed, not looked up in PATH.
_WC = "/usr/bin/wc" if os.access("/usr/bin/wc", os.X_OK) else None


def _count_lines(path):
    if _WC:
        with open(path, "rb") as report:
            counted = subprocess.run([_WC, "-l"], stdin=report, capture_output=True)
        if counted.returncode == 0 and counted.stdout.strip().isdigit():
            return int(counted.stdout)
    return sum(piece.count(b"\n") for piece in _line_pieces(path)) - 1


def _line_pieces(path):
    """The file in pieces cut at line ends. Each piece begins with the line end before it (the
    first with a made-up one), so searching for b"\n" + a line's start finds every line."""
    rest = b"\n"
    with open(path, "rb", buffering=0) as stream:
        while piece := stream.read(_PIECE):
            piece = rest + piece
            last = piece.rfind(b"\n")
            yield piece[:last]
            rest = piece[last:]
    yield rest


def _first_trace_lines(path):
    """The value lines of the trace file's first trace."""
    lines = headings = 0
    for number, piece in enumerate(_line_pieces(path)):
        following = _NEXT_TRACE.search(piece, 0 if number else 1)
        block = piece[: following.start()] if following else piece
        lines += block.count(b"\n")
        headings += block.count(b"\nFunction ")
        if following:
            break
    return lines - headings - 1  # less the trace's own name
