#!/bin/bash
# A two-page colour job from lp through the real chain to the virtual printer, on the network
# queue and on the USB queue (its PPD and filter build, here over the same socket): the command
# stream has the job's shape, both planes of both pages show exactly the raster the converter
# was given, the job completes with its print-log record, and nothing is left behind.
#   colour-job.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"

# A4 at 600 dpi as CUPS rasterises it (4958 x 7017); the printer's A4 plane is 4960 x 7016.
W=4958 H=7017
"$PAGES" raster "$E2E_WORK/job.ras" --pages 2 --width $W --height $H --dpi 600 --space rgb

# Page 1's header goes out right after the copy count, then the first-page wait polls; each
# later page, and the page after the last one (ended by "convert-end"), sends its header first.
expected_shape() {
  printf '%s\n' LockPrinter? OSVersion=Linux\; Event=StartOfJob0\; HostName=... ExtendArea=0\; IgnorePaper=0\; AutoContinue=0\;
  e2e_page_header 600x600 na_a4_210x297mm 4960 7016
  echo Status?
  for page in 1 2; do
    [ $page = 1 ] || e2e_page_header 600x600 na_a4_210x297mm 4960 7016
    printf '%s\n' "RasterObject.Data#N=...;" "Event=EndofPlane;" Status? "RasterObject.RedData#N=...;" \
      "NumberOfDots=1740;" "Event=EndOfPage;" Status?
  done
  e2e_page_header 600x600 na_a4_210x297mm 4960 7016
  printf '%s\n' "Event=EndOfJob;" UnlockPrinter?
}

# queue (PPD) | command prefix | print log | spool folder
QUEUES=(
  "TB7350DN_NET | NET. | log/tb7350dn_print_log | net"
  "TB7350DN     |      | log/tb7350d_print_log  | usb"
)
for q in "${QUEUES[@]}"; do
  IFS='|' read -r queue prefix log spool <<<"$q"
  read -r queue <<<"$queue"; read -r prefix <<<"$prefix"; read -r log <<<"$log"; read -r spool <<<"$spool"
  e2e_add_queue "$queue" "$queue" || { echo "FAIL: lpadmin $queue"; exit 1; }
  e2e_mark_printer
  first_page=$(( $(ls "$E2E_PRINTER_OUT"/page-*.png 2>/dev/null | wc -l) + 1 ))
  id=$(pcupsd_submit -d "$queue" -o Resolution=600dpi -o ColorMode=Color "$E2E_WORK/job.ras")
  check "$queue: job completed" "pcupsd_wait_job $id 120 && [ \"\$(pcupsd_job_state $id)\" = completed ]"

  expected_shape | sed "s/^/$prefix/" >"$E2E_WORK/expected.shape"
  e2e_stream_since_mark >"$E2E_WORK/stream"
  e2e_stream_shape "$E2E_WORK/stream" >"$E2E_WORK/received.shape"
  check "$queue: command stream shape" 'diff -u "$E2E_WORK/expected.shape" "$E2E_WORK/received.shape"'

  for page in 1 2; do
    check "$queue: page $page planes" \
      '"$PAGES" check "$E2E_PRINTER_OUT/page-$((first_page + page - 1)).png" --page $page --width $W --height $H --red yes'
  done

  printf '%s\n' "PageNum=2;" "PaperSize=A4;" "Resolution=600dpi;" "EndTime:..." \
    "==================================" >"$E2E_WORK/expected.record"
  check "$queue: print-log record" 'diff -u "$E2E_WORK/expected.record" <(e2e_last_record "$E2E_VAR/$log")'
  check "$queue: spool folder empty" '[ "$(e2e_spool_files $spool)" = 0 ]'
  check "$queue: no hand-off objects left" '[ "$(e2e_handoff_objects)" = 0 ]'
done
e2e_finish
