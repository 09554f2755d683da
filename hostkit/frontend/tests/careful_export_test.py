#!/usr/bin/python3
"""msexport-host export as a careful tool: it replaces no file of the user's, shows no report
before it is whole, takes any input a user names, and keeps reports whole when two exports meet.
Usage: careful_export_test.py [TestCase ...], with the environment of front_command_test.py."""
import glob
import gzip
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from front_command_test import (BASE_ENVIRONMENT, COMMAND, MSEXPORT, Scratch, front, read_bytes,
                                reports, simulate, table_rows)

CHROMATOGRAMS_ONLY = "/usr/share/doc/openms/examples/CHROMATOGRAMS/Spyogenes.chrom.mzML"
BOUND = 60  # seconds: no row may hang; a run here takes a fraction of one


def program(path, body):
    """A stand-in for msexport: a shell script around the real one."""
    with open(path, "w") as stream:
        stream.write(f"#!/bin/sh\nREAL='{MSEXPORT}'\n{body}\n")
    os.chmod(path, 0o755)
    return path


def slow_program(path, marker):
    """The real msexport after a pause, so that a second command meets it; the pause's process
    number is written to `marker`: ending it lets the run go on. Stopped, it stops its pause."""
    return program(path, "trap 'kill $! 2>/dev/null; exit 143' TERM INT\n"
                         f"sleep 600 &\necho $! >'{marker}.new'\nmv '{marker}.new' '{marker}'\n"
                         "wait $!\nexec \"$REAL\"")


def started(command, *arguments, program_path=None):
    extra = ["--msexport", program_path] if program_path else []
    return subprocess.Popen([COMMAND, "export", *extra, *arguments], env=BASE_ENVIRONMENT,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, start_new_session=True)


def wait_for(path):
    """The process number in `path`, once the file is there."""
    for _ in range(BOUND * 20):
        if os.path.exists(path):
            return int(read_bytes(path))
        time.sleep(0.05)
    raise AssertionError(f"{path} never appeared")


def own_files(directory):
    """What the command itself made in a directory: staging directories and lock files."""
    return sorted(glob.glob(os.path.join(directory, ".msexport-host-*")))


class Lone(Scratch):
    """Each case compares with the reports of one export of the same bytes on its own."""

    def lone_reports(self, source):
        directory = tempfile.mkdtemp(dir=self.work, prefix="lone-")
        copy = os.path.join(directory, "lone" + (".mzML.gz" if source.endswith(".gz")
                                                 else ".mzML"))
        shutil.copyfile(source, copy)
        run = front("export", copy)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return [read_bytes(path) for path in reports(directory, "lone")]

    def assertReports(self, directory, name, expected):
        for path, content in zip(reports(directory, name), expected):
            self.assertTrue(os.path.isfile(path), f"{path} missing")
            self.assertTrue(read_bytes(path) == content, f"{path} differs from a lone run's")


