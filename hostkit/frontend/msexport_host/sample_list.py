"""The host kit's sample list, samples.tsv: read, checked against the record's limits, written."""
import fcntl
import os
import shlex
import shutil
import tempfile
from dataclasses import dataclass, field

from .paths import data_file_problem, shown

HEADER = "designated\tdirectory\tname\tdescription"

# The data-file reference holds each text with its NUL: 260 bytes of directory, 256 of name and
# of description. A longer text is refused, never cut, by the host-link library too.
DIRECTORY_LIMIT = 259
NAME_LIMIT = 255
DESCRIPTION_LIMIT = 255

# The host kit finds a sample's data file as <directory><name> followed by one of these.
DATA_SUFFIXES = (".mzML", ".mzML.gz")


class SampleListError(Exception):
    """A sample list or a sample that the host kit would refuse; the message names it."""


@dataclass
class SampleRow:
    directory: str
    name: str
    description: str = ""

    def data_file(self):
        """The acquisition the host kit reads for this row: .mzML, else .mzML.gz."""
        base = self.directory + self.name
        for suffix in DATA_SUFFIXES:
            if os.path.isfile(base + suffix):
                return base + suffix
        raise SampleListError(
            f"{shown(base)}.mzML: no such data file (nor {shown(self.name)}.mzML.gz)")


@dataclass
class SampleList:
    rows: list = field(default_factory=list)
    designated: int = 0  # 1-based row number; 0 while the list is empty

    def designate(self, which):
        """Designates a row given by its number or its name."""
        if which.isdigit():
            number = int(which)
            if not 1 <= number <= len(self.rows):
                raise SampleListError(
                    f"row {number} is not on the sample list (it has {len(self.rows)} rows)")
            self.designated = number
            return self.rows[number - 1]
        numbers = [n for n, row in enumerate(self.rows, start=1) if row.name == which]
        if not numbers:
            raise SampleListError(f"no row of the sample list is named '{which}'")
        if len(numbers) > 1:
            listed = ", ".join(str(n) for n in numbers)
            raise SampleListError(f"rows {listed} are all named '{which}': designate by number")
        self.designated = numbers[0]
        return self.rows[numbers[0] - 1]

    def add(self, row):
        for number, present in enumerate(self.rows, start=1):
            if (present.directory, present.name) == (row.directory, row.name):
                raise SampleListError(f"{shown(row.directory + row.name)}: already on the "
                                      f"sample list as row {number}")
        self.rows.append(row)
        if self.designated == 0:
            self.designated = len(self.rows)

    def text(self):
        lines = [HEADER]
        for number, row in enumerate(self.rows, start=1):
            mark = "*" if number == self.designated else ""
            lines.append("\t".join((mark, row.directory, row.name, row.description)))
        return "\n".join(lines) + "\n"


def check_text(what, text, limit):
    """Refuses a text that the sample list cannot hold or the reference cannot take whole."""
    if any(c in text for c in "\t\r\n"):
        raise SampleListError(f"{what} {text!r} holds a tab or a line break")
    size = len(os.fsencode(text))
    if size > limit:
        raise SampleListError(f"{what} '{shown(text)}' is {size} bytes long; the host takes "
                              f"{limit}")


def report_name(file_name):
    """The name both reports carry: the file name without its suffix, whatever its case; None
    for a file name that is no acquisition's."""
    for suffix in sorted(DATA_SUFFIXES, key=len, reverse=True):
        if file_name.lower().endswith(suffix.lower()) and len(file_name) > len(suffix):
            return file_name[: -len(suffix)]
    return None


def split_data_file(path):
    """The directory text (absolute, ending in the separator) and name of an acquisition."""
    absolute = os.path.abspath(path)
    directory, file_name = os.path.split(absolute)
    name = report_name(file_name)
    if name is None:
        raise SampleListError(
            f"{shown(absolute)}: not an acquisition name (it must end in .mzML or .mzML.gz)")
    return directory.rstrip(os.sep) + os.sep, name


