#!/bin/bash
# CUPS's IPP Everywhere conformance test against the printer application driving the virtual
# printer: ipptool -t ... /usr/share/cups/ipptool/ipp-everywhere.test (with ipp-1.1 and
# ipp-2.0, which it includes). Debian ships the test files without the sample documents
# they name, and ipptool opens every named file before it decides to skip a test, so in this
# test's own mount namespace the folder is overlaid by a copy with the samples added.
# The only expectations allowed to fail are those the printer cannot meet by its nature
# (listed below). The application's USB build is used over the socket: the virtual printer
# takes both command forms, and the USB form's lack of pauses keeps the ~90 jobs short.
#   everywhere.sh BUILD_DIR PWG_SAMPLES VPRINTERD
set -u
. "$(dirname "$0")/../e2e/e2e-lib.sh"
. "$(dirname "$0")/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 SAMPLES=$2 VPRINTERD=$3
app_work
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
app_start "$BUILD/printerapp/usb/tb7350dn-printer-app" "socket://127.0.0.1:$E2E_PRINTER_PORT"

TESTS=$E2E_WORK/ipptool
mkdir -p "$TESTS"
cp -a /usr/share/cups/ipptool/. "$TESTS/"
"$SAMPLES" "$TESTS" || { echo "FAIL: writing the samples"; exit 1; }
convert -size 600x400 xc:white -fill black -draw 'rectangle 40,40 560,120' -fill red \
  -draw 'rectangle 40,200 560,280' "$TESTS/color.jpg"
convert "$TESTS/color.jpg" -colorspace Gray "$TESTS/gray.jpg"
# Page description languages the printer does not take: their tests are skipped.
for f in document-a4.pdf document-a4.ps document-letter.pdf document-letter.ps; do : >"$TESTS/$f"; done
mount --bind "$TESTS" /usr/share/cups/ipptool || exit 1

ipptool -I -t -f /usr/share/cups/ipptool/pwg-raster-samples-300dpi/srgb-8/onepage-a4-srgb-8-300dpi.pwg \
  "$APP_URI" /usr/share/cups/ipptool/ipp-everywhere.test >"$E2E_WORK/result.txt" 2>&1
cat "$E2E_WORK/result.txt"

# Failed tests, and the expectations that failed in them.
grep '\[FAIL\]' "$E2E_WORK/result.txt" | sed 's/ *\[FAIL\]//; s/^ *//' >"$E2E_WORK/failed.txt"
grep '^ *EXPECTED:' "$E2E_WORK/result.txt" | sed 's/^ *//' >"$E2E_WORK/expected.txt"
# By the printer's nature: TKL has no command that shows, flashes or sounds anything, so the
# printer cannot honour Identify-Printer; and it takes no page description language, so it
# has no document overrides (PAPPL 1.3 implements none either).
ALLOWED_TESTS='^(PWG 5100.14 section 5.1/5.2 - Required Operations and Attributes)$'
ALLOWED='^EXPECTED: (identify-actions-default|identify-actions-supported|overrides-supported)'
check "only the tests with allowed failures fail" '! grep -Ev "$ALLOWED_TESTS" "$E2E_WORK/failed.txt" | grep -q .'
check "and only for what the printer or PAPPL cannot do" '! grep -Ev "$ALLOWED" "$E2E_WORK/expected.txt" | grep -q .'
check "jobs were printed" '[ "$(grep -c "\[PASS\]" "$E2E_WORK/result.txt")" -gt 80 ]'
check "ipptool found no file missing" '! grep -q "cannot be read" "$E2E_WORK/result.txt"'

# job-hold-until for real: a JPEG job is spooled, held until Release-Job, then printed. PAPPL
# 1.3 prints raster as it arrives, so a raster job asked to be held ends unprinted, saying why.
held() {
  ipptool -t "$APP_URI" -f "$1" -d format="$2" "$APP_LIB_DIR/print-held.test" | sed -n 's/^ *job-id (integer) = //p'
}
for ((i = 0; i < 300; i++)); do
  app_ipp "$APP_LIB_DIR/get-printer-state.test" -t | grep -q "printer-state (enum) = idle" && break
  sleep 0.1
done
transcript_before=$(wc -l <"$E2E_PRINTER_OUT/transcript.txt")
id=$(held "$TESTS/color.jpg" image/jpeg)
sleep 2
check "a held JPEG job stays held" '[ -n "$id" ] && [ "$(app_job_state "$id")" = pending-held ]'
check "and sends the printer nothing" '[ "$(wc -l <"$E2E_PRINTER_OUT/transcript.txt")" = "$transcript_before" ]'
app_ipp "$APP_LIB_DIR/release-job.test" -t -d job="$id" >/dev/null
check "released, it prints" '[ "$(app_wait_job "$id" 60)" = completed ]'
raster=$(find "$TESTS" -name 'onepage-a4-srgb-8-300dpi.pwg' | head -n 1)
transcript_before=$(wc -l <"$E2E_PRINTER_OUT/transcript.txt")
id=$(held "$raster" image/pwg-raster)
check "a held raster job ends unprinted" '[ "$(app_wait_job "$id" 30)" = aborted ]'
check "saying why" 'app_job_message "$id" | grep -q "cannot be held"'
check "and sends the printer nothing" '[ "$(wc -l <"$E2E_PRINTER_OUT/transcript.txt")" = "$transcript_before" ]'
e2e_finish
