#!/bin/sh
# Runs a command in a private network namespace of its own, with loopback
# up and 10.77.0.1/24 on it (on loopback the kernel makes the whole /24
# local), for tests that need local addresses outside 127.0.0.0/8. No
# datagram sent inside can leave the machine. Needs root.
exec unshare -n sh -c 'ip link set lo up && ip addr add 10.77.0.1/24 dev lo && exec "$@"' netns "$@"
