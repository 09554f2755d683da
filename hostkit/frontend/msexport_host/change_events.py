"""Where a watch learns that files changed: inotify events through watchdog, or, where those
cannot be had (a network share, no watchdog, no inotify watches left), a scan every few seconds."""
import os
from dataclasses import dataclass

from . import inputs

CREATED = "created"  # by a writer, or found in a new directory: how it was written is unknown
FOUND = "found"  # new or changed since the last scan
MODIFIED = "modified"  # written to: a writer has it open
CLOSED = "closed"  # a writer closed it
MOVED_IN = "moved in"  # renamed into place, whole
GONE = "gone"


@dataclass(frozen=True)
class Change:
    kind: str
    path: str


class EventsUnavailable(Exception):
    """No event source for these directories; the message says why."""


def is_watched_name(path, root):
    """An acquisition that a scan of `root` would find too."""
    if not inputs.is_acquisition_name(os.path.basename(path)):
        return False
    return not inputs.is_hidden_below(path, root)


# File systems whose changes made on another machine send no inotify events here.
NETWORK_FILE_SYSTEMS = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "afs", "ceph", "lustre",
                        "gpfs", "glusterfs", "fuse.glusterfs", "fuse.sshfs", "fuse.rclone"}


def _unescaped(field):
    """A mount table field: space, tab, new line and backslash are written as octal escapes."""
    for code in ("040", "011", "012", "134"):
        field = field.replace("\\" + code, chr(int(code, 8)))
    return field


def file_system_type(path, mounts_text):
    """The type of the file system holding `path` (absolute, links resolved): that of the
    longest mount point above it in `mounts_text` (/proc/self/mounts)."""
    best, kind = "", None
    for line in mounts_text.splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        point = _unescaped(fields[1])
        inside = path == point or path.startswith(point.rstrip("/") + "/")
        if inside and len(point) >= len(best):
            best, kind = point, fields[2]
    return kind


def network_roots(roots, mounts="/proc/self/mounts"):
    """The roots that lie on a network file system, with its type."""
    try:
        with open(mounts) as stream:
            text = stream.read()
    except OSError:
        return []
    found = []
    for root in roots:
        kind = file_system_type(os.path.realpath(root), text)
        if kind in NETWORK_FILE_SYSTEMS:
            found.append((root, kind))
    return found


class InotifyEvents:
    """inotify watches on every directory below the roots; each change to an acquisition is
    handed to `sink` (called from watchdog's threads)."""

    def __init__(self, roots, sink):
        try:
            from watchdog.events import FileSystemEventHandler
            from watchdog.observers.inotify import InotifyObserver
        except ImportError as error:
            raise EventsUnavailable(f"no inotify events ({error})") from None

        class Handler(FileSystemEventHandler):
            def __init__(self, root):
                super().__init__()
                self.root = root

            def on_any_event(self, event):
                for change in _changes(event):
                    if is_watched_name(change.path, self.root):
                        sink(change)

        # Full events: a file moved in from outside the roots is a move, not a creation.
        self._observer = InotifyObserver(generate_full_events=True)
        try:
            for root in roots:
                self._observer.schedule(Handler(root), root, recursive=True)
            self._observer.start()
        except OSError as error:
            self.stop()
            raise EventsUnavailable(f"no inotify events: {error.strerror}") from None

    def stop(self):
        self._observer.stop()
        if self._observer.is_alive():
            self._observer.join()


def _changes(event):
    if event.is_directory:
        return []
    kinds = {"created": CREATED, "modified": MODIFIED, "closed": CLOSED, "deleted": GONE}
    if event.event_type == "moved":
        changes = [Change(GONE, event.src_path)] if event.src_path else []
        destination = getattr(event, "dest_path", None)
        return changes + ([Change(MOVED_IN, destination)] if destination else [])
    if event.event_type in kinds:
        return [Change(kinds[event.event_type], event.src_path)]
    return []


class Scan:
    """Each call looks at the acquisitions below the roots again and hands `sink` each new or
    changed one as found, each vanished one as gone."""

    def __init__(self, roots, sink):
        self.roots, self.sink = roots, sink
        self.known = {}

    def __call__(self):
        seen = {}
        for root in self.roots:
            for path in inputs.acquisitions_under(root):
                try:
                    status = os.stat(path)
                except OSError:
                    continue
                seen[path] = (status.st_size, status.st_mtime_ns, status.st_ino)
                if self.known.get(path) != seen[path]:
                    self.sink(Change(FOUND, path))
        for path in self.known.keys() - seen.keys():
            self.sink(Change(GONE, path))
        self.known = seen
