#!/bin/bash
# Four queues, two of each build, each on its own virtual printer, print at the same time:
# every printer prints exactly the pages of its own jobs, in order, each page once; every job
# completes with a record of its own pages; no hand-off object, job folder or page file is
# left. Jobs start together, then staggered, then together again while another user holds the
# fixed channel's key (102) with objects that are not a channel, then together with one of them
# cancelled while it prints. Prints how long a job takes alone and beside three others.
#   many-queues.sh BUILD_DIR E2E_PAGES VPRINTERD
set -u
. "$(dirname "$0")/e2e-lib.sh"
e2e_isolate "$@"
BUILD=$1 PAGES=$2 VPRINTERD=$3
e2e_setup "$BUILD"

QUEUES=(U1 U2 N1 N2)
declare -A MODEL=([U1]=TB7350DN [U2]=TB7350DN [N1]=TB7350DN_NET [N2]=TB7350DN_NET)
declare -A EXPECTED
W=600 H=800 PAGES_PER_JOB=5   # a small raster on A4 at 300 dpi keeps the jobs quick
OPTIONS=(-o PageSize=A4 -o Resolution=300dpi -o ColorMode=Color)
FOREIGN_PID=

stop_all() {
  [ -n "$FOREIGN_PID" ] && kill "$FOREIGN_PID" 2>/dev/null
  e2e_cleanup
}
trap stop_all EXIT

for q in "${QUEUES[@]}"; do
  e2e_start_named_printer "$q" "$VPRINTERD"
  lpadmin -p "$q" -E -m "${MODEL[$q]}.ppd" -v "socket://127.0.0.1:$E2E_PORT/?snmp=false" \
    || { echo "FAIL: lpadmin $q"; exit 1; }
  EXPECTED[$q]=""
done

# Document D: PAGES_PER_JOB pages, each showing D and its page number.
document() {
  [ -e "$E2E_WORK/doc$1.ras" ] || "$PAGES" raster "$E2E_WORK/doc$1.ras" --pages $PAGES_PER_JOB --width $W \
    --height $H --dpi 300 --space rgb --doc "$1"
}

# One job of document DOC on QUEUE; its id goes to JOBS.
JOBS=()
submit() {
  local queue=$1 doc=$2 page id
  document "$doc"
  id=$(pcupsd_submit -d "$queue" "${OPTIONS[@]}" "$E2E_WORK/doc$doc.ras")
  [ -n "$id" ] || { echo "FAIL: lp to $queue"; return 1; }
  JOBS+=("$id")
  for ((page = 1; page <= PAGES_PER_JOB; page++)); do EXPECTED[$queue]+=" $doc:$page"; done
}

wait_jobs() {
  local id
  for id in "${JOBS[@]}"; do
    check "job $id ends" "pcupsd_wait_job $id 300"
    check "job $id completed" '[ "$(pcupsd_job_state $id)" = completed ]'
  done
  JOBS=()
}

seconds_since() { awk -v from="$1" -v to="$(date +%s%N)" 'BEGIN { printf "%.1f", (to - from) / 1e9 }'; }

# One network job alone, then two network queues at once, then the four queues at once.
t0=$(date +%s%N)
submit N1 1
wait_jobs
alone=$(seconds_since "$t0")

t0=$(date +%s%N)
submit N1 2
submit N2 3
wait_jobs
two=$(seconds_since "$t0")

t0=$(date +%s%N)
doc=10
for q in "${QUEUES[@]}"; do submit "$q" $((doc++)); done
wait_jobs
together=$(seconds_since "$t0")

for q in "${QUEUES[@]}"; do submit "$q" $((doc++)); sleep 0.7; done
wait_jobs

# Another user holds key 102 with a semaphore set and a segment that are not a channel.
setpriv --reuid=nobody --regid=nogroup --clear-groups perl -e \
  'semget(102, 3, 01000 | 0666) // die; shmget(102, 64, 01000 | 0666) // die; sleep 600' &
FOREIGN_PID=$!
sleep 0.3
for q in "${QUEUES[@]}"; do submit "$q" $((doc++)); done
wait_jobs
kill "$FOREIGN_PID"; wait "$FOREIGN_PID" 2>/dev/null; FOREIGN_PID=
check "the foreign objects were left alone" '[ "$(e2e_handoff_objects)" = 2 ]'
ipcrm -S 102 -M 102

# One job cancelled while it prints, beside three others.
for q in U1 U2 N1; do submit "$q" $((doc++)); done
document $doc
sent_before=$(grep -c 'RasterObject.Data#' "${E2E_PRINTER_OUTS[N2]}/transcript.txt")
victim=$(pcupsd_submit -d N2 "${OPTIONS[@]}" "$E2E_WORK/doc$doc.ras")
for ((i = 0; i < 600; i++)); do
  [ "$(grep -c 'RasterObject.Data#' "${E2E_PRINTER_OUTS[N2]}/transcript.txt")" -gt "$sent_before" ] && break
  sleep 0.1
done
cancel "$victim"
check "the cancelled job ends" "pcupsd_wait_job $victim 60"
check "the cancelled job is canceled" '[ "$(pcupsd_job_state $victim)" = canceled ]'
wait_jobs

# Each printer: exactly its own pages, in order (N2 may add pages of its cancelled job after
# them).
for q in "${QUEUES[@]}"; do
  read -ra want <<<"${EXPECTED[$q]}"
  printed=$(e2e_printed_pages "$q" ${#want[@]})
  check "$q printed ${#want[@]} pages" '[ "$printed" = ${#want[@]} ] || { [ $q = N2 ] && [ "$printed" -le $((${#want[@]} + PAGES_PER_JOB)) ]; }'
  for ((n = 1; n <= ${#want[@]}; n++)); do
    IFS=: read -r d p <<<"${want[n - 1]}"
    check "$q page $n is document $d page $p" \
      '"$PAGES" check "${E2E_PRINTER_OUTS[$q]}/page-$n.png" --page $p --doc $d --width $W --height $H --red yes >/dev/null'
  done
done

# Each build's print log: one record per job of that build, each counting its own pages; the
# network build's also the cancellation record of its cancelled job.
for entry in "log/tb7350d_print_log 0" "log/tb7350dn_print_log 1"; do
  read -r log cancelled <<<"$entry"
  records=$(grep -c '^PageNum=' "$E2E_VAR/$log")
  check "$log: a record per job, each of $PAGES_PER_JOB pages" \
    '[ "$(grep -c "^PageNum=$PAGES_PER_JOB;$" "$E2E_VAR/$log")" = $((records - cancelled)) ] && [ "$records" -ge 8 ]'
  check "$log: $cancelled cancellation record(s)" '[ "$(grep -c "has been canceled;" "$E2E_VAR/$log")" = $cancelled ]'
done
check "no hand-off object left" '[ "$(e2e_handoff_objects)" = 0 ]'
check "no job folder or page file left" '[ "$(e2e_spool_files usb)" = 0 ] && [ "$(e2e_spool_files net)" = 0 ]'
echo "a $PAGES_PER_JOB-page job alone: $alone s; on two network queues at once: $two s; on all four: $together s"
e2e_finish
