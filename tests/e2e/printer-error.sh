#!/bin/bash
# The printer reports an error while a job prints (cover open, "3004", for a few polls): CUPS
# shows the printer-state reason while it lasts, the job then completes, and the reason is
# gone after the job.
#   printer-error.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_setup "$BUILD"
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer" --script 'Status?=0001,3004,3004,3004,3004'
e2e_add_queue TB7350DN_NET TB7350DN_NET || { echo "FAIL: lpadmin"; exit 1; }

"$PAGES" raster "$E2E_WORK/job.ras" --pages 1 --width 2479 --height 3508 --dpi 300 --space rgb
id=$(pcupsd_submit -d TB7350DN_NET -o Resolution=300dpi "$E2E_WORK/job.ras")
: >"$E2E_WORK/alerts"
for ((i = 0; i < 1200; i++)); do
  lpstat -l -p TB7350DN_NET | grep 'Alerts:' >>"$E2E_WORK/alerts"
  case $(pcupsd_job_state "$id") in completed|canceled|aborted) break ;; esac
  sleep 0.1
done
check "job completed" '[ "$(pcupsd_job_state $id)" = completed ]'
check "cover-open shown while the printer reported it" 'grep -q "cover-open" "$E2E_WORK/alerts"'
check "cover-open gone after the job" '! lpstat -l -p TB7350DN_NET | grep "Alerts:" | grep -q "cover-open"'
check "the job's status said so" \
  'e2e_job_log "$id" | grep -q "Set job-printer-state-message to \"cover-open\""'
e2e_finish
