#!/usr/bin/env bash
# The program starts offscreen in an empty program folder, stays up, and ends on request:
# by the signal asked for, not by a crash of its own on the way out. Up and idle, it holds
# no GDAL: its hundred libraries (about 25 MiB resident) load with the first GIS export; nor
# Qt Print Support, Qt Serial Port or shapelib, which load with the first print, clinometer
# port or shapefile.
set -u
exe=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
QT_QPA_PLATFORM=offscreen VANTREL_HOME=$home ASAN_OPTIONS=detect_leaks=0 "$exe" &
pid=$!
# Up once its start has written the program folder's path; then it must stay up a while.
for _ in $(seq 300); do
  [ -s "$home/dempath.dat" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program ended by itself (status $?)"
  exit 1
fi
for lib in libgdal libQt6PrintSupport libQt6SerialPort libshp; do
  if grep -q "$lib" "/proc/$pid/maps"; then
    echo "the program loaded $lib at its start"
    kill -KILL "$pid"
    exit 1
  fi
done
if [ ! -s "$home/dempath.dat" ]; then
  echo "the program never wrote dempath.dat into its program folder"
  kill -KILL "$pid"
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
# 143 is 128 + SIGTERM: ended by the request; anything else is a crash or an error on the way out.
if [ "$status" -ne 143 ] && [ "$status" -ne 0 ]; then
  echo "the program ended with status $status on request"
  exit 1
fi
echo "started and ended on request"
