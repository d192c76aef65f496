#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test; then the test
# of the allocator settings, which the sanitizers compile out, from a Release build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON -DVANTREL_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g"
cmake --build build/test -j "$jobs"
cd build/test
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 900
cd ../..
cmake -S . -B build/heap -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=ON
cmake --build build/heap -j "$jobs" --target test_heap
QT_QPA_PLATFORM=offscreen build/heap/bin/test_heap
