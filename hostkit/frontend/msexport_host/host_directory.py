"""The host directory: where the host kit's libraries find the sample list and parameter sets."""
import os
import shutil

from . import sample_list

PARAMETER_SET = "ChrIntegrate"


class HostDirectoryError(Exception):
    pass


def default_host_directory(environ=os.environ):
    """The directory the host kit's libraries read when nothing else is said, as they choose it."""
    if environ.get("HOSTKIT_DIR"):
        return environ["HOSTKIT_DIR"]
    if environ.get("XDG_DATA_HOME"):
        return os.path.join(environ["XDG_DATA_HOME"], "msexport-hostkit")
    if environ.get("HOME"):
        return os.path.join(environ["HOME"], ".local", "share", "msexport-hostkit")
    raise HostDirectoryError("host directory: none of HOSTKIT_DIR, XDG_DATA_HOME and HOME is set")


def samples_path(host):
    return os.path.join(host, "samples.tsv")


def parameter_set_path(host):
    return os.path.join(host, "integration", PARAMETER_SET + ".params")


def init(host, default_params):
    """Lays out a host directory; what is already there is kept. Returns (path, made) pairs."""
    outcome = []
    os.makedirs(os.path.join(host, "integration"), exist_ok=True)
    samples = samples_path(host)
    if not os.path.exists(samples):
        sample_list.write(samples, sample_list.SampleList())
        outcome.append((samples, True))
    else:
        sample_list.read(samples)
        outcome.append((samples, False))
    params = parameter_set_path(host)
    if not os.path.exists(params):
        shutil.copyfile(default_params, params)
        outcome.append((params, True))
    else:
        outcome.append((params, False))
    return outcome


def parameters_for_export(explicit, host, default_params):
    """The parameter set a run gets: the one named, else the host directory's, else the default."""
    if explicit:
        if not os.path.isfile(explicit):
            raise HostDirectoryError(f"{explicit}: no such parameter set file")
        return os.path.abspath(explicit)
    if host and os.path.isfile(parameter_set_path(host)):
        return os.path.abspath(parameter_set_path(host))
    if not os.path.isfile(default_params):
        raise HostDirectoryError(f"{default_params}: the default parameter set is not installed")
    return default_params
