#!/usr/bin/env bash
# Where the program keeps its files, by where it lies: in an installed tree (<prefix>/bin
# beside <prefix>/share/vantrel) the XDG data folder and the shipped data of share/vantrel;
# in a build-tree layout its own folder, as before. VANTREL_HOME wins in both.
set -u
probe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(dirname "$0")/check.sh"
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/share/vantrel" "$tmp/build/bin" "$tmp/own" "$tmp/home"
cp "$probe" "$tmp/prefix/bin/vantrel"
cp "$probe" "$tmp/build/bin/vantrel"
echo model >"$tmp/prefix/share/vantrel/igrf10.coef"
run() { (cd / && env ASAN_OPTIONS=detect_leaks=0 "$@"); }
field() { sed -n "s/^$1=//p"; }

out=$(run env -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" HOME="$tmp/home" "$tmp/prefix/bin/vantrel")
check "installed: seen as installed" 1 "$(field installed <<<"$out")"
check "installed: program folder" "$tmp/xdg/vantrel" "$(field home <<<"$out")"
[ -d "$tmp/xdg/vantrel" ] || { echo "installed: the program folder was not made"; fail=1; }
check "installed: the program folder is the user's alone" 700 "$(stat -c %a "$tmp/xdg/vantrel")"
check "installed: shipped model" "$tmp/prefix/share/vantrel/igrf10.coef" "$(field shipped <<<"$out")"

out=$(run env -u VANTREL_HOME -u XDG_DATA_HOME HOME="$tmp/home" "$tmp/prefix/bin/vantrel")
check "installed, no XDG_DATA_HOME: program folder" "$tmp/home/.local/share/vantrel" "$(field home <<<"$out")"

out=$(run env VANTREL_HOME="$tmp/own" XDG_DATA_HOME="$tmp/xdg2" "$tmp/prefix/bin/vantrel")
check "installed, VANTREL_HOME: program folder" "$tmp/own" "$(field home <<<"$out")"
check "installed, VANTREL_HOME without a model: shipped model" "$tmp/prefix/share/vantrel/igrf10.coef" \
  "$(field shipped <<<"$out")"
[ -e "$tmp/xdg2" ] && { echo "VANTREL_HOME set, yet the XDG folder was made"; fail=1; }
echo own >"$tmp/own/igrf10.coef"
out=$(run env VANTREL_HOME="$tmp/own" "$tmp/prefix/bin/vantrel")
check "installed, the program folder's own model" "$tmp/own/igrf10.coef" "$(field shipped <<<"$out")"

out=$(run env -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg3" HOME="$tmp/home" "$tmp/build/bin/vantrel")
check "build tree: not installed" 0 "$(field installed <<<"$out")"
check "build tree: program folder" "$tmp/build/bin" "$(field home <<<"$out")"
check "build tree: shipped model" "$tmp/build/bin/igrf10.coef" "$(field shipped <<<"$out")"
[ -e "$tmp/xdg3" ] && { echo "build tree: the XDG folder was made"; fail=1; }
# Nothing was written beside either executable.
check "beside the installed executable" "vantrel" "$(ls "$tmp/prefix/bin")"
exit $fail
