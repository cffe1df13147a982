#!/bin/bash
# Printer states and cancellation through the printer application (network build):
# - a paper jam ("3070") reported while a job prints shows as media-jam in the printer's
#   printer-state-reasons, the job then completes and the reason is gone;
# - a job cancelled by another client while the printer holds it mid-page (jammed after the
#   black plane) ends canceled, the printer is unlocked and idle again, and neither page
#   files nor IPC objects are left;
# - SIGTERM to the application while the printer holds a job: the job is cancelled the same
#   way and the application ends at once, with status 0.
#   states-cancel.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/../e2e/e2e-lib.sh"
. "$(dirname "$0")/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
APP=$BUILD/printerapp/net/tb7350dn-printer-app
app_work
"$PAGES" raster "$E2E_WORK/job.pwg" --pages 1 --width 2480 --height 3508 --dpi 300 --space rgb --pwg yes

# The two polls before the first page answer "ready"; the poll after the black plane reports
# the jam for three more polls, a second each.
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer" --script 'Status?=0001,0001,3070,3070,3070'
app_start "$APP" "socket://127.0.0.1:$E2E_PRINTER_PORT"
app_print_watching "$E2E_WORK/job.pwg" >"$E2E_WORK/job1"
check "the jammed job completed" '[ "$(app_job_state 1)" = completed ]'
check "media-jam shown while the printer reported it" 'grep -q "media-jam" "$E2E_WORK/reasons"'
check "media-jam cleared after the job" '! app_reasons | grep -q "media-jam"'
check "no other reason left" '[ "$(app_reasons)" = none ]'
app_stop
kill -TERM "$E2E_PRINTER_PID"; wait "$E2E_PRINTER_PID"; E2E_PRINTER_PID=
rm -f "$E2E_WORK/printer.port"   # the next printer's port, not this one's
rm -rf "$APP_STATE"               # a new application, whose first job is job 1 again

# Jammed for good after the black plane: the job stays mid-page until it is cancelled.
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer2" \
  --script "Status?=0001,0001$(printf ',3070%.0s' {1..120})"
E2E_PRINTER_OUT=$E2E_WORK/printer2
app_start "$APP" "socket://127.0.0.1:$E2E_PRINTER_PORT"
app_print "$E2E_WORK/job.pwg" >/dev/null &
print_pid=$!
for ((i = 0; i < 200; i++)); do
  app_reasons | grep -q media-jam && break
  sleep 0.1
done
check "the job was held mid-page" 'app_reasons | grep -q media-jam'
app_ipp "$APP_LIB_DIR/cancel-job.test" -t -d job=1 >/dev/null
state=$(app_wait_job 1 30)
wait $print_pid
check "the job ended canceled" '[ "$state" = canceled ]'
for ((i = 0; i < 50; i++)); do
  [ -z "$(pgrep -P "$APP_PID")" ] && break
  sleep 0.1
done
check "the job's process has ended" '[ -z "$(pgrep -P "$APP_PID")" ]'
for ((i = 0; i < 100; i++)); do
  grep -q "UnlockPrinter?" "$E2E_PRINTER_OUT/transcript.txt" && break
  sleep 0.1
done
check "the printer was unlocked after the cancellation" \
  'sed -n "/Event=EndofPlane;/,\$p" "$E2E_PRINTER_OUT/transcript.txt" | grep -q "^NET.UnlockPrinter?"'
check "no page data after the cancellation" \
  '! sed -n "/Event=EndofPlane;/,\$p" "$E2E_PRINTER_OUT/transcript.txt" | grep -q "RedData#"'
check "the printer is idle and reasons clear" \
  'app_ipp "$APP_LIB_DIR/get-printer-state.test" -t | grep -q "printer-state (enum) = idle" && [ "$(app_reasons)" = none ]'
check "no page files left" '[ -z "$(find "$APP_STATE/jobs" -mindepth 1)" ]'
check "no IPC objects left" '[ -z "$(ipcs -s -m | grep "^0x")" ]'

# SIGTERM while the printer holds a job.
app_print "$E2E_WORK/job.pwg" >/dev/null &
print_pid=$!
for ((i = 0; i < 200; i++)); do
  app_reasons | grep -q media-jam && break
  sleep 0.1
done
check "the second job was held mid-page" 'app_reasons | grep -q media-jam'
started=$SECONDS
app_stop
wait $print_pid
check "the application stopped cleanly on SIGTERM" '[ "$APP_STATUS" = 0 ]'
check "and within ten seconds" '[ $((SECONDS - started)) -le 10 ]'
check "the printer was unlocked again" '[ "$(grep -c "^NET.UnlockPrinter?" "$E2E_PRINTER_OUT/transcript.txt")" = 2 ]'
check "no page files left after the stop" '[ -z "$(find "$APP_STATE/jobs" -mindepth 1)" ]'
check "no IPC objects left after the stop" '[ -z "$(ipcs -s -m | grep "^0x")" ]'
e2e_finish
