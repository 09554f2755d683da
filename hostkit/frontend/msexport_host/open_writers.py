"""Whether any process has a file open for writing, asked of the kernel: a read lease is granted
only on a file that nobody has open for writing. Taken and given back at once."""
import errno
import fcntl
import os
import signal


def ignore_lease_breaks():
    """A writer opening the file in the instant the lease is held breaks it with SIGIO, which
    would end the process."""
    signal.signal(signal.SIGIO, signal.SIG_IGN)


def open_for_writing(path):
    """True when some process has `path` open for writing, False when none has, None when the
    system cannot tell (another user's file, a network file system)."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        fcntl.fcntl(descriptor, fcntl.F_SETLEASE, fcntl.F_RDLCK)
    except OSError as error:
        return True if error.errno == errno.EAGAIN else None
    else:
        fcntl.fcntl(descriptor, fcntl.F_SETLEASE, fcntl.F_UNLCK)
        return False
    finally:
        os.close(descriptor)
