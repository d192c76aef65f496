#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for a given time each, at most FUZZ_JOBS (3) at once:
#   scripts/fuzz.sh <seconds> [target...]      (no target: all of fuzz/corpus/)
#   scripts/fuzz.sh --replay [target...]       builds them and runs each seed and finding once
# Builds them with clang in build/fuzz first (FUZZ_BUILD, with FUZZ_CXX_FLAGS, "-O1 -g"
# unless set). ./test.sh replays them all in build/fuzz-replay at -O0 without debug
# information, which clang builds in a third of the time, so that a change breaking the
# clang build, a warning of clang's or a target fails the tests.
# The seeds in fuzz/corpus stay as they are: what a run learns goes to
# <build>/corpus/<target>, crashing inputs to <build>/crashes/<target> (copy one into
# fuzz/findings/<target>/ once it is mended, so the tests replay it).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:?usage: scripts/fuzz.sh <seconds>|--replay [target...]}
shift
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < <(ls fuzz/corpus); fi
jobs=${FUZZ_JOBS:-3}
out=${FUZZ_BUILD:-build/fuzz}
flags=${FUZZ_CXX_FLAGS:--O1 -g}

# CMAKE_CXX_COMPILER_LAUNCHER (e.g. ccache) is taken from the environment when set.
launcher=()
[ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
# lld links the two dozen sanitized executables in a fraction of the default linker's time.
linker=()
command -v ld.lld >/dev/null && linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
                                         -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON \
  -DVANTREL_TESTS=OFF -DVANTREL_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" "${launcher[@]}" "${linker[@]}" >/dev/null
if [ "$secs" = --replay ]; then
  # Every target of fuzz/CMakeLists.txt is built, whether or not it has seeds yet.
  cmake --build "$out" -j "$jobs" --target fuzz_all
  export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
  failed=0
  for t in "${targets[@]}"; do
    mapfile -d '' inputs < <(find "fuzz/corpus/$t" "fuzz/findings/$t" -type f ! -name .gitkeep -print0 2>/dev/null)
    if [ ${#inputs[@]} -eq 0 ]; then echo "fuzz_$t: no seed to replay"; failed=1; continue; fi
    # Given files, libFuzzer runs each once and stops at the first crash or sanitizer report.
    if "$out/bin/fuzz_$t" -detect_leaks=0 "${inputs[@]}" >"$out/replay_$t.log" 2>&1; then
      echo "fuzz_$t: ${#inputs[@]} inputs"
    else
      echo "fuzz_$t: FAILED (see $out/replay_$t.log)"; tail -n 30 "$out/replay_$t.log"; failed=1
    fi
  done
  exit $failed
fi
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
