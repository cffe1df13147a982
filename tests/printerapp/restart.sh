#!/bin/bash
# Settings that last: the printer application is given settings through IPP (a colour mode
# default other than its own, toner density, the user's watermark) and its web configuration
# page (location, organisation), prints a job (without a watermark, which the watermark tool
# has not made yet, and a log line that says so), and is stopped. Started again on the same state
# folder, but driving a printer at another address, it still has every setting, the same
# printer identity and the job in its history; its next job goes to the new address and
# carries the user's watermark, drawn from the watermark tool's result as the PPD queue's
# converter draws it.
#   restart.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/../e2e/e2e-lib.sh"
. "$(dirname "$0")/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
APP=$BUILD/printerapp/net/tb7350dn-printer-app
app_work
# A page whose own ink leaves the watermark's box white.
"$PAGES" raster "$E2E_WORK/page.pwg" --pages 1 --width 4958 --height 7017 --dpi 600 --space rgb --pwg yes

e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
app_start "$APP" "socket://127.0.0.1:$E2E_PRINTER_PORT"
mode=$(app_attr print-color-mode-default)
case $mode in monochrome) mode=color ;; *) mode=monochrome ;; esac
# The user's watermark is asked for before the watermark tool has made one.
app_ipp "$APP_LIB_DIR/set-defaults.test" -t -d mode=$mode -d density=dark -d watermark=user-text >/dev/null
check "the web configuration page takes location and organisation" \
  'app_web_form /config location="Room 101" organization="Velqor Lab"'
job=$(app_print "$E2E_WORK/page.pwg" image/pwg-raster monochrome)
check "the first job completed" '[ "$(app_wait_job "$job" 60)" = completed ]'
# "inked FILE" waits for the printer's page and prints its black dots in the watermark's box.
inked() {
  local i
  # The virtual printer lists a page once its picture is written.
  for ((i = 0; i < 300; i++)); do
    [ "$(grep -c '^page ' "$E2E_PRINTER_OUT/pages.txt" 2>/dev/null)" = 1 ] && break
    sleep 0.1
  done
  "$PAGES" inks "$(e2e_last_page)" --box 570,850,870,930 | sed -n 's/.*black=\([0-9]*\).*/\1/p'
}
first=$(inked)
check "without the tool's result the page prints without a watermark ($first dots)" '[ "$first" = 0 ]'
check "and the printer's log says why" 'grep -q "watermark .*WaterMarkdA4_dn.bmp: it is missing" "$APP_STATE/app.log"'
uuid=$(app_attr printer-uuid)
settings() {
  local name
  for name in print-color-mode-default toner-density-default watermark-default printer-location printer-organization printer-uuid; do
    echo "$name=$(app_attr $name)"
  done
}
settings >"$E2E_WORK/before"
check "the settings took effect" \
  'grep -qx "print-color-mode-default=$mode" "$E2E_WORK/before" && grep -qx "toner-density-default=dark" "$E2E_WORK/before" &&
   grep -qx "watermark-default=user-text" "$E2E_WORK/before" && grep -qx "printer-location=Room 101" "$E2E_WORK/before" && grep -qx "printer-organization=Velqor Lab" "$E2E_WORK/before"'
app_stop
check "the first run stopped cleanly" '[ "$APP_STATUS" = 0 ]'
kill -TERM "$E2E_PRINTER_PID"; wait "$E2E_PRINTER_PID"; E2E_PRINTER_PID=
rm -f "$E2E_WORK/printer.port"

# The same state folder and port; another printer.
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer2"
E2E_PRINTER_OUT=$E2E_WORK/printer2
app_launch "$APP" "socket://127.0.0.1:$E2E_PRINTER_PORT" || { echo "FAIL: the application did not start again"; cat "$E2E_WORK/app.out"; exit 1; }
settings >"$E2E_WORK/after"
check "every setting and the printer's identity survived the restart" 'diff "$E2E_WORK/before" "$E2E_WORK/after"'
check "the job history survived the restart" \
  'ipptool -t "$APP_URI" "$APP_LIB_DIR/get-completed-jobs.test" | grep -Eq "job-id \(integer\) = $job$"'

mkdir -p /var/opt/velqor/tb7350dn/watermark
"$(dirname "$0")/../e2e/watermark-result.py" /var/opt/velqor/tb7350dn/watermark/WaterMarkdA4_dn.bmp
job2=$(app_print "$E2E_WORK/page.pwg" image/pwg-raster monochrome)
check "the next job has the next number" '[ "$job2" = $((job + 1)) ]'
check "the next job completed" '[ "$(app_wait_job "$job2" 60)" = completed ]'
inside=$(inked)
check "the job went to the printer at the new address" '[ -n "$(e2e_last_page)" ]'
area=$(( (870 - 570) * 4960 / 1000 * ((930 - 850) * 7016 / 1000) ))
check "the user's watermark is on the page ($inside of $area dots)" '[ "${inside:-0}" -ge $((area * 95 / 100)) ]'
app_stop
check "the second run stopped cleanly" '[ "$APP_STATUS" = 0 ]'
[ "$E2E_FAILED" = 0 ] || { cat "$E2E_WORK/before" "$E2E_WORK/after"; tail -n 30 "$E2E_WORK/app.out"; }
e2e_finish
