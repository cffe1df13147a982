#!/bin/bash
# Real documents through the real chain: CUPS's own test page (PDF, rasterised by CUPS) on the
# network and the USB queue, where each of its seven colour circles must leave ink (red on the
# red plane, the others as black halftone) and no pixel may be on both planes; then the user's
# watermark, which must reach the page where the watermark tool's result has ink, while a queue
# without a result file still prints the job.
#   halftone-job.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"

ink() { "$PAGES" inks "$1" --box "$2"; }
count() { sed -n "s/.*$1=\([0-9]*\).*/\1/p"; }

for queue in TB7350DN_NET TB7350DN; do
  e2e_add_queue "$queue" "$queue" || { echo "FAIL: lpadmin $queue"; exit 1; }
  before=$(wc -l < "$E2E_PRINTER_OUT/pages.txt" 2>/dev/null || echo 0)
  id=$(pcupsd_submit -d "$queue" -o Resolution=600dpi -o ColorMode=Color /usr/share/cups/data/default-testpage.pdf)
  check "$queue: test page completed" "pcupsd_wait_job $id 180 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
  page=$(e2e_last_page)
  tail -n +"$((before + 1))" "$E2E_PRINTER_OUT/pages.txt" > "$E2E_WORK/pages"
  e2e_check_testpage "$queue" "$PAGES" "$page" "$E2E_WORK/pages"
done

# The network queue's A4 watermark result with ink in one box of the page, where the job's
# own page is white.
"$(dirname "$0")/watermark-result.py" "$E2E_VAR/watermark/WaterMarkdA4_dn.bmp"
"$PAGES" raster "$E2E_WORK/job.ras" --pages 1 --width 4958 --height 7017 --dpi 600 --space rgb
for queue in TB7350DN_NET TB7350DN; do
  id=$(pcupsd_submit -d "$queue" -o Resolution=600dpi -o WatermarkOptions=UserText "$E2E_WORK/job.ras")
  check "$queue: watermark job completed" "pcupsd_wait_job $id 120 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
  page=$(e2e_last_page)
  inside=$(ink "$page" 570,850,870,930 | count black)
  area=$(( (870 - 570) * 4960 / 1000 * ((930 - 850) * 7016 / 1000) ))
  if [ "$queue" = TB7350DN_NET ]; then
    check "$queue: the watermark is on the page ($inside of $area dots)" '[ "$inside" -ge $((area * 95 / 100)) ]'
  else
    # The USB queue has no result file: the page prints without a watermark.
    check "$queue: no watermark without a result file ($inside dots)" '[ "$inside" = 0 ]'
    check "$queue: the page's own ink printed" '[ "$(ink "$page" 0,0,1000,1000 | count black)" -gt 0 ]'
  fi
done
e2e_finish
