#!/bin/bash
# Soak: about 200 jobs of one or two pages spread at random over four queues (two of each
# build, each on its own virtual printer) and a driverless queue on the printer application
# (on a fifth printer). Every job completes; every printer prints exactly its own jobs' pages,
# in order; nothing is left in the spool folders or in IPC. Prints pages sent against pages
# printed, what was left, and the time per job for the first and last jobs.
#   soak.sh BUILD_DIR E2E_PAGES VPRINTERD [JOBS]
set -u
. "$(dirname "$0")/e2e-lib.sh"
. "$(dirname "$0")/../printerapp/app-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3 JOBS=${4:-200}
export PCUPSD_BACKENDS="socket ipp"
e2e_setup "$BUILD"

QUEUES=(U1 U2 N1 N2 APP)
declare -A MODEL=([U1]=TB7350DN [U2]=TB7350DN [N1]=TB7350DN_NET [N2]=TB7350DN_NET)
declare -A EXPECTED
W=400 H=500       # small rasters on A4 at 300 dpi keep 200 jobs quick
# The application takes whole pages of PWG raster, as IPP clients send them: 1-bit black keeps
# them small.
APP_W=2480 APP_H=3508
PENDING_MAX=3     # jobs waiting per queue: the spool holds a few documents at a time
RANDOM=7350       # the same spread every run

stop_all() {
  app_stop
  e2e_cleanup
}
trap stop_all EXIT

for q in "${QUEUES[@]}"; do
  e2e_start_named_printer "$q" "$VPRINTERD"
  EXPECTED[$q]=""
  if [ "$q" = APP ]; then
    app_start "$BUILD/printerapp/net/tb7350dn-printer-app" "socket://127.0.0.1:$E2E_PORT"
    lpadmin -p APP -E -m everywhere -v "$APP_URI" || { echo "FAIL: lpadmin -m everywhere"; exit 1; }
  else
    lpadmin -p "$q" -E -m "${MODEL[$q]}.ppd" -v "socket://127.0.0.1:$E2E_PORT/?snmp=false" 2>/dev/null \
      || { echo "FAIL: lpadmin $q"; exit 1; }
  fi
done

pending() { lpstat -o "$1" 2>/dev/null | wc -l; }

# Job N: document N with one or two pages, on a queue picked at random.
IDS=() QUEUE_OF=() SENT=0
for ((n = 1; n <= JOBS; n++)); do
  q=${QUEUES[RANDOM % ${#QUEUES[@]}]}
  pages=$((RANDOM % 2 + 1))
  while [ "$(pending "$q")" -ge $PENDING_MAX ]; do sleep 0.2; done
  doc=$E2E_WORK/doc.ras
  if [ "$q" = APP ]; then
    "$PAGES" raster "$doc" --pages $pages --width $APP_W --height $APP_H --dpi 300 --space k --pwg yes --doc $((n % 256))
    id=$(pcupsd_submit -d APP -o media=iso_a4_210x297mm -o printer-resolution=300dpi "$doc")
  else
    "$PAGES" raster "$doc" --pages $pages --width $W --height $H --dpi 300 --space rgb --doc $((n % 256))
    id=$(pcupsd_submit -d "$q" -o PageSize=A4 -o Resolution=300dpi -o ColorMode=Color "$doc")
  fi
  [ -n "$id" ] || { echo "FAIL: lp to $q"; exit 1; }
  IDS+=("$id") QUEUE_OF+=("$q")
  for ((p = 1; p <= pages; p++)); do EXPECTED[$q]+=" $((n % 256)):$p"; done
  SENT=$((SENT + pages))
done

completed=0
for i in "${!IDS[@]}"; do
  pcupsd_wait_job "${IDS[i]}" 300
  state=$(pcupsd_job_state "${IDS[i]}")
  [ "$state" = completed ] && completed=$((completed + 1))
  check "job ${IDS[i]} on ${QUEUE_OF[i]} completed" '[ "$state" = completed ]'
  [ "$state" = completed ] || { echo "job ${IDS[i]}: $state"; e2e_job_log "${IDS[i]}" | grep -E "\] (ERROR|STATE|Job|job|No|Unable|Filter|Started)" | tail -n 12; }
done

# Time per job, as CUPS recorded it (whole seconds), over the first and the last 20 jobs.
mean_seconds() {
  local id sum=0 count=0 start end
  for id in "$@"; do
    read -r start end <<<"$(pcupsd_job_times "$id")"
    [ -n "$end" ] && [ -n "$start" ] || continue
    sum=$((sum + end - start)) count=$((count + 1))
  done
  [ $count -gt 0 ] && awk -v sum=$sum -v count=$count 'BEGIN { printf "%.1f", sum / count }'
}
first=$(mean_seconds "${IDS[@]:0:20}")
last=$(mean_seconds "${IDS[@]:$(( ${#IDS[@]} > 20 ? ${#IDS[@]} - 20 : 0 ))}")

printed=0
for q in "${QUEUES[@]}"; do
  read -ra want <<<"${EXPECTED[$q]}"
  got=$(e2e_printed_pages "$q" ${#want[@]})
  printed=$((printed + got))
  check "$q printed ${#want[@]} pages" '[ "$got" = ${#want[@]} ]'
  wrong=0 size=(--width $W --height $H --red yes)
  for ((n = 1; n <= ${#want[@]}; n++)); do
    IFS=: read -r d p <<<"${want[n - 1]}"
    # A whole page comes back at the resolution the driverless queue chose, its edges rounded
    # there: a page of another document or number differs by a whole block.
    [ "$q" = APP ] && read -r -a size <<<"$(identify -format '--width %w --height %h --red no --tolerance 20000' \
      "${E2E_PRINTER_OUTS[$q]}/page-$n.png")"
    "$PAGES" check "${E2E_PRINTER_OUTS[$q]}/page-$n.png" --page $p --doc $d "${size[@]}" >/dev/null \
      || { wrong=$((wrong + 1)); echo "$q page $n is not document $d page $p"; [ -n "${SOAK_KEEP:-}" ] && cp "${E2E_PRINTER_OUTS[$q]}/page-$n.png" "/tmp/soak-$q-$n.png"; }
  done
  check "$q printed each page of its own jobs, in order" '[ $wrong = 0 ]'
done

objects=$(e2e_handoff_objects)
leftovers=$(( $(e2e_spool_files usb) + $(e2e_spool_files net) ))
check "no hand-off object left" '[ "$objects" = 0 ]'
check "no job folder or page file left" '[ "$leftovers" = 0 ]'
echo "jobs: $JOBS sent, $completed completed; pages: $SENT sent, $printed printed"
echo "left behind: $objects IPC objects, $leftovers spool entries"
echo "seconds per job (CUPS's whole seconds, mean): first 20 jobs $first, last 20 jobs $last"
e2e_finish
