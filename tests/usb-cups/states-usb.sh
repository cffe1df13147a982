#!/bin/bash
# What a USB user meets beyond a clean job, through CUPS's usb backend: a printer error (cover
# open, "3004", for a few polls) shows in `lpstat -l -p` and the job then completes; `cancel`
# mid-job ends the job and its processes; pulling the cable mid-job ends the job with the
# backend's reason and leaves nothing running; a job sent while the printer is away waits, and
# prints once it is plugged in again (a fresh printer, with the same script).
#   states-usb.sh BUILD_DIR E2E_PAGES VPRINTER_USB
set -u
USBC_PRINTER_ARGS='--answer Status?=0001 --answer Status?=3004*4'
. "$(dirname "$0")/usb-cups-lib.sh"
usbc_on_bus "$1" "$3" "$@"
BUILD=$1 PAGES=$2
usbc_start_cupsd
usbc_add_queue TB7350DN || { echo "FAIL: no queue"; exit 1; }
W=2479 H=3508   # A4 at 300 dpi
"$PAGES" raster "$E2E_WORK/short.ras" --pages 1 --width $W --height $H --dpi 300 --space rgb
"$PAGES" raster "$E2E_WORK/long.ras" --pages 8 --width $W --height $H --dpi 300 --space rgb

# Waits until the printer has received the first page's black plane since the mark.
printing() {
  local i
  for ((i = 0; i < 600; i++)); do
    e2e_stream_since_mark | grep -q 'RasterObject.Data#' && return 0
    sleep 0.1
  done
  return 1
}

# The job's processes (filter, backend) and hand-off objects are gone within 15 s.
settled() {
  local i
  for ((i = 0; i < 150; i++)); do
    [ "$(e2e_handoff_objects)" = 0 ] &&
      ! pgrep -f "$PCUPSD_ROOT/bin/backend/usb|/opt/velqor/tb7350dn/bin/usb/pagefeed" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# 1. Cover open while the job prints.
id=$(pcupsd_submit -d TB7350DN -o Resolution=300dpi "$E2E_WORK/short.ras")
: >"$E2E_WORK/alerts"
for ((i = 0; i < 1200; i++)); do
  lpstat -l -p TB7350DN | grep 'Alerts:' >>"$E2E_WORK/alerts"
  case $(pcupsd_job_state "$id") in completed|canceled|aborted) break ;; esac
  sleep 0.1
done
check "error job completed" '[ "$(pcupsd_job_state $id)" = completed ]'
check "cover-open shown in lpstat -l -p while the printer reported it" 'grep -q "cover-open" "$E2E_WORK/alerts"'
check "cover-open gone after the job" '! lpstat -l -p TB7350DN | grep "Alerts:" | grep -q "cover-open"'

# 2. Cancel mid-job.
e2e_mark_printer
id=$(pcupsd_submit -d TB7350DN -o Resolution=300dpi "$E2E_WORK/long.ras")
check "job printing before cancel" printing
cancel "$id"
check "cancelled job ends" "pcupsd_wait_job $id 60"
check "cancelled job canceled" '[ "$(pcupsd_job_state $id)" = canceled ]'
check "no process or hand-off object left after the cancel" settled

# 3. The cable pulled mid-job.
e2e_mark_printer
id=$(pcupsd_submit -d TB7350DN -o Resolution=300dpi "$E2E_WORK/long.ras")
check "job printing before the unplug" printing
usbc_unplug
check "unplugged job ends" "pcupsd_wait_job $id 60"
# The backend fails the job; the filter, whose printer stopped answering, cancels it.
state=$(pcupsd_job_state "$id")
check "unplugged job ends, not completed ($state)" '[ "$state" = canceled ] || [ "$state" = aborted ]'
check "the backend said why" 'e2e_job_log "$id" | grep -q "Unable to send data to printer"'
check "no process or hand-off object left after the unplug" settled
check "no printer listed while unplugged" '! lpinfo -v --include-schemes usb | grep -q usb://'

# 4. A job sent while the printer is away waits for it and prints when it is back.
pages_before=$(wc -l < "$E2E_PRINTER_OUT/pages.txt")
cupsenable TB7350DN
id=$(pcupsd_submit -d TB7350DN -o Resolution=300dpi "$E2E_WORK/short.ras")
sleep 2
check "the job waits for the printer ($(pcupsd_job_state $id))" '[ "$(pcupsd_job_state $id)" = processing ]'
usbc_plug
check "the next job completes once the printer is back" "pcupsd_wait_job $id 120 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
check "its page decoded" "usbc_wait_pages $((pages_before + 1))"
check "its page printed" \
  '"$PAGES" check "$E2E_PRINTER_OUT/page-$((pages_before + 1)).png" --page 1 --width $W --height $H --red yes'
e2e_finish
