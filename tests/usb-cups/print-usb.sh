#!/bin/bash
# A USB user's first jobs: CUPS's usb backend lists the printer by its make, model and serial;
# the device ID it reads finds the USB queue's PPD (its *1284DeviceID), as a desktop's printer
# tool does when the printer is plugged in; the queue made from them prints CUPS's test page
# and a 5-page colour document through the backend, and the printer receives exactly the
# filter's USB command stream (no "NET." prefix, nothing else on its bulk OUT endpoint).
#   print-usb.sh BUILD_DIR E2E_PAGES VPRINTER_USB
set -u
. "$(dirname "$0")/usb-cups-lib.sh"
usbc_on_bus "$1" "$3" "$@"
BUILD=$1 PAGES=$2
usbc_start_cupsd

check "lpinfo lists the printer ($(lpinfo -v 2>&1 | grep usb:))" 'lpinfo -v | grep -qxF "direct $USBC_URI"'
usbc_device_info >"$E2E_WORK/device"
check "its make and model" 'grep -qx "make-and-model = Velqor TB7350DN" "$E2E_WORK/device"'
check "its IEEE 1284 device ID" \
  'grep -qx "device-id = MFG:Velqor;MDL:TB7350DN;CMD:TKL;CLS:PRINTER;DES:Velqor TB7350DN;" "$E2E_WORK/device"'
found=$(usbc_ppds_for_device | paste -sd ' ')
check "its device ID finds the USB PPD alone ($found)" '[ "$found" = TB7350DN.ppd ]'
lpinfo --make-and-model "$(sed -n 's/^make-and-model = //p' "$E2E_WORK/device")" -m >"$E2E_WORK/models"
check "lpinfo --make-and-model lists it ($(paste -sd '|' "$E2E_WORK/models"))" 'grep -q "^TB7350DN.ppd " "$E2E_WORK/models"'
usbc_add_queue TB7350DN || { echo "FAIL: no queue"; exit 1; }

id=$(pcupsd_submit -d TB7350DN -o Resolution=600dpi -o ColorMode=Color /usr/share/cups/data/default-testpage.pdf)
check "test page completed" "pcupsd_wait_job $id 180 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
check "test page decoded" 'usbc_wait_pages 1'
e2e_check_testpage "test page" "$PAGES" "$(e2e_last_page)" "$E2E_PRINTER_OUT/pages.txt"
check "the usb backend carried it" 'e2e_job_log "$id" | grep -q "Sent [1-9][0-9]* bytes"'

W=2479 H=3508   # A4 at 300 dpi
"$PAGES" raster "$E2E_WORK/job.ras" --pages 5 --width $W --height $H --dpi 300 --space rgb
e2e_mark_printer
id=$(pcupsd_submit -d TB7350DN -o Resolution=300dpi -o ColorMode=Color "$E2E_WORK/job.ras")
check "5-page job completed" "pcupsd_wait_job $id 180 && [ \"\$(pcupsd_job_state $id)\" = completed ]"
check "5 pages decoded" 'usbc_wait_pages 6'
for page in 1 2 3 4 5; do
  check "page $page planes" \
    '"$PAGES" check "$E2E_PRINTER_OUT/page-$((page + 1)).png" --page $page --width $W --height $H --red yes'
done
e2e_stream_since_mark >"$E2E_WORK/stream"
check "the job's commands, in the USB form" \
  '[ "$(head -n 1 "$E2E_WORK/stream")" = LockPrinter? ] && [ "$(tail -n 1 "$E2E_WORK/stream")" = UnlockPrinter? ]'
check "no NET. command and nothing unparsed" '! grep -E "^(NET\.|<garbage)" "$E2E_PRINTER_OUT/transcript.txt"'
check "print-log record" 'e2e_last_record "$E2E_VAR/log/tb7350d_print_log" | head -n 1 | grep -qx "PageNum=5;"'
check "spool folder empty" '[ "$(e2e_spool_files usb)" = 0 ]'
check "no hand-off objects left" '[ "$(e2e_handoff_objects)" = 0 ]'
e2e_finish
