#!/usr/bin/env bash
# Builds the run configuration with the benchmarks (./run.sh leaves them out) and runs every
# benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_BENCH=ON
cmake --build build/release -j "$(nproc)"
for b in build/release/bin/bench_*; do [ -x "$b" ] && QT_QPA_PLATFORM=offscreen "$b" "$@"; done