class NoClobber(Lone):
    def test_only_earlier_reports_of_the_same_acquisition_are_replaced_without_force(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        other = simulate(self.path("other", "run.mzML"), "--seed", "7")
        user_text = b"my notes\n"

        def user_file(path):
            with open(path, "wb") as stream:
                stream.write(user_text)

        def earlier_export(path):
            shutil.copyfile(source, os.path.join(os.path.dirname(path), "run.mzML"))
            self.assertEqual(front("export", os.path.join(os.path.dirname(path),
                                                          "run.mzML")).returncode, 0)

        def by_hand(path):  # reports as msexport writes them beside its acquisition
            with open(path, "wb") as stream:
                stream.write(b"Function 0001   Scan 000001\r\n")

        def link(path):
            os.symlink(os.path.join(self.work, "elsewhere.txt"), path)

        def another_acquisition(path):
            self.assertEqual(front("export", "-o", os.path.dirname(path), other).returncode, 0)

        cases = [
            # (what, what stands at run.txt first, -o?, --force?, status, line, run.txt kept)
            ("a user's file", user_file, False, False, 1,
             "run.txt: a file is there and is not an earlier report of this acquisition; "
             "-f (--force) replaces it", True),
            ("a user's file, forced", user_file, False, True, 0, "", False),
            ("a link", link, False, False, 1, "run.txt: a link is there", True),
            ("an earlier export", earlier_export, False, False, 0, "", False),
            ("msexport's own report beside its acquisition", by_hand, False, False, 0, "", False),
            ("a report of another acquisition of that name", another_acquisition, True, False, 1,
             "run.txt: a file is there and is not an earlier report of this acquisition", True),
        ]
        for number, (what, before, into, force, status, line, kept) in enumerate(cases):
            with self.subTest(what):
                directory = self.path(f"case{number}", "")
                data = self.path(f"case{number}", "data", "") if into else directory
                shutil.copyfile(source, os.path.join(data, "run.mzML"))
                report = os.path.join(directory, "run.txt")
                before(report)
                earlier = os.readlink(report) if os.path.islink(report) else read_bytes(report)
                listed = sorted(os.listdir(directory))
                arguments = (["-f"] if force else []) + (["-o", directory] if into else [])
                run = front("export", *arguments, os.path.join(data, "run.mzML"))
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                row = table_rows(run.stdout)[os.path.join(data, "run.mzML")]
                self.assertIn(line, " ".join(row[5:]))
                if kept:
                    now = os.readlink(report) if os.path.islink(report) else read_bytes(report)
                    self.assertEqual(now, earlier, "the file at the report's name was replaced")
                    self.assertEqual(sorted(os.listdir(directory)), listed,
                                     "a refused export wrote a report")
                else:
                    self.assertReports(directory, "run", expected)
                self.assertEqual(own_files(directory), [])


class WholeReports(Lone):
    def corrupt_copy(self, source, path):
        shutil.copyfile(source, path)
        with open(path, "r+b") as stream:
            stream.truncate(os.path.getsize(source) // 2)
        return path

    def test_a_failed_re_export_keeps_the_earlier_reports_and_its_lines_as_partial(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        target = self.path("data", "run.mzML")
        shutil.copyfile(source, target)
        self.assertEqual(front("export", target).returncode, 0)
        self.corrupt_copy(source, target)
        run = front("export", "data/run.mzML", cwd=self.work)
        self.assertEqual(run.returncode, 1)
        error = " ".join(table_rows(run.stdout)["data/run.mzML"][5:])
        self.assertRegex(error, r"^RawData: \w+: data/run\.mzML: .* partial reports kept as "
                                r"run\.txt\.partial")
        self.assertNotIn(".msexport-host-", error, "the error line names a staging path")
        self.assertReports(self.path("data"), "run", expected)
        self.assertTrue(os.path.exists(self.path("data", "run.txt.partial")))
        shutil.copyfile(source, target)  # mended: the next export leaves no partial behind
        self.assertEqual(front("export", target).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.path("data"))),
                         ["run.mzML", "run.txt", "runpkdet.txt"])

    def test_a_run_that_dies_leaves_nothing_new_under_a_report_name(self):
        source = simulate(self.path("source.mzML"))
        cases = [
            # (what, the stand-in: writes its reports, then dies as named)
            ("killed by a signal", '"$REAL"; kill -KILL $$'),
            ("an error after writing", '"$REAL"; echo "msexport: error: disk full" >&2; exit 1'),
        ]
        for number, (what, body) in enumerate(cases):
            with self.subTest(what):
                directory = self.path(f"case{number}", "")
                shutil.copyfile(source, os.path.join(directory, "run.mzML"))
                stand_in = program(self.path(f"dies{number}.sh"), body)
                run = front("export", "--msexport", stand_in, os.path.join(directory, "run.mzML"))
                self.assertEqual(run.returncode, 1)
                self.assertEqual(sorted(os.listdir(directory)),
                                 ["run.mzML", "run.txt.partial", "runpkdet.txt.partial"])
                self.assertIn("partial reports kept as run.txt.partial, runpkdet.txt.partial",
                              run.stdout)

    def test_ctrl_c_then_a_second_export_ends_with_every_good_acquisition_whole(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        archive = self.path("archive", "")
        for n in range(4):
            shutil.copyfile(source, os.path.join(archive, f"run{n}.mzML"))
        self.corrupt_copy(source, os.path.join(archive, "broken.mzML"))
        marker = self.path("started")
        first = started(COMMAND, "-j", "2", "-o", self.path("out"), archive,
                        program_path=slow_program(self.path("slow.sh"), marker))
        wait_for(marker)
        os.killpg(first.pid, signal.SIGINT)  # as Ctrl-C reaches the terminal's process group
        stdout, stderr = first.communicate(timeout=BOUND)
        self.assertEqual(first.returncode, 130, stderr)
        out = self.path("out")
        self.assertEqual([n for n in os.listdir(out) if not n.endswith(".partial")], [],
                         "a stopped run left a report under its final name")
        self.assertEqual(own_files(out), [])
        second = front("export", "-j", "2", "-o", out, archive)
        self.assertEqual(second.returncode, 1, second.stdout)
        rows = table_rows(second.stdout)
        self.assertEqual([f for f, row in rows.items() if row[0] != "ok"],
                         [os.path.join(archive, "broken.mzML")])
        for n in range(4):
            self.assertReports(out, f"run{n}", expected)
        self.assertEqual(sorted(n for n in os.listdir(out) if n.startswith("broken")),
                         ["broken.txt.partial"])

    def test_staging_left_by_a_killed_command_is_cleaned_by_the_next_run_there(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        directory = self.path("data", "")
        shutil.copyfile(source, os.path.join(directory, "run.mzML"))
        marker = self.path("started")
        first = started(COMMAND, os.path.join(directory, "run.mzML"),
                        program_path=slow_program(self.path("slow.sh"), marker))
        wait_for(marker)
        os.killpg(first.pid, signal.SIGKILL)
        first.communicate(timeout=BOUND)
        self.assertNotEqual(own_files(directory), [], "nothing was left to clean")
        second = front("export", os.path.join(directory, "run.mzML"))
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertReports(directory, "run", expected)
        self.assertEqual(sorted(os.listdir(directory)), ["run.mzML", "run.txt", "runpkdet.txt"])


class RunsThatMeet(Lone):
    """Two exports at once: whatever exits 0 left a lone run's bytes; the other failed with a line
    naming the file."""

    def test_table_of_meetings(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        cases = [
            # (what, second command's file relative to the case, how the first ends)
            ("the same acquisition twice", "a/y.mzML", "finishes"),
            ("the same directory by two names", "alias/y.mzML", "finishes"),
            ("a gzip copy through a link", "alias/y.mzML.gz", "finishes"),
            ("the first killed, the second after it", "a/y.mzML", "killed"),
            ("the first stopped, the second after it", "a/y.mzML", "stopped"),
        ]
        for number, (what, second_file, first_ends) in enumerate(cases):
            with self.subTest(what):
                case = self.path(f"case{number}", "")
                os.makedirs(os.path.join(case, "a"))
                shutil.copyfile(source, os.path.join(case, "a", "y.mzML"))
                with open(source, "rb") as plain, \
                        gzip.open(os.path.join(case, "a", "y.mzML.gz"), "wb") as packed:
                    shutil.copyfileobj(plain, packed)
                os.symlink("a", os.path.join(case, "alias"))
                marker = os.path.join(case, "started")
                first = started(COMMAND, "-o", os.path.join(case, "a"),
                                os.path.join(case, "a", "y.mzML"),
                                program_path=slow_program(os.path.join(case, "slow.sh"), marker))
                pause = wait_for(marker)
                if first_ends == "finishes":
                    second = front("export", "-o", os.path.join(case, "alias"),
                                   os.path.join(case, second_file))
                    self.assertEqual(second.returncode, 1, second.stdout + second.stderr)
                    self.assertIn("y.txt: another export of it is under way", second.stdout)
                    os.kill(pause, signal.SIGTERM)  # the first goes on to its real run
                    first.communicate(timeout=BOUND)
                    self.assertEqual(first.returncode, 0, first.stdout)
                else:
                    os.killpg(first.pid, signal.SIGKILL if first_ends == "killed"
                              else signal.SIGTERM)
                    first.communicate(timeout=BOUND)
                    self.assertNotEqual(first.returncode, 0)
                    second = front("export", os.path.join(case, second_file))
                    self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
                self.assertReports(os.path.join(case, "a"), "y", expected)
                self.assertEqual(own_files(os.path.join(case, "a")), [])



class Inputs(Lone):
    def test_directories_and_lists_export_each_acquisition_once_in_its_layout(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        tree = {"top.mzML": "top", "sub/packed.mzML.gz": "sub/packed",
                "sub/deeper/lower.mzml": "sub/deeper/lower", "listed/one.mzML": None}
        for relative in tree:
            target = self.path("tree", relative)
            if relative.endswith(".gz"):
                with open(source, "rb") as plain, gzip.open(target, "wb") as packed:
                    shutil.copyfileobj(plain, packed)
            else:
                shutil.copyfile(source, target)
        with open(self.path("tree", "sub", "notes.txt"), "w") as stream:
            stream.write("not an acquisition\n")
        with open(self.path("list.txt"), "w") as stream:
            stream.write("tree/listed/one.mzML\n\ntree/top.mzML\n")
        run = front("export", "-o", "out", "--from", "list.txt", "tree", "./tree/top.mzML",
                    cwd=self.work)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(sorted(table_rows(run.stdout)),
                         ["tree/listed/one.mzML", "tree/sub/deeper/lower.mzml",
                          "tree/sub/packed.mzML.gz", "tree/top.mzML"])
        for relative in ("top", "sub/packed", "sub/deeper/lower", "listed/one"):
            self.assertReports(self.path("out", os.path.dirname(relative)),
                               os.path.basename(relative), expected)

    def test_two_namings_of_one_report_are_refused_before_any_run(self):
        simulate(self.path("a", "y.mzML"))
        shutil.copyfile(self.path("a", "y.mzML"), self.path("a", "y.mzML.gz"))
        os.symlink("a", self.path("alias"))
        cases = [
            # (what, the two files, the report named)
            ("a directory by two names", ["a/y.mzML", "alias/y.mzML.gz"], "y.txt"),
            ("a path through ..", ["a/y.mzML", "a/../a/y.mzML.gz"], "y.txt"),
        ]
        for what, files, report in cases:
            with self.subTest(what):
                run = front("export", *files, cwd=self.work)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                self.assertIn(f"{report} would be written by both {files[0]} and {files[1]}",
                              run.stderr)
                self.assertEqual(sorted(os.listdir(self.path("a"))), ["y.mzML", "y.mzML.gz"])

    def test_each_path_that_is_no_acquisition_fails_alone_with_its_own_cause(self):
        good = simulate(self.path("good.mzML"))
        os.mkfifo(self.path("fifo.mzML"))
        os.symlink("/dev/zero", self.path("zero.mzML"))
        os.symlink(self.path("nowhere.mzML"), self.path("dangling.mzML"))
        os.makedirs(self.path("empty.mzML"))
        too_long = os.path.join(self.work, *["y" * 200] * 21, "long.mzML")
        cases = [
            # (the path, its cause)
            (self.path("missing.mzML"), "no such file"),
            (self.path("fifo.mzML"), "a FIFO, not an acquisition file"),
            (self.path("zero.mzML"), "a link to a character device, not an acquisition file"),
            (self.path("dangling.mzML"), "a link to nothing"),
            (self.path("empty.mzML"), "a directory with no .mzML or .mzML.gz file under it"),
            (too_long, f"the path is {len(too_long)} bytes long; the system takes at most 4095"),
        ]
        run = subprocess.run([COMMAND, "export", good, *(path for path, _ in cases)],
                             env=BASE_ENVIRONMENT, stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, timeout=BOUND)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        rows = table_rows(run.stdout)
        self.assertEqual(rows[good][0], "ok")
        for path, cause in cases:
            with self.subTest(cause):
                self.assertEqual(rows[path][0], "failed")
                self.assertEqual(" ".join(rows[path][5:]), f"{path}: {cause}")

    @unittest.skipUnless(os.path.exists(CHROMATOGRAMS_ONLY), "no chromatogram-only acquisition")
    def test_an_acquisition_without_spectra_is_empty_and_fails_the_command(self):
        good = simulate(self.path("good.mzML"))
        chromatograms = self.path("chromatograms.mzML")
        shutil.copyfile(CHROMATOGRAMS_ONLY, chromatograms)
        run = front("export", good, chromatograms)
        self.assertEqual(run.returncode, 1)
        rows = table_rows(run.stdout)
        self.assertEqual(rows[good][0], "ok")
        self.assertEqual(rows[chromatograms][:4], ["empty", "0", "0", "0"])
        self.assertIn("holds no spectra", " ".join(rows[chromatograms][5:]))
        self.assertIn("1 exported, 0 failed, 1 without spectra", run.stdout)

    def test_an_output_directory_that_cannot_be_written_is_said_so(self):
        os.chmod(self.work, 0o755)
        source = simulate(self.path("data", "run.mzML"))
        os.chmod(source, 0o644)
        locked = self.path("locked", "")
        os.chmod(locked, 0o555)
        # Root writes anywhere: the command then runs as nobody, whom the modes bind.
        as_nobody = (lambda: (os.setgid(65534), os.setuid(65534))) if os.geteuid() == 0 else None
        cases = [
            # (arguments, status, the line)
            (["-o", locked, source], 2,
             f"msexport-host: error: -o {locked}: reports cannot be written there (permission "
             f"denied)"),
            (["-o", os.path.join(locked, "sub"), source], 1,
             f"{os.path.join(locked, 'sub')}: cannot make the output directory: Permission "
             f"denied"),
        ]
        for arguments, status, line in cases:
            with self.subTest(arguments[1]):
                run = subprocess.run([COMMAND, "export", *arguments], env=BASE_ENVIRONMENT,
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     preexec_fn=as_nobody, timeout=BOUND)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertIn(line, run.stdout + run.stderr)
                self.assertEqual(os.listdir(locked), [])


class OddNames(Lone):
    def test_any_name_exports_and_shows_escaped(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        directory = os.fsencode(self.path("odd", ""))
        cases = [
            # (the name on disk, as the table shows it)
            (b"not-utf8-\xff\xfe", "not-utf8-\\xff\\xfe"),
            (b"tab\there", "tab\\there"),
            (b"line\nbreak", "line\\nbreak"),
            (b"spaces and \xc3\xa9", "spaces and \u00e9"),
            (b"x" * 240, "x" * 240),
        ]
        for name in [b"good"] + [name for name, _ in cases]:
            shutil.copyfile(source, directory + name + b".mzML")
        run = subprocess.run([os.fsencode(COMMAND), b"export", b"--summary", b"summary.tsv",
                              b"good.mzML", *(name + b".mzML" for name, _ in cases)],
                             cwd=directory, env=BASE_ENVIRONMENT, stdin=subprocess.DEVNULL,
                             capture_output=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        stdout = run.stdout.decode("utf-8")
        table = [line.split("  ")[0] for line in stdout.splitlines()]
        with open(os.path.join(directory, b"summary.tsv"), encoding="utf-8") as stream:
            summary = [line.split("\t")[0] for line in stream]
        for name, shown in cases:
            with self.subTest(shown[:20]):
                self.assertIn(shown + ".mzML", table)
                self.assertIn(shown + ".mzML", summary)
                self.assertReports(os.fsdecode(directory), os.fsdecode(name), expected)
        self.assertReports(os.fsdecode(directory), "good", expected)

    def test_a_name_that_is_not_utf8_in_every_verb(self):
        source = simulate(self.path("source.mzML"))
        data = os.fsencode(self.path("data", ""))
        odd = data + b"caf\xe9.mzML"
        shutil.copyfile(source, odd)
        good = os.fsencode(simulate(self.path("data", "good.mzML")))
        host = os.fsencode(self.path("host"))
        steps = [
            # (arguments, text on standard output)
            ([b"init", host], "made"),
            ([b"--host", host, b"add", odd, good], "2 added"),
            ([b"--host", host, b"list"], "caf\\xe9"),
            ([b"--host", host, b"designate", b"1"], "caf\\xe9"),
            ([b"--host", host, b"export", b"--all"], "2 exported, 0 failed"),
            ([b"export", odd, good], "2 exported, 0 failed"),
        ]
        for arguments, text in steps:
            with self.subTest(arguments[-1]):
                run = subprocess.run([os.fsencode(COMMAND), *arguments], env=BASE_ENVIRONMENT,
                                     stdin=subprocess.DEVNULL, capture_output=True)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn(text, run.stdout.decode("utf-8"))
        self.assertTrue(os.path.exists(data + b"caf\xe9pkdet.txt"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
