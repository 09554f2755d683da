#!/usr/bin/python3
"""The Windows zip built from this tree holds exactly the executables and the deployment note at
its top level; the note has CR LF line ends and names every executable beside it; no executable
carries debug sections.

Usage: windows_zip_test.py CPackConfig.cmake OBJDUMP VERSION EXECUTABLE..."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

CPACK_CONFIG, OBJDUMP, VERSION = sys.argv[1:4]
EXECUTABLES = sorted(sys.argv[4:])
NOTE = "README.txt"


def section_names(objdump, path):
    listing = subprocess.run([objdump, "-h", path], check=True, capture_output=True,
                             text=True).stdout
    return re.findall(r"^\s*\d+\s+(\S+)", listing, re.MULTILINE)


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="windows-zip-test-")
        subprocess.run(["cpack", "-G", "ZIP", "--config", CPACK_CONFIG, "-B", cls.work],
                       check=True, stdout=subprocess.DEVNULL)
        zips = [name for name in os.listdir(cls.work) if name.endswith(".zip")]
        if len(zips) != 1:
            raise AssertionError(f"cpack made {zips} in {cls.work}, expected one zip")
        cls.unpacked = os.path.join(cls.work, "unpacked")
        with zipfile.ZipFile(os.path.join(cls.work, zips[0])) as archive:
            cls.entries = sorted(archive.namelist())
            archive.extractall(cls.unpacked)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_the_zip_holds_the_executables_and_the_note_only(self):
        self.assertEqual(self.entries, sorted(EXECUTABLES + [NOTE]))

    def test_the_note_has_crlf_lines_and_names_every_executable(self):
        with open(os.path.join(self.unpacked, NOTE), "rb") as stream:
            note = stream.read()
        lines = note.split(b"\r\n")
        self.assertEqual(lines[-1], b"", "the last line must end with CR LF too")
        for number, line in enumerate(lines[:-1], start=1):
            self.assertNotIn(b"\n", line, f"line {number} ends with a bare LF")
            self.assertNotIn(b"\r", line, f"line {number} holds a bare CR")
        text = note.decode("ascii")  # any Windows editor, any code page
        self.assertIn(f"msexport {VERSION}", lines[0].decode("ascii"))
        for executable in EXECUTABLES:
            self.assertIn(executable, text)

    def test_no_executable_carries_debug_sections(self):
        for executable in EXECUTABLES:
            with self.subTest(executable):
                sections = section_names(OBJDUMP, os.path.join(self.unpacked, executable))
                self.assertIn(".text", sections)
                self.assertEqual([s for s in sections if s.startswith((".debug", ".zdebug"))],
                                 [])
                self.assertNotIn(".symtab", sections)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
