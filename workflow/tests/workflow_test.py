#!/usr/bin/python3
"""The workflow run locally, as CI runs it: every report it writes equals the one of a single
msexport run by hand, whether the acquisitions come as a directory, a sheet or a sample list; a
corrupt acquisition fails its own job only.

Usage: workflow_test.py [TestCase ...]; paths from the environment: FRONTEND_COMMAND,
FRONTEND_MSEXPORT, FRONTEND_MSXSIM, FRONTEND_LIBRARY_DIR, FRONTEND_PARAMS."""
import csv
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "hostkit", "frontend",
                                "tests"))
from hand_made_run import SAMPLE_LIST_HEADER, hand_made_run  # noqa: E402

SNAKEFILE = os.path.join(os.path.dirname(__file__), "..", "Snakefile")
COMMAND = os.environ["FRONTEND_COMMAND"]
MSEXPORT = os.environ["FRONTEND_MSEXPORT"]
MSXSIM = os.environ["FRONTEND_MSXSIM"]
LIBRARY_DIR = os.environ["FRONTEND_LIBRARY_DIR"]
PARAMS = os.environ["FRONTEND_PARAMS"]
ENVIRONMENT = {key: value for key, value in os.environ.items()
               if key not in ("HOSTKIT_DIR", "XDG_DATA_HOME", "LD_LIBRARY_PATH")}
ENVIRONMENT["LC_ALL"] = "C"


class Workflow(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="workflow-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.archive = os.path.join(self.work, "archive")
        os.makedirs(self.archive)
        self.files = {}
        for seed, name in enumerate(("alpha", "beta", "gamma"), start=1):
            path = os.path.join(self.archive, name + ".mzML")
            subprocess.run([MSXSIM, "-o", path, "--functions", "2", "--scans", "200",
                            "--points", "30", "--seed", str(seed)], check=True,
                           stdout=subprocess.DEVNULL)
            self.files[name] = path
        # One of them compressed, as archives keep them.
        with open(self.files["gamma"], "rb") as plain, \
                gzip.open(self.files["gamma"] + ".gz", "wb") as packed:
            shutil.copyfileobj(plain, packed)
        os.remove(self.files["gamma"])
        self.files["gamma"] += ".gz"

    def snakemake(self, acquisitions, output, *extra):
        return subprocess.run(
            ["snakemake", "-s", SNAKEFILE, "--cores", "3", "--directory", self.work,
             *extra, "--config", f"acquisitions={acquisitions}", f"output_dir={output}",
             f"msexport_host={COMMAND}", f"params={PARAMS}"],
            env=ENVIRONMENT, stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def sheets(self):
        sheet = os.path.join(self.work, "sheet.tsv")
        with open(sheet, "w") as stream:
            stream.write("file\tnote\n")
            for path in self.files.values():
                stream.write(os.path.relpath(path, self.work) + "\tfrom the sheet\n")
        samples = os.path.join(self.work, "samples.tsv")
        with open(samples, "w") as stream:
            stream.write(SAMPLE_LIST_HEADER)
            for number, name in enumerate(self.files):
                stream.write(f"{'*' if number == 0 else ''}\t{self.archive}/\t{name}\t\n")
        return {"a directory": self.archive, "a sheet": sheet, "a sample list": samples}

    def test_every_report_equals_a_single_msexport_run(self):
        expected = {name: hand_made_run(self.work, path, MSEXPORT, LIBRARY_DIR, PARAMS,
                                        ENVIRONMENT) for name, path in self.files.items()}
        for what, acquisitions in self.sheets().items():
            with self.subTest(what):
                output = os.path.join(self.work, what.replace(" ", "-"))
                run = self.snakemake(acquisitions, output)
                self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                for name, (spectra, traces) in expected.items():
                    for report, bytes_expected in ((name + ".txt", spectra),
                                                   (name + "pkdet.txt", traces)):
                        with open(os.path.join(output, report), "rb") as stream:
                            self.assertTrue(stream.read() == bytes_expected, report + " differs")
                with open(os.path.join(output, "summary.tsv"), newline="") as stream:
                    summary = list(csv.DictReader(stream, delimiter="\t"))
                self.assertEqual(sorted(row["file"] for row in summary),
                                 sorted(self.files.values()))
                self.assertEqual({row["status"] for row in summary}, {"ok"})
                self.assertEqual({row["scans"] for row in summary}, {"400"})

    def test_a_corrupt_acquisition_fails_its_own_job_only(self):
        with open(self.files["beta"], "r+b") as corrupt:
            corrupt.truncate(os.path.getsize(self.files["beta"]) // 3)
        output = os.path.join(self.work, "out")
        run = self.snakemake(self.archive, output, "--keep-going")
        self.assertNotEqual(run.returncode, 0)
        left = sorted(name for name in os.listdir(output) if name.endswith(".txt"))
        self.assertEqual(left, ["alpha.txt", "alphapkdet.txt", "gamma.txt", "gammapkdet.txt"])
        self.assertFalse(os.path.exists(os.path.join(output, "summary.tsv")))
        with open(os.path.join(output, "logs", "beta.log")) as log:
            self.assertRegex(log.read(), r"beta\.mzML +failed .*RawData: \w+: .*beta\.mzML: .* \| "
                                         r"msexport: error: RawData ended the process")

    def test_two_acquisitions_of_one_name_are_refused_before_any_job(self):
        os.makedirs(os.path.join(self.work, "elsewhere"))
        twin = os.path.join(self.work, "elsewhere", "alpha.mzML")
        shutil.copyfile(self.files["alpha"], twin)
        sheet = os.path.join(self.work, "twins.tsv")
        with open(sheet, "w") as stream:
            stream.write(f"file\n{self.files['alpha']}\n{twin}\n")
        run = self.snakemake(sheet, os.path.join(self.work, "out"))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("would write the same reports (alpha)", run.stdout + run.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work, "out")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
