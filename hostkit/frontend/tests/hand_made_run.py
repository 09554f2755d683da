"""msexport run as people ran it before the front command: a host directory laid out by hand, the
library path set to the build's host kit, the program started with no arguments."""
import os
import shutil
import subprocess

SAMPLE_LIST_HEADER = "designated\tdirectory\tname\tdescription\n"


def hand_made_run(work, source, msexport, library_dir, params, environ):
    """Both reports of `source` exported that way, as bytes (spectrum file, trace file)."""
    data, host = os.path.join(work, "by-hand"), os.path.join(work, "by-hand-host")
    shutil.rmtree(data, ignore_errors=True)
    shutil.rmtree(host, ignore_errors=True)
    os.makedirs(os.path.join(host, "integration"))
    os.makedirs(data)
    name = "sample"
    suffix = ".mzML.gz" if source.endswith(".gz") else ".mzML"
    shutil.copyfile(source, os.path.join(data, name + suffix))
    shutil.copyfile(params, os.path.join(host, "integration", "ChrIntegrate.params"))
    with open(os.path.join(host, "samples.tsv"), "w") as samples:
        samples.write(SAMPLE_LIST_HEADER + f"*\t{data}/\t{name}\tby hand\n")
    subprocess.run([msexport], cwd=work, check=True,
                   env=dict(environ, HOSTKIT_DIR=host, LD_LIBRARY_PATH=library_dir))
    reports = []
    for report in (name + ".txt", name + "pkdet.txt"):
        with open(os.path.join(data, report), "rb") as stream:
            reports.append(stream.read())
    return reports
