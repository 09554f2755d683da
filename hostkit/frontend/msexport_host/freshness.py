"""Whether an acquisition's reports are up to date, from file metadata alone: a few stats and
extended attributes, never a read of a report.

- Reports reach their names only whole, so a pair present as regular files is whole.
- Each placed report, and a failed run's partial spectrum file, is marked with the acquisition's
  size and modification time as its run began.
- Marked reports are up to date when both marks match the acquisition now (another version, older
  or newer, is exported again) and they are no older than the parameter set. Unmarked ones
  (msexport's own, or no extended attributes) are up to date when no older than the acquisition
  and the parameter set, as make decides.
- A failed run's partial file also holds its error line: while its mark matches and the parameter
  set is no newer, it is not run again. A stopped run records nothing."""
import errno
import os
import stat
from dataclasses import dataclass

SIGNATURE_ATTRIBUTE = "user.msexport-host.source-stat"
FAILURE_ATTRIBUTE = "user.msexport-host.failure"

UP_TO_DATE = "up to date"
FAILED_BEFORE = "failed before"
OUT_OF_DATE = "out of date"


@dataclass(frozen=True)
class Verdict:
    state: str
    error: str = ""  # the recorded error line of a run that failed before


def signature(status):
    """What identifies one version of an acquisition: its size and modification time."""
    return f"{status.st_size} {status.st_mtime_ns}".encode()


def attribute(path, name):
    """The extended attribute's value, b"" when the file has none, None when the file system holds none."""
    try:
        return os.getxattr(path, name, follow_symlinks=False)
    except OSError as error:
        if error.errno == errno.ENODATA:
            return b""
        if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
            return None
        raise


def set_attribute(path, name, value):
    try:
        os.setxattr(path, name, value, follow_symlinks=False)
    except OSError as error:
        if error.errno not in (errno.ENOTSUP, errno.EOPNOTSUPP):
            raise


def mark_version(path, source_signature):
    """Marks a placed report, or a partial one, with the acquisition's version its run read."""
    set_attribute(path, SIGNATURE_ATTRIBUTE, source_signature)


def marked_version(path):
    """The version a report or partial report is marked with, b"" when none."""
    return attribute(path, SIGNATURE_ATTRIBUTE) or b""


def record_failure(partial, source_signature, error):
    """Marks a failed run's partial spectrum file as the record of that failure."""
    mark_version(partial, source_signature)
    set_attribute(partial, FAILURE_ATTRIBUTE, os.fsencode(error)[:4000])


def _regular_since(path, params_mtime):
    """lstat of `path` if it is a regular file written after the parameter set, else None."""
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return None
    if not stat.S_ISREG(status.st_mode) or status.st_mtime_ns < params_mtime:
        return None
    return status


def _report_is_current(path, source, params_mtime):
    report = _regular_since(path, params_mtime)
    if report is None:
        return False
    marked = attribute(path, SIGNATURE_ATTRIBUTE)
    if marked:
        return marked == signature(source)
    return report.st_mtime_ns >= source.st_mtime_ns


def _recorded_failure(partial, source, params_mtime):
    if _regular_since(partial, params_mtime) is None:
        return None
    error = attribute(partial, FAILURE_ATTRIBUTE)
    if not error or attribute(partial, SIGNATURE_ATTRIBUTE) != signature(source):
        return None
    return os.fsdecode(error)


def verdict(acquisition, params_mtime, partial_suffix):
    """Up to date, failed before (unchanged since) or out of date, for `acquisition`."""
    try:
        source = os.stat(acquisition.source)
    except OSError:
        return Verdict(OUT_OF_DATE)  # the run says what is wrong with it
    spectra, traces = acquisition.reports()
    if all(_report_is_current(r, source, params_mtime) for r in (spectra, traces)):
        return Verdict(UP_TO_DATE)
    error = _recorded_failure(spectra + partial_suffix, source, params_mtime)
    if error is not None:
        return Verdict(FAILED_BEFORE, error)
    return Verdict(OUT_OF_DATE)


def params_mtime(params):
    return os.stat(params).st_mtime_ns