def row_for_data_file(path, description=""):
    """A sample row that designates the acquisition at `path` as the host kit finds it."""
    absolute = os.path.abspath(path)
    problem = data_file_problem(absolute)
    if problem:
        raise SampleListError(f"{shown(absolute)}: {problem}")
    row = SampleRow(*split_data_file(absolute), description)
    check_row(row)
    try:
        found = row.data_file()
    except SampleListError:
        found = None
    if found != absolute:
        would = f"reads {found}" if found else "finds only <name>.mzML or <name>.mzML.gz"
        raise SampleListError(f"{shown(absolute)}: for this row the host kit {would}")
    return row


def check_row(row):
    check_text("directory", row.directory, DIRECTORY_LIMIT)
    check_text("name", row.name, NAME_LIMIT)
    check_text("description", row.description, DESCRIPTION_LIMIT)


def parse(text, context):
    """The rows of a sample list; a list without rows designates nothing."""
    sample_list = SampleList()
    saw_header = False
    for line_number, line in enumerate(text.split("\n"), start=1):
        line = line.removesuffix("\r")
        if not line:
            continue
        where = f"{context}:{line_number}"
        if not saw_header:
            if line != HEADER:
                raise SampleListError(
                    f"{where}: header row must be designated, directory, name, description")
            saw_header = True
            continue
        fields = line.split("\t")
        if len(fields) != 4:
            raise SampleListError(
                f"{where}: expected 4 tab-separated fields, found {len(fields)}")
        mark, directory, name, description = fields
        if mark == "*":
            if sample_list.designated:
                raise SampleListError(
                    f"{where}: a second designated row (the first is row "
                    f"{sample_list.designated})")
            sample_list.designated = len(sample_list.rows) + 1
        elif mark:
            raise SampleListError(
                f"{where}: the designated column holds '{mark}'; only '*' or nothing is allowed")
        sample_list.rows.append(SampleRow(directory, name, description))
    if not saw_header:
        raise SampleListError(f"{context}: empty sample list (no header row)")
    if sample_list.rows and not sample_list.designated:
        raise SampleListError(f"{context}: no row is designated with '*'")
    return sample_list


def read(path):
    try:
        # Names are the file system's bytes: those that are not UTF-8 pass through unchanged.
        with open(path, encoding="utf-8", errors="surrogateescape", newline="") as stream:
            return parse(stream.read(), path)
    except FileNotFoundError:
        raise missing_list(path) from None
    except (OSError, UnicodeDecodeError) as error:
        raise SampleListError(f"{path}: cannot read the sample list: {error}") from None


def write(path, sample_list):
    """Replaces the list in one step, so a reader never sees half of it."""
    directory = os.path.dirname(os.path.abspath(path))
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", errors="surrogateescape", newline="",
                                     dir=directory, prefix=".samples-", delete=False) as stream:
        stream.write(sample_list.text())
    if os.path.exists(path):
        shutil.copymode(path, stream.name)
    os.replace(stream.name, path)


def missing_list(path):
    """The error for a sample list that is not there, with the command that makes it."""
    host = os.path.dirname(path) or "."
    hint = f"run: msexport-host init {shown(shlex.quote(host))}"
    if not os.path.isdir(host):
        return SampleListError(f"{shown(host)}: no such host directory ({hint})")
    return SampleListError(f"{shown(path)}: no sample list ({hint})")


def lock_path(path):
    return path + ".lock"


def edit(path, change):
    """Reads the list, changes it and writes it back, all under a lock on a file beside it, so
    edits made at once all keep their rows. Returns the list as written."""
    if not os.path.exists(path):
        raise missing_list(path)  # before the lock file would be made there
    try:
        descriptor = os.open(lock_path(path), os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
    except OSError as error:
        raise SampleListError(f"{lock_path(path)}: cannot lock the sample list: "
                              f"{error.strerror}") from None
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX)
        samples = read(path)
        change(samples)
        write(path, samples)
        return samples
    finally:
        os.close(descriptor)
