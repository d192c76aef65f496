#!/usr/bin/env bash
# Makes the picture of a small survey in QGIS shown in the README (docs/qgis_survey.png) and
# in the user's manual (docs/manual/pictures/qgis_survey.png): a survey folder made here,
# exported by the program (`vantrel export-gis --project`), opened and rendered by PyQGIS
# offscreen with the style the export wrote.
#   scripts/qgis_survey_picture.sh             both pictures, with the program built here in
#                                              build/release (as ./run.sh builds it)
#   VANTREL=build/test/bin/vantrel scripts/qgis_survey_picture.sh     with a program built already
#   scripts/qgis_survey_picture.sh OUT.png     one picture, elsewhere
# The picture is the same byte for byte at every run with the same program and QGIS.
# Needs PyQGIS (Debian's python3-qgis, for /usr/bin/python3; PYQGIS_PYTHON names another).
set -euo pipefail
# Paths given are the caller's: made absolute before going to the source tree.
vantrel=${VANTREL:+$(realpath -m "$VANTREL")}
outputs=()
for out in "$@"; do outputs+=("$(realpath -m "$out")"); done
cd "$(dirname "$0")/.."

python=${PYQGIS_PYTHON:-/usr/bin/python3}
if ! [ -x "$python" ] || ! "$python" -c "import qgis.core" 2>/dev/null; then
  echo "qgis_survey_picture: PyQGIS is missing: $python cannot import qgis.core." >&2
  echo "Install python3-qgis (scripts/install-deps.sh installs it) and run this again." >&2
  exit 1
fi

if [ -z "$vantrel" ]; then
  # The program as the sources are now, so that the picture shows the style they export.
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
  cmake --build build/release -j "$(nproc)" --target vantrel
  vantrel=build/release/bin/vantrel
fi
if ! [ -x "$vantrel" ]; then
  echo "qgis_survey_picture: no program at $vantrel" >&2
  exit 1
fi

if [ ${#outputs[@]} -eq 0 ]; then
  outputs=(docs/qgis_survey.png docs/manual/pictures/qgis_survey.png)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
# A program folder of its own (settings in JGD2000): the export reads no settings of yours.
"$python" scripts/qgis_survey_picture.py survey "$work/survey" "$work/home"
VANTREL_HOME="$work/home" "$vantrel" export-gis --data-folder "$work/survey" --all -o "$work/out/survey.gpkg" --project
"$python" scripts/qgis_survey_picture.py render "$work/out/survey.qgz" "$work/survey.png"
# 256 colours hold the picture (a quarter of the bytes); without ImageMagick it stays in full colour.
if command -v convert >/dev/null; then
  convert "$work/survey.png" -strip -dither None -colors 256 "PNG8:$work/small.png"
  mv "$work/small.png" "$work/survey.png"
fi
for out in "${outputs[@]}"; do
  cp "$work/survey.png" "$out"
  echo "wrote $out"
done
