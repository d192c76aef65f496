#!/usr/bin/env bash
# The program runs; a second copy started with a point file (a relative name, from the data
# folder, as a file manager may pass it) hands the file to the running copy and ends at once;
# the running copy opens it (the basic settings name it) and stays up. Another copy started
# with a file that is not there ends as well, and the running copy still stays up. A copy
# started with serial ports of its own says on its standard error that they were not used.
set -u
exe=$1
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
home=$tmp/home
data="$tmp/survey 1"
mkdir -p "$home" "$data/chisou_men"
printf 'English\r\n' >"$home/Language.set"
printf '0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,\r\n' >"$data/chisou_men/p 1.csv"
export QT_QPA_PLATFORM=offscreen VANTREL_HOME=$home ASAN_OPTIONS=detect_leaks=0
"$exe" &
pid=$!
for _ in $(seq 300); do
  [ -s "$home/dempath.dat" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$home/dempath.dat" ] || { echo "the running copy did not start"; exit 1; }

(cd "$data" && timeout 60 "$exe" "chisou_men/p 1.csv")
check "the second copy ends at once, without a message" 0 "$?"
for _ in $(seq 300); do
  grep -qa "p 1.csv" "$home/settei.ini" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
grep -qa "p 1.csv" "$home/settei.ini" 2>/dev/null || { echo "the running copy did not open the point file"; fail=1; }

timeout 60 "$exe" "$tmp/not there.txt"
check "a copy given a missing file ends" 0 "$?"
# The running copy answers the next copy only once it has taken the last request.
timeout 60 "$exe" "$data/chisou_men/p 1.csv"
check "and the next one" 0 "$?"
# A start with serial ports of its own: the running copy keeps its ports, and this start says
# so on its standard error (and in a message box, which nobody closes here) before it ends.
VANTREL_SERIAL_PORTS=/tmp/vantrel-no-such-port timeout 20 "$exe" 2>"$tmp/ports.err"
grep -q "VANTREL_SERIAL_PORTS=/tmp/vantrel-no-such-port" "$tmp/ports.err" &&
  grep -q "quit Vantrel (File > End) and start it again" "$tmp/ports.err" ||
  { echo "a start with its own serial ports did not say they were not used:"; cat "$tmp/ports.err"; fail=1; }
kill -0 "$pid" 2>/dev/null || { echo "the running copy ended"; exit 1; }
kill -TERM "$pid"
wait "$pid"
status=$?
pid=
if [ "$status" -ne 143 ] && [ "$status" -ne 0 ]; then
  echo "the running copy ended with status $status on request"
  fail=1
fi
exit $fail
