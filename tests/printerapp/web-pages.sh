#!/bin/bash
# The printer application's web interface in Debian's chromium (headless): every page PAPPL
# serves for the printer loads with its own content and the application's footer, the pages
# show the product's icon, and the application is still serving IPP after each page. A job in
# the history shows on the status and jobs pages, and the printer's own settings on the
# printing defaults page.
#   web-pages.sh BUILD_DIR E2E_PAGES VPRINTERD
# With WEB_SCREENSHOTS=DIR it also leaves a screenshot of each page there (the README's).
set -u
. "$(dirname "$0")/../e2e/e2e-lib.sh"
. "$(dirname "$0")/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
app_work
e2e_start_printer "$VPRINTERD" --port 0 --out "$E2E_WORK/printer"
app_start "$BUILD/printerapp/net/tb7350dn-printer-app" "socket://127.0.0.1:$E2E_PRINTER_PORT"
"$PAGES" raster "$E2E_WORK/web-job.pwg" --pages 1 --width 2480 --height 3508 --dpi 300 --space rgb --pwg yes
job=$(app_print "$E2E_WORK/web-job.pwg")
check "a job printed before the pages are opened" '[ "$(app_wait_job "$job" 60)" = completed ]'

FOOTER="Velqor TB7350DN Printer Application"
# path | texts the page must show, besides the footer
PAGES_SHOWN=(
  "/          | Status|Idle|Velqor TB7350DN|Configuration|Jobs|Untitled"
  "/jobs      | Jobs|Untitled|Completed at"
  "/media     | Media|A4"
  "/printing  | Printing Defaults|Toner Density|Watermark|User Watermark|600dpi"
  "/supplies  | Supplies|Toner|Drum"
  "/config    | Configuration|Location|Organization"
  "/network   | Networking|Hostname"
  "/security  | Security|Password"
  "/logs      | Logs|Log Level"
)
for row in "${PAGES_SHOWN[@]}"; do
  IFS='|' read -r path texts <<<"$row"
  path=${path// /} texts=${texts# }
  app_browse "$path" --dump-dom >"$E2E_WORK/page.html"
  check "$path: chromium loaded the page" '[ -s "$E2E_WORK/page.html" ]'
  check "$path: the page ends with the footer" 'grep -q "$FOOTER" "$E2E_WORK/page.html"'
  IFS='|' read -ra wanted <<<"$texts"
  for text in "${wanted[@]}"; do
    check "$path: shows \"$text\"" 'grep -qF "$text" "$E2E_WORK/page.html"'
  done
  check "$path: the application lives on" 'kill -0 "$APP_PID" && ipptool -q "$APP_URI" get-printer-attributes.test'
  name=${path#/}
  [ -z "${WEB_SCREENSHOTS:-}" ] ||
    app_browse "$path" --screenshot="$WEB_SCREENSHOTS/printer-app-${name:-status}.png" --window-size=1000,760 >/dev/null
done
check "the pages' icon is the product's" \
  'curl -s "http://127.0.0.1:$APP_PORT/navicon.png" | cmp -s - "$SOURCE/tools/releaseadmin/pic/HVT604D.PNG"'
check "the printer's icons are the product's" \
  'curl -s "http://127.0.0.1:$APP_PORT/icon-md.png" | cmp -s - "$SOURCE/tools/releaseadmin/pic/HVT604D.PNG"'
app_browse / --screenshot="$E2E_WORK/home.png" --window-size=1000,800 >/dev/null
check "a screenshot of the status page has content" '[ "$(stat -c %s "$E2E_WORK/home.png" 2>/dev/null || echo 0)" -gt 10000 ]'
app_stop
check "the application stopped cleanly" '[ "$APP_STATUS" = 0 ]'
[ "$E2E_FAILED" = 0 ] || tail -n 20 "$E2E_WORK/chromium.log" "$E2E_WORK/app.out"
e2e_finish
