#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#   ./run.sh                 the program
#   ./run.sh --simulator     the program with the clinometer simulator as serial port 1
# Both use the same program folder (scripts/program-home.sh). The benchmarks are not built
# here; scripts/bench.sh builds and runs them.
set -euo pipefail
cd "$(dirname "$0")"
simulator=0
if [ "${1:-}" = "--simulator" ]; then
  simulator=1
  shift
fi
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF
cmake --build build/release -j "$(nproc)" --target vantrel vantrel_data tiltrak_sim make3d_stand_in
VANTREL_HOME=$(scripts/program-home.sh)
export VANTREL_HOME
if [ "$simulator" = 1 ]; then
  exec scripts/with-simulator.sh build/release/bin/tiltrak_sim build/release/bin/vantrel "$@"
fi
exec build/release/bin/vantrel "$@"
