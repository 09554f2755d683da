"""msexport-host watch: exports each acquisition that arrives below some directories, once it is
complete, as `export --update` would, until asked to stop.

A file is complete when it is not empty, no writer has it open (its last event was its close, and
the kernel, where it can tell, knows of no writer) and its size and modification time have held
for the settle time by our own clock (a share's clock may be off). A file renamed into place is
complete at once. Without events, a scan every --poll seconds tells changes. At start every
acquisition already there is looked at the same way."""
import os
import queue
import signal
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass

from . import change_events, export_run, open_writers, paths, sample_list

# How often, at most, the command looks at its candidates: often enough for a short settle time.
_TICK = 0.25
# How long a file must stay unchanged when events told of its creation but not its close, and
# the kernel cannot tell of writers (another user's file): it may have been opened before its
# directory was watched.
UNSURE_QUIET = 60.0


@dataclass
class Candidate:
    version: tuple  # (size, modification time, inode) when last looked at
    quiet_since: float  # monotonic time since which that version holds
    writing: bool = False  # a writer has it open, as far as events tell
    renamed: bool = False  # renamed into place since its last change
    unsure: bool = False  # events told of its creation, but of no write or close since


def _version(path):
    status = os.stat(path)
    return status.st_size, status.st_mtime_ns, status.st_ino


def log_line(result, when=None):
    """One line a run: time, file, status, scans, seconds, error line."""
    stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(when))
    scans = f"{result.scans} scans" if result.status in ("ok", "empty") else "- scans"
    line = (f"{stamp}  {paths.shown(result.acquisition.given)}  {result.status}  {scans}  "
            f"{result.seconds:.2f} s")
    return line + (f"  {result.error}" if result.error else "") + "\n"


class Watcher:
    def __init__(self, roots, output_dir, runner, jobs, settle, say):
        # Each root as given and as an absolute path: events name the latter, lines the former.
        self.roots = [(given, os.path.abspath(given)) for given in roots]
        self.output_dir, self.runner, self.settle, self.say = output_dir, runner, settle, say
        self.changes = queue.SimpleQueue()
        self.candidates = {}
        self.busy = {}  # future -> absolute path of the acquisition it exports
        self.failed = {}  # path -> the version whose run failed, where no record can be kept
        self.pool = ThreadPoolExecutor(max_workers=2 * jobs)

    def sink(self, change):
        self.changes.put(change)

    def _shown_and_target(self, path):
        """The path as the user would name it and the directory its reports go to."""
        for given, root in self.roots:
            if path == root or path.startswith(root.rstrip(os.sep) + os.sep):
                below = os.path.relpath(path, root)
                target = None
                if self.output_dir:
                    target = os.path.normpath(os.path.join(self.output_dir,
                                                           os.path.dirname(below)))
                return os.path.join(given, below), target
        return path, None

    def note(self, change, now):
        if change.kind == change_events.GONE:
            self.candidates.pop(change.path, None)
            return
        try:
            version = _version(change.path)
        except OSError:
            self.candidates.pop(change.path, None)
            return
        candidate = self.candidates.get(change.path)
        if candidate is None or candidate.version != version:
            writing = bool(candidate and candidate.writing)
            unsure = bool(candidate and candidate.unsure)
            candidate = self.candidates[change.path] = Candidate(version, now, writing,
                                                                 unsure=unsure)
        if change.kind == change_events.CREATED:
            candidate.unsure = not candidate.writing
        elif change.kind == change_events.MODIFIED:
            candidate.writing, candidate.renamed, candidate.unsure = True, False, False
            candidate.quiet_since = now
        elif change.kind == change_events.CLOSED:
            candidate.writing = candidate.unsure = False
        elif change.kind == change_events.MOVED_IN:
            candidate.writing, candidate.renamed, candidate.unsure = False, True, False

    def _complete(self, path, candidate, now):
        """Whether the file is complete (None: gone). Its version is compared once the settle
        time is over: any write meanwhile changed it, and then the settle time starts again."""
        if not candidate.renamed and now - candidate.quiet_since < self.settle:
            return False
        try:
            version = _version(path)
        except OSError:
            return None
        if version != candidate.version:
            candidate.version, candidate.quiet_since, candidate.renamed = version, now, False
            return False
        if version[0] == 0:
            return False
        # The kernel's word, where it has one, beats the events: they miss a writer that opened
        # the file before its directory was watched, and a close lost with an overflowing queue.
        writers = open_writers.open_for_writing(path)
        if writers is not None:
            return not writers
        if candidate.writing:
            return False
        return not candidate.unsure or now - candidate.quiet_since >= UNSURE_QUIET

    def tick(self, now):
        """Takes in the changes, reaps finished runs and starts those of complete files."""
        while True:
            try:
                self.note(self.changes.get_nowait(), now)
            except queue.Empty:
                break
        for future in [f for f in self.busy if f.done()]:
            path = self.busy.pop(future)
            self._finished(self._outcome(future, path))
        running = set(self.busy.values())
        for path, candidate in list(self.candidates.items()):
            if path in running:
                continue
            complete = self._complete(path, candidate, now)
            if complete is None:
                del self.candidates[path]
            elif complete:
                del self.candidates[path]
                try:
                    self._start(path)
                except OSError as error:  # gone or unreadable meanwhile: said, and left
                    shown, _ = self._shown_and_target(path)
                    self._finished(export_run.refused(
                        shown, f"{paths.shown(shown)}: {error.strerror}"))

    def _start(self, path):
        shown, target = self._shown_and_target(path)
        try:
            acquisition = export_run.plan(shown, target)
        except sample_list.SampleListError as error:
            self._finished(export_run.refused(shown, str(error)))
            return
        if export_run.unless_up_to_date(acquisition, self.runner) is not None:
            return  # up to date, or failed before and unchanged: nothing to say again
        version = _version(path)
        if self.failed.get(path) == version:
            return
        self.failed.pop(path, None)
        future = self.pool.submit(export_run.run, acquisition, self.runner)
        self.busy[future] = path

    def _outcome(self, future, path):
        """The run's result; a fault of this command's own is that run's failure, not the
        watch's end."""
        try:
            return future.result()
        except Exception as error:  # noqa: BLE001 - the watch goes on for the other files
            shown, _ = self._shown_and_target(path)
            return export_run.refused(shown, f"{paths.shown(shown)}: {error}")

    def _finished(self, result):
        if result.status == "failed" and not self.runner.stopping:
            try:
                self.failed[result.acquisition.source] = _version(result.acquisition.source)
            except OSError:
                pass
        self.say(log_line(result))

    def stop(self):
        """Stops the runs under way (each keeps its partial reports, no final name is touched)
        and waits for them; says how many there were."""
        under_way = {future for future in self.busy if not future.done()}
        self.runner.stop()
        self.pool.shutdown(wait=True, cancel_futures=True)
        for future, path in self.busy.items():
            if not future.cancelled():
                result = self._outcome(future, path)
                if result.status == "failed" and future in under_way:
                    result.status = "stopped"
                self.say(log_line(result))
        self.busy = {}
        return len([future for future in under_way if not future.cancelled()])


