"""Where a watch learns that files changed: inotify events through watchdog, or, where those
cannot be had (a network share, no watchdog, no inotify watches left), a scan every few seconds."""
import os
from dataclasses import dataclass

from . import inputs, report_place

CREATED = "created"  # by a writer, or found in a new directory: how it was written is unknown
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


def is_watched_name(path):
    """An acquisition, and not inside a staging directory of an export."""
    if not inputs.is_acquisition_name(os.path.basename(path)):
        return False
    return not any(part.startswith(report_place.PREFIX) for part in path.split(os.sep))


def acquisitions_under(root):
    """Every acquisition below `root`, staging directories left out."""
    for directory, subdirectories, files in os.walk(root):
        subdirectories[:] = [d for d in subdirectories if not d.startswith(report_place.PREFIX)]
        for name in files:
            if inputs.is_acquisition_name(name):
                yield os.path.join(directory, name)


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
            def on_any_event(self, event):
                for change in _changes(event):
                    if is_watched_name(change.path):
                        sink(change)

        # Full events: a file moved in from outside the roots is a move, not a creation.
        self._observer = InotifyObserver(generate_full_events=True)
        try:
            for root in roots:
                self._observer.schedule(Handler(), root, recursive=True)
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
    """The versions of the acquisitions below the roots, looked at anew on each call; a new or
    changed file is handed to `sink` as created, one no longer there as gone."""

    def __init__(self, roots, sink):
        self.roots, self.sink = roots, sink
        self.known = {}

    def __call__(self):
        seen = {}
        for root in self.roots:
            for path in acquisitions_under(root):
                try:
                    status = os.stat(path)
                except OSError:
                    continue
                seen[path] = (status.st_size, status.st_mtime_ns, status.st_ino)
                if self.known.get(path) != seen[path]:
                    self.sink(Change(CREATED, path))
        for path in self.known.keys() - seen.keys():
            self.sink(Change(GONE, path))
        self.known = seen
