#!/bin/bash
# A late printer answer must not be taken for the answer to the next command. The printer
# answers the end of page only after the filter gave up on it (its exchange with three
# fillers lasts about 4.2 s; the network build then sleeps 1 s before the next status poll),
# and answers with "3004", cover open. The filter drops the stale bytes before its next query
# and says so; CUPS never hears of a cover-open, and the job completes.
#   late-answer.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
LATE_MS=4700   # inside the sleep between the failed exchange and the next poll
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer" --script "Event=EndOfPage;=3004@$LATE_MS"
e2e_add_queue TB7350DN_NET TB7350DN_NET || { echo "FAIL: lpadmin"; exit 1; }

W=2479 H=3508
"$PAGES" raster "$E2E_WORK/job.ras" --pages 1 --width $W --height $H --dpi 300 --space rgb
id=$(pcupsd_submit -d TB7350DN_NET -o Resolution=300dpi "$E2E_WORK/job.ras")
check "job completed" "pcupsd_wait_job $id 120 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
job_log=$(e2e_job_log "$id")
check "stale answer dropped before the next query" 'grep -q "discarded 4 stale answer bytes before the command: 3004" <<<"$job_log"'
check "no cover-open reported" '! grep -q "STATE: +cover-open" <<<"$job_log"'
check "page printed" '"$PAGES" check "$E2E_PRINTER_OUT/page-1.png" --page 1 --width $W --height $H --red yes'
e2e_finish
