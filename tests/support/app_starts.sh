#!/usr/bin/env bash
# The program starts offscreen in an empty program folder, stays up, and ends on request.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
QT_QPA_PLATFORM=offscreen VANTREL_HOME=$home ASAN_OPTIONS=detect_leaks=0 "$exe" &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program ended by itself (status $?)"
  exit 1
fi
kill -TERM "$pid"
wait "$pid" 2>/dev/null
echo "started and ended on request"
