#!/bin/bash
# The installed converter given broken raster, as CUPS would start it: it reports a clear
# "ERROR:" line, ends with a failure status (not a crash), and leaves no page files and no
# marker behind; the hand-off channel stays for the filter, which reads there that the
# converter failed and removes it. Then the same through CUPS: a job whose second page is cut
# short prints its first page, the filter ends the job with its record and an error line
# instead of waiting for a page that never comes, CUPS stops the job for the converter's
# error, and nothing is left behind.
#   converter-bad-input.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_install "$BUILD"
PPD=$E2E_STAGE/usr/share/cups/model/TB7350DN_NET.ppd

# 20 x 30 inches is no paper the printer knows.
: >"$E2E_WORK/empty.ras"
"$PAGES" raster "$E2E_WORK/truncated.ras" --pages 1 --width 4958 --height 7017 --dpi 600 --space rgb --cut 100000
"$PAGES" raster "$E2E_WORK/oversize.ras" --pages 1 --width 4000 --height 6000 --dpi 200 --space k

for case in empty truncated oversize; do
  PPD=$PPD timeout 60 "$E2E_BIN/net/pagepack" 1 user "$case" 1 "" <"$E2E_WORK/$case.ras" \
    >/dev/null 2>"$E2E_WORK/$case.err"
  status=$?
  check "$case: failure status, no crash (got $status)" '[ $status -ne 0 ] && [ $status -lt 124 ]'
  check "$case: ERROR line" 'grep -q "^ERROR: " "$E2E_WORK/$case.err"'
  check "$case: no files in the spool folder" '[ "$(e2e_spool_files net)" = 0 ]'
  check "$case: the channel is left for the filter" '[ "$(e2e_handoff_objects)" = 2 ]'
  [ "$E2E_FAILED" = 0 ] && [ -z "${E2E_VERBOSE:-}" ] || cat "$E2E_WORK/$case.err"
  find "$E2E_VAR/net" -mindepth 1 -delete
  ipcrm -S 102 2>/dev/null; ipcrm -M 102 2>/dev/null
done

e2e_start_cupsd
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
e2e_add_queue TB7350DN_NET TB7350DN_NET || { echo "FAIL: lpadmin"; exit 1; }
W=2479 H=3508
"$PAGES" raster "$E2E_WORK/cut.ras" --pages 2 --width $W --height $H --dpi 300 --space rgb --cut 100000
id=$(pcupsd_submit -d TB7350DN_NET -o Resolution=300dpi "$E2E_WORK/cut.ras")
check "cut job ends" "pcupsd_wait_job $id 60"
check "CUPS stopped the job for the converter's error" '[ "$(pcupsd_job_state $id)" = processing-stopped ]'
check "converter said why" 'e2e_job_log "$id" | grep -q "raster stream ends inside the page"'
check "filter said the converter failed" 'e2e_job_log "$id" | grep -q "The converter pagepack failed after 1 page(s)"'
check "first page printed" '"$PAGES" check "$E2E_PRINTER_OUT/page-1.png" --page 1 --width $W --height $H --red yes'
check "no second page" '[ ! -e "$E2E_PRINTER_OUT/page-2.png" ]'
check "record of the page sent" 'e2e_last_record "$E2E_VAR/log/tb7350dn_print_log" | head -n 1 | grep -qx "PageNum=1;"'
check "no files in the spool folder after the job" '[ "$(e2e_spool_files net)" = 0 ]'
check "no hand-off objects after the job" '[ "$(e2e_handoff_objects)" = 0 ]'
e2e_finish
