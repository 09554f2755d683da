#!/usr/bin/python3
"""msexport-host run as a user runs it, against msexport run by hand in a host directory laid out
by hand. Usage: front_command_test.py [TestCase ...]; paths come from the environment:
FRONTEND_COMMAND, FRONTEND_MSEXPORT, FRONTEND_MSXSIM, FRONTEND_LIBRARY_DIR, FRONTEND_PARAMS."""
import contextlib
import filecmp
import gzip
import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import hand_made_run as hand_made

COMMAND = os.environ["FRONTEND_COMMAND"]
MSEXPORT = os.environ["FRONTEND_MSEXPORT"]
MSXSIM = os.environ["FRONTEND_MSXSIM"]
LIBRARY_DIR = os.environ["FRONTEND_LIBRARY_DIR"]
PARAMS = os.environ["FRONTEND_PARAMS"]
HEADER = hand_made.SAMPLE_LIST_HEADER

# Reports do not depend on the user's decimal mark here; the host directory is always explicit.
BASE_ENVIRONMENT = {key: value for key, value in os.environ.items()
                    if key not in ("HOSTKIT_DIR", "XDG_DATA_HOME", "LD_LIBRARY_PATH")}
BASE_ENVIRONMENT["LC_ALL"] = "C"


def simulate(path, *options):
    """A small acquisition: two functions, some scans, a few peaks."""
    subprocess.run([MSXSIM, "-o", path, "--functions", "2", "--scans", "90", "--points", "40",
                    *options], check=True, stdout=subprocess.DEVNULL)
    return path


def front(*arguments, cwd=None, environ=None):
    return subprocess.run([COMMAND, *arguments], cwd=cwd, env=environ or BASE_ENVIRONMENT,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)


def reports(directory, name):
    base = os.path.join(directory, name)
    return base + ".txt", base + "pkdet.txt"


def read_bytes(path):
    with open(path, "rb") as stream:
        return stream.read()


def hand_made_run(work, source):
    return hand_made.hand_made_run(work, source, MSEXPORT, LIBRARY_DIR, PARAMS, BASE_ENVIRONMENT)


def table_rows(stdout):
    """The table's rows by file: [status, scans, points, peaks, seconds, error...]."""
    lines = stdout.splitlines()
    assert lines[0].split()[:6] == ["file", "status", "scans", "points", "peaks", "seconds"], \
        lines[0]
    return {line.split()[0]: line.split()[1:] for line in lines[1:] if "exported," not in line
            and " at once" not in line}


