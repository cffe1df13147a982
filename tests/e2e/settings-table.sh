#!/bin/bash
# Each Resolution and ColorMode choice of the network PPD, printed from PostScript through
# CUPS's own rasteriser, reaches the filter's job settings: the job start, the page header's
# resolution and raster geometry in the command stream, and whether the page has a red plane.
#   settings-table.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
e2e_add_queue TB7350DN_NET TB7350DN_NET || { echo "FAIL: lpadmin"; exit 1; }

cat >"$E2E_WORK/page.ps" <<'PS'
%!PS
<< /PageSize [595 842] >> setpagedevice
0 0 0 setrgbcolor 72 600 200 100 rectfill
1 0 0 setrgbcolor 320 300 200 100 rectfill
showpage
PS

# Resolution ColorMode | job start, resolution sent, A4 plane width and height | red plane
# 300dpi gives 300x300 only to colour jobs; a black-only job goes at 600x600.
CASES=(
  "600dpi  Color | StartOfJob0 600x600  4960 7016 | yes"
  "1200dpi Color | StartOfJob1 1200x600 4960 7016 | yes"
  "300dpi  Color | StartOfJob2 300x300  2480 3580 | yes"
  "200dpi  Color | StartOfJob3 200x200  1632 2268 | yes"
  "600dpi  Black | StartOfJob0 600x600  4960 7016 | no"
  "300dpi  Black | StartOfJob0 600x600  4960 7016 | no"
  "300dpi  Green | StartOfJob2 300x300  2480 3580 | -"
)
for c in "${CASES[@]}"; do
  IFS='|' read -r choice sent red <<<"$c"
  read -r resolution mode <<<"$choice"
  read -r start res width height <<<"$sent"
  red=${red// /}
  name="$resolution $mode"
  e2e_mark_printer
  id=$(pcupsd_submit -d TB7350DN_NET -o Resolution="$resolution" -o ColorMode="$mode" "$E2E_WORK/page.ps")
  check "$name: job completed" "pcupsd_wait_job $id 120 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
  stream=$(e2e_stream_since_mark)
  check "$name: job start $start" 'grep -qx "NET.Event=$start;" <<<"$stream"'
  check "$name: resolution $res" '[ "$(grep "^NET.Resolution=" <<<"$stream" | sort -u)" = "NET.Resolution=$res;" ]'
  check "$name: plane $width x $height" \
    'grep -qx "NET.RasterObject.Width=$width;" <<<"$stream" && grep -qx "NET.RasterObject.Height=$height;" <<<"$stream"'
  if [ "$red" != - ]; then
    inks=$("$PAGES" inks "$(e2e_last_page)")
    check "$name: black ink ($inks)" '[[ $inks =~ ^black=[1-9][0-9]*\ red=[0-9]+$ ]]'
    if [ "$red" = yes ]; then
      check "$name: red ink ($inks)" '[[ $inks =~ \ red=[1-9][0-9]*$ ]]'
    else
      check "$name: no red ink ($inks)" '[[ $inks =~ \ red=0$ ]]'
    fi
  fi
done
e2e_finish
