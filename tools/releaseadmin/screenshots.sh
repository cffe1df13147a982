#!/bin/sh
# Renders releaseadmin's tabs (both builds) offscreen into PNGs, against the virtual printer.
#   tools/releaseadmin/screenshots.sh BUILD_DIR [OUT_DIR]    (OUT_DIR: docs/screenshots)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
out=${2:-$root/docs/screenshots}
mkdir -p "$out"
ninja -C "$build" -j2 vprinter-usb releaseadmin-screenshots releaseadmin-lp-screenshots
run="/usr/bin/python3 $root/tests/support/usb/run_with_printer.py --frontend $build/vprinter/usb/vprinter-usb"
export QT_QPA_PLATFORM=offscreen
$run --usb "--finger 张三 --finger Ann" -- "$build/tools/releaseadmin/releaseadmin-screenshots" "$out"
$run --lp "0:--finger 张三 --finger Ann" -- "$build/tools/releaseadmin/releaseadmin-lp-screenshots" "$out"
ls "$out"/releaseadmin*.png
