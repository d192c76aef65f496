#!/usr/bin/env bash
# `cmake --install` to a temporary prefix: the tree holds what a desktop needs, the menu entry,
# metainfo and file kinds pass their validators, and the installed program starts offscreen
# in a fresh XDG data folder, finds its data from there, opens a point file given on the
# command line and writes nothing under the prefix.
set -u
build=$1
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail=0
bad() { echo "FAIL: $*"; fail=1; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }

id=org.vantrel.Vantrel
for f in bin/vantrel bin/vantrel-tiltrak-simulator bin/vantrel-make3d-stand-in \
  share/vantrel/igrf10.coef share/vantrel/def.dbf share/vantrel/calc_fill.py share/vantrel/manual/en.md share/vantrel/manual/ja.md \
  share/doc/vantrel/copyright share/doc/vantrel/changelog.gz share/man/man1/vantrel.1.gz \
  share/man/man1/vantrel-tiltrak-simulator.1.gz share/man/man1/vantrel-make3d-stand-in.1.gz \
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/vantrel.xml \
  share/icons/hicolor/scalable/apps/$id.svg; do
  [ -s "$prefix/$f" ] || bad "missing $f"
done
for s in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png
  [ -s "$png" ] || { bad "missing icon ${s}x${s}"; continue; }
  # The PNG header's width and height are the size the folder names.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${s}x${s}" ] || bad "icon ${s}x${s} is $dims"
done
for b in vantrel vantrel-tiltrak-simulator vantrel-make3d-stand-in; do
  [ -x "$prefix/bin/$b" ] || bad "$b is not executable"
  # Nothing of the build folder is looked up at run time.
  if readelf -d "$prefix/bin/$b" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then bad "$b searches the build folder"; fi
done
ls "$prefix/share/vantrel" | grep -q gitkeep && bad "placeholder files installed"

desktop-file-validate "$prefix/share/applications/$id.desktop" >"$tmp/dfv.log" 2>&1 || { cat "$tmp/dfv.log"; bad "desktop-file-validate"; }
grep -q '^Exec=vantrel %f$' "$prefix/share/applications/$id.desktop" || bad "Exec is not 'vantrel %f'"
grep -q '^Name\[ja\]=' "$prefix/share/applications/$id.desktop" || bad "no Japanese name"
appstreamcli validate --pedantic --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$tmp/as.log" 2>&1 || { cat "$tmp/as.log"; bad "appstreamcli validate"; }
grep -q '@' "$prefix/share/metainfo/$id.metainfo.xml" && grep -q '@[A-Z_]*@' "$prefix/share/metainfo/$id.metainfo.xml" && bad "metainfo holds an unset @VARIABLE@"
# The file kinds compile into a MIME database, stereonet magic included; every type the
# menu entry opens is a known one.
mkdir -p "$tmp/mime/packages"
cp "$prefix/share/mime/packages/vantrel.xml" "$tmp/mime/packages/"
update-mime-database "$tmp/mime" >"$tmp/mime.log" 2>&1 || { cat "$tmp/mime.log"; bad "update-mime-database"; }
grep -q 'text/x-vantrel-stereonet' "$tmp/mime/magic" 2>/dev/null || bad "no stereonet magic"
types=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/$id.desktop" | tr ';' ' ')
for t in $types; do
  grep -qx "$t" "$tmp/mime/types" || [ -e "/usr/share/mime/$t.xml" ] || bad "unknown file kind $t"
done

# The installed program, started from elsewhere with a fresh XDG data folder and a point file.
survey=$tmp/survey
mkdir -p "$survey/chisou_men" "$tmp/xdg"
printf '0,1,1, 10 ,Md,,N10E,20E,x,,,,,,,,,,,0,\r\n' >"$survey/chisou_men/points.csv"
touch "$tmp/stamp"
sleep 1
(cd / && exec env -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" HOME="$tmp/home" XDG_CACHE_HOME="$tmp/cache" \
  XDG_CONFIG_HOME="$tmp/config" QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/vantrel" "$survey/chisou_men/points.csv") >"$tmp/run.log" 2>&1 &
