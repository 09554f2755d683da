"""Runs at once share this command's cores. Each run's reader sizes its decode threads from its
own share, so N runs on N shares fill the machine without crowding it."""
import contextlib
import os
import queue


def shares(cores, jobs):
    """`jobs` sets of cores taken from `cores`: even slices, or one core each in turn when there
    are more runs than cores."""
    cores = sorted(cores)
    if jobs <= len(cores):
        return [set(cores[k * len(cores) // jobs:(k + 1) * len(cores) // jobs])
                for k in range(jobs)]
    return [{cores[k % len(cores)]} for k in range(jobs)]


class CoreSlots:
    """`jobs` slots, each a share of the cores. A run holds one while its program runs, so at
    most `jobs` programs run at once; the command's own work for other runs (counting,
    renaming) goes on meanwhile."""

    def __init__(self, jobs):
        pinned = jobs > 1 and hasattr(os, "sched_setaffinity")
        self._all = os.sched_getaffinity(0) if pinned else None
        self._free = queue.SimpleQueue()
        for share in (shares(self._all, jobs) if pinned else [None] * jobs):
            self._free.put(share)

    @contextlib.contextmanager
    def held(self):
        """A slot. Inside it, `pinned()` pins the calling thread to the slot's share while it
        starts a program; the program inherits the share (affinity is per thread)."""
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