def watch(roots, output_dir, runner, jobs, settle, poll, say):
    """Runs until SIGTERM or SIGINT; returns the exit status."""
    # The handler only notes the request; the loop acts on it between steps, never inside one
    # (while holding the run pool's lock, say).
    requested = []
    open_writers.ignore_lease_breaks()
    previous = {signum: signal.signal(signum, lambda signum, frame: requested.append(signum))
                for signum in (signal.SIGINT, signal.SIGTERM)}
    watcher = Watcher(roots, output_dir, runner, jobs, settle, say)
    absolute = [root for _, root in watcher.roots]
    events = scan = None
    try:
        remote = change_events.network_roots(absolute) if poll is None else []
        if remote:
            poll = 10.0
            say(f"{_stamp()}  {paths.shown(remote[0][0])} lies on {remote[0][1]}, whose changes "
                f"made elsewhere send no events; looking every {poll:g} s instead (--poll)\n")
        if poll is None:
            try:  # watching first, so that nothing arriving during the first look is missed
                events = change_events.InotifyEvents(absolute, watcher.sink)
                how = "inotify events"
            except change_events.EventsUnavailable as why:
                poll = 10.0
                say(f"{_stamp()}  {why}; looking every {poll:g} s instead\n")
        if poll is not None:
            how = f"a look every {poll:g} s"
        scan = change_events.Scan(absolute, watcher.sink)
        scan()  # what is there already, looked at as if it had just arrived
        if events:
            scan = None
        say(f"{_stamp()}  watching {', '.join(paths.shown(r) for r in roots)} through {how}; "
            f"complete after {settle:g} s unchanged, {jobs} at once\n")
        next_scan = time.monotonic() + (poll or 0)
        while not requested:
            now = time.monotonic()
            if scan and now >= next_scan:
                scan()
                next_scan = now + poll
            watcher.tick(now)
            time.sleep(_TICK if settle >= 4 * _TICK else max(settle / 4, 0.02))
        stopped = watcher.stop()
        runs = (f"{stopped} run{'s' if stopped > 1 else ''} under way stopped, exported at the "
                f"next start" if stopped else "no run was under way")
        say(f"{_stamp()}  stopped by {signal.Signals(requested[0]).name}: {runs}\n")
        return 0
    finally:
        if events:
            events.stop()
        for signum, handler in previous.items():
            signal.signal(signum, handler)


def _stamp():
    return time.strftime("%Y-%m-%d %H:%M:%S")