class Scratch(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="frontend-test-")
        self.addCleanup(shutil.rmtree, self.work)

    def path(self, *parts):
        path = os.path.join(self.work, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path


class Export(Scratch):
    """One acquisition: the same bytes as a hand-made run, wherever the file lies and whatever
    the reports' directory."""

    def test_reports_equal_a_hand_made_host_directory_run(self):
        source = simulate(self.path("source.mzML"), "--compression", "zlib")
        expected = hand_made_run(self.work, source)
        cases = [
            # (what, the file exported, extra arguments, where the reports land, their name)
            ("beside the file", "plain/run.mzML", [], "plain", "run"),
            ("into --output-dir", "in/run.mzML", ["-o", "out dir"], "out dir", "run"),
            ("gzip-compressed", "gz/run.mzML.gz", [], "gz", "run"),
            ("a lower-case suffix", "lower/run.mzml", [], "lower", "run"),
        ]
        for what, relative, extra, report_dir, name in cases:
            with self.subTest(what):
                target = self.path(relative)
                if target.endswith(".gz"):
                    with open(source, "rb") as plain, gzip.open(target, "wb") as packed:
                        shutil.copyfileobj(plain, packed)
                else:
                    shutil.copyfile(source, target)
                run = front("export", relative, *extra, cwd=self.work)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                written = reports(self.path(report_dir, ""), name)
                self.assertTrue(read_bytes(written[0]) == expected[0], "the spectrum file differs")
                self.assertTrue(read_bytes(written[1]) == expected[1], "the trace file differs")
                # Nothing of the run's own is left behind: no link, no staging directory.
                left = {os.path.basename(path) for path in written}
                if os.path.dirname(relative) == report_dir:
                    left.add(os.path.basename(target))
                self.assertEqual(set(os.listdir(self.path(report_dir, ""))), left)

    def test_table_counts_what_the_reports_hold(self):
        source = simulate(self.path("counted.mzML"))
        run = front("export", source)
        self.assertEqual(run.returncode, 0, run.stderr)
        status, scans, points, peaks = table_rows(run.stdout)[source][:4]
        spectra, traces = (read_bytes(p).split(b"\r\n") for p in reports(self.work, "counted"))
        self.assertEqual(status, "ok")
        self.assertEqual(int(scans), sum(line.startswith(b"Function ") for line in spectra))
        self.assertEqual(int(scans), 180)
        self.assertEqual(int(points), 180 * 40)
        self.assertEqual(int(peaks), sum(line.startswith(b"Peak # ") for line in traces))
        self.assertGreater(int(peaks), 0)

    def test_parameter_set_of_the_host_directory_is_used(self):
        """A host directory's own ChrIntegrate set wins over the default one."""
        source = simulate(self.path("tuned.mzML"))
        host = self.path("host")
        self.assertEqual(front("init", host).returncode, 0)
        params = os.path.join(host, "integration", "ChrIntegrate.params")
        with open(params) as stream:
            tuned = stream.read().replace("threshold.height = 0", "threshold.height = 1e12")
        with open(params, "w") as stream:
            stream.write(tuned)  # nothing stands that high: no peaks
        run = front("--host", host, "export", source)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(table_rows(run.stdout)[source][3], "0")
        broken = front("--host", host, "export", "--params", self.path("none.params"), source)
        self.assertEqual(broken.returncode, 1)
        self.assertIn("none.params: no such parameter set file", broken.stderr)


class Parallel(Scratch):
    def test_eight_at_once_gives_what_one_at_a_time_gives_and_a_corrupt_file_fails_alone(self):
        source = simulate(self.path("small.mzML"))
        names = [f"copy{n:03d}" for n in range(100)]
        for name in names:
            shutil.copyfile(source, self.path("archive", name + ".mzML"))
        with open(self.path("archive", "copy042.mzML"), "r+b") as corrupt:
            corrupt.truncate(os.path.getsize(source) // 2)
        files = [self.path("archive", name + ".mzML") for name in names]
        outcome = {}
        for jobs in ("1", "8"):
            run = front("export", "-j", jobs, "-o", self.path(f"out{jobs}"), *files)
            self.assertEqual(run.returncode, 1, "a failed run must make the command fail")
            outcome[jobs] = table_rows(run.stdout)
            self.assertEqual(len(outcome[jobs]), 100)
        for jobs, rows in outcome.items():
            failed = {f: row for f, row in rows.items() if row[0] != "ok"}
            self.assertEqual(list(failed), [files[42]], f"-j {jobs}")
            error = " ".join(failed[files[42]][5:])
            self.assertRegex(error, r"^RawData: (\w+): .*copy042\.mzML: .+ \| msexport: error: "
                                    r"RawData ended the process during \1 with status 3; "
                                    r"partial reports kept as copy042\.txt\.partial$")
        intact = [n for n in names if n != "copy042"]
        written = {n + suffix for n in intact for suffix in (".txt", "pkdet.txt")}
        for jobs in outcome:  # the failed run's lines are kept, never under a report's name
            self.assertEqual(set(os.listdir(self.path(f"out{jobs}"))),
                             written | {"copy042.txt.partial"})
        match, mismatch, errors = filecmp.cmpfiles(self.path("out1"), self.path("out8"),
                                                   sorted(written), shallow=False)
        self.assertEqual((len(match), mismatch, errors), (198, [], []))
        reference = reports(self.path("out1"), "copy000")
        for name in intact:
            for mine, theirs in zip(reports(self.path("out8"), name), reference):
                self.assertTrue(filecmp.cmp(mine, theirs, shallow=False), mine)


STAND_INS = {
    # (what, the program's script, the error line the table must keep)
    "crash after a line": ("echo 'RawData: RawLoadSpectrum: half done' >&2; kill -SEGV $$",
                           "msexport ended by SIGSEGV after: RawData: RawLoadSpectrum: half done"),
    "library ends the process": ("echo 'Trelmo: PeakFindInTrace: out of range' >&2; exit 3",
                                 "Trelmo: PeakFindInTrace: out of range"),
    "program names the library's end": (
        "echo 'RawData: RawLoadHeader: /d/x.mzML: truncated' >&2; "
        "echo 'msexport: error: RawData ended the process during RawLoadHeader' >&2; exit 1",
        "RawData: RawLoadHeader: /d/x.mzML: truncated | msexport: error: RawData ended"),
    "silent failure": ("exit 5", "msexport exited with status 5"),
    "success without reports": ("exit 0", "msexport exited with status 0 but"),
}


class Failures(Scratch):
    """A run that dies as programs die in the field is a failed row with its last words; the
    files after it still run."""

    def test_every_way_of_dying_is_a_failed_row(self):
        good = simulate(self.path("good.mzML"))
        for what, (script, line) in STAND_INS.items():
            with self.subTest(what):
                program = self.path(what.replace(" ", "-") + ".sh")
                with open(program, "w") as stream:
                    stream.write("#!/bin/sh\n" + script + "\n")
                os.chmod(program, 0o755)
                run = front("export", "--msexport", program, good)
                self.assertEqual(run.returncode, 1)
                row = table_rows(run.stdout)[good]
                self.assertEqual(row[0], "failed")
                self.assertIn(line, " ".join(row[5:]))

    def test_a_child_left_holding_standard_error_does_not_hold_up_the_export(self):
        good = simulate(self.path("good.mzML"))
        left = self.path("left.pid")
        program = self.path("leaves-a-child.sh")
        with open(program, "w") as stream:
            stream.write(f"#!/bin/sh\nsleep 600 &\necho $! >'{left}'\n"
                         "echo 'RawData: RawLoadHeader: gone' >&2\nexit 3\n")
        os.chmod(program, 0o755)
        try:
            run = subprocess.run([COMMAND, "export", "--msexport", program, good],
                                 env=BASE_ENVIRONMENT, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=60)
        finally:
            with contextlib.suppress(OSError, ValueError):
                os.kill(int(read_bytes(left)), signal.SIGKILL)
        self.assertEqual(run.returncode, 1)
        row = table_rows(run.stdout)[good]
        self.assertEqual(row[0], "failed")
        self.assertIn("RawData: RawLoadHeader: gone", " ".join(row[5:]))

    def test_a_stop_request_stops_the_runs_under_way_and_starts_no_other(self):
        good = simulate(self.path("good.mzML"))
        files = [self.path("set", f"run{n}.mzML") for n in range(6)]
        for path in files:
            shutil.copyfile(good, path)
        started = self.path("started.log")
        program = self.path("slow.sh")
        with open(program, "w") as stream:
            stream.write(f"#!/bin/sh\necho $$ >>{started}\nexec sleep 600\n")
        os.chmod(program, 0o755)
        scratch = self.path("tmp", "")
        front_command = subprocess.Popen(
            [COMMAND, "export", "-j", "2", "--msexport", program, *files],
            env=dict(BASE_ENVIRONMENT, TMPDIR=scratch), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for _ in range(400):  # until both runs are under way
            if os.path.exists(started) and len(open(started).read().split()) == 2:
                break
            time.sleep(0.05)
        front_command.send_signal(signal.SIGTERM)
        stdout, stderr = front_command.communicate(timeout=120)
        self.assertEqual(front_command.returncode, 128 + signal.SIGTERM, stderr)
        self.assertIn("msexport-host: stopped by SIGTERM", stderr)
        with open(started) as stream:
            pids = [int(pid) for pid in stream.read().split()]
        self.assertEqual(len(pids), 2, "a run was started after the stop request")
        for pid in pids:
            self.assertRaises(ProcessLookupError, os.kill, pid, 0)
        errors = sorted(" ".join(row[5:]) for row in table_rows(stdout).values())
        self.assertEqual(errors, ["msexport ended by SIGTERM"] * 2 +
                         ["not started: the export was stopped"] * 4)
        self.assertEqual(os.listdir(scratch), [], "host directories left behind")

    def test_files_that_cannot_be_exported_fail_alone(self):
        good = simulate(self.path("good.mzML"))
        not_mzml = self.path("notes.txt")
        with open(not_mzml, "w") as stream:
            stream.write("not an acquisition\n")
        run = front("export", self.path("missing.mzML"), not_mzml, good)
        self.assertEqual(run.returncode, 1)
        rows = table_rows(run.stdout)
        self.assertEqual(list(rows), [self.path("missing.mzML"), not_mzml, good], "not as named")
        self.assertEqual(rows[good][0], "ok")
        self.assertIn("missing.mzML: no such file", " ".join(rows[self.path("missing.mzML")]))
        self.assertIn("must end in .mzML or .mzML.gz", " ".join(rows[not_mzml]))

    def test_two_files_that_would_write_the_same_reports_are_refused_before_any_run(self):
        first = simulate(self.path("a", "same.mzML"))
        second = simulate(self.path("b", "same.mzML"))
        run = front("export", "-o", self.path("out"), first, second)
        self.assertEqual(run.returncode, 2)
        self.assertIn("same.txt would be written by both", run.stderr)
        self.assertFalse(os.path.exists(self.path("out", "same.txt")))


class SampleList(Scratch):
    def test_a_list_made_with_the_command_is_one_the_host_kit_reads(self):
        first = simulate(self.path("data", "first.mzML"))
        second = simulate(self.path("data", "second.mzML"), "--seed", "2")
        host = self.path("host")
        steps = [
            ("init", host),
            ("--host", host, "add", first, "--description", "the first"),
            ("--host", host, "add", os.path.relpath(second, self.work)),
            ("--host", host, "designate", "second"),
        ]
        for step in steps:
            run = front(*step, cwd=self.work)
            self.assertEqual(run.returncode, 0, f"{step}: {run.stderr}")
        with open(os.path.join(host, "samples.tsv")) as samples:
            self.assertEqual(samples.read(), HEADER +
                             f"\t{self.path('data')}/\tfirst\tthe first\n"
                             f"*\t{self.path('data')}/\tsecond\t\n")
        listed = front("--host", host, "list").stdout.splitlines()
        self.assertEqual(listed, [f"   1   {self.path('data')}/first  the first",
                                  f"   2 * {self.path('data')}/second"])
        # msexport run by hand in that host directory exports the designated row.
        environ = dict(BASE_ENVIRONMENT, HOSTKIT_DIR=host, LD_LIBRARY_PATH=LIBRARY_DIR)
        subprocess.run([MSEXPORT], cwd=self.work, env=environ, check=True)
        self.assertTrue(os.path.exists(self.path("data", "secondpkdet.txt")))
        self.assertFalse(os.path.exists(self.path("data", "firstpkdet.txt")))
        # export --all exports every row, each in a run of its own, and leaves the list alone.
        run = front("--host", host, "export", "--all", "-j", "2", "-o", self.path("all"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(self.path("all"))),
                         ["first.txt", "firstpkdet.txt", "second.txt", "secondpkdet.txt"])
        self.assertEqual(front("--host", host, "list").stdout.splitlines(), listed)

    def test_refusals_name_the_cause_and_leave_the_list_as_it_was(self):
        data = simulate(self.path("data", "one.mzML"))
        deep = self.path(*(["d" * 50] * 5), "deep.mzML")
        simulate(deep)
        lower = simulate(self.path("data", "lower.mzml"))
        twin = simulate(self.path("data", "twin.mzML"))
        simulate(self.path("other", "twin.mzML"))
        host = self.path("host")
        front("init", host)
        front("--host", host, "add", data, twin, self.path("other", "twin.mzML"))
        deep_text = len(os.path.dirname(deep)) + 1
        cases = [
            (("add", deep), f"is {deep_text} bytes long; the host takes 259"),
            (("add", data, "--description", "x" * 256), "is 256 bytes long; the host takes 255"),
            (("add", data), "already on the sample list as row 1"),
            (("add", self.path("data", "none.mzML")), "none.mzML: no such file"),
            (("add", lower), "lower.mzml: for this row the host kit finds only <name>.mzML or"),
            (("designate", "4"), "row 4 is not on the sample list (it has 3 rows)"),
            (("designate", "twin"), "rows 2, 3 are all named 'twin': designate by number"),
            (("designate", "nobody"), "no row of the sample list is named 'nobody'"),
        ]
        with open(os.path.join(host, "samples.tsv")) as samples:
            before = samples.read()
        for arguments, message in cases:
            with self.subTest(arguments[0] + " " + message):
                run = front("--host", host, *arguments)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
                self.assertTrue(run.stderr.startswith("msexport-host: error: "), run.stderr)
                self.assertIn(message, run.stderr)
                with open(os.path.join(host, "samples.tsv")) as samples:
                    self.assertEqual(samples.read(), before)

    def test_twenty_additions_at_once_keep_twenty_rows(self):
        source = simulate(self.path("data", "source.mzML"))
        files = []
        for n in range(20):
            files.append(self.path("data", f"run{n:02d}.mzML"))
            shutil.copyfile(source, files[-1])
        host = self.path("host")
        front("init", host)
        adding = [subprocess.Popen([COMMAND, "--host", host, "add", path], env=BASE_ENVIRONMENT,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE) for path in files]
        for process in adding:
            self.assertEqual(process.wait(timeout=120), 0, process.stderr.read())
            process.stderr.close()
        with open(os.path.join(host, "samples.tsv")) as samples:
            rows = samples.read().splitlines()[1:]
        self.assertEqual(sorted(row.split("\t")[2] for row in rows),
                         [f"run{n:02d}" for n in range(20)])
        self.assertEqual(sum(row.startswith("*") for row in rows), 1)
        self.assertEqual(sorted(os.listdir(host)), ["integration", "samples.tsv",
                                                    "samples.tsv.lock"])

    def test_a_list_the_host_kit_would_refuse_is_refused_with_its_line(self):
        host = self.path("host")
        front("init", host)
        with open(os.path.join(host, "samples.tsv"), "a") as samples:
            samples.write("*\t/a/\tone\t\n*\t/a/\ttwo\t\n")
        run = front("--host", host, "list")
        self.assertEqual(run.returncode, 1)
        self.assertIn("samples.tsv:3: a second designated row (the first is row 1)", run.stderr)

    def test_a_host_directory_not_made_yet_is_named_with_the_command_that_makes_it(self):
        data = simulate(self.path("data", "one.mzML"))
        bare = os.path.dirname(self.path("bare host", "samples.tsv"))
        cases = [("a host directory that is not there", self.path("never made"),
                  "never made: no such host directory"),
                 ("a directory without a sample list", bare,
                  "bare host/samples.tsv: no sample list")]
        for what, host, message in cases:
            for verb in (("add", data), ("designate", "1"), ("list",)):
                with self.subTest(what, verb=verb[0]):
                    run = front("--host", host, *verb)
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(run.stderr.count("\n"), 1, run.stderr)
                    self.assertIn(message, run.stderr)
                    # Nothing is left there, not even a lock file.
                    self.assertEqual(os.path.isdir(host) and os.listdir(host), host == bare and [])
            # The command the line names makes what was missing; then the row goes in.
            command = shlex.split(run.stderr.rstrip().split("(run: ", 1)[1].removesuffix(")"))
            self.assertEqual(command[:2], ["msexport-host", "init"])
            self.assertEqual(front(*command[1:]).returncode, 0)
            self.assertEqual(front("--host", host, "add", data).returncode, 0)

    def test_init_keeps_what_is_there(self):
        host = self.path("host")
        self.assertEqual(front("init", host).stdout.split()[::2], ["made", "made"])
        with open(os.path.join(host, "integration", "ChrIntegrate.params"), "a") as params:
            params.write("# tuned\n")
        self.assertEqual(front("init", host).stdout.split()[::2], ["kept", "kept"])
        with open(os.path.join(host, "integration", "ChrIntegrate.params")) as params:
            self.assertTrue(params.read().endswith("# tuned\n"))
        # The host kit's own default directory is the command's default too.
        environ = dict(BASE_ENVIRONMENT, XDG_DATA_HOME=self.path("xdg"))
        self.assertEqual(front("init", environ=environ).returncode, 0)
        self.assertTrue(os.path.exists(self.path("xdg", "msexport-hostkit", "samples.tsv")))


class CommandLine(Scratch):
    def test_conventions(self):
        cases = [
            # (arguments, exit status, text expected on stdout or stderr)
            (("--version",), 0, "msexport-host "),
            (("--help",), 0, "export"),
            (("export", "--help"), 0, "--jobs"),
            (("frobnicate",), 2, "invalid choice"),
            (("export",), 2, "export needs files or directories to export (FILE|DIR..., --from "
                             "FILE), or --all for the sample list"),
            (("export", "-j", "0", "x.mzML"), 2, "0 is not a positive number"),
            (("export", "-j", "abc", "x.mzML"), 2,
             "argument -j/--jobs: 'abc' is not a number of runs (1 or more)"),
            (("export", "--all", "x.mzML"), 2, "export --all exports the sample list: give no "
                                               "FILE or --from with it"),
            (("export", "-o", "a-file", "x.mzML"), 2, "-o a-file: not a directory"),
            (("export", "--summary", "no-dir/s.tsv", "x.mzML"), 2,
             "--summary no-dir/s.tsv: no directory no-dir"),
            (("export", "--summary", ".", "x.mzML"), 2, "--summary .: a directory, not a file"),
            (("export", "--from", "no-list.txt"), 2, "--from no-list.txt: No such file"),
            (("--help",), 0, "msexport itself reads no arguments"),
            (("plot", "missing-pkdet.txt"), 1, "missing-pkdet.txt: No such file or directory"),
        ]
        with open(self.path("a-file"), "w") as stream:
            stream.write("kept\n")
        for arguments, status, text in cases:
            with self.subTest(" ".join(arguments)):
                run = front(*arguments, cwd=self.work)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn(text, run.stdout + run.stderr)

    def test_a_summary_that_cannot_be_written_stops_the_export_before_any_run(self):
        source = simulate(self.path("one.mzML"))
        run = front("export", "--summary", os.path.join(self.work, "none", "s.tsv"), source)
        self.assertEqual(run.returncode, 2)
        self.assertEqual(os.listdir(self.work), ["one.mzML"], "a run was made")

    def test_memory_does_not_grow_with_the_runs_at_once(self):
        """Each run holds one small buffer while its reports are counted."""
        source = simulate(self.path("big.mzML"), "--scans", "600", "--points", "400")
        files = []
        for n in range(64):
            files.append(self.path("set", f"run{n}.mzML"))
            shutil.copyfile(source, files[-1])
        measure = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:]); "
                   "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        peak = {}
        for jobs in (8, 64):
            run = subprocess.run([sys.executable, "-c", measure, COMMAND, "export", "-f", "-j",
                                  str(jobs), "-o", self.path(f"out{jobs}"), *files],
                                 env=BASE_ENVIRONMENT, capture_output=True, text=True)
            self.assertIn("64 exported, 0 failed", run.stdout)
            peak[jobs] = int(run.stdout.split()[-1])
        self.assertLess(peak[64], 2 * peak[8], f"maximum resident kB: {peak}")

    def test_standard_error_that_nobody_reads_changes_neither_the_table_nor_the_status(self):
        good = simulate(self.path("good.mzML"))
        cases = [
            # (arguments, exit status, what standard output holds)
            (("export", good, self.path("missing.mzML")), 1, "1 exported, 1 failed"),
            (("export", good), 0, "1 exported, 0 failed"),
            (("export", "--params", self.path("none.params"), good), 1, ""),
        ]
        for arguments, status, text in cases:
            with self.subTest(" ".join(arguments[:2])):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    run = subprocess.run([COMMAND, *arguments], env=BASE_ENVIRONMENT,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=writer, text=True, timeout=120)
                finally:
                    os.close(writer)
                self.assertEqual(run.returncode, status, run.stdout)
                self.assertIn(text, run.stdout)
                self.assertNotIn("Traceback", run.stdout)

    def test_progress_is_plain_lines_when_not_on_a_terminal(self):
        source = simulate(self.path("one.mzML"))
        run = front("export", source)
        self.assertEqual(run.stderr, f"[1/1] {source}: ok\n")


def _shaded_area(panel, peak):
    """The area between the trace file's chromatogram and a peak's baseline, intensity x s."""
    times = [t for t in panel.times if peak["start"] - 1e-6 <= t <= peak["end"] + 1e-6]
    values = [panel.intensities[panel.times.index(t)] for t in times]
    rise = (peak["baseline_end"] - peak["baseline_start"]) / (peak["end"] - peak["start"])
    above = [v - (peak["baseline_start"] + rise * (t - peak["start"])) for t, v in
             zip(times, values)]
    return sum((above[i] + above[i + 1]) / 2 * (times[i + 1] - times[i]) * 60
               for i in range(len(times) - 1))


class Plot(Scratch):
    def test_draws_every_trace_and_function_with_its_peaks(self):
        source = simulate(self.path("drawn.mzML"), "--scans", "300")
        self.assertEqual(front("export", source).returncode, 0)
        trace_file = reports(self.work, "drawn")[1]
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
        from msexport_host import plot

        panels = plot.read_trace_file(trace_file)
        self.assertEqual([(p.trace, p.function) for p in panels],
                         [(t, f) for t in ("TIC", "BPI", "44") for f in (1, 2)])
        for panel in panels:
            self.assertEqual(len(panel.times), 300)
            self.assertGreater(len(panel.peaks), 0)
        run = front("plot", trace_file, "-o", self.path("drawn.png"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.strip(), self.path("drawn.png"))
        self.assertEqual(read_bytes(self.path("drawn.png"))[:8], b"\x89PNG\r\n\x1a\n")

    def test_draws_what_was_integrated_wherever_it_finds_the_acquisition(self):
        os.makedirs(self.path("runs"))
        source = self.path("runs", "lc.mzML")
        subprocess.run([MSXSIM, "-o", source, "--lc-run", "--dense", "--points", "50"],
                       check=True, stdout=subprocess.DEVNULL)
        elsewhere = self.path("elsewhere")
        self.assertEqual(front("export", source).returncode, 0)
        self.assertEqual(front("export", "-o", elsewhere, source).returncode, 0)
        beside = reports(self.path("runs"), "lc")[1]
        unmarked = self.path("copypkdet.txt")
        with open(unmarked, "wb") as stream:
            stream.write(read_bytes(beside))
        other_params = self.path("other.params")
        with open(other_params, "w") as stream:
            stream.write("threshold.snr = 40\n")
        cases = [
            # (the trace file, more arguments, what plot says on standard error)
            (beside, [], ""),
            (reports(elsewhere, "lc")[1], [], ""),  # found through the mark export left
            (unmarked, ["--acquisition", source], ""),
            (unmarked, [], "its acquisition is not found (--acquisition FILE): peaks drawn "
                           "without their bounds and baselines\n"),
            (beside, ["--params", other_params], "are not those"),
        ]
        for trace_file, more, said in cases:
            with self.subTest(os.path.relpath(trace_file, self.work), more=more):
                picture = self.path("drawn.png")
                run = front("plot", trace_file, "-o", picture, *more)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(said, run.stderr)
                if not said:
                    self.assertEqual(run.stderr, "")
                self.assertEqual(read_bytes(picture)[:8], b"\x89PNG\r\n\x1a\n")
                os.remove(picture)

        # What is shaded is what the library integrated: every reported peak gets its own
        # bounds, around its top, and the area between the trace and that baseline is the
        # reported one.
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
        from msexport_host import plot

        lister = plot.PeakLister(os.path.join(os.path.dirname(COMMAND), "trelmo-peaks"), PARAMS)
        panels = plot.read_trace_file(beside)
        self.assertEqual(plot.attach_integration(panels, lister.integrated(source)), [])
        self.assertGreater(sum(len(panel.peaks) for panel in panels), 20)
        for panel in panels:
            self.assertEqual(len(panel.integrated), len(panel.peaks))
            for (number, top, height), peak in zip(panel.peaks, panel.integrated):
                where = f"{panel.trace} {panel.function} peak {number}"
                self.assertLess(peak["start"], top, where)
                self.assertLess(top, peak["end"], where)
                self.assertGreater(peak["area"], 0, where)
                self.assertAlmostEqual(_shaded_area(panel, peak) / peak["area"], 1, delta=0.25,
                                       msg=where)

    def test_the_decimal_comma_reads_as_the_point(self):
        trace_file = self.path("commapkdet.txt")
        with open(trace_file, "wb") as stream:
            stream.write(b"TIC\r\nFunction 0001\r\n0,0000     1,5000     1,0000\r\n"
                         b"0,0250     3,2500     2,0000\r\nTIC\r\nFunction 0001\r\n"
                         b"Peak # 001  Top 000,025   Height 2,000   Area 3,000\r\n")
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
        from msexport_host import plot

        (panel,) = plot.read_trace_file(trace_file)
        self.assertEqual((panel.times, panel.intensities, panel.peaks),
                         ([0.0, 0.025], [1.5, 3.25], [(1, 0.025, 2.0)]))

    def test_what_is_no_whole_trace_file_ends_at_once_with_an_error(self):
        source = simulate(self.path("whole.mzML"))
        self.assertEqual(front("export", source).returncode, 0)
        whole = read_bytes(reports(self.work, "whole")[1])
        lines = whole.split(b"\r\n")
        cuts = {"cutpkdet.txt": whole[: len(whole) // 2 + 3],
                "halfpkdet.txt": b"\r\n".join(lines[: len(lines) // 2]) + b"\r\n",
                "longpkdet.txt": b"TIC\r\n" + b"1" * 5000 + b"\r\n"}
        for name, content in cuts.items():
            with open(self.path(name), "wb") as stream:
                stream.write(content)
        cases = [
            # (the input, the error after its name)
            ("/dev/zero", ":1: not a trace file (a line of more than 1024 bytes or with NUL"),
            (source, ":1: not a trace file (it begins with a trace's name)"),
            (self.path("cutpkdet.txt"), "the file is cut short (its last line has no line end)"),
            (self.path("halfpkdet.txt"), "the file is cut short (the peaks of"),
            (self.path("longpkdet.txt"), ":2: not a trace file (a line of more than 1024"),
        ]

        def one_gigabyte():
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))

        for path, error in cases:
            with self.subTest(os.path.basename(path)):
                run = subprocess.run([COMMAND, "plot", path, "-o", self.path("x.png")],
                                     env=BASE_ENVIRONMENT, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=60,
                                     preexec_fn=one_gigabyte)
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertTrue(run.stderr.startswith(f"msexport-host: error: {path}"),
                                run.stderr)
                self.assertIn(error, run.stderr)
                self.assertFalse(os.path.exists(self.path("x.png")))

    def test_a_file_that_is_no_trace_file_is_one_error_line(self):
        not_traces = self.path("notespkdet.txt")
        with open(not_traces, "w") as stream:
            stream.write("TIC\r\nFunction 0001\r\nsomething else\r\n")
        run = front("plot", not_traces)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr,
                         f"msexport-host: error: {not_traces}:3: 'something' is not a number\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
