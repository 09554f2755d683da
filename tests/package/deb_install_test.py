#!/usr/bin/python3
"""The Debian package of this build, unpacked into a scratch root: the installed msexport finds
the host kit's libraries through its run path alone (no LD_LIBRARY_PATH), every library it loads
comes from that root, msexport-host there writes the same reports as the build tree's msexport
run by hand, and so does the installed workflow; the manual pages are installed compressed, one
for each page of the source tree, and each formats without a warning; the watch service's system
and user units are installed and pass systemd-analyze verify where it exists.

Usage: deb_install_test.py CPackConfig.cmake BUILD_MSEXPORT BUILD_HOSTKIT_LIB_DIR"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "hostkit", "frontend",
                                "tests"))
from hand_made_run import hand_made_run  # noqa: E402

CPACK_CONFIG, BUILD_MSEXPORT, BUILD_LIBRARY_DIR = sys.argv[1:4]
INSTALLED = [
    "usr/bin/msexport", "usr/bin/msexport-host", "usr/bin/msxsim",
    "usr/lib/msexport/libRawData.so", "usr/lib/msexport/libTrelmo.so",
    "usr/lib/msexport/libHostBridge.so", "usr/lib/msexport/libwinmem.so",
    "usr/lib/msexport/python/msexport_host/cli.py",
    "usr/share/msexport/ChrIntegrate.params", "usr/share/doc/msexport/README.md",
    "usr/share/msexport/workflow/Snakefile", "usr/share/msexport/workflow/config.yaml",
    "usr/share/msexport/workflow/README.md",
    "usr/lib/systemd/system/msexport-watch@.service",
    "usr/lib/systemd/user/msexport-watch@.service",
]
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAN_DIR = "usr/share/man/man1"


def clean_environment(home):
    """What a user on a machine without the build has: no library path, no host directory."""
    environ = {key: value for key, value in os.environ.items()
               if key not in ("LD_LIBRARY_PATH", "HOSTKIT_DIR", "XDG_DATA_HOME")}
    environ.update(HOME=home, LC_ALL="C")
    return environ


class InstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="package-test-")
        subprocess.run(["cpack", "-G", "DEB", "--config", CPACK_CONFIG, "-B",
                        os.path.join(cls.work, "package")], check=True,
                       stdout=subprocess.DEVNULL)
        (cls.deb,) = glob.glob(os.path.join(cls.work, "package", "msexport_*.deb"))
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["dpkg", "-x", cls.deb, cls.root], check=True)
        cls.environ = clean_environment(os.path.join(cls.work, "home"))
        cls.data = os.path.join(cls.work, "data")
        os.makedirs(cls.data)
        cls.acquisition = os.path.join(cls.data, "installed.mzML")
        subprocess.run([cls.installed("usr/bin/msxsim"), "-o", cls.acquisition, "--functions",
                        "2", "--scans", "120", "--points", "60"], check=True,
                       stdout=subprocess.DEVNULL, env=cls.environ)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    @classmethod
    def installed(cls, relative):
        return os.path.join(cls.root, relative)

    def test_the_package_holds_program_libraries_front_command_parameters_and_documents(self):
        missing = [path for path in INSTALLED if not os.path.isfile(self.installed(path))]
        self.assertEqual(missing, [])
        control = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], check=True,
                                 capture_output=True, text=True).stdout
        self.assertIn("python3", control)

    def test_installed_front_command_writes_what_a_hand_made_build_tree_run_writes(self):
        out = os.path.join(self.work, "installed-out")
        run = subprocess.run([self.installed("usr/bin/msexport-host"), "export", "-o", out,
                              self.acquisition], env=self.environ, capture_output=True,
                             text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)

        expected = hand_made_run(self.work, self.acquisition, BUILD_MSEXPORT, BUILD_LIBRARY_DIR,
                                 self.installed("usr/share/msexport/ChrIntegrate.params"),
                                 self.environ)
        for report, theirs in zip(("installed.txt", "installedpkdet.txt"), expected):
            with open(os.path.join(out, report), "rb") as mine:
                self.assertTrue(mine.read() == theirs, report + " differs")

    def test_every_manual_page_is_installed_compressed_and_formats_cleanly(self):
        expected = sorted(name[: -len(".in")] + ".gz"
                          for name in os.listdir(os.path.join(SOURCE_DIR, "man"))
                          if name.endswith(".1.in"))
        self.assertIn("msexport.1.gz", expected)
        self.assertEqual(sorted(os.listdir(self.installed(MAN_DIR))), expected)
        for page in expected:
            with self.subTest(page):
                path = self.installed(os.path.join(MAN_DIR, page))
                with open(path, "rb") as stream:
                    self.assertEqual(stream.read(2), b"\x1f\x8b", "not gzip-compressed")
                run = subprocess.run(["man", "--warnings", "-l", path], capture_output=True,
                                     text=True, env=dict(self.environ, MANWIDTH="80"))
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertIn(page.split(".")[0].upper(), run.stdout)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
    def test_the_watch_units_verify_for_a_directory_instance(self):
        # The units name /usr/bin/msexport-host, which is in the scratch root, not on this
        # machine: each is verified as a copy naming the root's, its manual page from the root.
        for kind, manager in (("system", []), ("user", ["--user"])):
            with self.subTest(kind):
                unit = self.installed(f"usr/lib/systemd/{kind}/msexport-watch@.service")
                with open(unit) as stream:
                    text = stream.read()
                self.assertIn('ExecStart=/usr/bin/msexport-host watch $MSEXPORT_WATCH_OPTIONS "%f"',
                              text)
                units = os.path.join(self.work, f"units-{kind}")
                os.makedirs(units, exist_ok=True)
                with open(os.path.join(units, "msexport-watch@.service"), "w") as stream:
                    stream.write(text.replace("/usr/bin/", self.installed("usr/bin/")))
                instance = subprocess.run(["systemd-escape", "--path", "--template",
                                           "msexport-watch@.service", "/srv/lab data/converted"],
                                          check=True, capture_output=True, text=True).stdout
                runtime = os.path.join(self.work, f"runtime-{kind}")
                os.makedirs(runtime, mode=0o700, exist_ok=True)
                run = subprocess.run(["systemd-analyze", *manager, "verify",
                                      os.path.join(units, instance.strip())],
                                     capture_output=True, text=True,
                                     env=dict(self.environ, XDG_RUNTIME_DIR=runtime,
                                              MANPATH=self.installed("usr/share/man")))
                self.assertEqual((run.returncode, run.stderr), (0, ""))

    @unittest.skipUnless(shutil.which("snakemake"), "snakemake is not installed")
    def test_installed_workflow_writes_what_a_hand_made_build_tree_run_writes(self):
        archive = os.path.join(self.work, "workflow-archive", "day1")
        os.makedirs(archive)
        shutil.copyfile(self.acquisition, os.path.join(archive, "installed.mzML"))
        workflow = self.installed("usr/share/msexport/workflow")
        out = os.path.join(self.work, "workflow-out")
        environ = dict(self.environ, PATH=os.pathsep.join(
            [self.installed("usr/bin"), self.environ.get("PATH", "/usr/bin:/bin")]))
        run = subprocess.run(
            ["snakemake", "-s", os.path.join(workflow, "Snakefile"), "--cores", "2",
             "--keep-going", "--directory", self.work, "--config",
             f"acquisitions={os.path.dirname(archive)}", f"output_dir={out}"],
            env=environ, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])

        expected = hand_made_run(self.work, self.acquisition, BUILD_MSEXPORT, BUILD_LIBRARY_DIR,
                                 self.installed("usr/share/msexport/ChrIntegrate.params"),
                                 self.environ)
        for report, theirs in zip(("installed.txt", "installedpkdet.txt"), expected):
            with open(os.path.join(out, "day1", report), "rb") as mine:
                self.assertTrue(mine.read() == theirs, report + " differs")

    def test_installed_msexport_loads_every_library_from_the_installed_tree(self):
        host = os.path.join(self.work, "host")
        command = self.installed("usr/bin/msexport-host")
        for step in (["init", host], ["--host", host, "add", self.acquisition]):
            subprocess.run([command, *step], check=True, env=self.environ,
                           stdout=subprocess.DEVNULL)
        run = subprocess.run([self.installed("usr/bin/msexport")], cwd=self.work,
                             env=dict(self.environ, HOSTKIT_DIR=host, LD_DEBUG="libs"),
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        loaded = set(re.findall(r"calling init: (\S+)", run.stderr))
        ours = {os.path.basename(path): path for path in loaded
                if re.search(r"lib(RawData|Trelmo|HostBridge|winmem|hostkit_\w+)\.so", path)}
        self.assertLessEqual({"libHostBridge.so", "libRawData.so", "libTrelmo.so", "libwinmem.so"},
                             set(ours))
        for path in ours.values():
            self.assertTrue(os.path.realpath(path).startswith(self.root + os.sep), path)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
