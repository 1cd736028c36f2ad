#!/usr/bin/env bash
# Sets up the machine, builds the deliverables and installs them into a prefix
# (./install unless one is given), lists what was installed and then starts
# the desktop client tavrix_ui on the user's display. Arguments after the
# prefix go to the client (for instance -multi). JOBS=N builds with N parallel
# jobs instead of one per core.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-install}")
shift || true

bash scripts/setup.sh

# Let ccache reuse objects between checkouts in different folders (CI clones anew).
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTA_BUILD_TESTS=OFF
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "JOBS must be a positive number of build jobs, not '$jobs'." >&2
    exit 2
fi
cmake --build build/release -j "$jobs"
cmake --install build/release --prefix "$prefix"

echo "Installed into $prefix:"
sed "s|^$prefix/|  |" build/release/install_manifest.txt | sort

client="$prefix/bin/tavrix_ui"
if [ ! -x "$client" ]; then
    echo "The client was not built (KORVANTA_BUILD_CLIENT is off): nothing to start."
    exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): start $client from a desktop session."
    exit 0
fi
echo "Starting $client"
exec "$client" "$@"
