"""What an export tells its user: progress while it runs, a table of every run at the end."""
import csv
import os
import sys

from .freshness import UP_TO_DATE
from .paths import shown

COLUMNS = ("file", "status", "scans", "points", "peaks", "seconds", "error")


def _cells(result):
    counted = result.status in ("ok", "empty")
    counts = (result.scans, result.points, result.peaks) if counted else ("-", "-", "-")
    return (shown(result.acquisition.given), result.status, *map(str, counts),
            f"{result.seconds:.2f}", result.error)


class Progress:
    """A bar redrawn in place on a terminal; elsewhere (a log, a pipe) one plain line a run."""

    WIDTH = 30

    def __init__(self, total, stream):
        self.total, self.stream = total, stream
        self.done = self.failed = 0
        self.terminal = stream.isatty()
        if self.terminal:
            self._draw()

    def finished(self, result):
        self.done += 1
        self.failed += not result.ok
        if self.terminal:
            self._draw()
            return
        if result.status == UP_TO_DATE:  # a line for each run made, not for each file looked at
            return
        outcome = "ok" if result.ok else f"{result.status}: {result.error}"
        self._write(f"[{self.done}/{self.total}] {shown(result.acquisition.given)}: {outcome}\n")

    def close(self):
        if self.terminal:
            self._write("\n")

    def _draw(self):
        filled = self.WIDTH * self.done // max(self.total, 1)
        bar = "#" * filled + "." * (self.WIDTH - filled)
        failed = f", {self.failed} failed" if self.failed else ""
        self._write(f"\r[{bar}] {self.done}/{self.total}{failed}")

    def _write(self, text):
        """Progress nobody reads any more (a closed pipe) is dropped: the runs and the table go
        on."""
        if self.stream is None:
            return
        try:
            self.stream.write(text)
            self.stream.flush()
        except OSError:
            if self.stream is sys.stderr:  # nor is it flushed at the end
                sys.stderr = open(os.devnull, "w")
            self.stream = None


def write_table(results, stream):
    """Aligned columns, the error line last so that a long one does not push the others."""
    rows = [COLUMNS] + [_cells(result) for result in results]
    widths = [max(len(row[i]) for row in rows) for i in range(len(COLUMNS) - 1)]
    numeric = {2, 3, 4, 5}
    for row in rows:
        cells = [row[i].rjust(w) if i in numeric else row[i].ljust(w)
                 for i, w in enumerate(widths)]
        stream.write("  ".join(cells + [row[-1]]).rstrip() + "\n")
    empty = sum(result.status == "empty" for result in results)
    failed = sum(result.status == "failed" for result in results)
    current = sum(result.status == UP_TO_DATE for result in results)
    also = f", {empty} without spectra" if empty else ""
    also += f", {current} up to date" if current else ""
    stream.write(f"{len(results) - failed - empty - current} exported, {failed} failed{also}\n")


def write_tsv(results, path):
    with open(path, "w", encoding="utf-8", newline="") as stream:
        writer = csv.writer(stream, delimiter="\t", lineterminator="\n")
        writer.writerow(COLUMNS)
        writer.writerows(_cells(result) for result in results)
