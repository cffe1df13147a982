#!/bin/bash
# Rasterises the sample, CUPS's test page and the grey ramp as CUPS does for a colour job
# (gstoraster with the queue's PPD, 600 dpi) and measures the candidate screens on them.
# Usage: screens-bench.sh SCREEN_CHOICE SOURCE_DIR
set -euo pipefail
tool=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for doc in "$src/samples/sample.ps" /usr/share/cups/data/default-testpage.pdf "$src/samples/grey-ramp.ps"; do
  PPD=$src/packaging/ppd/TB7350DN.ppd /usr/lib/cups/filter/gstoraster 1 bench bench 1 \
    "Resolution=600dpi ColorMode=Color PageSize=A4" "$doc" > "$work/$(basename "${doc%.*}").ras" 2> /dev/null
done
"$tool" "$work/sample.ras" "$work/default-testpage.ras" "$work/grey-ramp.ras"
