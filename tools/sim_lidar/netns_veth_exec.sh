#!/bin/sh
# Runs a command in a private network namespace with two veth pairs, both
# ends inside: va1 10.78.1.1/24 - vb1 10.78.1.2/24 and va2 10.78.2.1/24 -
# vb2 10.78.2.2/24, and a default route on va1, so that broadcasts to
# 255.255.255.255 leave through the namespace's own interfaces and never
# reach a real network. Needs root.
exec unshare -n sh -c '
set -e
ip link set lo up
ip link add va1 type veth peer name vb1
ip link add va2 type veth peer name vb2
ip addr add 10.78.1.1/24 dev va1
ip addr add 10.78.1.2/24 dev vb1
ip addr add 10.78.2.1/24 dev va2
ip addr add 10.78.2.2/24 dev vb2
for link in va1 vb1 va2 vb2; do ip link set "$link" up; done
ip route add default dev va1
exec "$@"' netns "$@"
