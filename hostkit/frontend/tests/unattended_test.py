#!/usr/bin/python3
"""msexport-host unattended: `export --update` runs only what is out of date, and `watch` exports
each acquisition once it is complete, as a converter writes it, across restarts.
Usage: unattended_test.py [TestCase ...], with the environment of front_command_test.py."""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

from careful_export_test import Lone, own_files, program, wait_for
from front_command_test import BASE_ENVIRONMENT, COMMAND, front, read_bytes, reports, simulate, \
    table_rows

BOUND = 60  # seconds: no wait here may take longer; each takes a fraction of one


def counting_program(path, count_file):
    """msexport, each start counted in `count_file`."""
    return program(path, f"echo run >>'{count_file}'\nexec \"$REAL\"")


def runs_counted(count_file):
    return len(read_bytes(count_file).splitlines()) if os.path.exists(count_file) else 0


def truncated(source, path):
    shutil.copyfile(source, path)
    with open(path, "r+b") as stream:
        stream.truncate(os.path.getsize(source) // 2)
    return path


def eventually(predicate, what):
    for _ in range(BOUND * 20):
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError(f"never: {what}")


def half_written(path, marker):
    """A run stopped in the middle: the first line of the spectrum file written, then a pause
    whose process number is written to `marker`. Stopped, it stops its pause and ends by the
    signal, as msexport does."""
    return program(path, "trap 'kill $! 2>/dev/null; trap - TERM; kill -TERM $$' TERM INT\n"
                         "printf 'Function 0001  Scan 000001\\r\\n' >../a.txt\n"
                         f"sleep 600 &\necho $! >'{marker}.new'\nmv '{marker}.new' '{marker}'\n"
                         "wait $!\nexec \"$REAL\"")


def status_of(row):
    """A table row's status; "up to date" is three words to a split on white space."""
    return "up to date" if row[:3] == ["up", "to", "date"] else row[0]


def identity(path):
    """What changes when a report is written again: its inode and its modification time."""
    status = os.stat(path)
    return status.st_ino, status.st_mtime_ns


class Update(Lone):
    def test_only_what_is_missing_changed_or_failed_and_changed_is_run(self):
        source = simulate(self.path("source.mzML"))
        newer = simulate(self.path("newer.mzML"), "--seed", "7")
        expected, expected_newer = self.lone_reports(source), self.lone_reports(newer)
        params = self.path("ChrIntegrate.params")
        shutil.copyfile(os.environ["FRONTEND_PARAMS"], params)
        past = time.time() - 3600

        def exported(data):
            self.assertEqual(front("export", "--params", params, data).returncode, 0)

        def failed(data):  # a corrupt version, exported once: its failure is recorded
            truncated(source, data)
            self.assertEqual(front("export", "--params", params, data).returncode, 1)

        def nothing(data):
            pass

        cases = [
            # (what, before, then, status, runs, the reports' version, reports rewritten)
            ("never exported", nothing, nothing, "ok", 1, expected, True),
            ("up to date", exported, nothing, "up to date", 0, expected, False),
            ("the acquisition touched", exported, lambda d: os.utime(d), "ok", 1, expected, True),
            ("replaced by another version with an older time", exported,
             lambda d: (shutil.copyfile(newer, d), os.utime(d, (past, past))), "ok", 1,
             expected_newer, True),
            ("the parameter set newer", exported, lambda d: os.utime(params), "ok", 1, expected,
             True),
            ("the trace file missing", exported, lambda d: os.unlink(d[:-5] + "pkdet.txt"), "ok",
             1, expected, True),
            ("failed before, unchanged", failed, nothing, "failed", 0, None, False),
            ("failed before, then mended", failed, lambda d: shutil.copyfile(source, d), "ok", 1,
             expected, True),
            ("msexport's own older reports beside it", lambda d: (
                exported(d), os.removexattr(d[:-5] + ".txt", "user.msexport-host.source-stat"),
                os.utime(d[:-5] + ".txt", (past, past))), nothing, "ok", 1, expected, True),
        ]
        for number, (what, before, then, status, runs, version, rewritten) in enumerate(cases):
            with self.subTest(what):
                directory = self.path(f"case{number}", "")
                data = os.path.join(directory, "run.mzML")
                shutil.copyfile(source, data)
                before(data)
                written = {p: identity(p) for p in reports(directory, "run") if os.path.exists(p)}
                then(data)
                count = self.path(f"count{number}")
                run = front("export", "--update", "--params", params, "--msexport",
                            counting_program(self.path(f"counting{number}.sh"), count), data)
                row = table_rows(run.stdout)[data]
                self.assertEqual(status_of(row), status, run.stdout)
                self.assertEqual(run.returncode, 0 if status != "failed" else 1)
                self.assertEqual(runs_counted(count), runs)
                if version:
                    self.assertReports(directory, "run", version)
                if not rewritten:
                    self.assertEqual({p: identity(p) for p in written}, written)
                if status == "failed":
                    self.assertIn("not run again: the acquisition is unchanged since its export "
                                  "failed: RawData: ", " ".join(row[5:]))
                    self.assertFalse(os.path.exists(os.path.join(directory, "run.txt")))

    def test_a_stopped_run_is_run_again(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        data = self.path("data", "run.mzML")
        shutil.copyfile(source, data)
        stopped = program(self.path("stopped.sh"), '"$REAL"; kill -TERM $$')
        self.assertNotEqual(front("export", "--msexport", stopped, data).returncode, 0)
        self.assertTrue(os.path.exists(self.path("data", "run.txt.partial")))
        run = front("export", "--update", data)
        self.assertEqual(status_of(table_rows(run.stdout)[data]), "ok", run.stdout)
        self.assertReports(self.path("data"), "run", expected)

    def test_an_archive_up_to_date_is_looked_at_without_a_run(self):
        source = simulate(self.path("source.mzML"))
        for day in range(3):
            for n in range(20):
                shutil.copyfile(source, self.path("archive", f"day{day}", f"run{n}.mzML"))
        self.assertEqual(front("export", "-j", "4", "-o", self.path("out"),
                               self.path("archive")).returncode, 0)
        written = {p: identity(p) for p in self._reports_under(self.path("out"))}
        self.assertEqual(len(written), 120)
        count = self.path("count")
        run = front("export", "--update", "-o", self.path("out"), "--msexport",
                    counting_program(self.path("counting.sh"), count), self.path("archive"))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("0 exported, 0 failed, 60 up to date", run.stdout)
        self.assertEqual(set(map(status_of, table_rows(run.stdout).values())), {"up to date"})
        self.assertEqual(runs_counted(count), 0)
        self.assertEqual(run.stderr, "", "a progress line for a file that was not run")
        self.assertEqual({p: identity(p) for p in written}, written)

    @staticmethod
    def _reports_under(root):
        return [os.path.join(d, f) for d, _, files in os.walk(root) for f in files]


class Watcher:
    """msexport-host watch over a tree, its log in a file."""

    def __init__(self, test, tree, *options, program_path=None, as_nobody=False, environ=None):
        self.log = test.path(f"watch-{time.monotonic_ns()}.log")
        extra = ["--msexport", program_path] if program_path else []
        become = (lambda: (os.setgid(NOBODY), os.setuid(NOBODY))) if as_nobody else None
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen([COMMAND, "watch", *extra, *options, tree],
                                            env=environ or BASE_ENVIRONMENT,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=log, start_new_session=True,
                                            preexec_fn=become)
        test.addCleanup(self.kill)
        eventually(lambda: "watching" in self.text(), "the watch started")

    def text(self):
        return read_bytes(self.log).decode("utf-8", "replace")

    def lines(self, shown, status=None):
        """The log's lines of runs of the file `shown` (that ended with `status`)."""
        key = f"  {shown}  {status}  " if status else f"  {shown}  "
        return [line for line in self.text().splitlines() if key in line]

    def signal_group(self, signum):
        """As systemd stops a service: the signal to every process of its group."""
        os.killpg(self.process.pid, signum)
        return self.process.wait(timeout=BOUND)

    def kill(self):
        if self.process.poll() is None:
            self.signal_group(signal.SIGKILL)


NOBODY = 65534
# How changes are seen: inotify events, the writer pausing longer than the settle time with the
# file open; or a scan, which sees no close, the writer pausing less than the settle time. The
# kernel tells whether a file is open for writing only to its owner (or root): a watch running as
# another user than the converter has the events alone.
MODES = [
    # (what, options, the writer's pause between chunks, the watch as another user)
    ("inotify events", ["--settle", "0.3"], 0.45, False),
    ("inotify events, another user's files", ["--settle", "0.3"], 0.45, True),
    ("a scan", ["--poll", "0.1", "--settle", "1.0"], 0.3, False),
]


class Watch(Lone):
    def converter_writes(self, chunked, pause, still_absent):
        """Writes each file of `chunked` ({path: bytes}) in five chunks at once, as a converter
        does, the files open all along; after each chunk `still_absent` checks that nothing was
        exported yet."""
        streams = {}
        for path in chunked:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            streams[path] = open(path, "wb")
        for piece in range(5):
            for path, data in chunked.items():
                size = len(data)
                streams[path].write(data[piece * size // 5:(piece + 1) * size // 5])
                streams[path].flush()
            time.sleep(pause)
            still_absent()
        for stream in streams.values():
            stream.close()

    def test_each_acquisition_is_exported_once_when_complete(self):
        os.chmod(self.work, 0o755)
        source = simulate(self.path("source.mzML"))
        newer = simulate(self.path("newer.mzML"), "--seed", "7")
        expected, expected_newer = self.lone_reports(source), self.lone_reports(newer)
        good, corrupt_bytes = read_bytes(source), read_bytes(truncated(source,
                                                                        self.path("cut.mzML")))
        for what, options, pause, as_nobody in MODES:
            if as_nobody and os.geteuid() != 0:
                continue  # only root can start a watch as another user
            with self.subTest(what):
                tree = self.path(what.replace(" ", "-").replace(",", ""), "tree", "")
                out = self.path(what.replace(" ", "-").replace(",", ""), "out", "")
                if as_nobody:
                    os.chown(out, NOBODY, NOBODY)

                def shown(relative):
                    return os.path.join(tree, relative)

                def reports_of(relative):
                    return reports(os.path.join(out, os.path.dirname(relative)),
                                   os.path.basename(relative)[:-len(".mzML")])

                # Already there at start: one exported before, one not.
                shutil.copyfile(source, shown("earlier.mzML"))
                self.assertEqual(front("export", "-o", out, tree).returncode, 0)
                earlier = {p: identity(p) for p in reports_of("earlier.mzML")}
                shutil.copyfile(source, shown("meanwhile.mzML"))
                watcher = Watcher(self, tree, "-o", out, *options, as_nobody=as_nobody)
                files = {"chunks": "chunked.mzML", "new directory": "new/deeper/sub.mzML",
                         "corrupt": "corrupt.mzML"}
                chunked = {shown(files["chunks"]): good, shown(files["new directory"]): good,
                           shown(files["corrupt"]): corrupt_bytes}

                def still_absent():
                    for relative in files.values():
                        for report in reports_of(relative):
                            self.assertFalse(os.path.exists(report),
                                             f"{report} before its acquisition was complete")
                        self.assertEqual(watcher.lines(shown(relative)), [])

                self.converter_writes(chunked, pause, still_absent)
                # File-share metadata: hidden, never exported.
                hidden = ["._chunked.mzML", ".Trash-1000/trashed.mzML"]
                for relative in hidden:
                    os.makedirs(os.path.dirname(shown(relative)), exist_ok=True)
                    shutil.copyfile(source, shown(relative))
                staged = shown(".renamed.mzML.tmp")
                shutil.copyfile(source, staged)
                os.rename(staged, shown("renamed.mzML"))
                done = ["meanwhile.mzML", "renamed.mzML", files["chunks"],
                        files["new directory"]]
                eventually(lambda: all(watcher.lines(shown(f), "ok") for f in done) and
                           watcher.lines(shown(files["corrupt"]), "failed"), "all exported")
                written = {}
                for relative in done:
                    for report, content in zip(reports_of(relative), expected):
                        self.assertTrue(read_bytes(report) == content, f"{report} differs")
                        written[report] = identity(report)
                # The corrupt one: once in the log, its line there, never under a final name.
                (line,) = watcher.lines(shown(files["corrupt"]), "failed")
                self.assertIn("RawData: ", line)
                self.assertFalse(os.path.exists(reports_of(files["corrupt"])[0]))
                self.assertTrue(os.path.exists(reports_of(files["corrupt"])[0] + ".partial"))
                # Replaced by a newer version, renamed over it; the corrupt one mended.
                shutil.copyfile(newer, staged)
                os.rename(staged, shown("renamed.mzML"))
                with open(shown(files["corrupt"]), "wb") as stream:
                    stream.write(good)
                eventually(lambda: len(watcher.lines(shown("renamed.mzML"), "ok")) == 2 and
                           watcher.lines(shown(files["corrupt"]), "ok"), "the changes exported")
                for relative, version in (("renamed.mzML", expected_newer),
                                          (files["corrupt"], expected)):
                    for report, content in zip(reports_of(relative), version):
                        self.assertTrue(read_bytes(report) == content, f"{report} differs")
                time.sleep(1.5)  # long enough for any second export to show
                self.assertEqual(watcher.signal_group(signal.SIGTERM), 0, watcher.text())
                for relative, count in [("meanwhile.mzML", 1), ("renamed.mzML", 2),
                                        (files["chunks"], 1), (files["new directory"], 1),
                                        (files["corrupt"], 1)]:
                    self.assertEqual(len(watcher.lines(shown(relative), "ok")), count, relative)
                self.assertEqual(len(watcher.lines(shown(files["corrupt"]), "failed")), 1)
                self.assertEqual(watcher.lines(shown("earlier.mzML")), [])
                for relative in hidden:
                    self.assertEqual(watcher.lines(shown(relative)), [], relative)
                self.assertEqual({p: identity(p) for p in earlier}, earlier)
                unchanged = {p: v for p, v in written.items() if "renamed" not in p}
                self.assertEqual({p: identity(p) for p in unchanged}, unchanged)
                self.assertEqual(own_files(out), [])
                self.assertEqual([f for f in os.listdir(out) if f.endswith(".partial")], [])

    def test_a_restart_in_the_middle_of_a_run_neither_repeats_nor_misses(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        corrupt = truncated(source, self.path("cut.mzML"))
        for signum in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal.Signals(signum).name):
                tree = self.path(signal.Signals(signum).name, "")
                shutil.copyfile(source, os.path.join(tree, "done.mzML"))
                shutil.copyfile(corrupt, os.path.join(tree, "corrupt.mzML"))
                first = Watcher(self, tree, "--settle", "0.3")
                eventually(lambda: first.lines(os.path.join(tree, "done.mzML"), "ok") and
                           first.lines(os.path.join(tree, "corrupt.mzML"), "failed"),
                           "the first two exported")
                self.assertEqual(first.signal_group(signal.SIGTERM), 0)
                done = {p: identity(p) for p in reports(tree, "done")}
                # The next acquisition meets a slow msexport, stopped in the middle.
                marker = self.path(f"started-{signum}")
                second = Watcher(self, tree, "--settle", "0.3",
                                 program_path=half_written(self.path(f"half{signum}.sh"), marker))
                shutil.copyfile(source, os.path.join(tree, "interrupted.mzML"))
                wait_for(marker)
                status = second.signal_group(signum)
                self.assertEqual(status, 0 if signum == signal.SIGTERM else -signal.SIGKILL)
                if signum == signal.SIGTERM:  # its lines kept, not as a failure's record
                    self.assertTrue(os.path.exists(os.path.join(tree,
                                                                "interrupted.txt.partial")))
                self.assertFalse(os.path.exists(os.path.join(tree, "interrupted.txt")))
                self.assertFalse(os.path.exists(os.path.join(tree, "interruptedpkdet.txt")))
                third = Watcher(self, tree, "--settle", "0.3")
                shown = os.path.join(tree, "interrupted.mzML")
                eventually(lambda: third.lines(shown, "ok"), "exported after the restart")
                time.sleep(1.0)
                self.assertEqual(third.signal_group(signal.SIGTERM), 0)
                self.assertReports(tree, "interrupted", expected)
                self.assertReports(tree, "done", expected)
                self.assertEqual({p: identity(p) for p in done}, done)
                for log in (second, third):  # neither run again nor logged again
                    self.assertEqual(log.lines(os.path.join(tree, "done.mzML")), [])
                    self.assertEqual(log.lines(os.path.join(tree, "corrupt.mzML")), [])
                self.assertEqual(len(third.lines(shown, "ok")), 1)
                self.assertEqual(own_files(tree), [])
                self.assertEqual(sorted(f for f in os.listdir(tree) if f.endswith(".partial")),
                                 ["corrupt.txt.partial"])


class WithoutEvents(Lone):
    def test_without_an_event_source_the_watch_scans_by_itself(self):
        source = simulate(self.path("source.mzML"))
        expected = self.lone_reports(source)
        broken = self.path("broken-packages", "watchdog", "__init__.py")
        with open(broken, "w") as stream:  # as where python3-watchdog is not installed
            stream.write("raise ImportError('No module named watchdog')\n")
        tree = self.path("tree", "")
        shutil.copyfile(source, os.path.join(tree, "there.mzML"))
        watcher = Watcher(self, tree, "--settle", "0.3", environ=dict(
            BASE_ENVIRONMENT, PYTHONPATH=self.path("broken-packages")))
        self.assertIn("no inotify events (No module named watchdog); looking every 10 s instead",
                      watcher.text())
        eventually(lambda: watcher.lines(os.path.join(tree, "there.mzML"), "ok"), "exported")
        shutil.copyfile(source, os.path.join(tree, "later.mzML"))
        eventually(lambda: watcher.lines(os.path.join(tree, "later.mzML"), "ok"),
                   "exported by the next scan")
        self.assertEqual(watcher.signal_group(signal.SIGTERM), 0)
        for name in ("there", "later"):
            self.assertReports(tree, name, expected)


class NetworkShares(unittest.TestCase):
    """A watched directory on a network file system is scanned, since changes made by another
    machine send no events: found from the mount table, as /proc/self/mounts writes it."""

    def test_the_file_system_of_a_path_is_that_of_the_longest_mount_point_above_it(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        from msexport_host.change_events import file_system_type

        mounts = ("/dev/vda1 / ext4 rw 0 0\n"
                  "server:/export /mnt/lab\\040data nfs4 rw,relatime 0 0\n"
                  "//nas/share /mnt/lab\\040data/smb cifs rw 0 0\n"
                  "tmpfs /mnt/lab tmpfs rw 0 0\n")
        cases = [
            # (path, its file system)
            ("/srv/converted", "ext4"),
            ("/mnt/lab data", "nfs4"),
            ("/mnt/lab data/day1/run.mzML", "nfs4"),
            ("/mnt/lab data/smb/day1", "cifs"),
            ("/mnt/lab/x", "tmpfs"),
            ("/mnt/lab datax", "ext4"),  # a longer name is no path below the mount point
        ]
        for path, kind in cases:
            with self.subTest(path):
                self.assertEqual(file_system_type(path, mounts), kind)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
