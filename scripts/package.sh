#!/usr/bin/env bash
# Builds the Debian package vantrel_<version>_<arch>.deb with CPack and prints its path.
#   scripts/package.sh                  from the Release build of ./run.sh (build/release)
#   scripts/package.sh <build folder>   from another configured build (the tests use build/test)
# Install it with `sudo apt install ./vantrel_*.deb`; remove it with `sudo apt remove vantrel`.
set -euo pipefail
# A build folder given is taken from where the script was called.
[ -n "${1:-}" ] && build=$(realpath -m -- "$1")
cd "$(dirname "$0")/.."
build=${build:-$PWD/build/release}
out=${VANTREL_PACKAGE_DIR:-$PWD/build/package}
if [ "$build" = "$PWD" ] || [ -f "$build/CMakeLists.txt" ]; then
  echo "package.sh: $build is a source folder, not a build folder" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
fi
# Only what is installed is built (a Release build with the tests off builds nothing else).
cmake --build "$build" -j "$(nproc)" --target vantrel vantrel_gdal vantrel_print vantrel_serial vantrel_shp vantrel_data tiltrak_sim \
  make3d_stand_in
mkdir -p "$out"
rm -f "$out"/vantrel_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
ls "$out"/vantrel_*.deb
