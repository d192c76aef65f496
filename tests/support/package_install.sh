#!/usr/bin/env bash
# The Debian package as scripts/package.sh makes it on a fresh clone: from a build folder of
# its own that does not exist yet, so the script configures it with Debian's flags and builds
# what it installs by itself (nothing of the test build stands in). Its dependencies are the
# run-time packages only, it holds the licence, changelog and manual pages, its programs are
# stripped with their debug symbols in the -dbgsym package, lintian (when installed) finds
# no error and no warning, it installs into a fresh dpkg root, the installed program starts
# offscreen to its first window there, and removing then purging it leaves no file behind.
# When the machine's package lists are there, apt also checks that `apt install
# ./vantrel_*.deb` would resolve every dependency.
set -u
package_script=$1
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

if ! JOBS=${VANTREL_PACKAGE_JOBS:-3} VANTREL_PACKAGE_DIR="$tmp/out" "$package_script" "$tmp/build" >"$tmp/package.log" 2>&1; then
  cat "$tmp/package.log"
  echo "scripts/package.sh failed on a fresh build folder"
  exit 1
fi
deb=$(tail -1 "$tmp/package.log")
[ -f "$deb" ] || { cat "$tmp/package.log"; echo "no package was made"; exit 1; }
case $(basename "$deb") in vantrel_*_*.deb) ;; *) bad "package name $(basename "$deb")" ;; esac

depends=$(dpkg-deb -f "$deb" Depends)
for d in fonts-noto-cjk fonts-dejavu-core qt6-image-formats-plugins xdg-utils libqt6widgets6 libqt6serialport6; do
  echo "$depends" | grep -qw -- "$d" || bad "Depends lacks $d: $depends"
done
# Build and test tools are not run-time dependencies.
for d in cmake ninja-build g++ libgtest-dev gdal-bin proj-bin gpsbabel imagemagick; do
  echo "$depends" | grep -qw -- "$d" && bad "Depends names the build or test tool $d"
done
echo "$depends" | grep -q -- '-dev' && bad "Depends names a -dev package: $depends"

