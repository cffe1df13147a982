#!/bin/bash
# `cancel` of a job while it prints: CUPS sends the filter SIGTERM; the filter exits at once
# with status 0, appends the cancellation record, removes the hand-off objects, and the next
# job on the queue prints normally.
#   cancel-job.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
e2e_add_queue TB7350DN_NET TB7350DN_NET || { echo "FAIL: lpadmin"; exit 1; }
LOG=$E2E_VAR/log/tb7350dn_print_log
W=2479 H=3508   # A4 at 300 dpi keeps the job small

"$PAGES" raster "$E2E_WORK/long.ras" --pages 6 --width $W --height $H --dpi 300 --space rgb
"$PAGES" raster "$E2E_WORK/short.ras" --pages 1 --width $W --height $H --dpi 300 --space rgb
id=$(pcupsd_submit -d TB7350DN_NET -o Resolution=300dpi "$E2E_WORK/long.ras")
# Printing: the first page's black plane has reached the printer.
for ((i = 0; i < 600; i++)); do
  grep -q 'RasterObject.Data#' "$E2E_PRINTER_OUT/transcript.txt" 2>/dev/null && break
  sleep 0.1
done
check "job printing before cancel" 'grep -q "RasterObject.Data#" "$E2E_PRINTER_OUT/transcript.txt"'
cancel "$id"
check "job ends" "pcupsd_wait_job $id 60"
check "job canceled" '[ "$(pcupsd_job_state $id)" = canceled ]'
job_log=$(e2e_job_log "$id")
check "filter got SIGTERM" 'grep -q "signal SIGTERM int = 15" <<<"$job_log"'
check "filter exited with status 0" 'grep -Eq "PID [0-9]+ \(/opt/velqor/tb7350dn/bin/net/pagefeed\) exited with no errors" <<<"$job_log"'
check "cancellation record" \
  'e2e_last_record "$LOG" | grep -qx "Lost the connection to the printer, and the Job has been canceled;"'
check "cancellation record ends its own way" 'e2e_last_record "$LOG" | tail -n 1 | grep -qx "=\{26\}"'
check "no hand-off objects left" '[ "$(e2e_handoff_objects)" = 0 ]'
check "no job folder or page file left" '[ "$(e2e_spool_files net)" = 0 ]'

pages_before=$(ls "$E2E_PRINTER_OUT"/page-*.png 2>/dev/null | wc -l)
next=$(pcupsd_submit -d TB7350DN_NET -o Resolution=300dpi "$E2E_WORK/short.ras")
check "next job ends" "pcupsd_wait_job $next 120"
check "next job completed" '[ "$(pcupsd_job_state $next)" = completed ]'
check "next job printed its page" \
  '"$PAGES" check "$E2E_PRINTER_OUT/page-$((pages_before + 1)).png" --page 1 --width $W --height $H --red yes'
check "next job's normal record" 'e2e_last_record "$LOG" | head -n 1 | grep -qx "PageNum=1;"'
check "no hand-off objects after the next job" '[ "$(e2e_handoff_objects)" = 0 ]'
e2e_finish
