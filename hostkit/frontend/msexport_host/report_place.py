"""Where an export's reports are made and how they reach their final names.

msexport writes into a staging directory beside the final reports (one file system, so a rename
moves them). Both reports are renamed into place only after a run that ended with status 0; a
failed or stopped run's become `<report>.partial`. A lock file holds each report name while a run
owns it, so two exports never rename over each other; a staging directory is locked by its run,
so a later run can tell one left by a killed command.

A file at a report's name is replaced only when it is an earlier report of the same acquisition:
a regular file that begins as a report of its kind (or is empty) and is marked with that
acquisition (an extended attribute on every report placed here) or, unmarked, lies beside it,
where msexport itself writes. Without extended attributes the content alone decides. Anything
else needs --force."""
import contextlib
import fcntl
import hashlib
import os
import shutil
import stat
import tempfile
import time

from . import freshness, paths

PREFIX = ".msexport-host-"
PARTIAL_SUFFIX = ".partial"
SOURCE_ATTRIBUTE = "user.msexport-host.acquisition"
# How each report begins: the spectrum file with a scan heading, the trace file with a trace name.
_REPORT_HEADS = {"spectra": (b"Function ",), "traces": (b"TIC\r\n",)}


class PlaceError(Exception):
    """A report that cannot be placed; the message names it as the user knows it."""


class Busy(PlaceError):
    pass


def _retry_until_same_file(open_and_lock, path):
    """Locks on a file that a cleaner may unlink: the lock counts only once the name still leads
    to the locked file."""
    while True:
        descriptor = open_and_lock()
        try:
            if os.path.samestat(os.fstat(descriptor), os.stat(path)):
                return descriptor
        except FileNotFoundError:
            pass
        os.close(descriptor)


class ReportLocks:
    """Exclusive locks on the names of one acquisition's reports, taken at once or not at all."""

    def __init__(self, reports, shown_reports):
        self.held = []
        for report, shown in sorted(zip(reports, shown_reports)):
            lock = _lock_path(report)

            def open_and_lock(lock=lock, shown=shown):
                try:
                    descriptor = os.open(lock, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
                except OSError as error:
                    self.release()
                    raise PlaceError(f"{shown}: cannot be written there: "
                                     f"{error.strerror}") from None
                if not _lock_soon(descriptor):
                    os.close(descriptor)
                    self.release()
                    raise Busy(f"{shown}: another export of it is under way")
                return descriptor

            self.held.append((lock, _retry_until_same_file(open_and_lock, lock)))

    def release(self):
        for lock, descriptor in reversed(self.held):
            # Removed while still held: a run that opened it before finds it gone and retries.
            with contextlib.suppress(OSError):
                os.unlink(lock)
            os.close(descriptor)
        self.held = []


# A cleaner holds each lock it tries for an instant, which a loaded machine can stretch; a lock
# held longer than this is an export's.
_CLEANER_INSTANT = 2.0


def _lock_soon(descriptor):
    """Takes the exclusive lock unless another holds it longer than a cleaner would."""
    deadline = time.monotonic() + _CLEANER_INSTANT
    while True:
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            if time.monotonic() >= deadline:
                return False
            time.sleep(0.01)


def _lock_path(report):
    # Case folded: where the file system takes A.txt for a.txt, both exports take one lock.
    name = os.fsdecode(os.path.basename(report)).casefold()
    digest = hashlib.sha1(os.fsencode(name)).hexdigest()[:20]
    return os.path.join(os.path.dirname(report), f"{PREFIX}{digest}.lock")


class Staging:
    """A run's own directory beside its reports, locked for as long as the run lasts."""

    def __init__(self, directory):
        while True:
            self.path = tempfile.mkdtemp(prefix=PREFIX, dir=directory)
            self._descriptor = os.open(self.path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
            fcntl.flock(self._descriptor, fcntl.LOCK_EX)
            try:  # a cleaner may have taken it for one left behind before it was locked
                if os.path.samestat(os.fstat(self._descriptor), os.stat(self.path)):
                    return
            except FileNotFoundError:
                pass
            os.close(self._descriptor)

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)
        os.close(self._descriptor)


def clean_left_behind(directory):
    """Removes the staging directories and lock files of killed commands in `directory`: those
    whose lock nobody holds."""
    try:
        names = [n for n in os.listdir(directory) if n.startswith(PREFIX)]
    except OSError:
        return
    for name in names:
        path = os.path.join(directory, name)
        try:
            descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            if not os.path.samestat(os.fstat(descriptor), os.lstat(path)):
                continue
            if stat.S_ISDIR(os.fstat(descriptor).st_mode):
                shutil.rmtree(path, ignore_errors=True)
            elif name.endswith(".lock"):
                os.unlink(path)
        except OSError:
            pass
        finally:
            os.close(descriptor)


def _marked_source(path):
    """The acquisition a placed report is marked with, "" when unmarked, None when the file
    system holds no marks."""
    value = freshness.attribute(path, SOURCE_ATTRIBUTE)
    return None if value is None else os.fsdecode(value)


def mark(path, source):
    freshness.set_attribute(path, SOURCE_ATTRIBUTE, os.fsencode(source))


def _begins_as(path, kind):
    heads = _REPORT_HEADS[kind]
    with open(path, "rb") as stream:
        head = stream.read(max(len(h) for h in heads))
    return not head or any(head.startswith(h) for h in heads)


def is_earlier_report(path, kind, source):
    """Whether the file at `path` is a report of `kind` made earlier from acquisition `source`
    (absolute, links resolved), so that a new export may replace it."""
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return True  # nothing to replace
    if not stat.S_ISREG(status.st_mode) or not _begins_as(path, kind):
        return False
    marked = _marked_source(path)
    if marked is None:
        return True
    if marked:
        return marked == source
    return os.path.samefile(os.path.dirname(path), os.path.dirname(source))


def refuse_clobbering(final_reports, shown_reports, source, force, suffix=""):
    """Raises when a final name holds something a new export must not replace."""
    for (kind, report), shown in zip(final_reports, shown_reports):
        target = report + suffix
        if force:
            if os.path.isdir(target) and not os.path.islink(target):
                raise PlaceError(f"{shown}{suffix}: a directory stands at a report's name")
            continue
        if not is_earlier_report(target, kind, source):
            what = describe(target)
            raise PlaceError(f"{shown}{suffix}: {what} is there and is not an earlier report of "
                             f"this acquisition; -f (--force) replaces it")


def describe(path):
    status = os.lstat(path)
    if stat.S_ISLNK(status.st_mode):
        return "a link"
    if stat.S_ISREG(status.st_mode):
        return "a file"
    return paths.kind_of(status.st_mode)


def place(staged, final_reports, source, version, suffix=""):
    """Renames each staged report that exists to its final name (plus `suffix`), marked with the
    acquisition and the version of it that the run read."""
    placed = []
    for written, (_, report) in zip(staged, final_reports):
        if os.path.lexists(written):
            mark(written, source)
            freshness.mark_version(written, version)
            os.replace(written, report + suffix)
            placed.append(report + suffix)
    return placed


def remove_partials(final_reports, source):
    for kind, report in final_reports:
        partial = report + PARTIAL_SUFFIX
        if os.path.lexists(partial) and is_earlier_report(partial, kind, source):
            os.unlink(partial)
