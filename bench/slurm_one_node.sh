#!/usr/bin/env bash
# The workflow through a one-node Slurm cluster on this machine: starts munged, slurmctld and
# slurmd with a private configuration (every daemon on the loopback address, state in a scratch
# directory), exports an archive of simulated acquisitions three ways side by side with hyperfine
# (one warm-up run each), checks that the cluster's reports equal the local ones, and stops what
# it started.
#
#   msexport-host export -j N         one command, N msexport processes at once
#   snakemake --cores N                the workflow on this machine
#   snakemake --slurm --jobs N         the same workflow, unchanged, one Slurm job per file
#
# Usage (as root, for slurmd): bench/slurm_one_node.sh [build dir] [files] [cores] [runs]
# Defaults: build/native, 48 files, 6 cores, 3 runs. Results: <build>/bench/slurm-one-node.md.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build/native}")
files=${2:-48}
cores=${3:-6}
runs=${4:-3}
ctld_port=${MSEXPORT_SLURMCTLD_PORT:-16817}
slurmd_port=${MSEXPORT_SLURMD_PORT:-16818}

for tool in munged slurmctld slurmd sbatch scontrol sinfo snakemake hyperfine; do
    command -v "$tool" >/dev/null || { echo "slurm_one_node: $tool is not installed" >&2; exit 1; }
done
[[ $(id -u) -eq 0 ]] || { echo "slurm_one_node: slurmd needs root" >&2; exit 1; }
node=$(hostname -s)
# Every message between the daemons and srun goes to the node's address: it must be loopback.
address=$(getent ahostsv4 "$node" | awk 'NR == 1 {print $1}')
[[ $address == 127.* ]] || {
    echo "slurm_one_node: $node resolves to '$address', not a loopback address" >&2
    exit 1
}

work=$(mktemp -d /tmp/msexport-slurm.XXXXXX)
mkdir -p "$work/state" "$work/spool" "$build/bench"
started_pids=()
stop_cluster() {
    local status=$?
    if [[ -f $work/slurmctld.pid ]]; then
        SLURM_CONF="$work/slurm.conf" scontrol shutdown >/dev/null 2>&1 || true
    fi
    for pid_file in slurmd.pid slurmctld.pid munged.pid; do
        [[ -f $work/$pid_file ]] && started_pids+=("$(cat "$work/$pid_file")")
    done
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    done
    rm -rf "$work"
    exit "$status"
}
trap stop_cluster EXIT

dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 status=none
chmod 400 "$work/munge.key"
munged --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
    --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed"

memory_mb=$(awk '/MemTotal/ {print int($2 / 1024 / 2)}' /proc/meminfo)
cat >"$work/slurm.conf" <<EOF
ClusterName=msexport-bench
SlurmctldHost=$node($address)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
ReturnToService=2
MpiDefault=none
MinJobAge=600
NodeName=$node NodeAddr=$address CPUs=$cores RealMemory=$memory_mb State=UNKNOWN
PartitionName=bench Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$work/slurm.conf"
export USER=${USER:-$(id -un)}
slurmctld -c -i
slurmd -c
for _ in $(seq 60); do
    [[ $(sinfo -h -o %T 2>/dev/null) == idle ]] && break
    sleep 0.5
done
[[ $(sinfo -h -o %T) == idle ]] || { echo "slurm_one_node: the node did not come up" >&2; exit 1; }
echo "one-node Slurm up: $node ($address), $cores CPUs, state in $work"

# The archive: copies of one demo-sized acquisition under different names.
archive="$work/archive"
mkdir -p "$archive"
"$build/hostkit/simulator/msxsim" -o "$archive/acq0000.mzML" --functions 2 --scans 400 \
    --points 500 --precision 32 --compression zlib >/dev/null
for n in $(seq 1 $((files - 1))); do
    cp "$archive/acq0000.mzML" "$archive/$(printf 'acq%04d.mzML' "$n")"
done

front="$build/bin/msexport-host"
workflow=(snakemake -s "$source_dir/workflow/Snakefile" --directory "$work" --quiet
          --config "acquisitions=$archive" "msexport_host=$front")
# Snakemake's Slurm executor polls at most once a second only when asked for one or fewer checks
# a second; more is taken as "too many" and cut to one every 33 seconds.
slurm_options=(--slurm --jobs "$cores" --max-status-checks-per-second 1 --latency-wait 10
               --default-resources runtime=10 mem_mb=500)

cd "$work"
hyperfine --warmup 1 --runs "$runs" --export-markdown "$build/bench/slurm-one-node.md" \
    --prepare "rm -rf $work/out-front" \
    --prepare "rm -rf $work/out-local $work/.snakemake" \
    --prepare "rm -rf $work/out-slurm $work/.snakemake" \
    -n "msexport-host export -j $cores" \
    "$front export -j $cores -o $work/out-front $archive/*.mzML >/dev/null 2>&1" \
    -n "snakemake --cores $cores" \
    "${workflow[*]} output_dir=$work/out-local --cores $cores" \
    -n "snakemake --slurm --jobs $cores" \
    "${workflow[*]} output_dir=$work/out-slurm ${slurm_options[*]}"

# The last run's reports: the cluster's equal the local workflow's and the front command's.
compared=0
for report in "$work"/out-front/*.txt; do
    for other in out-local out-slurm; do
        cmp "$report" "$work/$other/$(basename "$report")"
    done
    compared=$((compared + 1))
done
echo "all $compared reports of the $files files equal in the three runs"
echo "results: $build/bench/slurm-one-node.md (machine shared with other builds: compare rows"
echo "of one run only)"
