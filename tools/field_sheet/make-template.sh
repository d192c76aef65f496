#!/bin/sh
# Rebuilds data/field_sheet/field_sheet.xls, the field input sheet template shipped with the
# program, from field_sheet.xml (the Excel 2003 XML form, easy to read and edit) with
# LibreOffice Calc. The sheet is named "sheet1" and the cells B3 to B6 take the map name,
# latitude, longitude and point number, as the basic settings offer them.
set -e
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../data/field_sheet"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/field_sheet.xml" "$work/field_sheet.xml"
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to 'xls:MS Excel 97' --outdir "$work" \
  "$work/field_sheet.xml" >/dev/null
mkdir -p "$out"
cp "$work/field_sheet.xls" "$out/field_sheet.xls"
