#!/bin/bash
# A driverless CUPS queue (lpadmin -m everywhere) on the printer application:
# - the PPD that CUPS made for it, and the one cups-filters' `driverless` makes, pass cupstestppd;
# - CUPS's test page with print-color-mode=monochrome shows black ink and no red, and its
#   command stream has the same shape as the one our PPD queue's filter sends for the same page
#   and settings (A4, 600 dpi, black);
# - the test page with no options at all prints in colour: its red circle is on the red plane.
#   driverless-queue.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/../e2e/e2e-lib.sh"
. "$(dirname "$0")/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
TESTPAGE=/usr/share/cups/data/testprint
export PCUPSD_BACKENDS="socket ipp"
e2e_setup "$BUILD"
trap app_cleanup EXIT
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
app_start "$BUILD/printerapp/net/tb7350dn-printer-app" "socket://127.0.0.1:$E2E_PRINTER_PORT"

lpadmin -p DRIVERLESS -E -m everywhere -v "$APP_URI" || { echo "FAIL: lpadmin -m everywhere"; exit 1; }
# cupsd writes the queue's PPD in the background.
for ((i = 0; i < 100; i++)); do
  [ -s "$PCUPSD_ROOT/etc/ppd/DRIVERLESS.ppd" ] && break
  sleep 0.1
done
# cupsd labels the PPD's translations with its own locale, "C" or one whose CUPS catalogue
# lacks some strings, which cupstestppd calls errors: only those are taken as warnings.
check "CUPS's everywhere PPD passes cupstestppd" 'cupstestppd -W translations "$PCUPSD_ROOT/etc/ppd/DRIVERLESS.ppd"'
driverless cat "$APP_URI" >"$E2E_WORK/driverless.ppd" 2>"$E2E_WORK/driverless.err"
check "the driverless PPD passes cupstestppd" '[ -s "$E2E_WORK/driverless.ppd" ] && cupstestppd "$E2E_WORK/driverless.ppd"'

# Prints the test page on DRIVERLESS with the given options; sets id, and page to the printed
# page once the virtual printer has written it (it does when the connection closes).
print_driverless() {
  local pages i
  pages=$(grep -c '^page ' "$E2E_PRINTER_OUT/pages.txt" 2>/dev/null)
  id=$(pcupsd_submit -d DRIVERLESS "$@" "$TESTPAGE")
  for ((i = 0; i < 1200; i++)); do
    case $(pcupsd_job_state "$id") in completed|canceled|aborted) break ;; esac
    sleep 0.1
  done
  for ((i = 0; i < 100; i++)); do
    [ "$(grep -c '^page ' "$E2E_PRINTER_OUT/pages.txt" 2>/dev/null)" = $((pages + 1)) ] && break
    sleep 0.1
  done
  page=
  [ "$(grep -c '^page ' "$E2E_PRINTER_OUT/pages.txt" 2>/dev/null)" = $((pages + 1)) ] && page=$(e2e_last_page)
}

e2e_mark_printer
print_driverless -o media=iso_a4_210x297mm -o print-color-mode=monochrome -o printer-resolution=600dpi
check "the driverless job completed" '[ "$(pcupsd_job_state $id)" = completed ]'
e2e_stream_since_mark >"$E2E_WORK/app-stream.txt"
check "the test page was printed" '[ -n "$page" ]'
check "the page shows black ink and no red" '"$PAGES" inks "$page" | grep -Eq "black=[1-9][0-9]* red=0$"'

print_driverless
check "the job with no options completed" '[ "$(pcupsd_job_state $id)" = completed ]'
check "and its page shows red on the red plane" '[ -n "$page" ] && "$PAGES" inks "$page" | grep -Eq "red=[1-9]"'
if [ "$E2E_FAILED" != 0 ]; then
  cat "$E2E_WORK/driverless.err"
  echo "--- the driverless job in cupsd's log, and the application's output:"
  e2e_job_log "$id" | tail -40
  tail -60 "$E2E_WORK/app.out"
fi

e2e_add_queue TB7350DN_NET TB7350DN_NET || { echo "FAIL: lpadmin"; exit 1; }
e2e_mark_printer
id=$(pcupsd_submit -d TB7350DN_NET -o PageSize=A4 -o ColorMode=Black -o Resolution=600dpi "$TESTPAGE")
for ((i = 0; i < 1200; i++)); do
  case $(pcupsd_job_state "$id") in completed|canceled|aborted) break ;; esac
  sleep 0.1
done
check "the PPD queue's job completed" '[ "$(pcupsd_job_state $id)" = completed ]'
e2e_stream_since_mark >"$E2E_WORK/filter-stream.txt"
diff <(e2e_stream_shape "$E2E_WORK/filter-stream.txt") <(e2e_stream_shape "$E2E_WORK/app-stream.txt") \
  >"$E2E_WORK/stream.diff"
check "the application sends the filter's command stream" '[ ! -s "$E2E_WORK/stream.diff" ]'
cat "$E2E_WORK/stream.diff"
e2e_finish
