#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for a given time each, at most FUZZ_JOBS (3) at once:
#   scripts/fuzz.sh <seconds> [target...]      (no target: all of fuzz/corpus/)
# Builds them with clang in build/fuzz first. The seeds in fuzz/corpus stay as they are: what
# a run learns goes to build/fuzz/corpus/<target>, crashing inputs to build/fuzz/crashes/<target>
# (copy one into fuzz/findings/<target>/ once it is mended, so ./test.sh replays it).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:?usage: scripts/fuzz.sh <seconds> [target...]}
shift
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < <(ls fuzz/corpus); fi
jobs=${FUZZ_JOBS:-3}
out=build/fuzz

cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON \
  -DVANTREL_TESTS=OFF -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build "$out" -j "$jobs" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
run_one() {
  local t=$1 secs=$2 out=$3
  mkdir -p "$out/corpus/$t" "$out/crashes/$t" "$out/logs"
  "$out/bin/fuzz_$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$t/" "$out/corpus/$t" "fuzz/corpus/$t" \
    >"$out/logs/$t.log" 2>&1 || true
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$t.log" | grep -o '[0-9]*$' || true)
  echo "$t: ${runs:-?} runs, $(find "$out/crashes/$t" -type f | wc -l) crashing inputs in $out/crashes/$t"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$secs" "$out"
