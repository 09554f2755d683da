"""msexport-host: the host kit's command line. Lays out host directories, edits the sample list,
exports acquisitions through msexport as the host runs it, and draws trace files."""
import argparse
import os
import signal
import sys
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass

from . import export_run, host_directory, sample_list, summary

PROGRAM = "msexport-host"


@dataclass(frozen=True)
class Installation:
    """Where this command finds what it runs: filled in by the build or the install."""
    version: str
    msexport: str
    default_params: str
    library_dir: str = ""


class CommandError(Exception):
    pass


class UsageError(CommandError):
    pass


class StopRequest(Exception):
    """SIGINT or SIGTERM arrived while runs were under way."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def _raise_stop_request(signum, frame):
    raise StopRequest(signum)


def _positive(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


def _parser(installation):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Export mzML acquisitions through msexport and the host kit, one file or a "
                    "whole archive at once.",
        epilog="Exit status: 0 done, 1 a run or the command failed, 2 a usage error.")
    parser.add_argument("--version", action="version",
                        version=f"{PROGRAM} {installation.version}")
    parser.add_argument("--host", metavar="DIR",
                        help="host directory (default: $HOSTKIT_DIR, else "
                             "$XDG_DATA_HOME/msexport-hostkit, else "
                             "~/.local/share/msexport-hostkit)")
    verbs = parser.add_subparsers(dest="verb", metavar="COMMAND", required=True)

    init = verbs.add_parser("init", help="make a host directory: an empty sample list and the "
                                         "default ChrIntegrate parameter set")
    init.add_argument("directory", nargs="?", metavar="DIR",
                      help="the directory (default: the host directory)")

    add = verbs.add_parser("add", help="add acquisitions to the sample list")
    add.add_argument("files", nargs="+", metavar="FILE", help="an .mzML or .mzML.gz file")
    add.add_argument("--description", default="", help="the description of every row added")

    verbs.add_parser("list", help="show the sample list; * marks the designated row")

    designate = verbs.add_parser("designate", help="designate a row of the sample list")
    designate.add_argument("row", metavar="ROW|NAME", help="a row number (from 1) or a name")

    export = verbs.add_parser(
        "export", help="export acquisitions: both reports of each, each run on its own",
        description="Designates each acquisition in a sample list of its own and runs msexport "
                    "with no arguments, as the host does, so runs in parallel never see each "
                    "other's designation.")
    export.add_argument("files", nargs="*", metavar="FILE", help="an .mzML or .mzML.gz file")
    export.add_argument("--all", action="store_true",
                        help="export every row of the host directory's sample list")
    export.add_argument("-o", "--output-dir", metavar="DIR",
                        help="write the reports here (default: beside each acquisition)")
    export.add_argument("-j", "--jobs", type=_positive, default=1, metavar="N",
                        help="runs at once (default 1)")
    export.add_argument("--params", metavar="FILE",
                        help="the ChrIntegrate parameter set (default: the host directory's, "
                             "else the installed one)")
    export.add_argument("--summary", metavar="FILE.tsv",
                        help="also write the table, tab-separated, to this file")
    export.add_argument("--msexport", metavar="PROGRAM", default=installation.msexport,
                        help=f"the program to run (default {installation.msexport})")

    plot = verbs.add_parser("plot", help="draw a trace file: chromatograms and their peaks")
    plot.add_argument("trace_file", metavar="PKDET.txt")
    plot.add_argument("-o", "--output", metavar="FILE.png",
                      help="the picture (default: the trace file's name with .png)")
    return parser


def _host(arguments):
    return arguments.host or host_directory.default_host_directory()


def _init(arguments, installation, out):
    host = arguments.directory or _host(arguments)
    for path, made in host_directory.init(host, installation.default_params):
        out.write(f"{'made' if made else 'kept'} {path}\n")
    return 0


def _edit_list(arguments, edit):
    path = host_directory.samples_path(_host(arguments))
    samples = sample_list.read(path)
    edit(samples)
    sample_list.write(path, samples)
    return samples


def _add(arguments, installation, out):
    rows = [sample_list.row_for_data_file(f, arguments.description) for f in arguments.files]

    def add_rows(samples):
        for row in rows:
            samples.add(row)

    samples = _edit_list(arguments, add_rows)
    out.write(f"{len(rows)} added; the sample list has {len(samples.rows)} rows, "
              f"row {samples.designated} designated\n")
    return 0


def _list(arguments, installation, out):
    samples = sample_list.read(host_directory.samples_path(_host(arguments)))
    for number, row in enumerate(samples.rows, start=1):
        mark = "*" if number == samples.designated else " "
        description = f"  {row.description}" if row.description else ""
        out.write(f"{number:>4} {mark} {row.directory}{row.name}{description}\n")
    return 0


def _designate(arguments, installation, out):
    chosen = []
    _edit_list(arguments, lambda samples: chosen.append(samples.designate(arguments.row)))
    out.write(f"designated {chosen[0].directory}{chosen[0].name}\n")
    return 0


def _named(arguments):
    """(file, None) for each acquisition to export, or (file, error) for one that cannot be."""
    if arguments.all == bool(arguments.files):
        raise UsageError("export needs FILE arguments or --all, not both")
    if not arguments.all:
        return [(given, None) for given in arguments.files]
    named = []
    for row in sample_list.read(host_directory.samples_path(_host(arguments))).rows:
        try:
            named.append((row.data_file(), None))
        except sample_list.SampleListError as error:
            named.append((row.directory + row.name + ".mzML", str(error)))
    return named


def _acquisitions(arguments):
    """In the order named: an Acquisition for each run to make, a failed RunResult for each file
    refused before any run (those fail alone in the table)."""
    entries = []
    for given, error in _named(arguments):
        if not error:
            try:
                entries.append(export_run.plan(given, arguments.output_dir))
                continue
            except sample_list.SampleListError as failure:
                error = str(failure)
        entries.append(export_run.refused(given, error))
    _refuse_shared_reports([e for e in entries if isinstance(e, export_run.Acquisition)])
    return entries


def _refuse_shared_reports(planned):
    writers = {}
    for acquisition in planned:
        for report in acquisition.reports():
            other = writers.setdefault(report, acquisition)
            if other is not acquisition:
                raise UsageError(f"{report} would be written by both {other.given} and "
                                 f"{acquisition.given}")


def _export(arguments, installation, out):
    entries = _acquisitions(arguments)
    host = arguments.host or (None if arguments.params else _optional_host())
    params = host_directory.parameters_for_export(arguments.params, host,
                                                  installation.default_params)
    if arguments.output_dir:
        os.makedirs(arguments.output_dir, exist_ok=True)
    runner = export_run.Runner(arguments.msexport, params, dict(os.environ),
                               installation.library_dir)
    progress = summary.Progress(len(entries), sys.stderr)
    results = [e if isinstance(e, export_run.RunResult) else None for e in entries]
    for refused in filter(None, results):
        progress.finished(refused)
    started = time.monotonic()
    stop_request = _run_all(entries, results, runner, arguments.jobs, progress)
    progress.close()
    summary.write_table(results, out)
    out.write(f"{time.monotonic() - started:.2f} s with {arguments.jobs} at once\n")
    if arguments.summary:
        summary.write_tsv(results, arguments.summary)
    if stop_request:
        sys.stderr.write(f"{PROGRAM}: stopped by {stop_request}: the runs under way were "
                         f"stopped, the others not started\n")
        return 128 + stop_request.signum
    return 0 if all(result.ok for result in results) else 1


def _run_all(entries, results, runner, jobs, progress):
    """Fills `results` with a run of every acquisition not yet refused, `jobs` at once. A stop
    request stops the runs under way, starts no other and is returned."""
    previous = {signum: signal.signal(signum, _raise_stop_request)
                for signum in (signal.SIGINT, signal.SIGTERM)}
    pool = ThreadPoolExecutor(max_workers=jobs)
    stop_request = None
    futures = {}
    try:
        for number, entry in enumerate(entries):
            if results[number] is None:
                futures[pool.submit(export_run.run, entry, runner)] = number
        for future in as_completed(futures):
            results[futures[future]] = future.result()
            progress.finished(results[futures[future]])
    except StopRequest as request:
        stop_request = request
        for signum in previous:
            signal.signal(signum, signal.SIG_IGN)
        runner.stop()
        pool.shutdown(wait=True, cancel_futures=True)
        for future, number in futures.items():
            if not future.cancelled():
                results[number] = future.result()
        for number, entry in enumerate(entries):
            if results[number] is None:  # cancelled, or not yet handed out
                results[number] = export_run.refused(entry.given,
                                                     "not started: the export was stopped")
    finally:
        pool.shutdown(wait=True)
        for signum, handler in previous.items():
            signal.signal(signum, handler)
    return stop_request


def _optional_host():
    try:
        return host_directory.default_host_directory()
    except host_directory.HostDirectoryError:
        return None


def _plot(arguments, installation, out):
    from . import plot

    try:
        out.write(plot.plot(arguments.trace_file, arguments.output) + "\n")
    except plot.TraceFileError as error:
        raise CommandError(str(error)) from None
    return 0


VERBS = {"init": _init, "add": _add, "list": _list, "designate": _designate,
         "export": _export, "plot": _plot}


def main(argv, installation, out=sys.stdout):
    parser = _parser(installation)
    arguments = parser.parse_args(argv)
    try:
        return VERBS[arguments.verb](arguments, installation, out)
    except UsageError as error:
        parser.exit(2, f"{PROGRAM}: error: {error}\n")
    except (CommandError, sample_list.SampleListError, host_directory.HostDirectoryError) as error:
        sys.stderr.write(f"{PROGRAM}: error: {error}\n")
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        sys.stderr.write(f"{PROGRAM}: error: {where}{error.strerror}\n")
    return 1