pid=$!
home=$tmp/xdg/vantrel
for _ in $(seq 1 120); do
  [ -s "$home/settei.ini" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
if ! kill -0 "$pid" 2>/dev/null; then
  cat "$tmp/run.log"
  bad "the installed program ended by itself"
else
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null
fi
pid=
[ -s "$home/dempath.dat" ] || bad "the first window did not set up the program folder $home"
# The point file given on the command line: its data folder and the file saved as current.
line3=$(sed -n '3p' "$home/settei.ini" 2>/dev/null | tr -d '\r')
line18=$(sed -n '18p' "$home/settei.ini" 2>/dev/null | tr -d '\r')
[ "$line3" = "$survey" ] || bad "data folder in settei.ini: '$line3', expected '$survey'"
[ "$line18" = "points.csv" ] || bad "point file in settei.ini: '$line18', expected 'points.csv'"
written=$(find "$prefix" -newer "$tmp/stamp" -print)
[ -z "$written" ] || bad "written under the prefix: $written"
[ -e "$tmp/home/.local/share/vantrel" ] && bad "the program folder went to \$HOME rather than XDG_DATA_HOME"

# GDAL, Qt Print Support with Qt Svg, Qt Serial Port and shapelib are modules of their own,
# loaded only when first used: the program does not load them at its start, and the
# installed export and SVG picture find their modules.
for m in gdal print serial shp; do
  [ -s "$prefix/lib/vantrel/modules/libvantrel_$m.so" ] || bad "missing lib/vantrel/modules/libvantrel_$m.so"
done
for lib in libgdal libQt6PrintSupport libQt6Svg libQt6SerialPort libshp; do
  readelf -d "$prefix/bin/vantrel" | grep NEEDED | grep -q "$lib" && bad "the program loads $lib at its start"
done
(cd / && exec env -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" HOME="$tmp/home" ASAN_OPTIONS=detect_leaks=0 \
  "$prefix/bin/vantrel" export-gis --data-folder "$survey" --all -o "$tmp/survey.gpkg") >"$tmp/export.log" 2>&1 ||
  { cat "$tmp/export.log"; bad "the installed export-gis failed"; }
[ -s "$tmp/survey.gpkg" ] || bad "the installed export-gis wrote no GeoPackage"
(cd / && exec env -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" HOME="$tmp/home" ASAN_OPTIONS=detect_leaks=0 \
  "$prefix/bin/vantrel" stereonet --points "$survey/chisou_men/points.csv" -o "$tmp/net.svg") >"$tmp/svg.log" 2>&1 ||
  { cat "$tmp/svg.log"; bad "the installed stereonet SVG failed"; }
grep -q '<svg' "$tmp/net.svg" 2>/dev/null || bad "the installed stereonet wrote no SVG"

# The installed programs explain themselves by their installed names, without a display:
# every program of bin/ answers --help on standard output with its usage line, status 0.
for prog in "$prefix"/bin/*; do
  b=$(basename "$prog")
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" HOME="$tmp/home" \
    ASAN_OPTIONS=detect_leaks=0 "$prog" --help 2>"$tmp/help.err")
  rc=$?
  [ $rc = 0 ] || bad "$b --help exits with $rc: $(cat "$tmp/help.err")"
  echo "$out" | grep -qiE "^(usage: )?$b( |$)" || bad "$b --help does not begin with its usage: $(echo "$out" | head -1)"
done
sim=$prefix/bin/vantrel-tiltrak-simulator
help=$(ASAN_OPTIONS=detect_leaks=0 "$sim" --help 2>&1) || bad "vantrel-tiltrak-simulator --help failed"
echo "$help" | head -1 | grep -q '^usage: vantrel-tiltrak-simulator ' || bad "the simulator's usage names '$(echo "$help" | head -1)'"
echo "$help" | grep -q -- '--records N' || bad "the simulator's help does not describe --records"
ASAN_OPTIONS=detect_leaks=0 "$sim" --records 1000 >/dev/null 2>"$tmp/sim.err" && bad "the simulator took 1000 records"
grep -q '^vantrel-tiltrak-simulator: --records' "$tmp/sim.err" || bad "the simulator's refusal: $(cat "$tmp/sim.err")"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VANTREL_HOME XDG_DATA_HOME="$tmp/xdg" HOME="$tmp/home" \
  ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/vantrel" --version 2>&1)
[ "$version" = "vantrel $(sed -n '1s/^vantrel (\([^)]*\)).*/\1/p' "$(dirname "$0")/../../packaging/debian/changelog")" ] ||
  bad "the installed vantrel --version says '$version', not the changelog's version"

[ $fail = 0 ] && echo "installed tree complete, validated, started"
exit $fail
