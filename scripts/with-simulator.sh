#!/usr/bin/env bash
# Runs a program with the clinometer simulator as its first serial port:
#   scripts/with-simulator.sh SIMULATOR PROGRAM [ARGS...]
# The simulator plays a clinometer holding 45 records on a pseudo-terminal linked in a
# private folder; the link goes first in VANTREL_SERIAL_PORTS, so the clinometer window
# counts it as port 1. The simulator is stopped when the program ends.
set -euo pipefail
sim=$1
program=$2
shift 2
link_dir=$(mktemp -d)
link="$link_dir/tiltrak"
"$sim" --records 45 --link "$link" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$link_dir"' EXIT
for _ in $(seq 200); do
  [ -e "$link" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "the clinometer simulator did not start" >&2; exit 1; }
  sleep 0.05
done
[ -e "$link" ] || { echo "the clinometer simulator did not start" >&2; exit 1; }
VANTREL_SERIAL_PORTS="$link${VANTREL_SERIAL_PORTS:+:$VANTREL_SERIAL_PORTS}" "$program" "$@"
