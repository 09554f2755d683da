"""Paths as the user's file system holds them: names of any bytes, shown readably, and the cause
when a path cannot serve as an acquisition."""
import errno
import os
import stat

# Linux refuses longer paths with ENAMETOOLONG; saying so beats "no such file".
PATH_LIMIT = 4096

_KINDS = [(stat.S_ISDIR, "a directory"), (stat.S_ISFIFO, "a FIFO"),
          (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
          (stat.S_ISSOCK, "a socket")]


def shown(path):
    """A path as a line of text: bytes that are not UTF-8 and characters that do not print are
    written as escapes (\\xff, \\t), everything else as it is."""
    text = os.fsencode(path).decode("utf-8", "backslashreplace")
    if text.isprintable():
        return text
    return "".join(c if c.isprintable() else c.encode("unicode_escape").decode("ascii")
                   for c in text)


def kind_of(mode):
    for test, kind in _KINDS:
        if test(mode):
            return kind
    return "not a regular file"


def data_file_problem(path):
    """Why `path` cannot be read as an acquisition, or None when it can."""
    size = len(os.fsencode(path))
    if size >= PATH_LIMIT:
        return f"the path is {size} bytes long; the system takes at most {PATH_LIMIT - 1}"
    try:
        status = os.stat(path)
    except OSError as error:
        if error.errno == errno.ENOENT:
            return "no such file" if not os.path.islink(path) else "a link to nothing"
        if error.errno == errno.ELOOP:
            return "a loop of links"
        return error.strerror
    if not stat.S_ISREG(status.st_mode):
        link = "a link to " if os.path.islink(path) else ""
        return f"{link}{kind_of(status.st_mode)}, not an acquisition file"
    if not os.access(path, os.R_OK):
        return "cannot be read (permission denied)"
    return None


def identity(path):
    """What tells two names of one file apart from two files: the device and inode of the
    nearest directory that exists, and the names below it (case kept)."""
    rest = []
    current = os.path.abspath(path)
    while True:
        try:
            status = os.stat(current)
            return status.st_dev, status.st_ino, tuple(reversed(rest))
        except FileNotFoundError:
            parent, name = os.path.split(current)
            if parent == current:
                raise
            rest.append(name)
            current = parent
