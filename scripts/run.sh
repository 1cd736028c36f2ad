#!/usr/bin/env bash
# Sets up the machine, builds the deliverables and installs them into a prefix
# (./install unless one is given), then lists what was installed.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-install}")

bash scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTA_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
cmake --install build/release --prefix "$prefix"

echo "Installed into $prefix:"
sed "s|^$prefix/|  |" build/release/install_manifest.txt | sort
