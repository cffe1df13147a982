#!/bin/sh
# Renders releaseadmin's tabs (both builds, in Chinese and in English) offscreen into PNGs,
# against the virtual printer.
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
for locale in zh_CN.UTF-8 en_US.UTF-8; do
  LANG=$locale $run --usb "--finger 张三 --finger Ann" -- "$build/tools/releaseadmin/releaseadmin-screenshots" "$out"
  LANG=$locale $run --lp "0:--finger 张三 --finger Ann" -- "$build/tools/releaseadmin/releaseadmin-lp-screenshots" "$out"
done
ls "$out"/releaseadmin*.png
