#!/usr/bin/env bash
# Builds the run configuration with the benchmarks (./run.sh leaves them out) and runs every
# benchmark.
#   scripts/bench.sh [--check] [BENCHMARK ARGUMENTS...]
# --check: afterwards, says of every program whether each of its benchmarks ran to a figure
# (its JSON record has no error, the program ended with 0), names those that did not, and
# ends with 1 if any did not. Not part of the test command: it runs every benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
scripts/install-deps.sh
# The start-up benchmarks (bench_start, and bench_survey's first painting) draw on a display
# with a window manager: a private Xvfb server with openbox, needed by the benchmarks alone;
# the first view on a display (bench_survey) starts its own and clicks the program through it
# (xdotool; xprop from x11-utils sees the window manager ready).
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
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp 2>/dev/null &
  xvfb=$!
  sleep 1
  DISPLAY=$display openbox 2>/dev/null &
  wm=$!
  trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
  sleep 1
fi
records=$(mktemp -d)
failed=()
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  out=()
  [ "$check" -eq 1 ] && out=(--benchmark_out="$records/$name.json" --benchmark_out_format=json)
  status=0
  case "$b" in
    */bench_start) DISPLAY=${display:-$DISPLAY} "$b" "$@" "${out[@]}" || status=$? ;;
    # Its first painting on a display starts the program there; the rest draws offscreen.
    */bench_survey) QT_QPA_PLATFORM=offscreen DISPLAY=${display:-$DISPLAY} "$b" "$@" "${out[@]}" || status=$? ;;
    *) QT_QPA_PLATFORM=offscreen "$b" "$@" "${out[@]}" || status=$? ;;
  esac
  [ "$check" -eq 1 ] || continue
  [ "$status" -eq 0 ] || failed+=("$name: ended with status $status")
  # A benchmark that stopped (SkipWithError) is in the record with its reason.
  while IFS= read -r line; do
    [ -n "$line" ] && failed+=("$name: $line")
  done < <(/usr/bin/python3 - "$records/$name.json" <<'PY'
import json, sys
try:
    runs = json.load(open(sys.argv[1])).get("benchmarks", [])
except (OSError, ValueError) as e:
    print("no record of its benchmarks (%s)" % e)
    sys.exit()
for r in runs:
    if r.get("error_occurred"):
        print("%s: %s" % (r.get("name"), r.get("error_message", "")))
PY
)
done
rm -rf "$records"
if [ "$check" -eq 1 ]; then
  if [ ${#failed[@]} -gt 0 ]; then
    printf 'did not run to a figure:\n' >&2
    printf '  %s\n' "${failed[@]}" >&2
    exit 1
  fi
  echo "every benchmark ran to a figure"
fi
