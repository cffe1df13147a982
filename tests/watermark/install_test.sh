#!/bin/sh
# `cmake --install` of the watermark component under a scratch DESTDIR: both programs, each
# build's four templates as 1-bit BMPs of the page sizes (installed once, each build's names
# links to them), the two valid desktop entries and the English catalogue.
#   install_test.sh BUILD_DIR VELQOR_BIN PREFIX
set -eu
build=$1 bin=$2 prefix=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --component watermark >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { od -An -t"$1" -j"$2" -N"$3" "$4" | tr -d ' '; }

for queue in usb:_d.bmp net:_dn.bmp; do
  dir=$dest$bin/${queue%%:*}
  suffix=${queue#*:}
  [ -x "$dir/watermark" ] || fail "$dir/watermark missing"
  for page in WaterMark1A4:4960x7016 WaterMark1B5:4300x6070 WaterMark1200A4:9920x7016 WaterMark1200B5:8600x6070; do
    file=$dir/${page%%:*}$suffix
    if [ ! -f "$file" ]; then fail "$file missing"; continue; fi
    [ "$(readlink -f "$file")" = "$dest${bin%/bin}/templates/${page%%:*}.bmp" ] || fail "$file is not a link to the shared template"
    size="$(field u4 18 4 "$file")x$(field u4 22 4 "$file")"
    [ "$size" = "${page#*:}" ] || fail "$file is $size"
    [ "$(field u2 28 2 "$file")" = 1 ] || fail "$file is not 1 bit per pixel"
  done
  entry=$dest$prefix/share/applications/velqor-watermark-${queue%%:*}.desktop
  grep -qx "Exec=$bin/${queue%%:*}/watermark" "$entry" || fail "$entry does not start the ${queue%%:*} build"
  desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
done
[ -s "$dest${bin%/bin}/translations/watermark_en.qm" ] || fail "the English catalogue is missing"
[ -z "$(find "$dest" -name 'WaterMarkd*')" ] || fail "results installed"
[ "$(find "$dest" -type f -name 'WaterMark1*' | wc -l)" = 4 ] || fail "not four template files"

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$failures"
