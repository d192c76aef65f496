#!/usr/bin/env bash
# Prints the program folder ./run.sh starts the program with: VANTREL_HOME when it is set,
# else the user's data folder (XDG), so that settings never live under build/ and a clean
# build never deletes them. The folder is made when missing.
set -euo pipefail
home=${VANTREL_HOME:-}
if [ -z "$home" ]; then
  data=${XDG_DATA_HOME:-}
  [ -n "$data" ] || data="$HOME/.local/share"
  home="$data/vantrel"
fi
# Made for the user alone; a folder that exists keeps its mode.
[ -d "$home" ] || mkdir -p -m 700 "$home"
printf '%s\n' "$home"
