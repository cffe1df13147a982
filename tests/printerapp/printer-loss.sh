#!/bin/bash
# A printer that is gone, through the printer application (network build):
# - the virtual printer is killed while it holds a job mid-page: the job ends aborted with a
#   message that says the printer cannot be reached, and printer-state-reasons shows offline;
# - a job sent while it is gone waits, and says so;
# - the printer is started again on its port: the waiting job prints, and offline is gone;
# - the writes to the killed printer leave no "signal SIGPIPE" lines on standard error.
#   printer-loss.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/../e2e/e2e-lib.sh"
. "$(dirname "$0")/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
GONE="The printer cannot be reached"
app_work
unset LC_ALL LC_MESSAGES LANG   # the application's messages in English
"$PAGES" raster "$E2E_WORK/job.pwg" --pages 1 --width 2480 --height 3508 --dpi 300 --space rgb --pwg yes


# Jammed after the black plane: the job stays mid-page while the printer is killed.
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer" \
  --script "Status?=0001,0001$(printf ',3070%.0s' {1..120})"
PORT=$E2E_PRINTER_PORT
app_start "$BUILD/printerapp/net/tb7350dn-printer-app" "socket://127.0.0.1:$PORT"
app_print "$E2E_WORK/job.pwg" >/dev/null &
print_pid=$!
e2e_wait_for 20 'app_reasons | grep -q media-jam'
check "the job was held mid-page" 'app_reasons | grep -q media-jam'
kill -KILL "$E2E_PRINTER_PID"; wait "$E2E_PRINTER_PID" 2>/dev/null; E2E_PRINTER_PID=
state=$(app_wait_job 1 60)
wait $print_pid
check "the job whose printer was killed ended aborted" '[ "$state" = aborted ]'
check "its message says the printer cannot be reached" '[ "$(app_job_message 1)" = "$GONE" ]'
check "printer-state-reasons shows offline" 'app_reasons | grep -qw offline'

app_print "$E2E_WORK/job.pwg" >"$E2E_WORK/job2" &
print_pid=$!
e2e_wait_for 20 '[ "$(app_job_message 2)" = "$GONE" ]'
check "a job sent while the printer is gone says so" '[ "$(app_job_message 2)" = "$GONE" ]'
check "and waits" '[ "$(app_job_state 2)" = processing ]'
check "offline is still shown" 'app_reasons | grep -qw offline'

rm -f "$E2E_WORK/printer.port"
e2e_start_printer "$VPRINTERD" --port "$PORT" --out "$E2E_WORK/printer2"
state=$(app_wait_job 2 60)
wait $print_pid
check "the waiting job printed once the printer was back" '[ "$state" = completed ]'
check "and offline is gone" 'e2e_wait_for 10 "! app_reasons | grep -qw offline"'
check "no reason is left" '[ "$(app_reasons)" = none ]'
check "writes to the killed printer left no signal lines on standard error" '! grep -q "signal SIGPIPE" "$E2E_WORK/app.out"'
if [ "$E2E_FAILED" != 0 ]; then
  echo "--- the application's output:"
  tail -40 "$E2E_WORK/app.out"
  tail -40 "$APP_STATE/app.log"
fi
e2e_finish
