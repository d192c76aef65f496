#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_BENCH=ON
cmake --build build/release -j "$(nproc)"
VANTREL_HOME=$(scripts/program-home.sh)
export VANTREL_HOME
exec build/release/bin/vantrel "$@"
