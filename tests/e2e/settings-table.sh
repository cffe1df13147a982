#!/bin/bash
# Each Resolution and ColorMode choice of the network PPD, and its page sizes, printed from
# PostScript through CUPS's own rasteriser, reach the filter's job settings: the job start,
# the page header's resolution, media size and raster geometry in the command stream, and
# whether the page has a red plane.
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

# Resolution ColorMode PageSize | job start, resolution, media size, plane width and height
# ("-": none sent) | red plane ("-": not checked)
# 300dpi gives 300x300 only to colour jobs; a black-only job goes at 600x600.
CASES=(
  "600dpi  Color A4   | StartOfJob0 600x600  na_a4_210x297mm   4960 7016 | yes"
  "1200dpi Color A4   | StartOfJob1 1200x600 na_a4_210x297mm   4960 7016 | yes"
  "300dpi  Color A4   | StartOfJob2 300x300  na_a4_210x297mm   2480 3580 | yes"
  "200dpi  Color A4   | StartOfJob3 200x200  na_a4_210x297mm   1632 2268 | yes"
  "600dpi  Black A4   | StartOfJob0 600x600  na_a4_210x297mm   4960 7016 | no"
  "300dpi  Black A4   | StartOfJob0 600x600  na_a4_210x297mm   4960 7016 | no"
  "300dpi  Green A4   | StartOfJob2 300x300  na_a4_210x297mm   2480 3580 | -"
  "600dpi  Color B5   | StartOfJob0 600x600  na_b5_182x257mm   4300 6070 | yes"
  "600dpi  Color C16K | StartOfJob0 600x600  na_c16k_195x270mm -    -    | yes"
  "600dpi  Color Custom.595.28x841.89 | StartOfJob0 600x600 na_c16k_195x270mm - - | yes"
)
for c in "${CASES[@]}"; do
  IFS='|' read -r choice sent red <<<"$c"
  read -r resolution mode paper <<<"$choice"
  read -r start res media width height <<<"$sent"
  red=${red// /}
  name="$resolution $mode $paper"
  e2e_mark_printer
  id=$(pcupsd_submit -d TB7350DN_NET -o Resolution="$resolution" -o ColorMode="$mode" -o PageSize="$paper" "$E2E_WORK/page.ps")
  check "$name: job completed" "pcupsd_wait_job $id 120 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
  stream=$(e2e_stream_since_mark)
  check "$name: job start $start" 'grep -qx "NET.Event=$start;" <<<"$stream"'
  check "$name: resolution $res" '[ "$(grep "^NET.Resolution=" <<<"$stream" | sort -u)" = "NET.Resolution=$res;" ]'
  check "$name: media size $media" '[ "$(grep "^NET.MediaSize=" <<<"$stream" | sort -u)" = "NET.MediaSize=$media;" ]'
  if [ "$width" = - ]; then
    check "$name: no plane geometry sent" '! grep -q "^NET.RasterObject.\(Width\|Height\)=" <<<"$stream"'
  else
    check "$name: plane $width x $height" \
      'grep -qx "NET.RasterObject.Width=$width;" <<<"$stream" && grep -qx "NET.RasterObject.Height=$height;" <<<"$stream"'
  fi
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
