#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test (the test of the
# allocator settings among them, built without the sanitizers in the same folder), then
# builds the fuzz targets with clang and replays their seeds and findings.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON -DVANTREL_TESTS=ON \
  -DCMAKE_CXX_FLAGS="-O1 -g"
cmake --build build/test -j "$jobs"
# The tests' folders on a memory file system where there is one: the import and export tests
# sync every file they write, a disk's wait each time, and the stopped-process loops write
# thousands. Every test still makes its own folders under TMPDIR.
tests_tmp=
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR==2 {print $4}')" -gt 4000000 ]; then
  tests_tmp=$(mktemp -d /dev/shm/vantrel-tests.XXXXXX)
  # Passable by others, as /tmp is: the tests of a second user reach folders made under it.
  chmod 0711 "$tests_tmp"
  trap 'rm -rf "$tests_tmp"' EXIT
fi
(cd build/test && TMPDIR=${tests_tmp:-${TMPDIR:-/tmp}} QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 900)
# The fuzz targets built with clang as well (and so every file of the libraries they use),
# each seed and finding run once through them.
FUZZ_JOBS=$jobs FUZZ_BUILD=build/fuzz-replay FUZZ_CXX_FLAGS="-O0 -g0" scripts/fuzz.sh --replay
