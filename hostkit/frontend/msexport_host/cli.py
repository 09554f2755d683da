"""msexport-host: the host kit's command line. Lays out host directories, edits the sample list,
exports acquisitions through msexport as the host runs it, and draws trace files."""
import argparse
import os
import signal
import sys
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass

from . import export_run, host_directory, inputs, paths, sample_list, summary, watch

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


def _say(text):
    """A line on standard error. If nobody reads it any more (a closed pipe), the line is
    dropped and the exit status is left as it is."""
    try:
        sys.stderr.write(text)
        sys.stderr.flush()
    except OSError:
        sys.stderr = open(os.devnull, "w")


def _ignore_further_stop_requests(signum, frame):
    """A second Ctrl-C while the runs stop changes nothing. A handler, not SIG_IGN: a run started
    at that moment would inherit SIG_IGN and then ignore the stop sent to it."""


def _raise_stop_request(signum, frame):
    raise StopRequest(signum)


def _positive(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a number of runs (1 or more)") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return value


def _seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a number of seconds") from None
    if not 0 < value < 86400:
        raise argparse.ArgumentTypeError(f"{text} is not a time between 0 and a day, in seconds")
    return value


def _run_options(verb, installation):
    """The options of every command that runs msexport."""
    verb.add_argument("-f", "--force", action="store_true",
                      help="replace files at the reports' names that are not earlier reports "
                           "of the same acquisition")
    verb.add_argument("-o", "--output-dir", metavar="DIR",
                      help="write the reports here, a directory's layout kept below it (default: "
                           "beside each acquisition)")
    verb.add_argument("-j", "--jobs", type=_positive, default=1, metavar="N",
                      help="runs at once (default 1)")
    verb.add_argument("--params", metavar="FILE",
                      help="the ChrIntegrate parameter set (default: the host directory's, "
                           "else the installed one)")
    verb.add_argument("--msexport", metavar="PROGRAM", default=installation.msexport,
                      help=f"the program to run (default {installation.msexport})")


def _parser(installation):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Export mzML acquisitions through msexport and the host kit, one file or a "
                    "whole archive at once.",
        epilog="msexport itself reads no arguments, by design: the host starts it with none and "
               "it exports the acquisition its sample list designates. To export a file, run "
               "'msexport-host export FILE'; 'msexport-host COMMAND --help' tells more. "
               "Exit status: 0 done, 1 a run or the command failed, 2 a usage error.")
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
    export.add_argument("files", nargs="*", metavar="FILE|DIR",
                        help="an .mzML or .mzML.gz file, or a directory: every one under it")
    export.add_argument("--from", dest="list_file", metavar="FILE",
                        help="also export the paths in FILE, one a line ('-': standard input)")
    export.add_argument("-u", "--update", action="store_true",
                        help="export only acquisitions whose reports are missing or older than "
                             "the acquisition or the parameter set; one whose export failed is "
                             "not run again until it changes")
    export.add_argument("--all", action="store_true",
                        help="export every row of the host directory's sample list")
    export.add_argument("--summary", metavar="FILE.tsv",
                        help="also write the table, tab-separated, to this file")
    _run_options(export, installation)

    watcher = verbs.add_parser(
        "watch", help="export each acquisition that arrives in directories, once it is complete",
        description="Watches directories and everything below them and exports each .mzML or "
                    ".mzML.gz file that arrives or changes, once it is complete: closed by its "
                    "writer and unchanged for the settle time, or renamed into place. Starts "
                    "with what arrived meanwhile, as export --update; one line a run on "
                    "standard error; SIGTERM stops it.")
    watcher.add_argument("directories", nargs="+", metavar="DIR", help="a directory to watch")
    watcher.add_argument("--settle", type=_seconds, default=5.0, metavar="SECONDS",
                         help="how long a file must stay unchanged to be complete (default 5)")
    watcher.add_argument("--poll", type=_seconds, metavar="SECONDS",
                         help="look for changes every SECONDS instead of taking inotify events "
                              "(for network shares, whose changes made elsewhere send none)")
    _run_options(watcher, installation)

    plot = verbs.add_parser("plot", help="draw a trace file: chromatograms and their peaks")
    plot.add_argument("trace_file", metavar="PKDET.txt")
    plot.add_argument("-o", "--output", metavar="FILE.png",
                      help="the picture (default: the trace file's name with .png)")
    plot.add_argument("--acquisition", metavar="FILE",
                      help="the acquisition the trace file was written for, whose peaks are "
                           "drawn with their bounds, baselines and areas (default: the one export "
                           "wrote it for, else the .mzML or .mzML.gz of the same name beside it)")
    plot.add_argument("--params", metavar="FILE",
                      help="the ChrIntegrate parameter set it was exported with (default: the "
                           "host directory's, else the installed one)")
    return parser


def _host(arguments):
    return arguments.host or host_directory.default_host_directory()


def _init(arguments, installation, out):
    host = arguments.directory or _host(arguments)
    for path, made in host_directory.init(host, installation.default_params):
        out.write(f"{'made' if made else 'kept'} {path}\n")
    return 0


def _edit_list(arguments, edit):
    return sample_list.edit(host_directory.samples_path(_host(arguments)), edit)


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
        out.write(f"{number:>4} {mark} {paths.shown(row.directory + row.name)}"
                  f"{paths.shown(description)}\n")
    return 0


def _designate(arguments, installation, out):
    chosen = []
    _edit_list(arguments, lambda samples: chosen.append(samples.designate(arguments.row)))
    out.write(f"designated {paths.shown(chosen[0].directory + chosen[0].name)}\n")
    return 0


