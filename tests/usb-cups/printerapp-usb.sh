#!/bin/bash
# The printer application's USB build with the printer on USB, through PAPPL's own libusb code:
# - `tb7350dn-printer-app devices` lists the printer by the URI CUPS's backend gives it;
# - a paper jam ("3070") while a job prints shows as media-jam, then clears and the job completes;
# - a job cancelled while the printer holds it ends canceled and the printer is unlocked;
# - the cable pulled while the printer holds a job: the job ends aborted, saying the printer
#   cannot be reached, and the printer shows offline;
# - a job sent while the printer is away waits and says so; plugged in again, the printer
#   prints a 5-page colour document, each page as sent (see step 4 for what umockdev lacks).
#   printerapp-usb.sh BUILD_DIR E2E_PAGES VPRINTER_USB
set -u
USBC_PRINTER_ARGS='--answer Status?=0001*2 --answer Status?=3070*3'
. "$(dirname "$0")/usb-cups-lib.sh"
. "$(dirname "$0")/../printerapp/app-lib.sh"
usbc_on_bus "$1" "$3" "$@"
BUILD=$1 PAGES=$2
APP=$BUILD/printerapp/usb/tb7350dn-printer-app
E2E_PRINTER_OUT=$E2E_WORK/printer
trap app_stop EXIT  # the work folder is the first pass's to remove
unset LC_ALL LC_MESSAGES LANG   # the application's messages in English
GONE="The printer cannot be reached"


"$APP" devices >"$E2E_WORK/devices"
check "the application lists the printer ($(cat "$E2E_WORK/devices"))" \
  'grep -qxF "$USBC_URI	Velqor TB7350DN (USB)	MFG:Velqor;MDL:TB7350DN;CMD:TKL;CLS:PRINTER;DES:Velqor TB7350DN;" "$E2E_WORK/devices"'
app_start "$APP" "$USBC_URI"
"$PAGES" raster "$E2E_WORK/one.pwg" --pages 1 --width 2480 --height 3508 --dpi 300 --space rgb --pwg yes

# 1. A jam while the job prints.
app_print_watching "$E2E_WORK/one.pwg" >/dev/null
check "the jammed job completed" '[ "$(app_wait_job 1 30)" = completed ]'
check "media-jam shown while the printer reported it" 'grep -q "media-jam" "$E2E_WORK/reasons"'
check "media-jam cleared after the job" '[ "$(app_reasons)" = none ]'

# 2. Cancel while the printer holds the job (a printer plugged in again, jammed for good).
usbc_unplug
usbc_plug --answer 'Status?=0001*2' --answer 'Status?=3070*600'
e2e_mark_printer
app_print "$E2E_WORK/one.pwg" >/dev/null &
print_pid=$!
check "the job was held" 'e2e_wait_for 30 "app_reasons | grep -q media-jam"'
app_ipp "$APP_LIB_DIR/cancel-job.test" -t -d job=2 >/dev/null
state=$(app_wait_job 2 30)
wait $print_pid
check "the cancelled job ended canceled ($state)" '[ "$state" = canceled ]'
check "the printer was unlocked after the cancellation" 'e2e_wait_for 10 "e2e_stream_since_mark | grep -qx UnlockPrinter?"'
check "the job's process has ended" 'e2e_wait_for 5 "[ -z \"\$(pgrep -P $APP_PID)\" ]"'
check "no page files or IPC objects left" \
  '[ -z "$(find "$APP_STATE/jobs" -mindepth 1)" ] && [ -z "$(ipcs -s -m | grep "^0x")" ]'

# 3. The cable pulled while the printer holds a job.
app_print "$E2E_WORK/one.pwg" >/dev/null &
print_pid=$!
check "the next job was held" 'e2e_wait_for 30 "[ \"\$(app_job_state 3)\" = processing ] && app_reasons | grep -q media-jam"'
usbc_unplug
state=$(app_wait_job 3 60)
wait $print_pid
check "the unplugged job ended aborted ($state)" '[ "$state" = aborted ]'
check "its message says the printer cannot be reached ($(app_job_message 3))" '[ "$(app_job_message 3)" = "$GONE" ]'
check "printer-state-reasons shows offline" 'app_reasons | grep -qw offline'
check "no page files or IPC objects left after the unplug" \
  'e2e_wait_for 5 "[ -z \"\$(find $APP_STATE/jobs -mindepth 1)\" ]" && [ -z "$(ipcs -s -m | grep "^0x")" ]'

# 4. A job sent while the printer is away waits and says so. Once the printer is back, the
# application started again prints a 5-page colour document, each page as sent. (A running
# application does not find the printer again here: libusb drops a device it failed to open
# and learns of it again only from a udev event, which umockdev 0.17 does not deliver.)
app_print "$E2E_WORK/one.pwg" >/dev/null &
print_pid=$!
check "a job sent while the printer is away says so" 'e2e_wait_for 30 "[ \"\$(app_job_message 4)\" = \"\$GONE\" ]"'
check "and waits" '[ "$(app_job_state 4)" = processing ]'
usbc_plug ''
app_stop
wait $print_pid
app_start "$APP" "$USBC_URI"
W=4960 H=7016   # A4 at 600 dpi
"$PAGES" raster "$E2E_WORK/five.pwg" --pages 5 --width $W --height $H --dpi 600 --space rgb --pwg yes
pages_before=$(wc -l < "$E2E_PRINTER_OUT/pages.txt")
id=$(app_print "$E2E_WORK/five.pwg")
state=$(app_wait_job "$id" 120)
check "the 5-page job completed ($state)" '[ "$state" = completed ]'
check "no reason is left" '[ "$(app_reasons)" = none ]'
check "5 pages decoded" "usbc_wait_pages $((pages_before + 5))"
for page in 1 2 3 4 5; do
  check "page $page planes" \
    '"$PAGES" check "$E2E_PRINTER_OUT/page-$((pages_before + page)).png" --page $page --width $W --height $H --red yes'
done
check "no NET. command and nothing unparsed" '! grep -E "^(NET\.|<garbage)" "$E2E_PRINTER_OUT/transcript.txt"'
if [ "$E2E_FAILED" != 0 ]; then
  echo "--- the application's output:"; cat "$E2E_WORK/app.out"
  echo "--- its log:"; tail -n 60 "$APP_STATE/app.log"
fi
e2e_finish
