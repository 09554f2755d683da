#!/usr/bin/python3
"""The workflow run locally, as CI runs it: every report it writes equals the one of a single
msexport run by hand, whether the acquisitions come as a directory (its subdirectories included,
their layout kept below the output directory), a sheet (naming one file twice) or a sample list;
a corrupt acquisition fails its own job only and its error line is in Snakemake's output; an
input that names no acquisition, or two that would write the same reports, is refused before any
job; a tree and sample lists give the reports msexport-host export gives from them.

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

# Each acquisition of the archive, by its path below the archive without the suffix.
ARCHIVE = {"alpha": ".mzML", "beta": ".mzML", "later/gamma": ".mzML.gz"}
# A staging directory as the front command names it.
STAGING = ".msexport-host-k1ll3d00"


def simulate(path, seed):
    subprocess.run([MSXSIM, "-o", path, "--functions", "2", "--scans", "200", "--points", "30",
                    "--seed", str(seed)], check=True, stdout=subprocess.DEVNULL)


class Workflow(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="workflow-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.archive = os.path.join(self.work, "archive")
        self.files = {}
        for seed, (key, suffix) in enumerate(ARCHIVE.items(), start=1):
            path = os.path.join(self.archive, key + ".mzML")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            simulate(path, seed)
            if suffix == ".mzML.gz":  # compressed, as archives keep them
                with open(path, "rb") as plain, gzip.open(path + ".gz", "wb") as packed:
                    shutil.copyfileobj(plain, packed)
                os.remove(path)
                path += ".gz"
            self.files[key] = path
        # Neither an export's staging directory (left by a killed run) nor another file is
        # exported.
        os.makedirs(os.path.join(self.archive, STAGING))
        os.symlink(self.files["alpha"], os.path.join(self.archive, STAGING, "staged.mzML"))
        with open(os.path.join(self.archive, "later", "notes.txt"), "w") as notes:
            notes.write("not an acquisition\n")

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
            # Named again, spelt another way: still one acquisition.
            stream.write(os.path.join(self.archive, ".", "alpha.mzML") + "\tagain\n")
        samples = os.path.join(self.work, "samples.tsv")
        with open(samples, "w") as stream:
            stream.write(SAMPLE_LIST_HEADER)
            for number, key in enumerate(self.files):
                directory, name = os.path.split(os.path.join(self.archive, key))
                stream.write(f"{'*' if number == 0 else ''}\t{directory}/\t{name}\t\n")
        return {"a directory": self.archive, "a sheet": sheet, "a sample list": samples}

    def test_every_report_equals_a_single_msexport_run(self):
        expected = {key: hand_made_run(self.work, path, MSEXPORT, LIBRARY_DIR, PARAMS,
                                       ENVIRONMENT) for key, path in self.files.items()}
        for what, acquisitions in self.sheets().items():
            with self.subTest(what):
                output = os.path.join(self.work, what.replace(" ", "-"))
                run = self.snakemake(acquisitions, output, "--keep-going")
                self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                reports = set()
                for key, (spectra, traces) in expected.items():
                    # A directory's layout is kept; a sheet's reports all go to the top.
                    stem = key if what == "a directory" else os.path.basename(key)
                    for report, bytes_expected in ((stem + ".txt", spectra),
                                                   (stem + "pkdet.txt", traces)):
                        reports.add(report)
                        with open(os.path.join(output, report), "rb") as stream:
                            self.assertTrue(stream.read() == bytes_expected, report + " differs")
                written = {os.path.relpath(os.path.join(top, name), output)
                           for top, _, names in os.walk(output) for name in names
                           if name.endswith(".txt")}
                self.assertEqual(written, reports)
                with open(os.path.join(output, "summary.tsv"), newline="") as stream:
                    summary = list(csv.DictReader(stream, delimiter="\t"))
                self.assertEqual(sorted(row["file"] for row in summary),
                                 sorted(self.files.values()))
                for row in summary:
                    self.assertEqual((row["status"], row["scans"]), ("ok", "400"), row["file"])

    def test_a_corrupt_acquisition_fails_its_own_job_only(self):
        with open(self.files["beta"], "r+b") as corrupt:
            corrupt.truncate(os.path.getsize(self.files["beta"]) // 3)
        output = os.path.join(self.work, "out")
        run = self.snakemake(self.archive, output, "--keep-going")
        self.assertNotEqual(run.returncode, 0)
        left = sorted(os.path.relpath(os.path.join(top, name), output)
                      for top, _, names in os.walk(output) for name in names
                      if name.endswith(".txt"))
        self.assertEqual(left, ["alpha.txt", "alphapkdet.txt", "later/gamma.txt",
                                "later/gammapkdet.txt"])
        self.assertFalse(os.path.exists(os.path.join(output, "summary.tsv")))
        error_line = (r"beta\.mzML +failed .*RawData: \w+: .*beta\.mzML: .* \| "
                      r"msexport: error: RawData ended the process")
        with open(os.path.join(output, "logs", "beta.log")) as log:
            self.assertRegex(log.read(), error_line)
        # Seen where the user looks first: Snakemake's own output, beside the failed job.
        self.assertRegex(run.stderr, error_line)
        self.assertIn("Error in rule export", run.stderr)

    def test_an_input_that_names_no_acquisition_is_refused_before_any_job(self):
        empty = os.path.join(self.work, "empty")
        os.makedirs(os.path.join(empty, "nested", STAGING))
        with open(os.path.join(empty, "nested", "notes.txt"), "w") as notes:
            notes.write("no acquisition here\n")
        os.symlink(self.files["alpha"], os.path.join(empty, "nested", STAGING, "x.mzML"))
        headed_only = os.path.join(self.work, "headed.tsv")
        with open(headed_only, "w") as stream:
            stream.write("file\tnote\n")
        no_samples = os.path.join(self.work, "samples.tsv")
        with open(no_samples, "w") as stream:
            stream.write(SAMPLE_LIST_HEADER)
        cases = [
            ("a directory without acquisitions", empty, "no .mzML or .mzML.gz file"),
            ("a sheet with its header only", headed_only, "no acquisition listed"),
            ("a sample list without rows", no_samples, "no acquisition listed"),
            ("a path that does not exist", os.path.join(self.work, "absent"),
             "no such directory or sheet"),
        ]
        for what, acquisitions, message in cases:
            with self.subTest(what):
                output = os.path.join(self.work, "out")
                run = self.snakemake(acquisitions, output)
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(f"acquisitions={acquisitions}: {message}", run.stderr)
                self.assertFalse(os.path.exists(output))

    def test_two_acquisitions_of_one_name_are_refused_before_any_job(self):
        os.makedirs(os.path.join(self.work, "elsewhere"))
        twin = os.path.join(self.work, "elsewhere", "alpha.mzML")
        shutil.copyfile(self.files["alpha"], twin)
        sheet = os.path.join(self.work, "twins.tsv")
        with open(sheet, "w") as stream:
            stream.write(f"file\n{self.files['alpha']}\n{twin}\n")
        with open(self.files["beta"], "rb") as plain, \
                gzip.open(self.files["beta"] + ".gz", "wb") as packed:
            shutil.copyfileobj(plain, packed)
        cases = [("a sheet naming two directories' alpha", sheet, "(alpha)"),
                 ("a directory holding beta.mzML and beta.mzML.gz", self.archive, "(beta)")]
        for what, acquisitions, name in cases:
            with self.subTest(what):
                run = self.snakemake(acquisitions, os.path.join(self.work, "out"))
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(f"would write the same reports {name}", run.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.work, "out")))


# (what is planted, its path below the tree, the reports' path below the output directory, or
# None where no report is due)
TREE_CASES = [
    ("an upper-case suffix", "upper/RUN.MZML", "upper/RUN"),
    ("a mixed-case compressed suffix", "mixed/run.Mzml.GZ", "mixed/run"),
    ("a hidden directory", ".Trash-1000/inside.mzML", None),
    ("a hidden file", "plain/._dotted.mzML", None),
    ("an export's staging directory", f"{STAGING}/staged.mzML", None),
    ("another suffix", "plain/notes.mzML.txt", None),
    ("the suffix alone", "plain/.mzML", None),
    ("a link to a directory", "linked/RUN.MZML", None),
]

# (what, the sample list's rows, the names exported or the line both refuse it with); {data} is
# the directory of the acquisitions.
SAMPLE_LIST_CASES = [
    ("quotes in a name", '*\t{data}/\t"quoted"\t\n', {'"quoted"'}),
    ("a directory at the .mzML's name", "*\t{data}/\tboth\t\n\t{data}/\tplain\t\n",
     {"both", "plain"}),
    ("a row short of a field", "*\t{data}/\tplain\n",
     "samples.tsv:2: expected 4 tab-separated fields, found 3"),
    ("two designated rows", "*\t{data}/\tboth\t\n*\t{data}/\tplain\t\n",
     "samples.tsv:3: a second designated row (the first is row 1)"),
    ("no designated row", "\t{data}/\tplain\t\n", "samples.tsv: no row is designated with '*'"),
    ("a row without a data file", "*\t{data}/\tabsent\t\n", "absent.mzML: no such data file"),
]


def reports_below(top):
    return {os.path.relpath(os.path.join(directory, name), top)
            for directory, _, names in os.walk(top) for name in names if name.endswith(".txt")}


class SameRulesAsTheFrontCommand(unittest.TestCase):
    """What the workflow exports is what msexport-host exports from the same input, byte for
    byte, where a rule of its own would differ: names, hidden and staging directories, links,
    and sample lists the host kit reads or refuses."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="workflow-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.source = os.path.join(self.work, "source.mzML")
        subprocess.run([MSXSIM, "-o", self.source, "--functions", "1", "--scans", "20",
                        "--points", "10"], check=True, stdout=subprocess.DEVNULL)

    def place(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if path.lower().endswith(".gz"):
            with open(self.source, "rb") as plain, gzip.open(path, "wb") as packed:
                shutil.copyfileobj(plain, packed)
        else:
            shutil.copyfile(self.source, path)

    def front(self, *arguments):
        return subprocess.run([COMMAND, *arguments], env=ENVIRONMENT, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)

    def snakemake(self, acquisitions, output):
        return subprocess.run(
            ["snakemake", "-s", SNAKEFILE, "--cores", "2", "--directory", self.work, "--config",
             f"acquisitions={acquisitions}", f"output_dir={output}", f"msexport_host={COMMAND}",
             f"params={PARAMS}"],
            env=ENVIRONMENT, stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def assert_same_reports(self, by_front, by_workflow):
        self.assertEqual(reports_below(by_workflow), reports_below(by_front))
        for report in reports_below(by_front):
            with open(os.path.join(by_front, report), "rb") as front, \
                    open(os.path.join(by_workflow, report), "rb") as workflow:
                self.assertTrue(front.read() == workflow.read(), report + " differs")

    def test_a_directory_tree(self):
        tree = os.path.join(self.work, "tree")
        for _, path, _ in TREE_CASES:
            if not path.startswith("linked/"):
                self.place(os.path.join(tree, path))
        os.symlink("upper", os.path.join(tree, "linked"))
        by_front, by_workflow = os.path.join(self.work, "front"), os.path.join(self.work, "flow")
        run = self.front("export", "--params", PARAMS, "-o", by_front, tree)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        run = self.snakemake(tree, by_workflow)
        self.assertEqual(run.returncode, 0, run.stderr[-3000:])
        self.assert_same_reports(by_front, by_workflow)
        expected = {stem + kind for _, _, stem in TREE_CASES if stem
                    for kind in (".txt", "pkdet.txt")}
        self.assertEqual(reports_below(by_front), expected)

    def test_a_sample_list(self):
        data = os.path.join(self.work, "data")
        for name in ('"quoted".mzML', "both.mzML.gz", "plain.mzML"):
            self.place(os.path.join(data, name))
        os.makedirs(os.path.join(data, "both.mzML"))  # a directory: the host kit reads the .gz
        for what, rows, outcome in SAMPLE_LIST_CASES:
            with self.subTest(what):
                host = tempfile.mkdtemp(prefix="host-", dir=self.work)
                samples = os.path.join(host, "samples.tsv")
                with open(samples, "w") as stream:
                    stream.write(SAMPLE_LIST_HEADER + rows.format(data=data))
                by_front = tempfile.mkdtemp(prefix="front-", dir=self.work)
                by_workflow = os.path.join(self.work, os.path.basename(host) + "-flow")
                exported = self.front("--host", host, "export", "--all", "--params", PARAMS,
                                      "-o", by_front)
                run = self.snakemake(samples, by_workflow)
                if isinstance(outcome, set):
                    self.assertEqual(exported.returncode, 0, exported.stdout + exported.stderr)
                    self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                    self.assertEqual(reports_below(by_front),
                                     {name + kind for name in outcome
                                      for kind in (".txt", "pkdet.txt")})
                    self.assert_same_reports(by_front, by_workflow)
                    continue
                self.assertEqual(exported.returncode, 1)
                self.assertIn(outcome, exported.stdout + exported.stderr)
                self.assertEqual(reports_below(by_front), set())
                self.assertNotEqual(run.returncode, 0)
                self.assertIn(outcome, run.stderr)
                self.assertFalse(os.path.exists(by_workflow))

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], *sys.argv[1:]], verbosity=2)
