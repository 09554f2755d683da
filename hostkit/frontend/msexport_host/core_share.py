"""Runs at once share the cores this command may use: each run's reader sizes its decode threads
from the cores it is allowed, so N runs on N shares keep the machine busy without crowding it."""
import itertools
import os
import threading


def shares(cores, jobs):
    """`jobs` sets of cores out of `cores`: even slices, or one core each, round, when there are
    more runs than cores."""
    cores = sorted(cores)
    if jobs <= len(cores):
        return [set(cores[k * len(cores) // jobs:(k + 1) * len(cores) // jobs])
                for k in range(jobs)]
    return [{cores[k % len(cores)]} for k in range(jobs)]


def worker_initializer(jobs):
    """For a pool of `jobs` threads: pins each thread to its own share, so the programs it starts
    inherit that share (a thread's affinity is its own on Linux)."""
    if jobs == 1 or not hasattr(os, "sched_setaffinity"):
        return None
    slices = shares(os.sched_getaffinity(0), jobs)
    numbers = itertools.count()
    lock = threading.Lock()

    def pin():
        with lock:
            number = next(numbers)
        os.sched_setaffinity(0, slices[number % jobs])

    return pin
