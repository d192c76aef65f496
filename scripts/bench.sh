#!/usr/bin/env bash
# Builds the run configuration with the benchmarks (./run.sh leaves them out) and runs every
# benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The start-up benchmark (bench_start) draws on a display with a window manager: a private
# Xvfb server with openbox, needed by the benchmarks alone; the first view on a display
# (bench_survey) starts its own and clicks the program through it (xdotool; xprop from
# x11-utils sees the window manager ready).
bench_pkgs=(xvfb openbox xdotool x11-utils)
missing=()
for p in "${bench_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_BENCH=ON
cmake --build build/release -j "$(nproc)"
display=""
if [ -z "${DISPLAY:-}" ]; then
  display=":$((90 + RANDOM % 9))"
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp &
  xvfb=$!
  sleep 1
  DISPLAY=$display openbox &
  wm=$!
  trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
  sleep 1
fi
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  case "$b" in
    */bench_start) DISPLAY=${display:-$DISPLAY} "$b" "$@" ;;
    *) QT_QPA_PLATFORM=offscreen "$b" "$@" ;;
  esac
done
