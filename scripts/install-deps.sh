#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail
pkgs=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-serialport-dev qt6-image-formats-plugins qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk fonts-dejavu-core
  proj-bin
  libshp-dev gdal-bin libgdal-dev libsqlite3-dev
  strace
  libreoffice-calc python3-uno
  python3-qgis
  gpsbabel
  libvips-tools
  imagemagick
  poppler-utils
  clang libclang-rt-dev lld
  xdg-utils libfile-mimeinfo-perl
  desktop-file-utils appstream shared-mime-info
  dpkg-dev file man-db
  qt6-translations-l10n lintian
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
