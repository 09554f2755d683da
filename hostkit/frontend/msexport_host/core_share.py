"""Runs at once share the cores this command may use: each run's reader sizes its decode threads
from the cores it is allowed, so N runs on N shares keep the machine busy without crowding it."""
import contextlib
import os
import queue


def shares(cores, jobs):
    """`jobs` sets of cores out of `cores`: even slices, or one core each, round, when there are
    more runs than cores."""
    cores = sorted(cores)
    if jobs <= len(cores):
        return [set(cores[k * len(cores) // jobs:(k + 1) * len(cores) // jobs])
                for k in range(jobs)]
    return [{cores[k % len(cores)]} for k in range(jobs)]


class CoreSlots:
    """`jobs` slots, each a share of the cores; a run takes one for as long as its program runs,
    so that at most `jobs` programs run at once while the command's own work for other runs
    (counting, renaming) goes on beside them."""

    def __init__(self, jobs):
        pinned = jobs > 1 and hasattr(os, "sched_setaffinity")
        self._all = os.sched_getaffinity(0) if pinned else None
        self._free = queue.SimpleQueue()
        for share in (shares(self._all, jobs) if pinned else [None] * jobs):
            self._free.put(share)

    @contextlib.contextmanager
    def held(self):
        """A slot; `pinned()` inside it pins the calling thread to the slot's share for as long
        as it starts a program, which inherits the share (a thread's affinity is its own)."""
        share = self._free.get()
        try:
            yield _Pinning(share, self._all)
        finally:
            self._free.put(share)


class _Pinning:
    def __init__(self, share, everything):
        self.share, self.everything = share, everything

    @contextlib.contextmanager
    def pinned(self):
        if self.share is None:
            yield
            return
        os.sched_setaffinity(0, self.share)
        try:
            yield
        finally:  # the command's own work runs on any of its cores
            os.sched_setaffinity(0, self.everything)
