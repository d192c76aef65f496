#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_BENCH=ON
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bin/bench_*; do [ -x "$b" ] && QT_QPA_PLATFORM=offscreen "$b"; done
