#!/usr/bin/env bash
# ./run.sh's program folder: VANTREL_HOME when set, else the XDG data folder; never build/.
set -u
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
check "VANTREL_HOME set" "$tmp/own" "$(env VANTREL_HOME="$tmp/own" XDG_DATA_HOME="$tmp/xdg" "$script")"
check "XDG data folder" "$tmp/xdg/vantrel" "$(env -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" "$script")"
check "home's data folder" "$tmp/home/.local/share/vantrel" \
  "$(env -u VANTREL_HOME -u XDG_DATA_HOME HOME="$tmp/home" "$script")"
[ -d "$tmp/xdg/vantrel" ] || { echo "the folder was not made"; fail=1; }
check "the folder made is the user's alone" 700 "$(stat -c %a "$tmp/xdg/vantrel")"
# A folder that exists keeps the mode the user gave it.
mkdir -m 755 "$tmp/open"
env VANTREL_HOME="$tmp/open" "$script" >/dev/null
check "an existing folder keeps its mode" 755 "$(stat -c %a "$tmp/open")"
exit $fail