# The programs and modules are stripped; their debug symbols are in the -dbgsym package, under
# each one's build id.
ddeb=$(ls "$tmp"/out/vantrel-dbgsym_*.ddeb 2>/dev/null | head -1)
[ -f "$ddeb" ] || bad "no vantrel-dbgsym package beside the package"
mkdir -p "$tmp/unpacked" "$tmp/dbgsym"
dpkg-deb -x "$deb" "$tmp/unpacked"
[ -f "$ddeb" ] && dpkg-deb -x "$ddeb" "$tmp/dbgsym"
for f in usr/bin/vantrel usr/bin/vantrel-tiltrak-simulator usr/bin/vantrel-make3d-stand-in \
  usr/lib/vantrel/modules/libvantrel_gdal.so usr/lib/vantrel/modules/libvantrel_print.so \
  usr/lib/vantrel/modules/libvantrel_serial.so usr/lib/vantrel/modules/libvantrel_shp.so; do
  elf=$tmp/unpacked/$f
  [ -f "$elf" ] || continue
  readelf -S "$elf" | grep -qE '\.(symtab|debug_info)' && bad "$f is not stripped"
  id=$(readelf -n "$elf" | sed -n 's/.*Build ID: *//p')
  [ -n "$id" ] || { bad "$f has no build id"; continue; }
  [ -s "$tmp/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || bad "no debug symbols of $f in the -dbgsym package"
done
# What Debian asks of every package: the licence, the changelog, a manual page per program.
for f in usr/share/doc/vantrel/copyright usr/share/doc/vantrel/changelog.gz usr/share/vantrel/manual/en.md usr/share/vantrel/manual/ja.md \
  usr/share/man/man1/vantrel.1.gz usr/share/man/ja/man1/vantrel.1.gz usr/share/man/man1/vantrel-tiltrak-simulator.1.gz usr/share/man/man1/vantrel-make3d-stand-in.1.gz; do
  [ -s "$tmp/unpacked/$f" ] || bad "the package lacks /$f"
done
top=$(zcat "$tmp/unpacked/usr/share/doc/vantrel/changelog.gz" 2>/dev/null | head -1)
version=$(dpkg-deb -f "$deb" Version)
case $top in "vantrel ($version) "*) ;; *) bad "the changelog's last entry '$top' is not version $version" ;; esac
if command -v man >/dev/null; then
  for page in "$tmp"/unpacked/usr/share/man/man1/*.1.gz "$tmp"/unpacked/usr/share/man/ja/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || bad "$(basename "$page"): $warnings"
  done
fi

# lintian: no error and no warning (its informational notes are left as they are).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1
  while read -r severity rest; do
    case $severity in E: | W:) bad "lintian: $severity $rest" ;; esac
  done <"$tmp/lintian.log"
else
  echo "lintian is not installed: the package was not checked with it"
fi

# A fresh dpkg root: an empty package database, nothing else.
root=$tmp/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpk() { dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null "$@"; }
dpk -i "$deb" >"$tmp/dpkg-i.log" 2>&1 || { cat "$tmp/dpkg-i.log"; bad "dpkg -i into the fresh root"; }
dpkg --root="$root" -s vantrel 2>/dev/null | grep -q '^Status: install ok installed' || bad "not installed in the root"
for f in usr/bin/vantrel usr/bin/vantrel-tiltrak-simulator usr/bin/vantrel-make3d-stand-in \
  usr/lib/vantrel/modules/libvantrel_gdal.so usr/lib/vantrel/modules/libvantrel_print.so \
  usr/lib/vantrel/modules/libvantrel_serial.so usr/lib/vantrel/modules/libvantrel_shp.so usr/share/vantrel/igrf10.coef usr/share/applications/org.vantrel.Vantrel.desktop \
  usr/share/metainfo/org.vantrel.Vantrel.metainfo.xml usr/share/mime/packages/vantrel.xml \
  usr/share/icons/hicolor/scalable/apps/org.vantrel.Vantrel.svg; do
  [ -s "$root/$f" ] || bad "the package did not install /$f"
done

# The installed program as the menu entry starts it (its Exec line without a file, the
# root's bin first on the PATH), in a fresh XDG data folder.
read -r -a exec_line <<<"$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.vantrel.Vantrel.desktop" | sed 's/ %f$//')"
[ "${exec_line[0]:-}" = vantrel ] || bad "the menu entry starts '${exec_line[*]:-}'"
xdg=$tmp/xdg
mkdir -p "$xdg"
touch "$tmp/stamp"
(cd / && exec env -u VANTREL_HOME PATH="$root/usr/bin:$PATH" XDG_DATA_HOME="$xdg" QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=0 "${exec_line[@]}") >"$tmp/run.log" 2>&1 &
pid=$!
for _ in $(seq 1 120); do
  [ -s "$xdg/vantrel/dempath.dat" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
sleep 1
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null
else
  cat "$tmp/run.log"
  bad "the installed program ended by itself"
fi
pid=
[ -s "$xdg/vantrel/dempath.dat" ] || bad "the first window did not set up the program folder"
written=$(find "$root/usr" -newer "$tmp/stamp" -print)
[ -z "$written" ] || bad "the program wrote into the installed tree: $written"

dpk -r vantrel >"$tmp/dpkg-r.log" 2>&1 || { cat "$tmp/dpkg-r.log"; bad "dpkg -r"; }
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$left" ] || bad "left behind after removal: $left"
# Removed, the package is still known to dpkg, so that a purge (apt purge) finds it.
dpkg --root="$root" -s vantrel 2>/dev/null | grep -q '^Status: deinstall ok config-files' ||
  bad "after removal the package is not left to purge: $(dpkg --root="$root" -s vantrel 2>&1 | grep Status)"
dpk --purge vantrel >"$tmp/dpkg-p.log" 2>&1 || { cat "$tmp/dpkg-p.log"; bad "dpkg --purge after the removal"; }
grep -q "isn't installed" "$tmp/dpkg-p.log" && bad "the purge found nothing to purge"
dpkg --root="$root" -s vantrel >/dev/null 2>&1 && bad "still known after the purge"

# Every declared dependency is to be had from the machine's package sources.
if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  if ! apt-get install -s -q "$deb" >"$tmp/apt.log" 2>&1 || ! grep -q '^Inst vantrel ' "$tmp/apt.log"; then
    cat "$tmp/apt.log"
    bad "apt cannot install the package's dependencies"
  fi
else
  echo "no package lists on this machine: the apt check was left out"
fi

# On a machine of its own (CI), as root, and asked for: the real install with apt, the
# desktop's databases updated by their triggers, the program started, the removal clean.
if [ "${VANTREL_SYSTEM_PACKAGE_TEST:-}" = 1 ] && [ "$(id -u)" = 0 ]; then
  if dpkg -s vantrel >/dev/null 2>&1; then
    bad "vantrel is installed on this machine already; the system test leaves it alone"
  else
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$tmp/apt-i.log" 2>&1 || { cat "$tmp/apt-i.log"; bad "apt install"; }
    grep -q 'org.vantrel.Vantrel.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null ||
      bad "the menu entry is not in the desktop database"
    grep -q 'text/x-vantrel-stereonet' /usr/share/mime/types 2>/dev/null || bad "the file kind is not in the MIME database"
    sys=$tmp/sysxdg
    mkdir -p "$sys"
    (cd / && exec env -u VANTREL_HOME XDG_DATA_HOME="$sys" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
      /usr/bin/vantrel) >"$tmp/sysrun.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 120); do
      [ -s "$sys/vantrel/dempath.dat" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
    [ -s "$sys/vantrel/dempath.dat" ] || { cat "$tmp/sysrun.log"; bad "the installed program did not start"; }
    files=$(dpkg -L vantrel | while read -r f; do [ -f "$f" ] && echo "$f"; done)
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vantrel >"$tmp/apt-r.log" 2>&1 || { cat "$tmp/apt-r.log"; bad "apt remove"; }
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vantrel >"$tmp/apt-p.log" 2>&1 || { cat "$tmp/apt-p.log"; bad "apt purge after apt remove"; }
    for f in $files; do [ -e "$f" ] && bad "left behind: $f"; done
    grep -q 'text/x-vantrel-stereonet' /usr/share/mime/types 2>/dev/null && bad "the file kind stayed in the MIME database"
  fi
fi

[ $fail = 0 ] && echo "package built, checked, installed into a fresh root, started, removed and purged"
exit $fail
