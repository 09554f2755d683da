"""What an export is asked to do: the acquisitions named by files, directories, a list file or
the sample list, each once, refused before any run when two would write the same report."""
import os
import tempfile

from . import export_run, paths, report_place, sample_list


class InputError(Exception):
    """A request that cannot be carried out at all; the message names the input."""


def is_acquisition_name(name):
    return sample_list.report_name(name) is not None


def is_hidden(name):
    """Hidden names below a searched directory are left out: shares keep metadata there
    (`._x.mzML`, `.Trash-1000/`), and an export's own staging directories are hidden too
    (report_place.PREFIX)."""
    return name.startswith(".")


def is_hidden_below(path, top):
    """Whether any part of `path` below `top` is hidden; `top` itself may be."""
    below = os.path.relpath(path, top)
    return any(is_hidden(part) for part in below.split(os.sep))


def acquisitions_under(top):
    """Every acquisition below `top` at any depth, in name order. Hidden files and directories
    are left out; links to directories are not followed."""
    for directory, subdirectories, files in os.walk(top):
        subdirectories[:] = sorted(d for d in subdirectories if not is_hidden(d))
        for name in sorted(files):
            if not is_hidden(name) and is_acquisition_name(name):
                yield os.path.join(directory, name)


def read_list_file(path):
    """The paths in a list file, one a line, as bytes the file system takes; "-" is standard
    input. Empty lines are skipped."""
    import sys

    try:
        if path == "-":
            data = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as stream:
                data = stream.read()
    except OSError as error:
        raise InputError(f"--from {paths.shown(path)}: {error.strerror}") from None
    lines = data.split(b"\n")
    return [os.fsdecode(line.removesuffix(b"\r")) for line in lines if line.strip(b"\r")]


def expand(given, output_dir):
    """(path as the user would write it, output directory or None, problem or None) for each
    acquisition `given` names: the file itself, or every acquisition under a directory, its
    layout kept below `output_dir`."""
    if not os.path.isdir(given):
        return [(given, output_dir, None)]
    found = []
    for path in acquisitions_under(given):
        target = None
        if output_dir:
            below = os.path.relpath(os.path.dirname(path), given)
            target = os.path.normpath(os.path.join(output_dir, below))
        found.append((path, target, None))
    if not found:
        return [(given, None, "a directory with no .mzML or .mzML.gz file under it")]
    return found


def plan_all(named, output_dir):
    """An Acquisition for each run to make and a failed RunResult for each file refused before
    any run, in the order named; the same acquisition named twice is planned once."""
    entries, seen = [], set()
    for item in named:
        given, error = item if isinstance(item, tuple) else (item, None)
        for path, target, problem in ([(given, None, error)] if error
                                      else expand(given, output_dir)):
            problem = problem or paths.data_file_problem(path)
            if problem:
                entries.append(export_run.refused(path, problem if error else
                                                  f"{paths.shown(path)}: {problem}"))
                continue
            try:
                acquisition = export_run.plan(path, target)
            except sample_list.SampleListError as failure:
                entries.append(export_run.refused(path, str(failure)))
                continue
            key = _same_run_key(acquisition)
            if key in seen:
                continue
            seen.add(key)
            entries.append(acquisition)
    refuse_shared_reports([e for e in entries if isinstance(e, export_run.Acquisition)])
    return entries


def _same_run_key(acquisition):
    """Two namings of one file whose reports land in one place are one run."""
    try:
        status = os.stat(acquisition.source)
        source = (status.st_dev, status.st_ino)
    except OSError:
        source = acquisition.source
    return source, paths.identity(acquisition.output_dir), acquisition.name


def refuse_shared_reports(planned):
    """Refuses two acquisitions whose reports would be one file: the output directories compared
    as directories (links, '..', bind mounts) and names compared as the file system does."""
    writers, folds = {}, {}
    for acquisition in planned:
        directory = paths.identity(acquisition.output_dir)
        for report, shown in zip(acquisition.reports(), acquisition.shown_reports()):
            name = os.path.basename(report)
            keys = [(directory, name)]
            if _folds_case(acquisition.output_dir, name, folds):
                keys.append((directory, name.casefold()))
            for key in keys:
                other = writers.setdefault(key, acquisition)
                if other is not acquisition:
                    raise InputError(f"{paths.shown(shown)} would be written by both "
                                     f"{paths.shown(other.given)} and "
                                     f"{paths.shown(acquisition.given)}")


def _folds_case(directory, name, cache):
    """Whether the file system of `directory` takes names of another case for the same file;
    asked only of names with letters, once a directory."""
    if name.lower() == name.upper():
        return False
    if directory not in cache:
        cache[directory] = _probe_case_folding(directory)
    return cache[directory]


def _probe_case_folding(directory):
    existing = directory
    while not os.path.isdir(existing):
        parent = os.path.dirname(existing)
        if parent == existing:
            return False
        existing = parent
    try:
        with tempfile.NamedTemporaryFile(prefix=report_place.PREFIX + "case-", dir=existing) as f:
            return os.path.exists(os.path.join(existing, os.path.basename(f.name).upper()))
    except OSError:
        return False
