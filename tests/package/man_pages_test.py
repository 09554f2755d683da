#!/usr/bin/python3
"""The manual pages: each formats without a warning, carries the sections a reader looks for under
the name it is installed as, names only pages that exist, and every command and option that
msexport-host answers to in its --help is on a page.

Usage: man_pages_test.py PAGE_DIR [MSEXPORT_HOST]; PAGE_DIR holds the pages (page.1 or page.1.gz),
MSEXPORT_HOST, when given and present, is the front command whose commands must all have a page."""
import gzip
import os
import re
import subprocess
import sys
import unittest

PAGE_DIR = sys.argv[1]
FRONT = sys.argv[2] if len(sys.argv) > 2 and os.path.exists(sys.argv[2]) else None
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO")


def pages(directory):
    """{page name: path} of the section 1 pages in `directory`."""
    found = {}
    for file_name in sorted(os.listdir(directory)):
        match = re.fullmatch(r"(.+)\.1(\.gz)?", file_name)
        if match:
            found[match.group(1)] = os.path.join(directory, file_name)
    return found


def roff_source(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as stream:
        return stream.read()


def unescaped(roff):
    """The words of a page as a reader sees them, near enough to find names and options."""
    return re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-")


def invocations(help_text):
    """The options of an argparse help text: the first column of its option lines."""
    found = set()
    for line in help_text.splitlines():
        match = re.match(r"  (-\S.*?)(?:  |$)", line)
        if match:
            found.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", match.group(1)))
    return found - {"-h", "--help"}


def front_help(*arguments):
    run = subprocess.run([FRONT, *arguments, "--help"], capture_output=True, text=True,
                         stdin=subprocess.DEVNULL, env=dict(os.environ, COLUMNS="200"))
    return run.returncode, run.stdout


def front_commands():
    """The commands msexport-host lists in its help, each confirmed by its own --help."""
    status, text = front_help()
    assert status == 0, "msexport-host --help failed"
    candidates = re.findall(r"^    ([a-z][a-z-]*)\b", text, re.MULTILINE)
    return [word for word in dict.fromkeys(candidates)
            if front_help(word)[0] == 0 and f"msexport-host {word}" in front_help(word)[1]]


class ManualPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pages = pages(PAGE_DIR)
        cls.sources = {name: roff_source(path) for name, path in cls.pages.items()}

    def test_the_programs_have_their_pages(self):
        self.assertLessEqual({"msexport", "msexport-host"}, set(self.pages))

    def test_every_page_formats_without_a_warning(self):
        for name, path in self.pages.items():
            with self.subTest(name):
                run = subprocess.run(["man", "--warnings", "-l", path], capture_output=True,
                                     text=True, env=dict(os.environ, MANWIDTH="80",
                                                         LC_ALL="C.UTF-8", MANROFFSEQ=""))
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertIn("EXIT STATUS", run.stdout)

    def test_every_page_is_titled_and_named_as_it_is_installed(self):
        for name, roff in self.sources.items():
            with self.subTest(name):
                title = re.search(r"^\.TH (\S+) (\S+)", roff, re.MULTILINE)
                self.assertIsNotNone(title, "no .TH line")
                self.assertEqual((unescaped(title.group(1)), title.group(2)),
                                 (name.upper(), "1"))
                headings = re.findall(r"^\.SH (.+)$", roff, re.MULTILINE)
                self.assertEqual([s for s in SECTIONS if s not in headings], [])
                after_name = roff.split(".SH NAME\n", 1)[1].split("\n", 1)[0]
                self.assertRegex(after_name, rf"^{re.escape(name.replace('-', chr(92) + '-'))}"
                                             r" \\- \S")

    def test_every_page_named_on_a_page_exists(self):
        for name, roff in self.sources.items():
            with self.subTest(name):
                named = re.findall(r"^\.BR (msexport[\w-]*) \((\d)\)", unescaped(roff),
                                   re.MULTILINE)
                self.assertEqual([f"{page}({section})" for page, section in named
                                  if section != "1" or page not in self.pages], [])

    @unittest.skipUnless(FRONT, "no front command in this build")
    def test_every_command_and_option_of_the_front_command_is_on_a_page(self):
        commands = front_commands()
        self.assertIn("export", commands)
        for command in [None, *commands]:
            page = "msexport-host" + (f"-{command}" if command else "")
            with self.subTest(page):
                self.assertTrue(page in self.sources, f"no page {page}")
                text = unescaped(self.sources[page])
                status, help_text = front_help(*filter(None, [command]))
                missing = [option for option in sorted(invocations(help_text))
                           if not re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", text)]
                self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
