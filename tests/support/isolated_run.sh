#!/bin/sh
# Runs a test in namespaces of its own, so that nothing else on the machine
# meets it and it meets nothing else:
# - System V IPC (unshare -i): the client's single-instance guard, a shared
#   memory segment and a semaphore that are otherwise system-wide;
# - network (unshare -n) with only loopback, up: fixed ports such as the
#   simulated server's 17177 and 8080, and Xvfb's abstract X sockets;
# - a temporary folder of its own (TMPDIR): Qt's key files of that IPC and
#   the test's scratch files. No dot in its name: the status bar's "save all"
#   adds ".txt" only to a path without any dot.
# The test command runs as root; anyone else gets a user namespace in which
# they are root.
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 <program> [arguments...]" >&2
    exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvanta-test-XXXXXX")
# Asked to keep a test's grabs, keep its scratch too: the user data folder and
# the client's log of an end-to-end test are in it.
if [ -n "${TAVRIX_E2E_KEEP_GRABS:-}${TAVRIX_SCENE_KEEP_GRABS:-}" ]; then
    echo "scratch folder kept: $scratch" >&2
else
    trap 'rm -rf "$scratch"' EXIT
fi
trap 'exit 143' TERM
trap 'exit 130' INT
userns=""
if [ "$(id -u)" -ne 0 ]; then
    userns="-r"
fi
status=0
TMPDIR=$scratch unshare $userns -i -n sh -c 'ip link set lo up && exec "$@"' isolated "$@" ||
    status=$?
exit "$status"