def _named(arguments):
    """The paths to export, or (path, error) for a sample-list row that cannot be."""
    named = list(arguments.files)
    if arguments.list_file:
        named += inputs.read_list_file(arguments.list_file)
    if arguments.all:
        if named:
            raise UsageError("export --all exports the sample list: give no FILE or --from "
                             "with it")
        for row in sample_list.read(host_directory.samples_path(_host(arguments))).rows:
            try:
                named.append(row.data_file())
            except sample_list.SampleListError as error:
                named.append((row.directory + row.name + ".mzML", str(error)))
    elif not named:
        raise UsageError("export needs files or directories to export (FILE|DIR..., --from "
                         "FILE), or --all for the sample list")
    return named


def _check_output_dir(output_dir):
    if not output_dir or not os.path.lexists(output_dir):
        return
    if not os.path.isdir(output_dir):
        raise UsageError(f"-o {paths.shown(output_dir)}: not a directory (a file is there)")
    if not os.access(output_dir, os.W_OK | os.X_OK):
        raise UsageError(f"-o {paths.shown(output_dir)}: reports cannot be written there "
                         f"(permission denied)")


def _check_summary_path(path):
    """A summary that cannot be written is said before any run, not after all of them."""
    if not path:
        return
    if os.path.isdir(path):
        raise UsageError(f"--summary {paths.shown(path)}: a directory, not a file")
    directory = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(directory):
        raise UsageError(f"--summary {paths.shown(path)}: no directory "
                         f"{paths.shown(os.path.dirname(path))}")
    if not os.access(path if os.path.exists(path) else directory, os.W_OK):
        raise UsageError(f"--summary {paths.shown(path)}: cannot be written (permission denied)")


def _export(arguments, installation, out):
    _check_output_dir(arguments.output_dir)
    _check_summary_path(arguments.summary)
    entries = inputs.plan_all(_named(arguments), arguments.output_dir)
    host = arguments.host or (None if arguments.params else _optional_host())
    params = host_directory.parameters_for_export(arguments.params, host,
                                                  installation.default_params)
    runner = export_run.Runner(arguments.msexport, params, os.environ, installation.library_dir,
                               arguments.force, arguments.jobs)
    progress = summary.Progress(len(entries), sys.stderr)
    results = [e if isinstance(e, export_run.RunResult) else None for e in entries]
    if arguments.update:
        for number, entry in enumerate(entries):
            if results[number] is None:
                results[number] = export_run.unless_up_to_date(entry, runner)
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
        _say(f"{PROGRAM}: stopped by {stop_request}: the runs under way were "
                         f"stopped, the others not started\n")
        return 128 + stop_request.signum
    return 0 if all(result.ok for result in results) else 1


def _watch(arguments, installation, out):
    _check_output_dir(arguments.output_dir)
    host = arguments.host or (None if arguments.params else _optional_host())
    params = host_directory.parameters_for_export(arguments.params, host,
                                                  installation.default_params)
    runner = export_run.Runner(arguments.msexport, params, os.environ, installation.library_dir,
                               arguments.force, arguments.jobs)
    for directory in arguments.directories:
        if not os.path.isdir(directory):
            raise UsageError(f"{paths.shown(directory)}: not a directory to watch")
    return watch.watch(arguments.directories, arguments.output_dir, runner, arguments.jobs,
                       arguments.settle, arguments.poll, _say)


def _run_all(entries, results, runner, jobs, progress):
    """Fills `results` with a run of every acquisition not yet refused, `jobs` at once. A stop
    request stops the runs under way, starts no other and is returned."""
    previous = {signum: signal.signal(signum, _raise_stop_request)
                for signum in (signal.SIGINT, signal.SIGTERM)}
    # Twice the runs at once: while `jobs` programs run, other threads prepare and finish runs.
    pool = ThreadPoolExecutor(max_workers=2 * jobs)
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
            signal.signal(signum, _ignore_further_stop_requests)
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


def _peak_lister(arguments, installation):
    from . import plot

    # The host kit's peak lister is built and installed beside msexport.
    program = os.path.join(os.path.dirname(installation.msexport), "trelmo-peaks")
    if not os.access(program, os.X_OK):
        return None
    host = arguments.host or (None if arguments.params else _optional_host())
    params = host_directory.parameters_for_export(arguments.params, host,
                                                  installation.default_params)
    return plot.PeakLister(program, params)


def _plot(arguments, installation, out):
    from . import plot

    def warn(text):
        sys.stderr.write(f"msexport-host: {text}\n")

    try:
        lister = _peak_lister(arguments, installation)
        if lister is None and (arguments.acquisition or arguments.params):
            raise CommandError("the host kit's peak lister (trelmo-peaks) is not installed "
                               "beside msexport: cannot draw the bounds")
        picture = plot.plot(arguments.trace_file, arguments.output, arguments.acquisition,
                            lister, warn)
        out.write(paths.shown(picture) + "\n")
    except plot.TraceFileError as error:
        raise CommandError(str(error)) from None
    return 0


VERBS = {"init": _init, "add": _add, "list": _list, "designate": _designate,
         "export": _export, "watch": _watch, "plot": _plot}


def main(argv, installation, out=sys.stdout):
    # A name that is not UTF-8 is shown escaped wherever it is printed; this is the last guard.
    for stream in (sys.stdout, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")
    parser = _parser(installation)
    arguments = parser.parse_args(argv)
    try:
        return VERBS[arguments.verb](arguments, installation, out)
    except (UsageError, inputs.InputError) as error:
        parser.exit(2, f"{PROGRAM}: error: {error}\n")
    except (CommandError, sample_list.SampleListError, host_directory.HostDirectoryError) as error:
        _say(f"{PROGRAM}: error: {error}\n")
    except OSError as error:
        where = f"{paths.shown(error.filename)}: " if error.filename else ""
        _say(f"{PROGRAM}: error: {where}{error.strerror}\n")
    return 1
