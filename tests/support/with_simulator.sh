#!/usr/bin/env bash
# ./run.sh --simulator: the program gets the simulator's device as its first serial port
# and its own program folder, its exit status comes back, and the simulator is gone after.
set -u
script=$1
sim=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
cat > "$tmp/program" <<'PROGRAM'
#!/usr/bin/env bash
first=${VANTREL_SERIAL_PORTS%%:*}
printf '%s\n%s\n%s\n' "$first" "$VANTREL_SERIAL_PORTS" "$VANTREL_HOME" > "$OUT"
[ -c "$(readlink -f "$first")" ] && echo device >> "$OUT"
exit 7
PROGRAM
chmod +x "$tmp/program"
OUT="$tmp/seen" VANTREL_HOME="$tmp/home" VANTREL_SERIAL_PORTS=/dev/ttyUSB9 "$script" "$sim" "$tmp/program"
status=$?
[ "$status" = 7 ] || { echo "exit status: expected 7, got $status"; fail=1; }
mapfile -t seen < "$tmp/seen"
link=${seen[0]:-}
[ "${seen[1]:-}" = "$link:/dev/ttyUSB9" ] || { echo "ports: got '${seen[1]:-}'"; fail=1; }
[ "${seen[2]:-}" = "$tmp/home" ] || { echo "program folder: got '${seen[2]:-}'"; fail=1; }
[ "${seen[3]:-}" = device ] || { echo "the first port '$link' was no terminal device"; fail=1; }
[ -n "$link" ] && [ ! -e "$link" ] || { echo "the simulator's link is still there"; fail=1; }
pgrep -f -- "--link $link" > /dev/null && { echo "the simulator still runs"; fail=1; }
exit $fail
