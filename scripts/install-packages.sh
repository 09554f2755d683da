#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. As root it installs what is missing;
# otherwise it prints the one command that would, and fails.
set -euo pipefail

native_packages=(
    cmake ninja-build g++ make pkg-config python3
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    libpugixml-dev libexpat1-dev zlib1g-dev libmsnumpress-dev libdeflate-dev libisal-dev libssl-dev
    locales python3-pymzml openms-doc
)
windows_packages=(g++-mingw-w64-i686-posix wine wine32:i386)
# The host kit as a tool: pictures of trace files, the Debian package's dependency list, the
# workflow, the one-node Slurm of its benchmark, the check of the manual pages, and the watch's
# inotify events.
host_tool_packages=(python3-matplotlib dpkg-dev snakemake slurm-wlm munge hyperfine man-db groff-base
                    python3-watchdog)

wanted=("${native_packages[@]}" "${host_tool_packages[@]}")
if [[ "${MSEXPORT_SKIP_WINDOWS:-0}" != 1 ]]; then
    wanted+=("${windows_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

needs_i386=0
for package in "${missing[@]}"; do
    [[ "$package" == *:i386 ]] && needs_i386=1
done

if [[ $(id -u) -ne 0 ]]; then
    echo "msexport needs these Debian packages; install them with:" >&2
    prefix=""
    [[ $needs_i386 -eq 1 ]] && prefix="dpkg --add-architecture i386 && apt-get update && "
    echo "  sudo sh -c '${prefix}apt-get install -y --no-install-recommends ${missing[*]}'" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
if [[ $needs_i386 -eq 1 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
