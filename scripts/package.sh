#!/usr/bin/env bash
# Builds the Debian package vantrel_<version>_<arch>.deb with CPack and prints its path; its
# debug symbols go into vantrel-dbgsym_<version>_<arch>.ddeb beside it.
#   scripts/package.sh                  from a Release build of its own (build/deb), made with
#                                       Debian's compiler and hardening flags (dpkg-buildflags)
#   scripts/package.sh <build folder>   from another configured build (the tests use build/test)
# JOBS=<n> limits the parallel compile jobs (default: every core).
# Install it with `sudo apt install ./vantrel_*.deb`; remove it with `sudo apt remove vantrel`
# (`sudo apt purge vantrel` also works, there is nothing more to purge).
set -euo pipefail
# A build folder given is taken from where the script was called.
[ -n "${1:-}" ] && build=$(realpath -m -- "$1")
cd "$(dirname "$0")/.."
build=${build:-$PWD/build/deb}
out=${VANTREL_PACKAGE_DIR:-$PWD/build/package}
jobs=${JOBS:-$(nproc)}
case $jobs in '' | *[!0-9]* | 0) echo "package.sh: JOBS must be a number above 0, not '$jobs'" >&2; exit 2 ;; esac
if [ "$build" = "$PWD" ] || [ -f "$build/CMakeLists.txt" ]; then
  echo "package.sh: $build is a source folder, not a build folder" >&2
  exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/install-deps.sh
  # Debian's flags: -g -O2, stack protector, format checks, _FORTIFY_SOURCE, relro, bind now.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DVANTREL_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
fi
# Only what is installed is built: the programs, the modules and the manual pages.
cmake --build "$build" -j "$jobs" --target vantrel_installed
mkdir -p "$out"
rm -f "$out"/vantrel_*.deb "$out"/vantrel-dbgsym_*.ddeb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
ls "$out"/vantrel_*.deb
